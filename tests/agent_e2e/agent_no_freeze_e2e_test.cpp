// The promises a player relies on all day, end to end: a held key is let go
// whatever happens before its release, nothing outside the agent freezes it,
// and a hook that Windows dropped comes back.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include "agent_e2e_fixture.h"

namespace agent_e2e {
namespace {

using driver_standin::ControlCommand;

constexpr std::uint32_t kMode2 = 0xF2;

class NoKeyLeftDownEndToEnd : public AgentEndToEnd {
  protected:
    // G2's held key went up after it last went down.
    bool heldKeyReleased() const {
        return capture_.waitUntil(
            [](const SeenKeys& keys) {
                const auto last = std::find_if(keys.rbegin(), keys.rend(),
                                               [](const SeenKey& k) { return k.vk == kHeldKey; });
                return last != keys.rend() && last->up;
            },
            kOutcomeTimeout);
    }

    void holdG2() {
        capture_.clear();
        ASSERT_TRUE(queueEvent(kG2));
        ASSERT_TRUE(capture_.waitUntil(
            [](const SeenKeys& keys) {
                return Contains(keys, {kHeldKey, false, true});
            },
            kOutcomeTimeout))
            << "G2 holds nothing";
    }
};

TEST_F(NoKeyLeftDownEndToEnd, AHoldEndsOnItsReleaseAfterAModeKey) {
    ASSERT_NO_FATAL_FAILURE(holdG2());
    ASSERT_TRUE(queueEvent(kMode2));  // where G2 holds nothing
    ASSERT_TRUE(queueEvent(kG2 | kReleaseOf));
    ASSERT_TRUE(eventsHandled());
    EXPECT_TRUE(heldKeyReleased()) << testing::PrintToString(capture_.seen());
}

TEST_F(NoKeyLeftDownEndToEnd, AHoldEndsWhenTheKeyboardIsUnplugged) {
    ASSERT_NO_FATAL_FAILURE(holdG2());
    ASSERT_TRUE(command(ControlCommand::Unplug));
    ASSERT_TRUE(eventsHandled());
    EXPECT_TRUE(heldKeyReleased()) << testing::PrintToString(capture_.seen());
}

// A window titled as the display program's whose thread never reads a
// message again, as a display program that hangs.
class HungDisplayProgram {
  public:
    HungDisplayProgram()
        : thread_([this] {
              HWND window = ::CreateWindowExW(0, L"STATIC", L"QuorvelOSDMain", WS_POPUP, 0, 0, 1, 1,
                                              nullptr, nullptr, nullptr, nullptr);
              window_.store(window);
              ::WaitForSingleObject(release_.get(), INFINITE);
              ::DestroyWindow(window);
          }) {}
    ~HungDisplayProgram() {
        ::SetEvent(release_.get());
        thread_.join();
    }
    HungDisplayProgram(const HungDisplayProgram&) = delete;
    HungDisplayProgram& operator=(const HungDisplayProgram&) = delete;
    bool up() const {
        return PollUntil([&] { return window_.load() != nullptr; }, kOutcomeTimeout);
    }

  private:
    platform::win32::KernelHandle release_{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    std::atomic<HWND> window_{nullptr};
    std::thread thread_;
};

TEST_F(AgentEndToEnd, AHungDisplayProgramDoesNotStopTheGKeys) {
    auto config = OneProfileConfig();
    config->osdEnabled = 1;
    ASSERT_TRUE(WriteBinary(u"config", BytesOf(*config)));
    ASSERT_TRUE(sendToAgent(agent::WM_RELOAD_PROFILES));
    const HungDisplayProgram display;
    ASSERT_TRUE(display.up());

    // M2 shows the profile and mode on the display; G1 then types M2's key.
    capture_.clear();
    ASSERT_TRUE(queueEvent(kMode2));
    ASSERT_TRUE(pressAndRelease(kG1));
    EXPECT_TRUE(capture_.waitUntil(
        [](const SeenKeys& keys) {
            return Contains(keys, {kOtherKey, true, true});
        },
        kOutcomeTimeout))
        << "the agent stopped with the display program: "
        << testing::PrintToString(capture_.seen());
}

// The requests of the agent's end would queue behind the fetch for good.
TEST_F(AgentEndToEnd, ClosesWhenTheDriverHoldsAFetchAndIgnoresItsCancel) {
    // A request of the attach's lighting would wait behind the held fetch.
    ASSERT_TRUE(waitForTranscriptLine("  light effect 0"))
        << "the attach's lighting is still to come";
    ASSERT_TRUE(commandByte(ControlCommand::HoldEmptyFetch, 2));
    ASSERT_TRUE(command(ControlCommand::AnnounceWithoutEvent));
    ASSERT_TRUE(command(ControlCommand::WaitForPendingFetch)) << "no fetch is held";
    EXPECT_TRUE(closeAgent()) << "the agent did not end";
    agent_.reset();
}

// The agent beside the hook library's test build, whose hook the stand-in
// can remove the way Windows removes a hook that answered too late.
class HookDroppedEndToEnd : public AgentEndToEnd {
  protected:
    void SetUp() override {
        // G1 repeats its macro until pressed again, or Ctrl+Break.
        slots_->slots[0][0].playMode = engine::PlayToggle;
        AgentEndToEnd::SetUp();
    }
    std::wstring agentExecutable() const override { return L"hook_test\\D73HidStandIn.exe"; }
};

TEST_F(HookDroppedEndToEnd, RecordingAndCtrlBreakWorkAgainAfterTheNextRecordingStart) {
    ASSERT_TRUE(command(ControlCommand::DropKeyboardHook)) << "not the library's test build";

    ASSERT_TRUE(DeleteValue(u"tmpmacroevent"));
    ASSERT_TRUE(queueEvent(kRecordStart));
    ASSERT_TRUE(pressAndRelease(kG3));
    ASSERT_TRUE(eventsHandled());
    TypeKeys(kTypedKeys);
    ASSERT_TRUE(PollUntil(
        [] {
            const std::optional<Bytes> stored = ReadValue(u"tmpmacroevent");
            if (!stored) {
                return false;
            }
            std::vector<engine::MacroStep> macro(stored->size() / sizeof(engine::MacroStep));
            std::memcpy(macro.data(), stored->data(), macro.size() * sizeof(engine::MacroStep));
            return StepsOf(macro) == KeySteps(kTypedKeys);
        },
        kOutcomeTimeout))
        << "nothing recorded: the hook is still gone";
    ASSERT_TRUE(queueEvent(kRecordEnd));
    ASSERT_TRUE(eventsHandled());

    // Ctrl+Break, reported by the hook, ends G1's repetition.
    capture_.clear();
    ASSERT_TRUE(pressAndRelease(kG1));
    const auto plays = [](const SeenKeys& keys) {
        return std::count(keys.begin(), keys.end(), SeenKey{kG1Keys[0], false, true});
    };
    ASSERT_TRUE(capture_.waitUntil([&](const SeenKeys& keys) { return plays(keys) >= 2; },
                                   kOutcomeTimeout));
    TypeKeys(std::array<std::uint8_t, 1>{VK_CANCEL});
    std::size_t before = 0;
    EXPECT_TRUE(PollUntil(
        [&] {
            // Still for longer than a play and its pause take.
            before = static_cast<std::size_t>(plays(capture_.seen()));
            ::Sleep(500);
            return static_cast<std::size_t>(plays(capture_.seen())) == before;
        },
        kOutcomeTimeout))
        << "G1 repeats on after Ctrl+Break";
}

}  // namespace
}  // namespace agent_e2e
