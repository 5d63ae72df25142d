// The naive reference agent of the end-to-end benchmarks: one window that
// synthesises its key as soon as an event reaches it, plays macros pacing
// every delay with plain Sleep, and holds a key with Sleep-timed repeats.
// What it costs is what the platform costs, against which the agent is
// measured. On kFloorPlay and kFloorHold it paces the same by spinning on
// the performance counter to an absolute schedule, a whole core for the
// best rhythm this machine's scheduler allows: the floor. With kLikeOption
// it only idles, as a memory baseline holding what the agent's libraries
// and threads cost.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "benchmarks/e2e/bench_support.h"

namespace {

using namespace bench;

void Key(bool up) {
    ::keybd_event(kKey, 0x64, up ? KEYEVENTF_KEYUP : 0, 0);
}

void Play(DWORD delayMs, LPARAM plays) {
    for (LPARAM play = 0; play < plays; ++play) {
        for (int event = 0; event < kMacroEvents; ++event) {
            Key(event % 2 != 0);
            ::Sleep(delayMs);
        }
        ::Sleep(kRepeatPauseMs);
    }
}

// Spins (no yield, no sleep) until the counter reaches due.
void SpinUntil(LONGLONG due) {
    while (Now() < due) {
    }
}

void FloorPlay(DWORD delayMs, LPARAM plays) {
    LONGLONG due = Now();
    for (LPARAM play = 0; play < plays; ++play) {
        for (int event = 0; event < kMacroEvents; ++event) {
            Key(event % 2 != 0);
            due += Ticks(delayMs);
            SpinUntil(due);
        }
        due += Ticks(kRepeatPauseMs);
        SpinUntil(due);
    }
}

bool Released(HWND window) {
    MSG msg{};
    return ::PeekMessageW(&msg, window, kNaiveRelease, kNaiveRelease, PM_REMOVE) != FALSE;
}

void Hold(HWND window) {
    Key(false);
    bool released = false;
    for (int poll = 0; poll < kHoldPolls && !released; ++poll) {
        released = Released(window);
        if (!released) {
            ::Sleep(kHoldPollMs);
        }
    }
    while (!released && !Released(window)) {
        ::Sleep(kTypematicMs);
        Key(false);
    }
    Key(true);
}

void FloorHold(HWND window) {
    Key(false);
    LONGLONG due = Now();
    bool released = false;
    for (int poll = 0; poll < kHoldPolls && !released; ++poll) {
        released = Released(window);
        if (!released) {
            due += Ticks(kHoldPollMs);
            SpinUntil(due);
        }
    }
    while (!released && !Released(window)) {
        due += Ticks(kTypematicMs);
        SpinUntil(due);
        Key(false);
    }
    Key(true);
}

LRESULT CALLBACK NaiveProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case kNaivePostedEvent:
            Key((wParam & driver_standin::kReleaseBit) != 0);
            return 0;
        case kNaivePlay:
            Play(static_cast<DWORD>(wParam), lParam);
            return 0;
        case kNaiveHold:
            Hold(window);
            return 0;
        case kFloorPlay:
            FloorPlay(static_cast<DWORD>(wParam), lParam);
            return 0;
        case kFloorHold:
            FloorHold(window);
            return 0;
        case WM_COPYDATA: {
            const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
            std::uint32_t code = 0;
            if (copy->cbData == sizeof code) {
                std::memcpy(&code, copy->lpData, sizeof code);
            }
            Key((code & driver_standin::kReleaseBit) != 0);
            return 1;
        }
        case WM_CLOSE:
            ::DestroyWindow(window);
            ::PostQuitMessage(0);
            return 0;
        default:
            return ::DefWindowProcW(window, message, wParam, lParam);
    }
}

DWORD WINAPI IdleThread(LPVOID stop) {
    ::WaitForSingleObject(static_cast<HANDLE>(stop), INFINITE);
    return 0;
}

// The agent's DLLs, system ones from System32 and the rest (its hook
// library) from this directory, and its thread count with this one.
struct LikeTheAgent {
    KernelHandle stop{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    std::vector<KernelHandle> threads;

    LikeTheAgent(int argc, char** argv) {
        const long count = std::strtol(argv[2], nullptr, 10);
        for (long thread = 1; thread < count && stop; ++thread) {
            threads.emplace_back(::CreateThread(nullptr, 0, &IdleThread, stop.get(), 0, nullptr));
        }
        for (int arg = 3; arg < argc; ++arg) {
            const std::string name = argv[arg];
            if (::LoadLibraryExA(name.c_str(), nullptr,
                                 LOAD_LIBRARY_SEARCH_SYSTEM32 |
                                     LOAD_LIBRARY_SEARCH_APPLICATION_DIR) == nullptr) {
                std::fprintf(stderr, "naive_agent: %s not loaded\n", name.c_str());
            }
        }
    }
    ~LikeTheAgent() {
        ::SetEvent(stop.get());
        for (const KernelHandle& thread : threads) {
            ::WaitForSingleObject(thread.get(), 5000);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    const bool like = argc > 2 && std::strcmp(argv[1], kLikeOption) == 0;
    std::optional<LikeTheAgent> baseline;
    if (like) {
        baseline.emplace(argc, argv);
    }
    WNDCLASSW cls{};
    cls.lpfnWndProc = &NaiveProc;
    cls.hInstance = ::GetModuleHandleW(nullptr);
    cls.lpszClassName = L"D73NaiveAgentClass";
    ::RegisterClassW(&cls);
    if (::CreateWindowExW(0, cls.lpszClassName, like ? kLikeTitle : kNaiveTitle, WS_POPUP, 0, 0, 1,
                          1, nullptr, nullptr, cls.hInstance, nullptr) == nullptr) {
        return 1;
    }
    MSG msg{};
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        ::DispatchMessageW(&msg);
    }
    return 0;
}
