// How soon a G-key press becomes input, measured on the real agent: the
// stand-in build (the agent's own code, its event reader and message loop,
// with the keyboard's driver replaced in-process) is handed a keyboard event
// through its control window, and a low-level hook of this process stamps
// the first key the agent synthesises. In the same run a naive program (this
// executable started with --naive) synthesises its key as soon as the same
// control message reaches it: the platform's own delivery time. The
// difference is what the agent adds. A second pair of figures starts where
// the agent's event reader ends: the event posted straight to the agent's
// window as the reader posts it, and a message posted to the naive program.
//
//     wine event_latency_bench.exe [rounds]
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/config_block.h"
#include "engine/key_slot.h"
#include "tools/driver_standin/control_protocol.h"
#include "tools/settings_values/settings_values.h"
#include "unique.h"

namespace {

using driver_standin::ControlCommand;
using platform::win32::KernelHandle;

constexpr wchar_t kAgentTitle[] = L"QuorvelGamingDeviceD73Hid";
constexpr wchar_t kNaiveTitle[] = L"D73NaiveAgent";
constexpr std::uint8_t kKey = VK_F13;  // no effect on the desktop
constexpr std::uint32_t kG1 = 0xD0;    // plays once, on the agent's window thread
constexpr std::uint32_t kG2 = 0xD1;    // repeated once, on the playback worker
// What the agent's event reader posts to the agent window.
constexpr UINT kDeviceKeyEvent = WM_USER + 1003;
// The same, as the naive program takes it.
constexpr UINT kNaivePostedEvent = WM_APP + 1;

double Milliseconds(LONGLONG ticks) {
    static const LONGLONG frequency = [] {
        LARGE_INTEGER f{};
        ::QueryPerformanceFrequency(&f);
        return f.QuadPart;
    }();
    return static_cast<double>(ticks) * 1000.0 / static_cast<double>(frequency);
}

LONGLONG Now() {
    LARGE_INTEGER t{};
    ::QueryPerformanceCounter(&t);
    return t.QuadPart;
}

// Key events as a low-level hook sees them, stamped on arrival. The hook has
// a thread of its own: Windows calls it from that thread's message wait.
class KeyStamps {
  public:
    KeyStamps() : thread_([this] { Run(); }) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return threadId_ != 0; });
    }
    ~KeyStamps() {
        ::PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
        thread_.join();
    }
    KeyStamps(const KeyStamps&) = delete;
    KeyStamps& operator=(const KeyStamps&) = delete;

    // The stamp of the first event after `after` of kKey going down (or up);
    // nullopt after 5 s.
    std::optional<LONGLONG> WaitFor(LONGLONG after, bool up) {
        std::unique_lock lock(mutex_);
        std::optional<LONGLONG> found;
        changed_.wait_for(lock, std::chrono::seconds(5), [&] {
            for (const Stamp& s : stamps_) {
                if (s.time >= after && s.up == up) {
                    found = s.time;
                    return true;
                }
            }
            return false;
        });
        return found;
    }
    void Clear() {
        const std::lock_guard lock(mutex_);
        stamps_.clear();
    }

  private:
    struct Stamp {
        LONGLONG time;
        bool up;
    };

    static LRESULT CALLBACK OnKey(int code, WPARAM wParam, LPARAM lParam) {
        const LONGLONG time = Now();
        const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
        if (code == HC_ACTION && key->vkCode == kKey && active_ != nullptr) {
            {
                const std::lock_guard lock(active_->mutex_);
                active_->stamps_.push_back({time, (key->flags & LLKHF_UP) != 0});
            }
            active_->changed_.notify_all();
        }
        return ::CallNextHookEx(nullptr, code, wParam, lParam);
    }

    void Run() {
        MSG msg{};
        ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
        active_ = this;
        const platform::win32::Hook hook(
            ::SetWindowsHookExW(WH_KEYBOARD_LL, &OnKey, ::GetModuleHandleW(nullptr), 0));
        {
            const std::lock_guard lock(mutex_);
            threadId_ = ::GetCurrentThreadId();
        }
        changed_.notify_all();
        while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
            ::DispatchMessageW(&msg);
        }
    }

    static inline KeyStamps* active_ = nullptr;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Stamp> stamps_;
    DWORD threadId_ = 0;
    std::thread thread_;
};

