// The agent's threads as Windows sees them: the event reader and the
// playback worker run at the highest priority of the agent's class, so a
// game keeping every core busy does not delay a key; nothing else does.
#include <gtest/gtest.h>

#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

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

TEST_F(AgentEndToEnd, TheReaderAndTheWorkerRunAtTheHighestPriority) {
    const std::vector<int> priorities = ThreadPriorities(agent_->id());
    ASSERT_GE(priorities.size(), 3u) << "window thread, event reader, playback worker";
    int highest = 0;
    for (const int priority : priorities) {
        EXPECT_NE(priority, THREAD_PRIORITY_ERROR_RETURN);
        highest += priority == THREAD_PRIORITY_HIGHEST ? 1 : 0;
    }
    EXPECT_EQ(highest, 2);
}

}  // namespace
}  // namespace agent_e2e
