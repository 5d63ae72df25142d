// A key's macro in the keyboard's own form: 3-byte records, multi-byte
// numbers big-endian, keys as USB HID usages, built-in shortcuts as the key
// chords they stand for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/key_slot.h"
#include "platform/input.h"

namespace device {

// Opcodes: key {usage, 1 press / 0 release}, repeat {count}, delay {ms}.
inline constexpr std::uint8_t DEV_REC_KEY = 0x84;
inline constexpr std::uint8_t DEV_REC_REPEAT = 0x86;
inline constexpr std::uint8_t DEV_REC_DELAY = 0x87;
inline constexpr std::size_t kDeviceRecordBytes = 3;
// Every step a shortcut chord of four records, then post-delay and repeat.
inline constexpr std::size_t kMaxStreamBytes =
    engine::kMacroSteps * 4 * kDeviceRecordBytes + 2 * kDeviceRecordBytes;

using DeviceMacroStream = std::vector<std::uint8_t>;

// The slot's macro up to its first end step, then its post-delay (when
// nonzero) and its play count; empty when no step gives a record. Virtual
// keys are translated under layout.
DeviceMacroStream MacroToDeviceStream(const engine::KeySlot& slot, platform::KeyboardLayout layout);
// The same under the layout of the foreground window's thread.
DeviceMacroStream MacroToDeviceStream(const engine::KeySlot& slot);

}  // namespace device
