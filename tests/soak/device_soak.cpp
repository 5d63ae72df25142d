// The driver connection through hours of use: D73HidStandIn.exe (the agent
// with its real event reader) taken through unplug/replug and session
// lock/unlock cycles, with keyboard events queued around each. This program
// stands in for the configuration program, which is handed a copy of every
// event the agent handles: none may be lost or reordered. The agent's handle
// count and private memory are sampled after the first hundred cycles and
// at the end, and must stay flat.
//
//     device_soak.exe [cycles]        (default 300; exit code 0 when sound)
#include <windows.h>

#include <psapi.h>
#include <winternl.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "agent_process.h"
#include "companions/companion_names.h"
#include "device/usb_driver.h"
#include "tools/driver_standin/control_protocol.h"
#include "tools/settings_values/settings_values.h"
#include "unique.h"

namespace {

using namespace std::chrono_literals;
using driver_standin::ControlCommand;

constexpr int kSampleAfterCycles = 100;
// Events of keys with no slot (key indexes 6 to 17): the agent only copies
// them to the configuration program.
constexpr std::uint32_t kFirstCopiedOnly = 0xD6;
constexpr std::uint32_t kCopiedOnlyCount = 12;

// The n-th event of the run: cycles through the copied-only keys, pressed
// and released, so that neighbours always differ.
std::uint32_t EventNumber(std::uint32_t n) {
    const std::uint32_t code = kFirstCopiedOnly + n % kCopiedOnlyCount;
    return (n / kCopiedOnlyCount) % 2 != 0 ? code | driver_standin::kReleaseBit : code;
}

bool IsSoakEvent(std::uint32_t code) {
    const std::uint32_t key = code & ~driver_standin::kReleaseBit;
    return key >= kFirstCopiedOnly && key < kFirstCopiedOnly + kCopiedOnlyCount;
}

// The configuration program's window: ready for notices, keeping the soak's
// events in the order they come.
std::vector<std::uint32_t> g_received;

LRESULT CALLBACK ConfigProgramProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == companions::WM_CONFIG_QUERY) {
        return companions::kConfigProgramReady;
    }
    if (message == companions::WM_CONFIG_DEVICE_EVENT) {
        const auto code = static_cast<std::uint32_t>(wParam);
        if (IsSoakEvent(code)) {
            g_received.push_back(code);
        }
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

void Pump() {
    MSG message{};
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        ::DispatchMessageW(&message);
    }
}

// Serves this thread's windows until done() or the timeout.
template <class Done>
bool ServeUntil(Done&& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        Pump();
        if (done()) {
            return true;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
}

HWND FindOwnedWindow(const wchar_t* title, DWORD process) {
    HWND window = nullptr;
    while ((window = ::FindWindowExW(nullptr, window, nullptr, title)) != nullptr) {
        DWORD owner = 0;
        ::GetWindowThreadProcessId(window, &owner);
        if (owner == process) {
            return window;
        }
    }
    return nullptr;
}

class Soak {
  public:
    Soak(agent_process::AgentProcess& agent, HWND control, HWND driver)
        : agent_(agent), control_(control), driver_(driver) {}

    bool command(ControlCommand which, std::uint32_t value = 0, bool withValue = false) const {
        COPYDATASTRUCT copy{};
        copy.dwData = static_cast<ULONG_PTR>(which);
        copy.cbData = withValue ? sizeof value : 0;
        copy.lpData = withValue ? &value : nullptr;
        DWORD_PTR answer = 0;
        // A sent message: the agent's notices to this thread are served
        // while it waits.
        return ::SendMessageTimeoutW(control_, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy),
                                     SMTO_ABORTIFHUNG, 10000, &answer) != 0 &&
               answer == 1;
    }

    bool queueNext() {
        sent_.push_back(EventNumber(static_cast<std::uint32_t>(sent_.size())));
        return command(ControlCommand::QueueEvent, sent_.back(), true);
    }

    bool session(WPARAM change) const {
        DWORD_PTR answer = 0;
        return ::SendMessageTimeoutW(driver_, WM_WTSSESSION_CHANGE, change, 1, SMTO_ABORTIFHUNG,
                                     10000, &answer) != 0;
    }

    // One cycle: an event, the keyboard unplugged and back (odd cycles) or
    // the session locked with an event queued meanwhile and unlocked (even
    // cycles), an event; then every event so far must have come, in order.
    bool cycle(int number) {
        // The stand-in keeps every request for tests that read them: let it
        // forget them, so that only the agent's own memory is measured.
        bool ok = command(ControlCommand::ClearRequests) && queueNext();
        if (number % 2 != 0) {
            ok = ok && command(ControlCommand::Unplug) && command(ControlCommand::Plug);
        } else {
            ok = ok && session(device::kWtsSessionLock) && queueNext() &&
                 session(device::kWtsSessionUnlock);
        }
        ok = ok && queueNext();
        if (!ok) {
            std::fprintf(stderr, "cycle %d: a command was refused or not answered\n", number);
            return false;
        }
        ServeUntil([&] { return g_received.size() >= sent_.size(); }, 10s);
        if (g_received != sent_) {
            std::fprintf(stderr,
                         "cycle %d: %zu events sent, %zu received, first difference at %zu\n",
                         number, sent_.size(), g_received.size(), firstDifference());
            return false;
        }
        return true;
    }

    std::size_t eventsSent() const { return sent_.size(); }

  private:
    std::size_t firstDifference() const {
        std::size_t i = 0;
        while (i < sent_.size() && i < g_received.size() && sent_[i] == g_received[i]) {
            ++i;
        }
        return i;
    }

    agent_process::AgentProcess& agent_;
    HWND control_;
    HWND driver_;
    std::vector<std::uint32_t> sent_;
};

