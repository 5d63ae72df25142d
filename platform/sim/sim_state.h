// What each area of the simulation contributes to reset() and to
// openHandleCount().
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/types.h"

namespace platform::sim::detail {

void resetRegistry();
void resetInput();
void resetLaunch();
void resetSystem();
void resetDesktop();
void resetWindows();
void resetRandom();
void resetDevices();
void resetTicks();
void resetSyncObjects();

// The simulated clock: the steady clock plus every skip of a virtual sleep
// and advanceTime.
std::chrono::steady_clock::time_point now();
// Moves the simulated clock ahead (advanceTime to the nanosecond).
void advanceBy(std::chrono::nanoseconds by);
// When a thread waiting for the simulated time point should wake up to look
// again: that time on the steady clock, and with virtual sleeps at most a
// slice away, since a sleep elsewhere may reach it first.
inline constexpr std::chrono::milliseconds kVirtualWaitSlice{1};
std::chrono::steady_clock::time_point waitDeadline(std::chrono::steady_clock::time_point simulated);

// Under the manual clock: whether the calling thread is one whose waits the
// clock's driver decides; waitForClock blocks it until the clock reaches
// until, and waitsForClock tells whether a thread is blocked so.
bool manualClockWaits();
void waitForClock(std::chrono::steady_clock::time_point until);
bool waitsForClock(ThreadId thread);
std::optional<std::chrono::steady_clock::time_point> clockWaitEnd(ThreadId thread);
// The earliest end of all those sleeps the clock has not reached.
std::optional<std::chrono::steady_clock::time_point> firstClockWaitEnd();
// Counts the times a thread began to wait in getMessage or for the clock:
// an observer waiting for a thread to become idle looks again only when it
// moved, instead of taking the locks that thread needs at every look.
void noteIdleWaitBegun();
std::uint64_t idleWaitsBegun();
// The clock's driver waiting for a kernel object: time passes meanwhile.
bool drivesManualClock();

std::size_t openRegistryKeyCount();
std::size_t loadedLibraryCount();

// ASCII case folding, as the registry, window classes and registered message
// names compare (the names this system uses are ASCII).
std::u16string foldCase(std::u16string_view text);
bool equalNoCase(std::u16string_view a, std::u16string_view b);

}  // namespace platform::sim::detail
