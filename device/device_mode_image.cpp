/*
 * Translates one mode's key slots into the records the keyboard stores. BuildMacroLayout appends
 * each key's bytes to one run of data and notes their offset and length in the directory entry
 * with the key's own index. BuildPlayKinds works independently of it and looks only at the play
 * modes. Both build their result from the arguments alone and send nothing.
 */
#include "device/device_mode_image.h"

#include "device/device_request.h"
#include "device/macro_device_stream.h"
#include "engine/hid_key_table.h"

namespace device {

namespace {

// Offsets and lengths inside the data field then fit 16 bits.
static_assert(kRequestDataBytes <= 0xFFFF);

// The device key code of the first of the agent's six keys.
constexpr std::uint8_t kFirstGKeyCode = 0xD0;

// Playing once and playing a counted number of times share kind 1; a value outside the four known
// modes gives 0.
std::uint8_t PlayKindOf(std::uint8_t playMode) {
    switch (playMode) {
        case engine::PlayOnce:
        case engine::PlayRepeatCount:
            return 1;
        case engine::PlayWhileHeld:
            return 2;
        case engine::PlayToggle:
            return 3;
        default:
            return 0;
    }
}

MacroDirectoryEntry Entry(std::uint8_t kind, std::size_t offset, std::size_t length) {
    return {kind, ToBigEndian(static_cast<std::uint16_t>(offset)),
            ToBigEndian(static_cast<std::uint16_t>(length))};
}

}  // namespace

MacroLayout BuildMacroLayout(ModeSlots slots, platform::KeyboardLayout layout) {
    MacroLayout result;
    result.data.reserve(kRequestDataBytes);
    std::vector<std::uint8_t> bytes;
    for (std::size_t key = 0; key < slots.size(); ++key) {
        const engine::KeySlot& slot = slots[key];
        std::uint8_t kind = DIR_ENTRY_NONE;
        if (slot.action == engine::ActionMacro) {
            kind = DIR_ENTRY_MACRO;
            bytes = MacroToDeviceStream(slot, layout);
        } else if (slot.action == engine::ActionHoldKey) {
            kind = DIR_ENTRY_SINGLE_KEY;
            bytes = {
                static_cast<std::uint8_t>(engine::VirtualKeyToHidUsage(slot.macro[0].vk, layout))};
        } else {
            // The entry keeps its defaults: kind 0x00, offset 0 and length 0.
            continue;
        }
        const std::size_t offset = result.data.size();
        // offset never exceeds the limit, so the subtraction cannot wrap. At offset 8000 there are
        // 194 bytes left: a 200-byte stream gets length 0, and a 100-byte stream of the next key
        // is still placed at 8000.
        if (bytes.size() > kRequestDataBytes - offset) {
            result.directory.entries[key] = Entry(DIR_ENTRY_MACRO, offset, 0);
            continue;
        }
        result.directory.entries[key] = Entry(kind, offset, bytes.size());
        result.data.insert(result.data.end(), bytes.begin(), bytes.end());
    }
    // Counts only the bytes placed, not those of keys that did not fit.
    result.directory.totalLength = ToBigEndian(static_cast<std::uint16_t>(result.data.size()));
    return result;
}

PlayKindTable BuildPlayKinds(ModeSlots slots) {
    PlayKindTable table;
    for (std::size_t key = 0; key < slots.size(); ++key) {
        // The six keys get the codes 0xD0 to 0xD5; the remaining twelve pairs stay zero.
        table.pairs[key] = {static_cast<std::uint8_t>(kFirstGKeyCode + key),
                            PlayKindOf(slots[key].playMode)};
    }
    return table;
}

}  // namespace device
