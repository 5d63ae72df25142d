// Any slot table → the keyboard's macro streams and the profile writer. No
// stream passes its bound or breaks a record; every request fits its
// buffer; every directory entry lies inside the data sent with it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "device/macro_device_stream.h"
#include "engine/config_block.h"
#include "engine/key_slot.h"
#include "engine/profile_loader.h"
#include "engine/settings_key.h"
#include "engine/text_field.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/invariants.h"
#include "fuzz/stand_in_profile_write.h"
#include "platform/sim/sim_control.h"

namespace {

constexpr std::u16string_view kSlotValue = u"fuzzed slots";

void CheckStreams(const engine::KeySlotTable& table) {
    for (const auto& mode : table.slots) {
        for (const engine::KeySlot& slot : mode) {
            const device::DeviceMacroStream stream = device::MacroToDeviceStream(slot);
            fuzz::Check(stream.size() <= device::kMaxStreamBytes,
                        "a macro stream passes its bound");
            fuzz::Check(stream.size() % device::kDeviceRecordBytes == 0,
                        "a macro stream is not whole records");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::sim::reset();
    platform::sim::useVirtualSleeps(true);
    fuzz::FuzzInput in({data, size});

    // Allocated once: fresh large blocks cost page faults at every input.
    static auto* const table = new engine::KeySlotTable;
    static auto* const config = new engine::ConfigBlock;

    // A reset table or zeros, then any bytes anywhere in it.
    if ((in.U8() & 1) != 0) {
        engine::ResetKeySlots(*table);
    } else {
        std::memset(table, 0, sizeof(*table));
    }
    in.Patch(std::as_writable_bytes(std::span(table, 1)));
    CheckStreams(*table);

    std::memset(config, 0, sizeof(*config));
    config->agentDisabled = in.U8() & 1;
    config->profileCount = 1;
    engine::SetText(config->profiles[0].slotValueName, kSlotValue);
    engine::SettingsKey::Create().WriteRecord(kSlotValue, *table);

    fuzz::WriteProfileToStandIn(*config, 0);
    return 0;
}
