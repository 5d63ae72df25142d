// Threads, named mutexes, semaphores and waiting.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "platform/device.h"
#include "platform/threads.h"
#include "probe.h"

namespace {

using platform::WaitResult;
using namespace std::chrono_literals;

// alreadyExisted is how a caller learns that it is not the first to hold the name. Nobody else may
// have this name open while the case runs, or the first create would report true.
TEST(SyncContract, SecondCreateOfAnOpenNamedMutexReportsItExisted) {
    const std::u16string name = u"D73PlatformContract_SingleInstance";
    auto first = platform::createNamedMutex(name);
    ASSERT_TRUE(first.handle);
    EXPECT_FALSE(first.alreadyExisted);

    auto second = platform::createNamedMutex(name);
    ASSERT_TRUE(second.handle) << "an existing mutex still gives a handle";
    EXPECT_TRUE(second.alreadyExisted);

    // Once every handle is closed the name is free again.
    first.handle.reset();
    // The mutex lives as long as any handle to it, so closing the first alone would leave the name
    // taken and the third create would report that it existed.
    second.handle.reset();
    const auto third = platform::createNamedMutex(name);
    ASSERT_TRUE(third.handle);
    EXPECT_FALSE(third.alreadyExisted);
}

// Ownership belongs to a thread, not to a handle: both threads use the same handle value here, yet
// only the one whose wait succeeded may release.
TEST(SyncContract, MutexIsOwnedByTheWaitingThreadOnly) {
    const auto mutex = platform::createNamedMutex(u"D73PlatformContract_Owned");
    ASSERT_TRUE(mutex.handle);
    EXPECT_FALSE(platform::releaseMutex(mutex.handle.get())) << "not owned yet";
    // A timeout of 0 tries once without blocking. It succeeds because creating the mutex did not
    // take it.
    ASSERT_EQ(platform::waitForSingleObject(mutex.handle.get(), 0), WaitResult::Signaled);

    struct Shared {
        platform::Handle mutex;
        // Both fields start at values the checks below reject, so a thread that never ran its body
        // cannot pass for one that was refused.
        std::atomic<int> waitResult{-1};
        std::atomic<bool> releasedByOther{true};
    } shared{mutex.handle.get()};
    auto other = platform::createThread(
        [](void* p) -> std::uint32_t {
            auto& s = *static_cast<Shared*>(p);
            s.releasedByOther = platform::releaseMutex(s.mutex);
            // The wait needs a limit: this mutex is held until the other thread has ended, so an
            // endless wait here would deadlock.
            s.waitResult = static_cast<int>(platform::waitForSingleObject(s.mutex, 20));
            return 0;
        },
        &shared, 0);
    ASSERT_TRUE(other.handle);
    ASSERT_EQ(platform::waitForSingleObject(other.handle.get(), 5000), WaitResult::Signaled);
    EXPECT_FALSE(shared.releasedByOther);
    EXPECT_EQ(shared.waitResult, static_cast<int>(WaitResult::Timeout));
    // This succeeds only if the other thread's refused release left the ownership where it was.
    EXPECT_TRUE(platform::releaseMutex(mutex.handle.get()));
}

TEST(SyncContract, MutexLeftOwnedByAnEndedThreadPassesToTheNextWaiter) {
    const auto mutex = platform::createNamedMutex(u"D73PlatformContract_Abandoned");
    ASSERT_TRUE(mutex.handle);
    platform::Handle handle = mutex.handle.get();
    auto owner = platform::createThread(
        [](void* p) -> std::uint32_t {
            // Takes the mutex and ends without releasing it.
            platform::waitForSingleObject(*static_cast<platform::Handle*>(p), 5000);
            return 0;
        },
        &handle, 0);
    // The owner has to end first. Otherwise this thread could take the mutex before the owner did,
    // and nothing would have been abandoned.
    ASSERT_EQ(platform::waitForSingleObject(owner.handle.get(), 5000), WaitResult::Signaled);
    // Windows answers WAIT_ABANDONED, which the interface counts as signalled.
    EXPECT_EQ(platform::waitForSingleObject(mutex.handle.get(), 5000), WaitResult::Signaled);
    EXPECT_TRUE(platform::releaseMutex(mutex.handle.get())) << "this thread owns it now";
}

TEST(SyncContract, SemaphoreNeverExceedsItsMaximum) {
    // The count starts at 1 with a maximum of 2, which leaves room for exactly one release.
    const auto semaphore = platform::createSemaphore(1, 2);
    ASSERT_TRUE(semaphore);
    EXPECT_TRUE(platform::releaseSemaphore(semaphore.get()));      // 2 of 2
    EXPECT_FALSE(platform::releaseSemaphore(semaphore.get()));     // would be 3
    EXPECT_FALSE(platform::releaseSemaphore(semaphore.get(), 0));  // not a release
    // The failed releases changed nothing: exactly two waits succeed.
    EXPECT_EQ(platform::waitForSingleObject(semaphore.get(), 0), WaitResult::Signaled);
    EXPECT_EQ(platform::waitForSingleObject(semaphore.get(), 0), WaitResult::Signaled);
    // The two waits took the count from 2 to 0, so a third has nothing left to take.
    EXPECT_EQ(platform::waitForSingleObject(semaphore.get(), 0), WaitResult::Timeout);
}

TEST(SyncContract, WaitTimesOutAfterAboutItsTimeout) {
    const auto semaphore = platform::createSemaphore(0, 1);
    ASSERT_TRUE(semaphore);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(platform::waitForSingleObject(semaphore.get(), 60), WaitResult::Timeout);
    // The 5 ms below the requested 60 allow for a wait that ends slightly early. There is no upper
    // bound, because a busy machine may wake the thread late.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 55ms);
}

TEST(SyncContract, ReleaseFromAnotherThreadWakesTheWaiter) {
    const auto semaphore = platform::createSemaphore(0, 1);
    ASSERT_TRUE(semaphore);
    platform::Handle handle = semaphore.get();
    auto releaser = platform::createThread(
        [](void* p) -> std::uint32_t {
            // The pause makes it likely that the main thread is already blocked when the release
            // comes. If it is not, the case still passes, since the semaphore keeps the count
            // until someone waits.
            platform::sleepMs(20);
            platform::releaseSemaphore(*static_cast<platform::Handle*>(p));
            return 0;
        },
        &handle, 0);
    ASSERT_TRUE(releaser.handle);
    // With no timeout and a starting count of 0, only the release can make this wait succeed.
    EXPECT_EQ(platform::waitForSingleObject(semaphore.get(), platform::kInfinite),
              WaitResult::Signaled);
    // The releaser reads handle from this function's stack, so its end is awaited before the
    // function returns.
    EXPECT_EQ(platform::waitForSingleObject(releaser.handle.get(), 5000), WaitResult::Signaled);
}

TEST(SyncContract, ThreadReportsItsIdAndItsHandleSignalsAtItsEnd) {
    struct Shared {
        std::atomic<platform::ThreadId> seenId{0};
    } shared;
    auto thread = platform::createThread(
        [](void* p) -> std::uint32_t {
            // The pause keeps the thread alive long enough for the zero-timeout wait below to find
            // it still running.
            platform::sleepMs(30);
            static_cast<Shared*>(p)->seenId = platform::currentThreadId();
            return 0;
        },
        &shared, 64 * 1024);
    ASSERT_TRUE(thread.handle);
    EXPECT_NE(thread.id, 0u);
    EXPECT_NE(thread.id, platform::currentThreadId());
    EXPECT_EQ(platform::waitForSingleObject(thread.handle.get(), 0), WaitResult::Timeout);
    ASSERT_EQ(platform::waitForSingleObject(thread.handle.get(), 5000), WaitResult::Signaled);
    // Read only after the thread's end has been seen; earlier, seenId could still be 0.
    EXPECT_EQ(shared.seenId.load(), thread.id);
    // An ended thread stays signalled.
    EXPECT_EQ(platform::waitForSingleObject(thread.handle.get(), 0), WaitResult::Signaled);
}

TEST(SyncContract, AThreadSetsItsOwnPriorityAndNoOtherThreads) {
    struct Seen {
        // Each field starts at the opposite of what is expected, so a thread that stored nothing
        // fails every check.
        std::atomic<platform::ThreadPriority> before{platform::ThreadPriority::Highest};
        std::atomic<bool> set{false};
        std::atomic<platform::ThreadPriority> after{platform::ThreadPriority::Normal};
    } seen;
    auto thread = platform::createThread(
        [](void* self) -> std::uint32_t {
            auto& s = *static_cast<Seen*>(self);
            s.before = platform::currentThreadPriority();
            s.set = platform::setCurrentThreadPriority(platform::ThreadPriority::Highest);
            s.after = platform::currentThreadPriority();
            return 0;
        },
        &seen, 0);
    ASSERT_TRUE(thread.handle);
    ASSERT_EQ(platform::waitForSingleObject(thread.handle.get(), 5000), WaitResult::Signaled);
    EXPECT_EQ(seen.before.load(), platform::ThreadPriority::Normal) << "a new thread's level";
    EXPECT_TRUE(seen.set.load());
    EXPECT_EQ(seen.after.load(), platform::ThreadPriority::Highest);
    // The raise must stay with the thread that made it. This check relies on the test's own thread
    // running at Normal from the start.
    EXPECT_EQ(platform::currentThreadPriority(), platform::ThreadPriority::Normal);
}

TEST(SyncContract, SleepAndTickCountAgreeWithTheClock) {
    // The tick count is read first here and last below, so its span encloses the other two and
    // cannot come out shorter through the order of the reads.
    const std::uint32_t ticksBefore = platform::tickCount();
    const auto start = std::chrono::steady_clock::now();
    const auto monotonicStart = platform::monotonicNow();
    platform::sleepMs(50);
    const auto slept = std::chrono::steady_clock::now() - start;
    const auto monotonicSlept = platform::monotonicNow() - monotonicStart;
    // Unsigned subtraction stays right when the counter wraps: from 0xFFFFFFF0 to 0x00000022 it
    // gives 0x32, which is 50.
    const std::uint32_t ticks = platform::tickCount() - ticksBefore;
    EXPECT_GE(slept, 50ms);
    EXPECT_GE(monotonicSlept, 50ms);
    // GetTickCount advances in steps of the scheduler tick (about 16 ms).
    EXPECT_GE(ticks, 30u);
}

TEST(SyncContract, WaitOnAClosedHandleFails) {
    auto semaphore = platform::createSemaphore(1, 1);
    const platform::Handle stale = semaphore.get();
    semaphore.reset();
    // No handle may be opened between the reset and these calls: it could receive the stale value,
    // and both calls would then reach a live object.
    EXPECT_EQ(platform::waitForSingleObject(stale, 0), WaitResult::Failed);
    EXPECT_FALSE(platform::releaseSemaphore(stale));
}

TEST(SyncContract, AClosedHandlesValueIsHandedOutAgain) {
    auto first = platform::createSemaphore(0, 1);
    ASSERT_TRUE(first);
    // The number has to be saved before the reset, after which first no longer holds the handle.
    const std::uint32_t value = platform::handleValue(first.get());
    first.reset();
    // Windows gives the entry freed last out first; Wine the lowest free
    // one. Either way the value comes back within a few handles, so a stale
    // copy names someone else's object.
    std::vector<platform::UniqueHandle> made;
    bool reused = false;
    for (int i = 0; i < 64 && !reused; ++i) {
        // Each new handle stays open in made. Were it closed at once, its own value could come
        // straight back and the search would never move on to others.
        made.push_back(platform::createSemaphore(0, 1));
        ASSERT_TRUE(made.back());
        reused = platform::handleValue(made.back().get()) == value;
    }
    EXPECT_TRUE(reused);
    // The simulation's runningUnderWine returns false, so it is held to the strict order as well:
    // the very first new handle must carry the old value.
    if (!contract::runningUnderWine()) {
        EXPECT_EQ(made.size(), 1u) << "the value freed last is the first given out";
    }
}

}  // namespace
