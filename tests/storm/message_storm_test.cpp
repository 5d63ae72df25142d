// The agent under a storm of device events, hook keys and control messages,
// with its real playback worker and event reader: it neither crashes nor
// hangs, leaves no key down and leaves the settings loadable. The sanitizer
// builds run it for races and memory faults. D73_STORM_COUNT and
// D73_STORM_SEED choose the storm (scripts/storm.sh runs a long one);
// D73_STORM_VIRTUAL_TIME=1 runs every sleep of the agent on simulated time,
// so that a long storm is not bounded by the real length of the macros it
// records and plays (its threads stay real).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "engine/key_synthesis.h"
#include "platform/input.h"
#include "storm_mix.h"
#include "support/agent_window_fixture.h"
#include "support/key_transcript.h"

namespace {

using namespace std::chrono_literals;
using platform::sim::KeyEvent;

std::uint32_t FromEnvironment(const char* name, std::uint32_t fallback) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') {
        return fallback;
    }
    return static_cast<std::uint32_t>(std::strtoul(text, nullptr, 0));
}

// The configuration program and the hook library on a thread of their own,
// feeding the mix in order. A full queue refuses a post; the feeder tries
// again, as the window drains its queue.
struct Feeder {
    std::vector<storm::Input> mix;
    platform::WindowHandle window = platform::WindowHandle::None;
    driver_standin::SimStandInDevice* driver = nullptr;
    std::atomic<std::size_t> fed{0};
    std::atomic<std::size_t> refusedPosts{0};
    std::atomic<bool> abandon{false};

    static std::uint32_t Run(void* self) {
        static_cast<Feeder*>(self)->Feed();
        return 0;
    }
    void Feed() {
        for (const storm::Input& input : mix) {
            if (abandon.load()) {
                return;
            }
            switch (input.source) {
                case storm::Source::Device:
                    driver->queueEvent(input.message);
                    break;
                case storm::Source::Send:
                    platform::sendMessage(window, input.message, input.wParam, input.lParam);
                    break;
                case storm::Source::Hook:
                case storm::Source::Post:
                    while (
                        !platform::postMessage(window, input.message, input.wParam, input.lParam) &&
                        !abandon.load()) {
                        ++refusedPosts;
                        platform::sleepMs(1);
                    }
                    break;
            }
            ++fed;
        }
    }
};

class MessageStorm : public agent_window_test::AgentWindowFixture {
  protected:
    void SetUp() override {
        AgentWindowFixture::SetUp();
        // Every kind of assignment in every mode, the macros without pauses.
        for (std::uint32_t mode = 0; mode < engine::kModes; ++mode) {
            const auto vk = static_cast<std::uint8_t>(0x41 + mode * 6);
            for (std::uint32_t key = 0; key < engine::kKeysPerMode; ++key) {
                engine::KeySlot& slot = Slot(mode, key);
                const auto keyVk = static_cast<std::uint8_t>(vk + key);
                slot.action = engine::ActionMacro;
                SetSteps(slot, {{keyVk, 0, engine::kKeyDown}, {keyVk, 0, engine::kKeyUp}});
                slot.repeatCount = 3;
                slot.playMode = static_cast<std::uint8_t>(key % 4);
            }
            Slot(mode, 4).action = engine::ActionHoldKey;
            SetSteps(Slot(mode, 4), {{static_cast<std::uint8_t>(vk + 4), 0, engine::kKeyDown}});
            // A macro that leaves its key down for the agent to release.
            SetSteps(Slot(mode, 5), {{0xA2, 0, engine::kKeyDown}});
        }
        standIn->setPlugged(true);
    }
};