// Handles the process holds. GetProcessHandleCount where the system answers
// it; Wine answers 0, and then the system's handle list is counted.
std::optional<std::size_t> HandleCount(HANDLE process, DWORD id) {
    DWORD count = 0;
    if (::GetProcessHandleCount(process, &count) && count != 0) {
        return count;
    }
    struct Entry {
        PVOID object;
        ULONG_PTR processId;
        ULONG_PTR handle;
        ULONG access;
        USHORT backTrace;
        USHORT typeIndex;
        ULONG attributes;
        ULONG reserved;
    };
    struct List {
        ULONG_PTR count;
        ULONG_PTR reserved;
        Entry entries[1];
    };
    constexpr ULONG kSystemExtendedHandleInformation = 64;
    using Query = NTSTATUS(NTAPI*)(ULONG, PVOID, ULONG, PULONG);
    const auto query = reinterpret_cast<Query>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    if (query == nullptr) {
        return std::nullopt;
    }
    std::vector<std::byte> buffer(1 << 20);
    for (int attempt = 0; attempt < 6; ++attempt) {
        ULONG needed = 0;
        const NTSTATUS status = query(kSystemExtendedHandleInformation, buffer.data(),
                                      static_cast<ULONG>(buffer.size()), &needed);
        if (status == 0) {
            const auto* list = reinterpret_cast<const List*>(buffer.data());
            const std::size_t fits = (buffer.size() - offsetof(List, entries)) / sizeof(Entry);
            std::size_t mine = 0;
            for (ULONG_PTR i = 0; i < list->count && i < fits; ++i) {
                mine += list->entries[i].processId == id ? 1 : 0;
            }
            return mine;
        }
        buffer.resize(buffer.size() * 2);
    }
    return std::nullopt;
}

// Committed private memory of the process, summed over its address space:
// what Windows reports as private bytes, and what Wine can tell of another
// process.
std::size_t PrivateBytes(HANDLE process) {
    std::size_t total = 0;
    MEMORY_BASIC_INFORMATION region{};
    for (auto* at = static_cast<const std::byte*>(nullptr);
         ::VirtualQueryEx(process, at, &region, sizeof region) == sizeof region;
         at = static_cast<const std::byte*>(region.BaseAddress) + region.RegionSize) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) {
            total += region.RegionSize;
        }
        if (region.RegionSize == 0) {
            break;
        }
    }
    return total;
}

struct Sample {
    std::size_t handles = 0;
    std::size_t privateBytes = 0;
};

