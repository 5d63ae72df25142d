// Libraries, the process table, the OS version and the random source.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/random.h"
#include "platform/sim/sim_control.h"
#include "platform/threads.h"

namespace {

namespace sim = platform::sim;

// Exercises the parts of the simulation that stand for the system itself: libraries, clock,
// processes, version and random numbers. A test sets a value or registers a library through sim,
// then asks for it through the platform call that ordinary code uses. All of this state is shared
// by the whole process, including the held clock and the failing random source. SetUp and TearDown
// therefore both reset it.
class SimSystem : public testing::Test {
  protected:
    void SetUp() override { sim::reset(); }
    void TearDown() override { sim::reset(); }
};

TEST_F(SimSystem, LibrariesAreFoundByPathOrBareNameAndGiveTheirExports) {
    int marker = 0;
    sim::registerLibrary(u"C:\\Program Files\\Quorvel\\hook.dll", {{"install", &marker}});
    // A full path must match the registered one; the same file name in another folder is not
    // enough.
    EXPECT_FALSE(platform::loadLibrary(u"C:\\elsewhere\\hook.dll"));

    // Differs from the registered path in case alone, and is still found.
    auto byPath = platform::loadLibrary(u"c:\\program files\\quorvel\\HOOK.dll");
    auto byName = platform::loadLibrary(u"hook.dll");
    ASSERT_TRUE(byPath);
    ASSERT_TRUE(byName);
    EXPECT_EQ(byPath.get(), byName.get()) << "one module, loaded twice";
    EXPECT_EQ(platform::libraryProc(byPath.get(), "install"), &marker);
    EXPECT_EQ(platform::libraryProc(byPath.get(), "remove"), nullptr);

    // Two loads hold two references, so dropping one leaves the exports reachable through the
    // other.
    byPath.reset();
    EXPECT_EQ(platform::libraryProc(byName.get(), "install"), &marker) << "still referenced";
    // The raw handle is kept so that the module can be asked again after its last reference is
    // gone.
    const auto module = byName.get();
    byName.reset();
    EXPECT_EQ(platform::libraryProc(module, "install"), nullptr) << "unloaded";
}

TEST_F(SimSystem, LoadsAreLoggedUntilCleared) {
    int marker = 0;
    sim::registerLibrary(u"C:\\hook.dll", {{"install", &marker}});
    // The two loads differ in path form, flags and call, so the log has to keep each as it was
    // asked. Both results are held to the end of the test, which keeps the library loaded for the
    // last check.
    const auto first = platform::loadLibraryEx(u"C:\\hook.dll", 0x800);
    const auto second = platform::loadLibrary(u"hook.dll");
    const auto loads = sim::libraryLoads();
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_EQ(loads[0].path, u"C:\\hook.dll");
    EXPECT_EQ(loads[0].searchFlags, 0x800u);
    EXPECT_TRUE(loads[0].ex);
    EXPECT_EQ(loads[1].path, u"hook.dll");
    EXPECT_FALSE(loads[1].ex);

    sim::clearLibraryLoads();
    EXPECT_TRUE(sim::libraryLoads().empty());
    EXPECT_EQ(platform::libraryProc(first.get(), "install"), &marker) << "still loaded";
}

// Virtual time piles up over a long fuzz run; the clock must never wrap. In
// a child process: the clock never goes back, so the rest of this process's
// tests would find it at the end of its range.
TEST_F(SimSystem, TheSimulatedClockStopsShortOfTheEndOfItsRange) {
    EXPECT_EXIT(
        {
            const auto before = sim::now();
            constexpr std::chrono::hours kCentury{24 * 365 * 100};
            for (int i = 0; i < 4; ++i) {
                // Each step is 24 * 365 * 100 = 876,000 hours. A 64-bit count of nanoseconds holds
                // about 292 years, so four such steps would run past its end.
                sim::advanceTime(kCentury);
            }
            const auto after = sim::now();
            // A century on at least, and a deadline a day ahead not overflowing.
            std::exit(after > before + kCentury && after + std::chrono::hours(24) > after ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Held, the clock moves by the virtual sleeps alone, so a thread's events are
// its pauses exactly; let go, it goes on from where it stood.
TEST_F(SimSystem, HeldRealTimeLeavesTheClockToTheSleeps) {
    // Both switches are needed: virtual sleeps let sleepMs move the clock by itself, and the
    // freeze keeps real time from adding to it.
    sim::useVirtualSleeps(true);
    sim::freezeRealTime(true);
    const auto start = platform::monotonicNow();
    // A real sleep, which the virtual ones do not replace, so 300 ms truly pass here.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(platform::monotonicNow(), start) << "real time passed for the held clock";
    platform::sleepMs(30);
    platform::sleepMs(7);
    EXPECT_EQ(platform::monotonicNow() - start, std::chrono::milliseconds(37));

    sim::freezeRealTime(false);
    const auto released = platform::monotonicNow();
    EXPECT_GE(released - start, std::chrono::milliseconds(37));
    // A clock that caught up on the held time would show at least 37 + 300 = 337 ms. The limit of
    // 187 ms lies well below that and still leaves 150 ms for a slow machine.
    EXPECT_LT(released - start, std::chrono::milliseconds(37 + 150))
        << "the clock jumped by the 300 ms it was held";
}

TEST_F(SimSystem, ProcessTableDefaultsToThisProcess) {
    sim::setExecutablePath(u"C:\\Apps\\D73Hid.exe");
    const auto own = platform::processSnapshot();
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own[0].id, sim::kCurrentProcessId);
    // The default entry takes its name from the executable path, without the folder.
    EXPECT_EQ(own[0].exeFile, u"D73Hid.exe");

    sim::setProcesses({{100, u"game.exe"}, {200, u"OSD.exe"}});
    const auto set = platform::processSnapshot();
    ASSERT_EQ(set.size(), 2u);
    EXPECT_EQ(set[1].id, 200u);
    sim::setProcesses({});
    EXPECT_TRUE(platform::processSnapshot().empty()) << "a failed snapshot";
}

TEST_F(SimSystem, OsVersionAndExecutablePathAreSettable) {
    ASSERT_TRUE(platform::osVersion());
    EXPECT_EQ(platform::osVersion()->major, 10u);
    // The three numbers differ, so a minor version of 1 can only be the last of them.
    sim::setOsVersion(platform::OsVersion{2, 6, 1});
    EXPECT_EQ(platform::osVersion()->minor, 1u);
    sim::setOsVersion(std::nullopt);
    EXPECT_FALSE(platform::osVersion());
    EXPECT_EQ(platform::executablePath(), u"C:\\Program Files\\Quorvel\\D73Hid.exe");
}

TEST_F(SimSystem, RandomValuesRepeatTheSetSequence) {
    sim::setRandomValues({5, 6, 7});
    std::vector<std::uint32_t> got;
    for (int i = 0; i < 5; ++i) {
        std::uint32_t value = 0;
        ASSERT_TRUE(platform::secureRandom(value));
        got.push_back(value);
    }
    // The sequence starts over when used up: draws four and five give 5 and 6 again.
    EXPECT_EQ(got, (std::vector<std::uint32_t>{5, 6, 7, 5, 6}));

    sim::setRandomFails(true);
    // A value no draw would give, to show that a failed call leaves its argument as it was.
    std::uint32_t untouched = 99;
    EXPECT_FALSE(platform::secureRandom(untouched));
    EXPECT_EQ(untouched, 99u);
}

TEST_F(SimSystem, DefaultRandomSequenceVariesAndRestartsOnReset) {
    std::vector<std::uint32_t> first(8);
    for (auto& value : first) {
        ASSERT_TRUE(platform::secureRandom(value));
    }
    // std::unique finds only neighbouring duplicates, hence the sort. With none to remove it
    // leaves the vector whole for the comparison below.
    std::sort(first.begin(), first.end());
    EXPECT_EQ(std::unique(first.begin(), first.end()), first.end()) << "no repeats in 8 draws";
    sim::reset();
    std::vector<std::uint32_t> again(8);
    for (auto& value : again) {
        ASSERT_TRUE(platform::secureRandom(value));
    }
    std::sort(again.begin(), again.end());
    // Both sides are sorted, so this compares the values drawn and not their order.
    EXPECT_EQ(first, again);
}

}  // namespace