bool SendControl(HWND window, ControlCommand command, std::uint32_t value = 0) {
    COPYDATASTRUCT copy{};
    copy.dwData = static_cast<ULONG_PTR>(command);
    copy.cbData = sizeof value;
    copy.lpData = &value;
    DWORD_PTR answer = 0;
    return ::SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy),
                                 SMTO_ABORTIFHUNG, 5000, &answer) != 0 &&
           answer == 1;
}

HWND WaitForWindow(const wchar_t* title) {
    for (int i = 0; i < 3000; ++i) {
        if (HWND window = ::FindWindowW(nullptr, title)) {
            return window;
        }
        ::Sleep(10);
    }
    return nullptr;
}

// --- The naive program: its key as soon as the event is in its hands. ---
LRESULT CALLBACK NaiveProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kNaivePostedEvent) {
        ::keybd_event(kKey, 0x64, (wParam & driver_standin::kReleaseBit) != 0 ? KEYEVENTF_KEYUP : 0,
                      0);
        return 0;
    }
    if (message == WM_COPYDATA) {
        const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        std::uint32_t code = 0;
        if (copy->cbData == sizeof code) {
            std::memcpy(&code, copy->lpData, sizeof code);
        }
        ::keybd_event(kKey, 0x64, (code & driver_standin::kReleaseBit) != 0 ? KEYEVENTF_KEYUP : 0,
                      0);
        return 1;
    }
    if (message == WM_CLOSE) {
        ::DestroyWindow(window);
        ::PostQuitMessage(0);
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

int RunNaive() {
    WNDCLASSW cls{};
    cls.lpfnWndProc = &NaiveProc;
    cls.hInstance = ::GetModuleHandleW(nullptr);
    cls.lpszClassName = L"D73NaiveAgentClass";
    ::RegisterClassW(&cls);
    ::CreateWindowExW(0, cls.lpszClassName, kNaiveTitle, WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                      cls.hInstance, nullptr);
    MSG msg{};
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        ::DispatchMessageW(&msg);
    }
    return 0;
}

// --- The agent's settings: one profile, G1 and G2 typing kKey. ---
bool StoreProfile() {
    auto table = settings_values::EmptySlotTable();
    for (const std::uint8_t index : {std::uint8_t{0}, std::uint8_t{1}}) {
        engine::KeySlot& slot = table->slots[0][index];
        slot.action = engine::ActionMacro;
        slot.playMode = index == 0 ? engine::PlayOnce : engine::PlayRepeatCount;
        slot.repeatCount = 1;
        slot.macro[0] = engine::MacroStep{kKey, 0, engine::kKeyDown};
        slot.macro[1] = engine::MacroStep{kKey, 0, engine::kKeyUp};
    }
    return settings_values::StoreOneProfile(u"bench", u"slots0", *table) &&
           // No tray program to start on every attach.
           settings_values::WriteParentDword(u"DisableTray", 1);
}

KernelHandle Start(const std::wstring& commandLine) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    std::wstring line = commandLine;
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &info)) {
        return {};
    }
    ::CloseHandle(info.hThread);
    return KernelHandle(info.hProcess);
}

std::wstring BesideThis(const wchar_t* file) {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dir(path, length);
    dir.resize(dir.find_last_of(L'\\') + 1);
    return dir + file;
}

struct Figures {
    double median = 0;
    double p99 = 0;
    std::size_t rounds = 0;
};

Figures Summarise(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    if (ms.empty()) {
        return {};
    }
    return {ms[ms.size() / 2], ms[(ms.size() - 1) * 99 / 100], ms.size()};
}

// How an event is handed over: true when it was.
using HandOver = bool (*)(HWND target, std::uint32_t code);

bool ThroughDriver(HWND control, std::uint32_t code) {
    return SendControl(control, ControlCommand::QueueEvent, code);
}

bool PostedToAgent(HWND agent, std::uint32_t code) {
    return ::PostMessageW(agent, kDeviceKeyEvent, code, 0) != FALSE;
}

bool PostedToNaive(HWND naive, std::uint32_t code) {
    return ::PostMessageW(naive, kNaivePostedEvent, code, 0) != FALSE;
}

