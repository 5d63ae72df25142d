// LoadProfiles over a full settings key: 100 profiles, every one with its
// key-slot table and its own copy of the config, the last one current.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/agent_state.h"
#include "engine/profile_loader.h"
#include "engine/settings_key.h"
#include "engine/text_field.h"
#include "platform/registry.h"
#include "platform/sim/sim_control.h"

namespace {

// Fills the simulated registry once, outside the timed loop, then times repeated loads into one
// AgentState, so that loads after the first overwrite an agent already loaded. The names built
// here tie the records together: the config block stores them per profile, and the same strings
// name the values the records are written under.
std::u16string Numbered(std::u16string_view prefix, std::uint32_t i) {
    std::u16string text(prefix);
    for (const char digit : std::to_string(i)) {
        text += static_cast<char16_t>(digit);
    }
    return text;
}

void FillFullRegistry() {
    platform::sim::reset();
    const auto key = engine::SettingsKey::Create();
    auto config = std::make_unique<engine::ConfigBlock>();
    std::memset(config.get(), 0, sizeof(*config));
    config->profileCount = engine::kMaxProfiles;
    for (std::uint32_t i = 0; i < engine::kMaxProfiles; ++i) {
        engine::SetText(config->profiles[i].name, Numbered(u"Profile ", i));
        engine::SetText(config->profiles[i].slotValueName, Numbered(u"slots", i));
    }
    key.WriteRecord(u"config", *config);
    key.WriteDword(u"currentprofile", engine::kMaxProfiles - 1);
    key.WriteDword(u"currentmode", 2);
    auto table = std::make_unique<engine::KeySlotTable>();
    engine::ResetKeySlots(*table);
    for (std::uint32_t i = 0; i < engine::kMaxProfiles; ++i) {
        // Makes the tables differ in one byte: the table of profile 7 carries vk 7.
        table->slots[0][0].macro[0].vk = static_cast<std::uint8_t>(i);
        key.WriteRecord(Numbered(u"slots", i), *table);
        key.WriteRecord(Numbered(u"Profile ", i), *config);
    }
}

void BM_LoadProfilesFullRegistry(benchmark::State& state) {
    FillFullRegistry();
    auto agent = std::make_unique<engine::AgentState>();
    for (auto _ : state) {
        engine::LoadProfiles(*agent);
        benchmark::ClobberMemory();
    }
    // Profile indices start at zero, so with 100 profiles the expected current one is 99; a
    // mismatch marks the benchmark as failed.
    if (agent->CurrentProfile() != engine::kMaxProfiles - 1 || agent->CurrentMode() != 2) {
        state.SkipWithError("the registry was not loaded");
    }
    // Counts two config blocks and one slot table per load, however many profiles are stored, so
    // the byte rate does not cover everything FillFullRegistry wrote.
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations()) *
        static_cast<std::int64_t>(2 * sizeof(engine::ConfigBlock) + sizeof(engine::KeySlotTable)));
}
BENCHMARK(BM_LoadProfilesFullRegistry)->Unit(benchmark::kMicrosecond);

}  // namespace
