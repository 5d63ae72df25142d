// The agent's threads as Windows sees them: the event reader and the
// playback worker run at the highest priority of the agent's class, so a
// game keeping every core busy does not delay a key; nothing else does. And
// the worker's end with the agent's, in the middle of a long macro.
#include <gtest/gtest.h>

#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <array>
#include <memory>

#include "agent/agent_messages.h"
#include "agent_e2e_fixture.h"

namespace agent_e2e {
namespace {

using platform::win32::KernelHandle;

// The priority of every thread of the process, as GetThreadPriority gives it.
std::vector<int> ThreadPriorities(DWORD process) {
    std::vector<int> priorities;
    const KernelHandle snapshot(
        platform::win32::nullIfInvalid(::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0)));
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = snapshot && ::Thread32First(snapshot.get(), &entry); more;
         more = ::Thread32Next(snapshot.get(), &entry)) {
        if (entry.th32OwnerProcessID != process) {
            continue;
        }
        const KernelHandle thread(
            ::OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ThreadID));
        priorities.push_back(thread ? ::GetThreadPriority(thread.get())
                                    : THREAD_PRIORITY_ERROR_RETURN);
    }
    return priorities;
}

TEST_F(AgentEndToEnd, TheReaderTheWorkerAndTheHookRunAtTheHighestPriority) {
    const std::vector<int> priorities = ThreadPriorities(agent_->id());
    ASSERT_GE(priorities.size(), 4u)
        << "window thread, event reader, playback worker, the hook library's thread";
    int highest = 0;
    for (const int priority : priorities) {
        EXPECT_NE(priority, THREAD_PRIORITY_ERROR_RETURN);
        highest += priority == THREAD_PRIORITY_HIGHEST ? 1 : 0;
    }
    EXPECT_EQ(highest, 3);
}

// Closed while the worker plays a macro that holds a key for a minute, the
// agent ends at once, its key released (the fixture checks that no key is
// left down in Windows).
TEST_F(AgentEndToEnd, ClosedMidALongMacroEndsAndReleasesItsKey) {
    const auto edited = std::make_unique<engine::KeySlotTable>(*slots_);
    engine::KeySlot& g1 = edited->slots[0][0];
    g1.playMode = engine::PlayRepeatCount;
    g1.repeatCount = 1;
    SetSteps(
        g1,
        {{kOtherKey, engine::kKeyDown}, {engine::kStepDelay, 60000}, {kOtherKey, engine::kKeyUp}});
    ASSERT_TRUE(WriteBinary(kSlotValue, BytesOf(*edited)));
    ASSERT_EQ(sendToAgent(agent::WM_RELOAD_PROFILES), 0);
    capture_.clear();
    ASSERT_TRUE(pressAndRelease(kG1));
    ASSERT_TRUE(capture_.waitUntil(
        [](const SeenKeys& keys) {
            return Contains(keys, {kOtherKey, false, true});
        },
        kOutcomeTimeout));

    ASSERT_TRUE(closeAgent()) << "the agent did not end";
    agent_.reset();
    EXPECT_TRUE(capture_.waitUntil(
        [](const SeenKeys& keys) {
            return Contains(keys, {kOtherKey, true, true});
        },
        kOutcomeTimeout));
    EXPECT_EQ(capture_.seen(), Typed(std::array{kOtherKey}, true));
}

}  // namespace
}  // namespace agent_e2e
