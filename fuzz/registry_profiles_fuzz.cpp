// The settings key as an attacker writes it: any values, of any type and
// size, under any of the names the agent reads (config, the current profile
// and mode, and names taken from the input, which can match the profile and
// slot value names a config holds) → LoadProfiles, then every slot played
// and the current profile written to the keyboard. No key is left down, no
// request passes its buffer, and every value the agent writes has the size
// of its record.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/agent_state.h"
#include "engine/config_block.h"
#include "engine/executor.h"
#include "engine/key_slot.h"
#include "engine/key_synthesis.h"
#include "engine/profile_loader.h"
#include "engine/settings_key.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/invariants.h"
#include "fuzz/stand_in_profile_write.h"
#include "platform/registry.h"
#include "platform/sim/sim_control.h"

namespace {

// Larger than any record, so that values too long for theirs are made too.
constexpr std::size_t kMaxValueBytes = sizeof(engine::ConfigBlock) + 16;

void StoreValues(fuzz::FuzzInput& in) {
    static auto* const value = new std::vector<std::byte>;
    const auto key =
        platform::RegistryKey::create(engine::kSettingsKeyPath, platform::reg_access::kReadWrite);
    while (!in.empty()) {
        std::u16string name;
        switch (in.U8() % 4) {
            case 0:
                name = engine::kConfigValue;
                break;
            case 1:
                name = engine::kCurrentProfileValue;
                break;
            case 2:
                name = engine::kCurrentModeValue;
                break;
            default:
                name = in.Text();
                break;
        }
        const auto type = static_cast<platform::RegType>(in.U8());
        in.Image(kMaxValueBytes, *value);
        key.set(name, type, *value);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::sim::reset();
    platform::sim::useVirtualSleeps(true);
    fuzz::FuzzInput in({data, size});
    // An empty input leaves the key missing: the first start creates it.
    if (!in.empty()) {
        StoreValues(in);
    }
    platform::sim::clearRegistryWrites();

    // Allocated once, and set back to a new process's zeros for every input.
    static engine::AgentState* const state = new engine::AgentState;
    static const auto* const emptyTable = new engine::KeySlotTable{};
    std::memset(&state->config, 0, sizeof(state->config));
    state->ReplaceKeySlots(*emptyTable);
    state->SetCurrentProfile(0);
    state->SetCurrentMode(0);
    engine::LoadProfiles(*state);
    fuzz::Check(state->CurrentProfile() < engine::kMaxProfiles, "current profile out of range");
    fuzz::Check(state->CurrentMode() < engine::kModes, "current mode out of range");

    engine::BeginKeySynthesis();
    for (std::uint32_t mode = 0; mode < engine::kModes; ++mode) {
        for (std::uint32_t key = 0; key < engine::kKeysPerMode; ++key) {
            engine::PlayKeySlot(*state, key, mode);
        }
    }
    engine::EndKeySynthesis();
    fuzz::CheckNoKeyLeftDown();

    fuzz::WriteProfileToStandIn(state->config, state->CurrentProfile());
    fuzz::CheckRegistryWrites();
    return 0;
}