// The least of a few samples a little apart: a handle the agent holds only
// while a request or notice is under way is not one it keeps.
Sample Take(const agent_process::AgentProcess& agent) {
    Sample least{SIZE_MAX, SIZE_MAX};
    for (int i = 0; i < 5; ++i) {
        ServeUntil([] { return false; }, 50ms);
        least.handles =
            std::min(least.handles, HandleCount(agent.handle(), agent.id()).value_or(0));
        least.privateBytes = std::min(least.privateBytes, PrivateBytes(agent.handle()));
    }
    return least;
}

int Run(int cycles) {
    settings_values::SettingsBackup backup;
    backup.clear();
    if (!settings_values::StoreOneProfile(u"soak", u"slots0", *settings_values::EmptySlotTable()) ||
        !settings_values::WriteParentDword(companions::kDisableTrayValue, 1)) {
        std::fprintf(stderr, "cannot write the settings\n");
        return 1;
    }

    const std::wstring configProgramClass =
        platform::win32::toWide(companions::kConfigProgramClass);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &ConfigProgramProc;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = configProgramClass.c_str();
    ::RegisterClassW(&windowClass);
    const platform::win32::Window configProgram(
        ::CreateWindowExW(0, configProgramClass.c_str(), L"", WS_POPUP, 0, 0, 1, 1, nullptr,
                          nullptr, windowClass.hInstance, nullptr));

    auto agent = agent_process::AgentProcess::start(L"D73HidStandIn.exe");
    if (!configProgram || !agent || agent->waitForWindow(30s) == nullptr) {
        std::fprintf(stderr, "the agent did not come up\n");
        return 1;
    }
    const std::wstring driverTitle = platform::win32::toWide(device::kDriverWindowTitle);
    HWND control = nullptr;
    HWND driver = nullptr;
    ServeUntil(
        [&] {
            control = FindOwnedWindow(
                reinterpret_cast<const wchar_t*>(driver_standin::kControlWindowTitle), agent->id());
            driver = FindOwnedWindow(driverTitle.c_str(), agent->id());
            return control != nullptr && driver != nullptr;
        },
        30s);
    if (control == nullptr || driver == nullptr) {
        std::fprintf(stderr, "no control or driver window in the agent\n");
        return 1;
    }

    Soak soak(*agent, control, driver);
    if (!soak.command(ControlCommand::Plug)) {
        std::fprintf(stderr, "the stand-in refused the keyboard\n");
        return 1;
    }
    bool sound = true;
    Sample early;
    const auto start = std::chrono::steady_clock::now();
    int done = 0;
    for (; done < cycles && sound; ++done) {
        sound = soak.cycle(done + 1);
        if (done + 1 == std::min(kSampleAfterCycles, cycles)) {
            early = Take(*agent);
        }
    }
    const Sample late = Take(*agent);
    const auto seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    ::PostMessageW(agent->waitForWindow(1s), WM_CLOSE, 0, 0);
    ServeUntil([&] { return !agent->running(); }, 20s);

    std::printf("cycles %d of %d in %.1f s; events %zu sent, %zu received in order\n", done, cycles,
                seconds, soak.eventsSent(), g_received.size());
    std::printf("after %d cycles: %zu handles, %zu KiB private\n",
                std::min(kSampleAfterCycles, cycles), early.handles, early.privateBytes / 1024);
    std::printf("after %d cycles: %zu handles, %zu KiB private\n", done, late.handles,
                late.privateBytes / 1024);
    // Flat: a leak grows with the cycles, so a run of hundreds of cycles
    // between the samples shows it beyond these allowances, which cover what
    // the system creates once at some point of a run (a handle seen to come
    // once in runs of 200 and of 10,000 cycles alike) and the heap's growth
    // in steps.
    constexpr std::size_t kHandleSlack = 2;
    constexpr std::size_t kMemorySlack = 256 * 1024;
    if (late.handles > early.handles + kHandleSlack) {
        std::fprintf(stderr, "handle count grew\n");
        sound = false;
    }
    if (late.privateBytes > early.privateBytes + kMemorySlack) {
        std::fprintf(stderr, "private memory grew\n");
        sound = false;
    }
    if (agent->running()) {
        std::fprintf(stderr, "the agent did not end\n");
        sound = false;
    }
    return sound ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const int cycles = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
    return Run(cycles);
}
