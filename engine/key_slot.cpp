/*
 * Checks a mode and key, then points into the caller's own table, copying nothing.
 */
#include "engine/key_slot.h"

namespace engine {

KeySlot* SlotAt(KeySlotTable& table, std::uint32_t mode, std::uint32_t key) noexcept {
    // Both count from 0, so mode 3 or key 6 already fails.
    if (!IsValidMode(mode) || !IsValidKey(key)) {
        return nullptr;
    }
    return &table.slots[mode][key];
}

const KeySlot* SlotAt(const KeySlotTable& table, std::uint32_t mode, std::uint32_t key) noexcept {
    if (!IsValidMode(mode) || !IsValidKey(key)) {
        return nullptr;
    }
    return &table.slots[mode][key];
}

}  // namespace engine
