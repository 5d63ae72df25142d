// One profile of the profile table: a 1648-byte stored record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/byte_image.h"
#include "engine/key_slot.h"
#include "engine/mode_light_record.h"
#include "engine/text_field.h"

namespace engine {

#pragma pack(push, 1)
struct ProfileRecord {
    TextField name;            // shown by the on-screen display; names a whole-config value
    TextField slotValueName;   // registry value holding the profile's KeySlotTable
    TextField linkedProgram;   // executable file name that selects the profile
    std::uint32_t switchLock;  // non-zero: no automatic switching while current
    ModeLightRecord modeLights[kModes];
};
#pragma pack(pop)

static_assert(sizeof(ProfileRecord) == 1648);
static_assert(offsetof(ProfileRecord, name) == 0);
static_assert(offsetof(ProfileRecord, slotValueName) == 520);
static_assert(offsetof(ProfileRecord, linkedProgram) == 1040);
static_assert(offsetof(ProfileRecord, switchLock) == 1560);
static_assert(offsetof(ProfileRecord, modeLights) == 1564);
static_assert(offsetof(ProfileRecord, modeLights) + kModes * sizeof(ModeLightRecord) ==
              sizeof(ProfileRecord));

}  // namespace engine
