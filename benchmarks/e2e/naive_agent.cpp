// The naive reference agent of the end-to-end benchmarks: one window that
// synthesises its key as soon as an event reaches it, plays macros pacing
// every delay with plain Sleep, and holds a key with Sleep-timed repeats.
// What it costs is what the platform costs, against which the agent is
// measured.
#include <windows.h>

#include <cstdint>
#include <cstring>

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

}  // namespace

int main() {
    WNDCLASSW cls{};
    cls.lpfnWndProc = &NaiveProc;
    cls.hInstance = ::GetModuleHandleW(nullptr);
    cls.lpszClassName = L"D73NaiveAgentClass";
    ::RegisterClassW(&cls);
    if (::CreateWindowExW(0, cls.lpszClassName, kNaiveTitle, WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                          cls.hInstance, nullptr) == nullptr) {
        return 1;
    }
    MSG msg{};
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        ::DispatchMessageW(&msg);
    }
    return 0;
}
