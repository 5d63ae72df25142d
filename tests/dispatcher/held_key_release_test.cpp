// A hold key or a while-held macro whose G-key is held while something else
// happens: the job ends on that key's release whatever changed in between,
// and at once when the release can never come.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ostream>
#include <thread>
#include <vector>

#include "agent/agent_messages.h"
#include "device/device_events.h"
#include "device/usb_driver.h"
#include "engine/text_field.h"
#include "platform/desktop.h"
#include "platform/input.h"
#include "support/agent_window_fixture.h"
#include "support/key_transcript.h"
#include "tools/companion_standins/companion_standins.h"

namespace {

using namespace std::chrono_literals;
using platform::sim::KeyEvent;

constexpr std::uint8_t kA = 0x41;
constexpr std::uint8_t kB = 0x42;
constexpr std::uint32_t kHoldPosition = 4;       // G5: holds a
constexpr std::uint32_t kWhileHeldPosition = 3;  // G4: plays "b" while held
constexpr platform::ProcessId kGamePid = 0x4D2;

enum class Job { Hold, WhileHeld };

enum class Between {
    Nothing,
    ModeKey,             // M2, where both keys are one-shot macros
    SelectMode,          // WM_SELECT_MODE 2
    Reload,              // the stored slots no longer hold or repeat
    ProfileSwitch,       // the program in front has a profile of its own
    RecordKey,           // MR
    RecordTargetChosen,  // MR, then a target chosen by the configuration program
    StoredIndexDiffers,  // the slot's stored key index is another position's
    Unplug,              // 0xFFFD: no release follows
    SessionLock,         // the driver lets go of its handle: no release follows
    SwitchedOff,         // agentDisabled stored and reloaded: no release follows
};

struct Case {
    const char* name;
    Job job;
    Between between;
    bool released;  // the G-key's release arrives afterwards
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << (c.job == Job::Hold ? "hold, " : "while held, ") << c.name;
}

bool IsUp(const KeyEvent& e) {
    return (e.flags & platform::kKeyEventKeyUp) != 0;
}

class HeldKeyRelease : public agent_window_test::AgentWindowFixture,
                       public ::testing::WithParamInterface<Case> {
  protected:
    void SetUp() override {
        AgentWindowFixture::SetUp();
        ASSERT_TRUE(engine::TheAgentState().SetCurrentMode(0));
        ASSERT_TRUE(engine::TheAgentState().SetCurrentProfile(0));
        const bool otherIndex = GetParam().between == Between::StoredIndexDiffers;
        // In M1 G5 holds a and G4 repeats "b" while held; with another stored
        // index, the slots of that index do the same.
        for (const std::uint32_t position : {kHoldPosition, otherIndex ? 2u : kHoldPosition}) {
            Slot(0, position).action = engine::ActionHoldKey;
            SetSteps(Slot(0, position), {{kA, 0, engine::kKeyDown}});
        }
        for (const std::uint32_t position :
             {kWhileHeldPosition, otherIndex ? 1u : kWhileHeldPosition}) {
            Slot(0, position).action = engine::ActionMacro;
            Slot(0, position).playMode = engine::PlayWhileHeld;
            SetSteps(Slot(0, position), {{kB, 0, engine::kKeyDown}, {kB, 0, engine::kKeyUp}});
        }
        if (otherIndex) {
            Slot(0, kHoldPosition).keyIndex = 2;
            Slot(0, kWhileHeldPosition).keyIndex = 1;
        }
        // In M2 both are one-shot macros that type nothing.
        for (const std::uint32_t position : {kHoldPosition, kWhileHeldPosition}) {
            Slot(1, position).action = engine::ActionMacro;
        }
        Start();
    }

    std::uint32_t Position() const {
        return GetParam().job == Job::Hold ? kHoldPosition : kWhileHeldPosition;
    }
    std::uint8_t Vk() const { return GetParam().job == Job::Hold ? kA : kB; }

    // The slots of profile 0 as stored, with both keys turned into one-shot
    // macros.
    void StoreSlotsWithoutJobs(std::u16string_view valueName) {
        for (const std::uint32_t position : {kHoldPosition, kWhileHeldPosition}) {
            Slot(0, position).action = engine::ActionMacro;
            Slot(0, position).playMode = engine::PlayOnce;
        }
        settings_registry::Bytes slots(settings_registry::kTableBytes);
        std::memcpy(slots.data(), table.get(), slots.size());
        settings_registry::Store(valueName, slots);
    }

    void SwitchToGameProfile() {
        engine::AgentState& state = engine::TheAgentState();
        state.config.profileCount = 2;
        engine::SetText(state.config.profiles[1].name, u"name1");
        engine::SetText(state.config.profiles[1].slotValueName, u"slots1");
        engine::SetText(state.config.profiles[1].linkedProgram, u"game.exe");
        StoreSlotsWithoutJobs(u"slots1");
        platform::sim::setWindowProcess(game.handle(), kGamePid);
        ASSERT_TRUE(platform::setForegroundWindow(game.handle()));
        platform::sim::setProcesses(
            {{platform::sim::kCurrentProcessId, u"D73Hid.exe"}, {kGamePid, u"game.exe"}});
        platform::sendMessage(Hwnd(), platform::msg::kTimer, agent::FOREGROUND_TIMER_ID, 0);
        ASSERT_EQ(engine::TheAgentState().CurrentProfile(), 1u);
    }

    void Intervene(Between between) {
        switch (between) {
            case Between::Nothing:
            case Between::StoredIndexDiffers:
                break;
            case Between::ModeKey:
                Event(device::kEventMode1 + 1);
                break;
            case Between::SelectMode:
                platform::sendMessage(Hwnd(), agent::WM_SELECT_MODE, 2, 0);
                break;
            case Between::Reload:
                StoreSlotsWithoutJobs(u"slots0");
                platform::sendMessage(Hwnd(), agent::WM_RELOAD_PROFILES, 0, 0);
                break;
            case Between::ProfileSwitch:
                SwitchToGameProfile();
                break;
            case Between::RecordKey:
                Event(device::kEventRecordStart);
                break;
            case Between::RecordTargetChosen:
                Event(device::kEventRecordStart);
                platform::sendMessage(Hwnd(), agent::WM_SELECT_RECORD_KEY, 0, 0);
                break;
            case Between::Unplug:
                Event(device::kEventDeviceRemoved);
                break;
            case Between::SessionLock: {
                ASSERT_GT(platform::sim::postSessionChange(device::kWtsSessionLock, 1), 0u);
                TakeOwnMessages();  // the driver's window is this thread's too
                break;
            }
            case Between::SwitchedOff: {
                settings_registry::Bytes config = settings_registry::ConfigImage(1);
                settings_registry::PutU32(config, 0, 1);
                settings_registry::Store(u"config", config);
                platform::sendMessage(Hwnd(), agent::WM_RELOAD_PROFILES, 0, 0);
                break;
            }
        }
    }

    // Waits until no key event has come for longer than a hold waits before
    // its first repeat.
    static std::vector<KeyEvent> WaitUntilQuiet() {
        const auto deadline = std::chrono::steady_clock::now() + 3s;
        std::vector<KeyEvent> events = platform::sim::keyEvents();
        while (std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(500ms);
            std::vector<KeyEvent> later = platform::sim::keyEvents();
            if (later.size() == events.size()) {
                return later;
            }
            events = std::move(later);
        }
        ADD_FAILURE() << "still typing after 3 s:\n" << test_support::FormatKeyEvents(events);
        return events;
    }

    companion_standins::StandinWindow game{u"", u"game"};
};

TEST_P(HeldKeyRelease, TheJobEndsWithItsKeyUp) {
    const Case& c = GetParam();
    Event(device::kEventGKeyFirst + Position());
    // The job runs: a is down (a hold's first repeat waits 440 ms), or "b"
    // has been played twice (once only when the stored index's key, which
    // the repetition follows, is not held).
    const std::size_t running = c.job == Job::Hold                         ? 1
                                : c.between == Between::StoredIndexDiffers ? 2
                                                                           : 4;
    ASSERT_TRUE(platform::sim::waitForKeyEvents(running, 5s));

    Intervene(c.between);
    if (c.released) {
        Event((device::kEventGKeyFirst + Position()) | device::kEventReleaseBit);
    }
    const std::size_t atEnd = platform::sim::keyEvents().size();

    const std::vector<KeyEvent> events = WaitUntilQuiet();
    EXPECT_TRUE(test_support::NoKeyLeftDown(events));
    // What was under way may finish: one more key-down at most, then the up.
    const auto downsAfter =
        std::count_if(events.begin() + static_cast<std::ptrdiff_t>(atEnd), events.end(),
                      [&](const KeyEvent& e) { return e.vk == Vk() && !IsUp(e); });
    EXPECT_LE(downsAfter, 1) << test_support::FormatKeyEvents(events);
}

std::vector<Case> Cases() {
    struct Sequence {
        const char* name;
        Between between;
        bool released;
    };
    const Sequence sequences[] = {
        {"Released", Between::Nothing, true},
        {"ModeKeyThenReleased", Between::ModeKey, true},
        {"SelectModeThenReleased", Between::SelectMode, true},
        {"ReloadThenReleased", Between::Reload, true},
        {"ProfileSwitchThenReleased", Between::ProfileSwitch, true},
        {"RecordKeyThenReleased", Between::RecordKey, true},
        {"RecordTargetChosenThenReleased", Between::RecordTargetChosen, true},
        {"StoredIndexDiffersThenReleased", Between::StoredIndexDiffers, true},
        {"Unplugged", Between::Unplug, false},
        {"SessionLocked", Between::SessionLock, false},
        {"SwitchedOff", Between::SwitchedOff, false},
    };
    std::vector<Case> cases;
    for (const Sequence& s : sequences) {
        cases.push_back({s.name, Job::Hold, s.between, s.released});
        cases.push_back({s.name, Job::WhileHeld, s.between, s.released});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Sequences, HeldKeyRelease, ::testing::ValuesIn(Cases()),
                         [](const auto& testInfo) {
                             return std::string(testInfo.param.job == Job::Hold ? "Hold"
                                                                                : "WhileHeld") +
                                    testInfo.param.name;
                         });

}  // namespace
