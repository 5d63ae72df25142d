// MacroToDeviceStream over the largest slot table there can be, and
// WriteProfileToDevice into the stand-in keyboard. The writer's time is
// nearly all device pauses, which really sleep: the time inside sleeps is
// counted apart, and what remains is the agent's own work.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <numeric>

#include "device/macro_device_stream.h"
#include "device/profile_writer.h"
#include "device/usb_driver.h"
#include "engine/config_block.h"
#include "engine/hid_key_table.h"
#include "engine/key_slot.h"
#include "engine/settings_key.h"
#include "engine/shortcut_code.h"
#include "engine/text_field.h"
#include "platform/sim/sim_control.h"
#include "tools/driver_standin/sim_stand_in_device.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Every step of every slot a shortcut: 16326 bytes a slot in the keyboard's
// form, more than one mode's data field holds.
std::unique_ptr<engine::KeySlotTable> LargestTable() {
    auto table = std::make_unique<engine::KeySlotTable>();
    for (auto& mode : table->slots) {
        for (engine::KeySlot& slot : mode) {
            slot.action = engine::ActionMacro;
            for (engine::MacroStep& step : slot.macro) {
                step = {engine::ShortcutCopy, 0, 0};
            }
            slot.postDelay = 100;
        }
    }
    return table;
}

// Each mode filled close to its data field: one key of 680 shortcuts
// (8163 bytes), the others empty.
std::unique_ptr<engine::KeySlotTable> FullModesTable() {
    auto table = std::make_unique<engine::KeySlotTable>();
    for (auto& mode : table->slots) {
        engine::KeySlot& slot = mode[0];
        slot.action = engine::ActionMacro;
        for (std::size_t i = 0; i < 680; ++i) {
            slot.macro[i] = {engine::ShortcutCopy, 0, 0};
        }
    }
    return table;
}

void BM_MacroToDeviceStreamLargestTable(benchmark::State& state) {
    platform::sim::reset();
    const auto table = LargestTable();
    const platform::KeyboardLayout layout = engine::ForegroundKeyboardLayout();
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (const auto& mode : table->slots) {
            for (const engine::KeySlot& slot : mode) {
                const device::DeviceMacroStream stream = device::MacroToDeviceStream(slot, layout);
                bytes += stream.size();
                benchmark::DoNotOptimize(stream.data());
            }
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.counters["slots"] = benchmark::Counter(18.0 * static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MacroToDeviceStreamLargestTable)->Unit(benchmark::kMillisecond);

// Arg 0: the largest table (no key fits, nothing but directories and play
// kinds); arg 1: every mode's data close to the field.
void BM_WriteProfileToDevice(benchmark::State& state) {
    platform::sim::reset();
    const auto standIn = std::make_shared<driver_standin::SimStandInDevice>();
    platform::sim::registerDevice(device::kDevicePath, standIn);
    auto config = std::make_unique<engine::ConfigBlock>();
    config->profileCount = 1;
    engine::SetText(config->profiles[0].slotValueName, u"slots0");
    const auto table = state.range(0) == 0 ? LargestTable() : FullModesTable();
    engine::SettingsKey::Create().WriteRecord(u"slots0", *table);
    device::CUSBDriver driver;
    driver.Open(device::kDevicePath);
    const std::int32_t devicePlugged = 1;

    double wallMs = 0;
    double sleptMs = 0;
    double askedMs = 0;
    for (auto _ : state) {
        platform::sim::recordSleeps();
        const Clock::time_point start = Clock::now();
        device::WriteProfileToDevice(driver, *config, 0, devicePlugged);
        wallMs += Ms(Clock::now() - start);
        const platform::sim::SleepLog log = platform::sim::sleepLog();
        sleptMs += Ms(log.slept);
        askedMs += std::accumulate(log.askedMs.begin(), log.askedMs.end(), 0.0);
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["wall_ms"] = wallMs / n;
    state.counters["asked_pause_ms"] = askedMs / n;
    state.counters["slept_ms"] = sleptMs / n;
    state.counters["work_ms"] = (wallMs - sleptMs) / n;
    state.counters["work_share_pct"] = 100.0 * (wallMs - sleptMs) / wallMs;
    driver.Close();
    platform::sim::unregisterDevice(device::kDevicePath);
}
BENCHMARK(BM_WriteProfileToDevice)->Arg(0)->Arg(1)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
