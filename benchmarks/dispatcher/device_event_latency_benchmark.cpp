// From WM_DEVICE_KEY_EVENT posted to the agent window to the first key event
// it synthesises: a PlayOnce slot (played on the window thread) and a
// repeated slot (handed to the worker). The reference is a window that calls
// keybd_event as soon as the message arrives: the platform's own delivery
// time, which the agent's figures include.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "agent/agent_messages.h"
#include "agent/halvo_hid_dlg.h"
#include "device/usb_driver.h"
#include "engine/agent_state.h"
#include "engine/profile_loader.h"
#include "engine/settings_key.h"
#include "platform/input.h"
#include "platform/sim/sim_control.h"
#include "platform/threads.h"
#include "platform/window.h"

namespace {

using Clock = std::chrono::steady_clock;

double Percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
    return values[index];
}

// A window on a thread of its own with its message loop, as the agent's
// main thread runs it.
class WindowThread {
  public:
    // make creates the window on the thread and returns its handle.
    explicit WindowThread(std::function<platform::WindowHandle()> make) {
        std::promise<platform::WindowHandle> created;
        auto future = created.get_future();
        thread_ = std::thread([this, &created, make = std::move(make)] {
            id_.store(platform::currentThreadId());
            created.set_value(make());
            platform::Message message;
            while (platform::getMessage(message) > 0) {
                platform::dispatchMessage(message);
            }
        });
        window_ = future.get();
    }
    // Closes the window, then ends the loop.
    ~WindowThread() {
        platform::postMessage(window_, platform::msg::kClose, 0, 0);
        platform::postThreadMessage(id_.load(), platform::msg::kQuit, 0, 0);
        thread_.join();
    }
    platform::WindowHandle window() const { return window_; }

  private:
    std::atomic<platform::ThreadId> id_{0};
    std::thread thread_;
    platform::WindowHandle window_ = platform::WindowHandle::None;
};

// Posts code, waits for the first key event and for the rest of the job
// (the whole macro and the worker's pause) before the next round.
void MeasureRounds(benchmark::State& state, platform::WindowHandle window, std::uint32_t code,
                   std::size_t eventsPerRound, std::chrono::milliseconds settle) {
    std::vector<double> latenciesUs;
    for (auto _ : state) {
        platform::sim::clearKeyEvents();
        const Clock::time_point posted = Clock::now();
        platform::postMessage(window, agent::WM_DEVICE_KEY_EVENT, code, 0);
        if (!platform::sim::waitForKeyEvents(1, std::chrono::seconds(5))) {
            state.SkipWithError("no key event");
            break;
        }
        const double us = std::chrono::duration<double, std::micro>(
                              platform::sim::keyEvents().front().time - posted)
                              .count();
        latenciesUs.push_back(us);
        state.SetIterationTime(us / 1e6);
        platform::sim::waitForKeyEvents(eventsPerRound, std::chrono::seconds(5));
        std::this_thread::sleep_for(settle);
    }
    if (!latenciesUs.empty()) {
        state.counters["median_us"] = Percentile(latenciesUs, 0.5);
        state.counters["p99_us"] = Percentile(latenciesUs, 0.99);
    }
}

// The settings key with one profile whose G1 plays "a" once and G2 repeats
// it once on the worker.
void StoreProfile() {
    auto table = std::make_unique<engine::KeySlotTable>();
    engine::ResetKeySlots(*table);
    for (const std::uint8_t play : {engine::PlayOnce, engine::PlayRepeatCount}) {
        engine::KeySlot& slot = table->slots[0][play];
        slot.action = engine::ActionMacro;
        slot.playMode = play;
        slot.repeatCount = 1;
        slot.postDelay = 0;
        slot.macro[0] = engine::MacroStep{'A', 0, 1};
        slot.macro[1] = engine::MacroStep{'A', 0, 0};
        slot.macro[2] = engine::MacroStep{};
    }
    auto config = std::make_unique<engine::ConfigBlock>();
    std::memset(config.get(), 0, sizeof *config);
    config->profileCount = 1;
    engine::SetText(config->profiles[0].slotValueName, u"slots0");
    const engine::SettingsKey key = engine::SettingsKey::Create();
    key.WriteRecord(u"config", *config);
    key.WriteRecord(u"slots0", *table);
    key.WriteDword(engine::kCurrentModeValue, 0);
}

void BM_DeviceEventToFirstKey(benchmark::State& state, std::uint32_t code) {
    platform::sim::reset();
    StoreProfile();
    device::CUSBDriver driver;
    std::unique_ptr<agent::CHalvoHidDlg> dlg;
    {
        WindowThread thread([&] {
            dlg = std::make_unique<agent::CHalvoHidDlg>(driver);
            dlg->Create();
            return dlg->GetSafeHwnd();
        });
        MeasureRounds(state, thread.window(), code, 2, std::chrono::milliseconds(60));
    }
    platform::postThreadMessage(engine::TheAgentState().workerThreadId, platform::msg::kQuit, 0, 0);
    platform::waitForSingleObject(dlg->m_hWorkerThread.get(), platform::kInfinite);
}
BENCHMARK_CAPTURE(BM_DeviceEventToFirstKey, play_once, 0xD0)
    ->UseManualTime()
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DeviceEventToFirstKey, worker_played, 0xD1)
    ->UseManualTime()
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond);

// The reference: a key synthesised as soon as the event is handled.
class NaiveWindow final : public platform::WindowHandler {
  public:
    platform::LResult handleMessage(platform::WindowHandle window, std::uint32_t message,
                                    platform::WParam wParam, platform::LParam lParam) override {
        if (message == agent::WM_DEVICE_KEY_EVENT) {
            platform::keybdEvent('A', 0x1E, 0);
            platform::keybdEvent('A', 0x1E, platform::kKeyEventKeyUp);
            return 0;
        }
        return platform::defaultWindowProc(window, message, wParam, lParam);
    }
};

void BM_NaiveEventToFirstKey(benchmark::State& state) {
    platform::sim::reset();
    NaiveWindow naive;
    WindowThread thread([&] {
        platform::WindowSpec params;
        params.title = u"NaiveAgent";
        return platform::createWindow(params, naive);
    });
    MeasureRounds(state, thread.window(), 0xD0, 2, std::chrono::milliseconds(0));
}
BENCHMARK(BM_NaiveEventToFirstKey)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);

}  // namespace
