// What the end-to-end benchmarks share: the key they watch, the naive
// reference program's window and messages, a low-level hook that stamps the
// watched key, the stand-in driver's control messages, starting programs,
// figures from samples, and the Linux view of a Wine process.
#pragma once

#include <windows.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "agent/agent_messages.h"
#include "tools/driver_standin/control_protocol.h"
#include "unique.h"

namespace bench {

using platform::win32::KernelHandle;

inline const std::wstring kAgentTitle = platform::win32::toWide(agent::kAgentWindowTitle);
inline constexpr wchar_t kAgentExe[] = L"D73HidStandIn.exe";
inline constexpr wchar_t kNaiveTitle[] = L"D73NaiveAgent";
inline constexpr wchar_t kNaiveExe[] = L"naive_agent.exe";
// The naive program started as a memory baseline: `--like THREADS DLL...`
// loads the DLLs the agent has mapped and runs as many threads, so that
// what the agent has beyond it is its own.
inline constexpr char kLikeOption[] = "--like";
inline constexpr wchar_t kLikeTitle[] = L"D73NaiveAgentLikeTheAgent";
inline constexpr std::uint8_t kKey = VK_F13;  // no effect on the desktop

// Messages the naive program takes besides the driver's WM_COPYDATA events.
inline constexpr UINT kNaivePostedEvent = WM_APP + 1;  // wParam: event code
inline constexpr UINT kNaivePlay = WM_APP + 2;         // wParam: delay ms, lParam: plays
inline constexpr UINT kNaiveHold = WM_APP + 3;         // the key down until kNaiveRelease
inline constexpr UINT kNaiveRelease = WM_APP + 4;
// The same macro and hold paced by spinning on the performance counter to
// an absolute schedule: the floor this machine's scheduler allows.
inline constexpr UINT kFloorPlay = WM_APP + 5;  // as kNaivePlay
inline constexpr UINT kFloorHold = WM_APP + 6;  // until kNaiveRelease
// The naive program's macro: this many key events (down, up, ...) with the
// delay after each, and a pause between plays, as the agent's worker has.
inline constexpr int kMacroEvents = 8;
inline constexpr DWORD kRepeatPauseMs = 50;
// Typematic timing of a held key.
inline constexpr DWORD kHoldPollMs = 50;
inline constexpr int kHoldPolls = 8;
inline constexpr DWORD kTypematicMs = 40;

LONGLONG Now();
double Milliseconds(LONGLONG ticks);
LONGLONG Ticks(DWORD milliseconds);  // of the performance counter

// Events of kKey as a low-level hook of this process sees them, stamped on
// arrival. The hook runs on a thread of its own: Windows calls it from that
// thread's message wait.
class KeyStamps {
  public:
    struct Stamp {
        LONGLONG time;
        bool up;
    };

    KeyStamps();
    ~KeyStamps();
    KeyStamps(const KeyStamps&) = delete;
    KeyStamps& operator=(const KeyStamps&) = delete;

    // The first event after `after` of kKey going down (or up); nullopt
    // after timeout.
    std::optional<LONGLONG> WaitFor(LONGLONG after, bool up,
                                    std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Every event so far once there are count of them; what there is after
    // timeout.
    std::vector<Stamp> WaitForCount(std::size_t count, std::chrono::milliseconds timeout);
    void Clear();

  private:
    static LRESULT CALLBACK OnKey(int code, WPARAM wParam, LPARAM lParam);
    void Run();

    static inline KeyStamps* active_ = nullptr;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Stamp> stamps_;
    DWORD threadId_ = 0;
    std::thread thread_;
};

// A command to the stand-in driver's control window; true when done.
bool SendControl(HWND control, driver_standin::ControlCommand command, std::uint32_t value = 0);
HWND ControlWindow();  // waits for it; null after 30 s
HWND WaitForWindow(const wchar_t* title);

// A program beside this executable, started with arguments.
KernelHandle StartBeside(const wchar_t* exe, const std::wstring& arguments = {});

struct Figures {
    double mean = 0;
    double median = 0;
    double p99 = 0;
    double max = 0;
    std::size_t count = 0;
};
Figures Summarise(std::vector<double> values);

// The samples sorted, each with the fraction at or below it: a distribution
// for gnuplot. Relative paths land in the working directory.
void WriteDistribution(const char* path, std::vector<double> values);

// One row of the report's table: agent, naive program, floor (the spinning
// reference), the agent against the floor, goal, met.
struct Row {
    std::string figure;
    std::string agent;
    std::string naive;
    std::string floor;
    std::string agentToFloor;
    std::string goal;
    std::optional<bool> met;
};
void PrintRow(const Row& row);
std::string Format(const char* format, double a);
std::string Format(const char* format, double a, double b);

// A Wine process as Linux sees it, read through Wine's Z: drive (Wine's own
// process figures of another process are not reliable).
struct LinuxSample {
    double cpuSeconds = 0;              // user + system
    std::uint64_t contextSwitches = 0;  // voluntary + involuntary, over every thread
    std::uint64_t threads = 0;
    std::uint64_t rssAnonKiB = 0;
    std::uint64_t privateDirtyKiB = 0;
};
// What the machine took from every program while one played: the time the
// hypervisor ran other guests on our cores (steal) and the time some task
// here was ready but waited for a core (CPU pressure). Either explains a
// late wake that no timer could have avoided. NAN where Linux does not say.
struct MachineNoise {
    double stealMs = NAN;
    double cpuWaitMs = NAN;
};
class NoiseMeter {
  public:
    NoiseMeter();
    MachineNoise End() const;

  private:
    MachineNoise start_;
};

// ASCII text between the two string types (file names, command lines).
std::string Narrow(const wchar_t* text);
std::wstring Widen(const std::string& text);
// The Linux process whose command line holds name; 0 when none.
unsigned long FindLinuxPid(const wchar_t* name);
std::optional<LinuxSample> SampleLinux(unsigned long pid);
// DLLs mapped into the process, by file name, sorted.
std::vector<std::string> MappedLibraries(unsigned long pid);
// Private dirty KiB of the process by what is mapped: a file's name, or
// "anonymous" (heaps, stacks, Wine's own allocations).
std::map<std::string, std::uint64_t> PrivateDirtyByMapping(unsigned long pid);

}  // namespace bench
