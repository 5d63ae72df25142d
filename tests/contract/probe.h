// What the platform contract suite needs beyond the platform interfaces, one
// implementation per backend: observing synthesised keys as the system sees
// them, and a second process.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace contract {

struct CapturedKey {
    std::uint8_t vk = 0;
    std::uint8_t scan = 0;
    bool extended = false;
    bool up = false;
    std::uintptr_t extraInfo = 0;  // the word the sender passed along with the event
};

// Observes key events from the moment it is constructed (Windows: a
// WH_KEYBOARD_LL hook on its own thread; sim: the input recorder).
class KeyCapture {
  public:
    KeyCapture();
    ~KeyCapture();
    KeyCapture(const KeyCapture&) = delete;
    KeyCapture& operator=(const KeyCapture&) = delete;
    // Waits until count events were seen or the timeout passed; returns what was seen.
    std::vector<CapturedKey> waitFor(std::size_t count, std::chrono::milliseconds timeout);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// True under Wine, whose answers differ from Windows' in a few documented
// places; the cases say where.
bool runningUnderWine();

// Lets time pass for the system's clock: the simulation moves its clock on,
// Windows sleeps.
void letTimePass(std::chrono::milliseconds time);

// Timers made from now on by threads at their first wait are ordinary
// ones, as on systems that refuse the high-resolution flag (or again as
// the system makes them).
void useCoarseTimers(bool on);

// Windows only (the simulation is one process): in a separate process,
// creates the named mutex and reports whether it already existed.
bool mutexExistsInOtherProcess(const std::u16string& name);

}  // namespace contract
