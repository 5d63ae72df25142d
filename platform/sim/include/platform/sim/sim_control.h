// Test-side control of the simulation backend: what a native test sets up
// (devices, processes, layouts, random values) and what it observes (key
// events, program starts, open handles). Only tests and stand-ins include it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/threads.h"
#include "platform/types.h"

namespace platform::sim {

using Clock = std::chrono::steady_clock;

// Where the simulation has to choose, it chooses as Windows does:
// - A thread gets its message queue on its first window or message call
//   (createWindow, getMessage, peekMessage, postMessage, sendMessage, ...);
//   postThreadMessage to a thread without one fails. A thread that waits
//   for thread messages calls peekMessage once first, as on Windows.
// - A WM_NCCREATE answered with 0 fails the creation: handlers pass the
//   messages they do not handle to defaultWindowProc, which answers 1.
// - When a thread ends, its windows die without further messages (their
//   handler objects may already be gone) and messages to them fail.
// - A closed handle's value is handed out again by the next handle made (the
//   last closed first), so a use after close reaches another object.
// - A thread's queue holds at most 10,000 posted messages; postMessage to a
//   full queue fails (ERROR_NOT_ENOUGH_QUOTA).
// - System notices come through the message path on the window's own thread:
//   WM_DEVICECHANGE is sent to every window, WM_WTSSESSION_CHANGE posted to
//   the windows registered for it (see the system notices below).

// Puts the whole simulation back to its start state: empty registry, no
// recorded events or starts, default answers. Windows and threads that are
// still alive are left alone.
void reset();

// --- Input ---
struct KeyEvent {
    std::uint8_t vk = 0;
    std::uint8_t scan = 0;
    std::uint32_t flags = 0;
    Clock::time_point time;
    std::uintptr_t extraInfo = 0;  // keybd_event's last argument
};
std::vector<KeyEvent> keyEvents();  // every keybd_event so far, in order
std::size_t keyEventCount();
void clearKeyEvents();
// Blocks until at least count events were recorded or the timeout passed.
bool waitForKeyEvents(std::size_t count, std::chrono::milliseconds timeout);

// --- Program starts ---
enum class StartKind { ShellOpen, Process };
struct ProgramStart {
    StartKind kind = StartKind::ShellOpen;
    std::u16string path;
    std::u16string arguments;
    int show = 0;
    bool inShellApartment = false;  // the starting thread had entered a ShellApartment
};
std::vector<ProgramStart> programStarts();
void clearProgramStarts();
// Called for every start, on the starting thread, before it returns; the
// return value becomes the start's success. Lets a test bring up a stand-in
// window as if the program had started.
void setProgramStartHandler(std::function<bool(const ProgramStart&)> handler);
int workstationLocks();  // LockWorkStation calls so far

// --- Processes, desktop, system ---
// The id of the simulated process: what windowThreadProcessId reports for
// every window that setWindowProcess has not given another owner.
inline constexpr ProcessId kCurrentProcessId = 0x1F40;
void setExecutablePath(std::u16string path);  // default: C:\Program Files\Quorvel\D73Hid.exe
void setProcesses(std::vector<ProcessEntry> processes);
std::size_t processSnapshots();  // processSnapshot calls since the last reset
void setWindowProcess(WindowHandle window, ProcessId process);  // owner pid of a window
// Until reset, creating a window with this title fails before any message
// reaches it, as CreateWindowExW does when the desktop is out of resources.
void failWindowCreation(std::u16string title);
std::size_t windowLookups();                              // findWindow calls since the last reset
void setScreenSaverRunning(std::optional<bool> running);  // nullopt: the query fails
void setOsVersion(std::optional<OsVersion> version);      // default: 10.0 NT
bool sessionNotificationRegistered(WindowHandle window);
// Libraries that loadLibrary can find: path -> exports.
void registerLibrary(std::u16string path, std::map<std::string, void*> exports);
// Every load asked for, in order: the path as given and, for loadLibraryEx,
// its search flags.
struct LibraryLoad {
    std::u16string path;
    std::uint32_t searchFlags = 0;
    bool ex = false;  // loadLibraryEx rather than loadLibrary
};
std::vector<LibraryLoad> libraryLoads();
// Forgets the loads asked for so far, as reset does.
void clearLibraryLoads();

// --- Files ---
// Where the logic's Windows paths lead on the Linux file system (loadXmlFile):
// backslashes become slashes and a leading drive "X:" is replaced by the drive
// root, "/" unless set ("C:\\dir\\String.xml" → "/dir/String.xml", or
// "<root>/dir/String.xml"). Paths without a drive are used as they are.
void setDriveRoot(std::filesystem::path root);

// --- Threads ---
// The priority a thread has set for itself (Normal when it set none, has
// ended, or did not run since the last reset).
ThreadPriority threadPriority(ThreadId thread);
// Whether the thread waits in getMessage with nothing queued for it, or
// under the manual clock sleeps until a time the clock has not reached: it
// has done all it can until more is posted or time passes. Observation only.
bool threadIdle(ThreadId thread);
// Waits, for at most limit of real time, until threadIdle(thread) holds, and
// says whether it does. Unlike polling threadIdle, it hardly contends for the
// locks the thread itself takes on its way to rest.
bool waitUntilThreadIdle(ThreadId thread, std::chrono::nanoseconds limit);
// Whether the thread, under the manual clock, sleeps until a time the clock
// has not reached.
bool threadWaitsForClock(ThreadId thread);
// The time the thread sleeps until, under the manual clock, while the clock
// has not reached it.
std::optional<Clock::time_point> clockWaitEnd(ThreadId thread);
// The messages posted to the thread that it has not yet taken. Observation
// only.
std::size_t postedMessageCount(ThreadId thread);

// --- Time ---
// The simulated clock behind tickCount, timers, key-event times and the
// hung-window test. It follows the steady clock, plus every skip below.
Clock::time_point now();
// Moves the simulated clock ahead at once, as if that much time had passed.
// It stops about 146 years ahead of the steady clock, so that deadlines
// reckoned from it stay representable.
void advanceTime(std::chrono::milliseconds by);
// Until reset, sleepMs returns at once and moves the simulated clock ahead by
// its length: a sleeper still sees at least that much time pass, and so does
// every other thread, but nobody waits for it.
void useVirtualSleeps(bool on);
// Until reset, real time does not pass for the simulated clock: only
// advanceTime and virtual sleeps move it. With virtual sleeps, the times of
// the events of a thread are then exactly the pauses it asked for. Waits
// with a timeout end only once the clock has been moved past it.
void freezeRealTime(bool on);
// Until reset, the clock moves only when the calling thread moves it: by
// advanceTime, by its own sleeps (virtual, as above) and while it waits for
// a kernel object (a millisecond per moment waited, the timeout reckoned on
// the clock; while the thread it waits for sleeps, straight to the first end
// of a sleep). Every other thread's sleeps and yields last until the clock
// has passed their end, so a player of macros plays exactly as much as the
// time let pass allows. Implies freezeRealTime and useVirtualSleeps.
void useManualClock(bool on);
// Until reset, timers are made as on systems before Windows 10 1803:
// highResolutionTimer is false, and timerWait and sleepMs end on the
// scheduler tick at or after their due time (every 15.625 ms, every
// millisecond while some raiseTimerResolution is held).
void useCoarseTimers(bool on);
// How many raiseTimerResolution are held now (since the last reset).
int timerResolutionRaises();
// Fixes what tickCount returns (GetTickCount, wrapping at 2^32); nullopt lets
// it follow the clock again.
void setTickCount(std::optional<std::uint32_t> ticks);

// --- Registry ---
// Every value set (RegSetValueExW) since the last reset or clear, in order.
struct RegistryWrite {
    std::u16string name;
    std::uint32_t type = 0;  // REG_*
    std::size_t size = 0;
};
std::vector<RegistryWrite> registryWrites();
void clearRegistryWrites();
// Empties the registry and its record of writes, as reset does, alone.
void clearRegistry();
// RegQueryValueExW leaves a buffer too small for the value undefined; the
// simulation leaves it untouched unless this asks for it filled with 0xCD,
// so that a caller trusting those bytes is caught.
void scribbleTooSmallBuffers(bool scribble);

// --- Random source ---
// Values returned in turn, then the sequence repeats; empty = a fixed default.
void setRandomValues(std::vector<std::uint32_t> values);
void setRandomFails(bool fails);

// --- Devices ---
// A device served in-process, found by openDevice through its path.
class Device {
  public:
    virtual ~Device() = default;
    virtual bool open() { return true; }  // false makes CreateFileW fail
    virtual bool ioControl(std::uint32_t code, std::span<const std::byte> in,
                           std::span<std::byte> out, std::uint32_t& bytesReturned) = 0;
    virtual void closed() {}  // its handle was closed
    // cancelSynchronousIo hit a request this device is serving: a request
    // that blocks wakes up and, seeing ioCancelled(), fails.
    virtual void cancelIo() {}
};
// For a device serving a request: whether the request on the calling thread
// has been cancelled by cancelSynchronousIo.
bool ioCancelled();
void registerDevice(std::u16string path, std::shared_ptr<Device> device);
void unregisterDevice(std::u16string_view path);
// The handle whose handleValue() is value, as a driver turns it back into an
// object; Handle::Null when none is open under that value.
Handle handleFromValue(std::uint32_t value);
// The threads blocked now in waitForSingleObject on the object. A driver
// that wakes a reader through a semaphore learns from it that the reader
// has done all it does with an event and waits for the next. Observation
// only.
std::size_t threadsWaitingOn(Handle object);

// --- Sleeps of the calling thread ---
// sleepMs really sleeps; this tells the pauses a thread asked for from the
// work around them.
struct SleepLog {
    std::vector<std::uint32_t> askedMs;  // every sleepMs and timerWait, in ms (rounded), in order
    std::chrono::steady_clock::duration slept{};  // time spent inside them
};
// Starts the calling thread's log afresh; until then nothing is kept. With
// SleepTime::Skipped the thread's sleeps return at once and are only logged,
// for logic that counts its own waiting (askedMs is then all it waited).
enum class SleepTime { Real, Skipped };
void recordSleeps(SleepTime time = SleepTime::Real);
SleepLog sleepLog();

// --- System notices ---
// WM_DEVICECHANGE as the system broadcasts it: sent to every window, each
// answering on its own thread when that thread next retrieves messages. The
// caller's own windows answer while it waits; a window that has not answered
// within timeoutPerWindow is left out of the answers.
struct NoticeAnswer {
    WindowHandle window = WindowHandle::None;
    LResult answer = 0;
};
std::vector<NoticeAnswer> broadcastDeviceChange(
    WParam event, LParam data,
    std::chrono::milliseconds timeoutPerWindow = std::chrono::milliseconds(5000));
// WM_WTSSESSION_CHANGE, posted to each window registered for session notices
// (lParam the session id); returns to how many it was posted.
std::size_t postSessionChange(WParam state, LParam sessionId);

// --- Kernel objects ---
std::size_t openHandleCount();  // every handle not yet closed, of any kind
// Until reset, createSemaphore fails as on a system out of resources.
void failSemaphoreCreation(bool fails);

}  // namespace platform::sim