TEST_F(MessageStorm, SurvivesAndLeavesNoKeyDownAndTheSettingsLoadable) {
    const std::uint32_t count = FromEnvironment("D73_STORM_COUNT", 1000);
    const std::uint32_t seed = FromEnvironment("D73_STORM_SEED", 11);
    const bool virtualTime = FromEnvironment("D73_STORM_VIRTUAL_TIME", 0) != 0;
    std::cout << "storm of " << count << " inputs, seed " << seed
              << (virtualTime ? ", sleeps on simulated time" : "") << std::endl;
    platform::sim::useVirtualSleeps(virtualTime);
    Start();

    Feeder feeder;
    feeder.mix = storm::MakeMix(seed, count);
    feeder.window = Hwnd();
    feeder.driver = standIn.get();
    const auto started = std::chrono::steady_clock::now();
    auto thread = platform::createThread(&Feeder::Run, &feeder, 0);
    ASSERT_TRUE(thread.handle);

    // This thread is the agent's window thread: it runs the message loop
    // until everything is fed, fetched and handled, within a bound far above
    // what the storm needs (a device command alone pauses 50 ms), so that a
    // hang fails instead of stalling.
    const auto deadline = started + 120s + std::chrono::milliseconds(count) * 50;
    bool finished = false;
    auto nextReport = started + 60s;  // a long run shows how far it got
    while (std::chrono::steady_clock::now() < deadline) {
        if (std::chrono::steady_clock::now() >= nextReport) {
            std::cout << "fed " << feeder.fed.load() << " of " << count << std::endl;
            nextReport += 60s;
        }
        platform::Message message;
        bool handled = false;
        // A bounded batch, so that a queue that never runs dry still lets
        // the progress report and the deadline be looked at.
        for (int i = 0; i < 1000 && platform::peekMessage(message); ++i) {
            platform::dispatchMessage(message);
            handled = true;
        }
        const bool fed =
            platform::waitForSingleObject(thread.handle.get(), 0) == platform::WaitResult::Signaled;
        if (fed && !handled && standIn->queuedEvents() == 0) {
            finished = true;
            break;
        }
        if (!handled) {
            platform::sleepMs(1);
        }
    }
    feeder.abandon = true;
    const auto elapsed = std::chrono::steady_clock::now() - started;
    std::cout << "fed " << feeder.fed.load() << " in "
              << std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()
              << " ms; posts refused by a full queue and retried: " << feeder.refusedPosts.load()
              << "\n";
    EXPECT_TRUE(finished) << "hung after " << feeder.fed.load() << " of " << count;
    // Sends still waiting on this thread are answered while it waits.
    while (platform::waitForSingleObject(thread.handle.get(), 10) !=
           platform::WaitResult::Signaled) {
        platform::Message message;
        while (platform::peekMessage(message)) {
            platform::dispatchMessage(message);
        }
    }

    const std::size_t before = platform::sim::keyEvents().size();
    window->DestroyWindow();
    EXPECT_FALSE(window->m_hWorkerThread) << "the worker did not end in its bounded wait";
    const auto events = platform::sim::keyEvents();
    EXPECT_TRUE(test_support::NoKeyLeftDown(events));
    for (std::uint32_t vk = 0; vk < 256; ++vk) {
        EXPECT_FALSE(engine::AgentHoldsKey(static_cast<std::uint8_t>(vk)))
            << test_support::KeyName(static_cast<std::uint8_t>(vk));
    }
    std::cout << "key events: " << before << " during the storm, " << events.size() - before
              << " at the end\n";

    // What the storm left in the registry loads as a whole.
    const auto config = settings_registry::ReadStored(u"config");
    ASSERT_TRUE(config.present);
    EXPECT_EQ(config.data.size(), settings_registry::kConfigBytes);
    const auto slots = settings_registry::ReadStored(u"slots0");
    ASSERT_TRUE(slots.present);
    EXPECT_EQ(slots.data.size(), settings_registry::kTableBytes);
    const auto mode = StoredDword(u"currentmode");
    ASSERT_TRUE(mode.has_value());
    EXPECT_LT(*mode, engine::kModes);
    const auto loaded = std::make_unique<engine::AgentState>();
    engine::LoadProfiles(*loaded);
    EXPECT_EQ(settings_registry::ConfigBytes(*loaded), config.data);
    EXPECT_EQ(settings_registry::SlotBytes(*loaded), slots.data);
    EXPECT_EQ(loaded->CurrentMode(), *mode);
}

}  // namespace
