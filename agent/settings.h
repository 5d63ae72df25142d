// The values the agent itself writes into its settings key, and the one
// block it reads back outside the profile loader. Each operation opens the
// key, acts and closes it; failures are silent (a key that cannot be opened
// makes a write a no-op). Window thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/key_slot.h"
#include "engine/macro_step.h"
#include "engine/settings_key.h"

namespace agent {

// Value names of the settings key.
inline constexpr std::u16string_view kDevicePlugValue = u"DevicePlug";
inline constexpr std::u16string_view kLightValue = u"Light";
inline constexpr std::u16string_view kBackLightValue = u"BackLight";
using engine::kCurrentModeValue;
using engine::kCurrentProfileValue;
inline constexpr std::u16string_view kRecordEventsValue = u"tmpmacroevent";
inline constexpr std::u16string_view kRecordKeyValue = u"tmpmacrobuttonid";
inline constexpr std::u16string_view kRecordModeValue = u"tmpmacromodeid";
inline constexpr std::u16string_view kRecordCountValue = u"tmpmacroindex";

// The 28-byte block the agent passes on without interpreting it.
using BackLightBlock = std::array<std::byte, 28>;

// "DevicePlug": 1 attached, 0 removed (REG_DWORD).
void WriteDevicePlug(std::int32_t value);
// "Light": backlight level 0..3 (REG_DWORD).
void WriteLight(std::int32_t value);

// Reads "BackLight" into block. A missing key or value, a value longer than
// 28 bytes or one that is not REG_BINARY gives 28 zero bytes; a shorter
// binary value fills only its own length.
void ReadBackLight(BackLightBlock& block);
void WriteBackLight(const BackLightBlock& block);

void WriteCurrentMode(std::uint32_t mode);
void WriteCurrentProfile(std::uint32_t profile);
// A profile's key assignments, under the value its slotValueName names.
void WriteKeySlotTable(std::u16string_view valueName, const engine::KeySlotTable& table);

// The progress of an on-the-fly recording, for the configuration program.
void WriteRecordingProgress(const engine::MacroSteps& events, std::uint32_t key, std::uint32_t mode,
                            std::uint32_t stepCount);

}  // namespace agent