// Press → first key down, then the release and the key's up before the next
// round; settleMs lets the worker's pause after a play pass.
Figures Measure(KeyStamps& keys, HandOver handOver, HWND target, std::uint32_t press, int rounds,
                DWORD settleMs) {
    std::vector<double> ms;
    for (int i = 0; i < rounds; ++i) {
        keys.Clear();
        const LONGLONG sent = Now();
        if (!handOver(target, press)) {
            break;
        }
        const auto down = keys.WaitFor(sent, false);
        handOver(target, press | driver_standin::kReleaseBit);
        if (!down || !keys.WaitFor(sent, true)) {
            std::fprintf(stderr, "round %d: no key\n", i);
            break;
        }
        ms.push_back(Milliseconds(*down - sent));
        ::Sleep(settleMs);
    }
    return Summarise(ms);
}

void Print(const char* what, const Figures& f) {
    std::printf("| %-34s | %6zu | %9.3f | %9.3f |\n", what, f.rounds, f.median, f.p99);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--naive") == 0) {
        return RunNaive();
    }
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    if (!StoreProfile()) {
        std::fprintf(stderr, "cannot write the settings\n");
        return 1;
    }
    KeyStamps keys;

    const KernelHandle naive =
        Start(L"\"" + BesideThis(L"event_latency_bench.exe") + L"\" --naive");
    const HWND naiveWindow = WaitForWindow(kNaiveTitle);
    const KernelHandle agent = Start(L"\"" + BesideThis(L"D73HidStandIn.exe") + L"\"");
    const HWND agentWindow = WaitForWindow(kAgentTitle);
    const HWND control =
        WaitForWindow(reinterpret_cast<const wchar_t*>(driver_standin::kControlWindowTitle));
    if (naiveWindow == nullptr || agentWindow == nullptr || control == nullptr) {
        std::fprintf(stderr, "a program did not come up\n");
        return 1;
    }
    SendControl(control, ControlCommand::Plug);
    ::Sleep(1000);  // the attach sequence's requests and pauses

    const Figures reference = Measure(keys, &ThroughDriver, naiveWindow, kG1, rounds, 2);
    const Figures once = Measure(keys, &ThroughDriver, control, kG1, rounds, 2);
    const Figures worker = Measure(keys, &ThroughDriver, control, kG2, rounds, 60);
    const Figures postedReference = Measure(keys, &PostedToNaive, naiveWindow, kG1, rounds, 2);
    const Figures postedOnce = Measure(keys, &PostedToAgent, agentWindow, kG1, rounds, 2);
    const Figures postedWorker = Measure(keys, &PostedToAgent, agentWindow, kG2, rounds, 60);

    std::printf("event handed over -> first key down, ms (%d rounds each)\n\n", rounds);
    std::printf("| %-34s | %6s | %9s | %9s |\n", "path", "rounds", "median", "p99");
    std::printf("|%s|%s|%s|%s|\n", std::string(36, '-').c_str(), std::string(8, '-').c_str(),
                std::string(11, '-').c_str(), std::string(11, '-').c_str());
    Print("naive program (platform delivery)", reference);
    Print("agent, PlayOnce slot", once);
    Print("agent, worker-played slot", worker);
    Print("naive program, event posted", postedReference);
    Print("agent, event posted, PlayOnce", postedOnce);
    Print("agent, event posted, worker-played", postedWorker);
    std::printf(
        "\nadded by the agent, p99, through the driver: %.3f ms (PlayOnce), %.3f ms (worker)\n",
        once.p99 - reference.p99, worker.p99 - reference.p99);
    std::printf(
        "added by the agent, p99, from the event posted to its window: %.3f ms (PlayOnce), "
        "%.3f ms (worker)\n",
        postedOnce.p99 - postedReference.p99, postedWorker.p99 - postedReference.p99);

    ::PostMessageW(agentWindow, WM_CLOSE, 0, 0);
    ::PostMessageW(naiveWindow, WM_CLOSE, 0, 0);
    ::WaitForSingleObject(agent.get(), 20000);
    ::WaitForSingleObject(naive.get(), 5000);
    ::keybd_event(kKey, 0x64, KEYEVENTF_KEYUP, 0);
    const bool measured = reference.rounds > 0 && once.rounds > 0 && worker.rounds > 0 &&
                          postedReference.rounds > 0 && postedOnce.rounds > 0 &&
                          postedWorker.rounds > 0;
    return measured ? 0 : 1;
}
