// The assignment of one G-key in one mode (KeySlot, 6496 bytes) and the
// current profile's table of them (KeySlotTable, 3 modes x 6 keys).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/byte_image.h"
#include "engine/macro_step.h"
#include "engine/text_field.h"

namespace engine {

inline constexpr std::uint32_t kModes = 3;
inline constexpr std::uint32_t kKeysPerMode = 6;

constexpr bool IsValidMode(std::uint32_t mode) noexcept {
    return mode < kModes;
}
constexpr bool IsValidKey(std::uint32_t key) noexcept {
    return key < kKeysPerMode;
}

// KeySlot::action. Any other stored value does nothing, like ActionNone.
enum KeyAction : std::uint8_t {
    ActionNone = 0,
    ActionMacro = 0x30,    // '0'
    ActionLaunch = 0x31,   // '1'
    ActionHoldKey = 0x32,  // '2'
};

// KeySlot::playMode for ActionMacro. Any other stored value plays nothing.
enum PlayMode : std::uint8_t {
    PlayOnce = 0,
    PlayRepeatCount = 1,
    PlayWhileHeld = 2,
    PlayToggle = 3,
};

// KeySlot::delayMode: how recording into the slot spaces its events.
enum DelayMode : std::uint8_t {
    DelayRecorded = 0,
    DelayNone = 1,
    DelayFixed = 2,
    DelayRandom = 3,
};

#pragma pack(push, 1)
struct KeySlot {
    std::uint8_t keyIndex;  // the slot's own key index; stored data may break 0..5
    std::uint8_t action;    // KeyAction
    MacroStep macro[kMacroSteps];
    TextField reservedText;  // stored and copied, not interpreted
    TextField programPath;   // opened by ActionLaunch
    std::uint8_t playMode;   // PlayMode
    std::uint8_t padding1;
    std::uint16_t repeatCount;  // plays of PlayRepeatCount
    std::uint16_t postDelay;    // ms slept after every play
    std::uint8_t delayMode;     // DelayMode
    std::uint8_t padding2;
    std::uint16_t reserved;        // stored and copied, not interpreted
    std::uint16_t fixedDelay;      // ms between recorded events under DelayFixed
    std::uint16_t randomDelayMax;  // bound of the random delay under DelayRandom
};

struct KeySlotTable {
    KeySlot slots[kModes][kKeysPerMode];  // mode-major
};
#pragma pack(pop)

static_assert(sizeof(KeySlot) == 6496);
static_assert(offsetof(KeySlot, keyIndex) == 0);
static_assert(offsetof(KeySlot, action) == 1);
static_assert(offsetof(KeySlot, macro) == 2);
static_assert(offsetof(KeySlot, reservedText) == 5442);
static_assert(offsetof(KeySlot, programPath) == 5962);
static_assert(offsetof(KeySlot, playMode) == 6482);
static_assert(offsetof(KeySlot, padding1) == 6483);
static_assert(offsetof(KeySlot, repeatCount) == 6484);
static_assert(offsetof(KeySlot, postDelay) == 6486);
static_assert(offsetof(KeySlot, delayMode) == 6488);
static_assert(offsetof(KeySlot, padding2) == 6489);
static_assert(offsetof(KeySlot, reserved) == 6490);
static_assert(offsetof(KeySlot, fixedDelay) == 6492);
static_assert(offsetof(KeySlot, randomDelayMax) == 6494);

inline constexpr std::size_t kModeBytes = kKeysPerMode * sizeof(KeySlot);
static_assert(kModeBytes == 38976);
static_assert(sizeof(KeySlotTable) == 116928);
static_assert(offsetof(KeySlotTable, slots) == 0);

// Byte offset of the slot of (mode, key) inside a KeySlotTable.
constexpr std::size_t SlotOffset(std::uint32_t mode, std::uint32_t key) noexcept {
    return mode * kModeBytes + key * sizeof(KeySlot);
}
static_assert(SlotOffset(2, 5) + sizeof(KeySlot) == sizeof(KeySlotTable));

// The slot of (mode, key), or null when either index is out of range.
KeySlot* SlotAt(KeySlotTable& table, std::uint32_t mode, std::uint32_t key) noexcept;
const KeySlot* SlotAt(const KeySlotTable& table, std::uint32_t mode, std::uint32_t key) noexcept;

}  // namespace engine
