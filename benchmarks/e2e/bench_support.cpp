/*
 * Gives the benchmarks their clock, key-event timestamps, process control, summary statistics and
 * Linux process figures. Times are raw performance-counter ticks until Milliseconds converts them,
 * so stamps from KeyStamps can be compared directly with values from Now. KeyStamps runs a
 * keyboard hook on its own thread and hands stamps to waiting callers through a mutex and a
 * condition variable. The Linux figures come from reading /proc as text through the Z: drive,
 * which works under Wine; a file that can't be opened reads as empty text, which the parsers turn
 * into zeros or empty results.
 */
#include "benchmarks/e2e/bench_support.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>

#include "beside_this_executable.h"

namespace bench {

using driver_standin::ControlCommand;

LONGLONG Now() {
    LARGE_INTEGER t{};
    ::QueryPerformanceCounter(&t);
    return t.QuadPart;
}

namespace {

// The counter frequency is fixed while the system runs, so it is queried once, on first use, and
// kept.
LONGLONG Frequency() {
    static const LONGLONG frequency = [] {
        LARGE_INTEGER f{};
        ::QueryPerformanceFrequency(&f);
        return f.QuadPart;
    }();
    return frequency;
}

}  // namespace

double Milliseconds(LONGLONG ticks) {
    return static_cast<double>(ticks) * 1000.0 / static_cast<double>(Frequency());
}

// Multiplies before dividing so that whole milliseconds keep their precision: at 10,000,000 ticks
// a second, 5 ms gives 50,000,000 / 1000 = 50,000 ticks.
LONGLONG Ticks(DWORD milliseconds) {
    return Frequency() * milliseconds / 1000;
}

// Returns only after Run has published its thread id. By then the hook call has been made and the
// thread has a message queue, which the destructor relies on to deliver WM_QUIT.
KeyStamps::KeyStamps() : thread_([this] { Run(); }) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return threadId_ != 0; });
}

// WM_QUIT makes GetMessageW return 0, which ends the loop in Run; the join then keeps the members
// alive until the thread has stopped using them.
KeyStamps::~KeyStamps() {
    ::PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
    thread_.join();
}

// Finds the first recorded stamp, in arrival order, that is at or after the given time and has the
// wanted direction. Stamps that arrived before the call count too, so a caller can take Now,
// inject a key and only then wait. Gives nullopt on timeout.
std::optional<LONGLONG> KeyStamps::WaitFor(LONGLONG after, bool up,
                                           std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    std::optional<LONGLONG> found;
    changed_.wait_for(lock, timeout, [&] {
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

// Returns a copy of whatever has been recorded, so after a timeout the result can hold fewer than
// count stamps; it can also hold more.
std::vector<KeyStamps::Stamp> KeyStamps::WaitForCount(std::size_t count,
                                                      std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [&] { return stamps_.size() >= count; });
    return stamps_;
}

void KeyStamps::Clear() {
    const std::lock_guard lock(mutex_);
    stamps_.clear();
}

// Runs on the thread that installed the hook, called from inside its message loop. Being static,
// it reaches the instance through active_.
LRESULT CALLBACK KeyStamps::OnKey(int code, WPARAM wParam, LPARAM lParam) {
    // Taken before anything else so that waiting for the mutex doesn't add to the measured time.
    const LONGLONG time = Now();
    const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
    if (code == HC_ACTION && key->vkCode == kKey && active_ != nullptr) {
        {
            // The lock ends before the notify, so a woken waiter needn't block on a mutex still
            // held here.
            const std::lock_guard lock(active_->mutex_);
            active_->stamps_.push_back({time, (key->flags & LLKHF_UP) != 0});
        }
        active_->changed_.notify_all();
    }
    // Every event is passed on, so recording doesn't swallow the key.
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

// The order matters: PeekMessageW forces the message queue into being, active_ is set before the
// hook can fire, and the thread id goes out last because the constructor takes it as the sign that
// all is ready.
void KeyStamps::Run() {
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
    // A low-level hook is called only while its installing thread pumps messages, so this loop is
    // what keeps stamps coming.
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        ::DispatchMessageW(&msg);
    }
}

// True only if the window replied within the 5-second limit and its answer was exactly 1. The send
// is synchronous, so pointing at the local value is enough.
bool SendControl(HWND control, ControlCommand command, std::uint32_t value) {
    COPYDATASTRUCT copy{};
    copy.dwData = static_cast<ULONG_PTR>(command);
    copy.cbData = sizeof value;
    copy.lpData = &value;
    DWORD_PTR answer = 0;
    return ::SendMessageTimeoutW(control, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy),
                                 SMTO_ABORTIFHUNG, 5000, &answer) != 0 &&
           answer == 1;
}

// Polls up to 3000 times with 10 ms sleeps, so it gives up with null after roughly 30 seconds or a
// little more.
HWND WaitForWindow(const wchar_t* title) {
    for (int i = 0; i < 3000; ++i) {
        if (HWND window = ::FindWindowW(nullptr, title)) {
            return window;
        }
        ::Sleep(10);
    }
    return nullptr;
}

HWND ControlWindow() {
    return WaitForWindow(reinterpret_cast<const wchar_t*>(driver_standin::kControlWindowTitle));
}

// The path is quoted so that spaces in it don't split it into several arguments. CreateProcessW
// may write to its command line, hence the mutable string. The caller owns the returned process
// handle, which is empty if the start failed.
KernelHandle StartBeside(const wchar_t* exe, const std::wstring& arguments) {
    std::wstring line = L"\"" + platform::win32::besideThisExecutable(exe) + L"\"";
    if (!arguments.empty()) {
        line += L" " + arguments;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &info)) {
        return {};
    }
    ::CloseHandle(info.hThread);
    return KernelHandle(info.hProcess);
}

// Takes its own copy, since it has to sort. The median is the element at n / 2, the upper of the
// two middle ones for an even count: index 2 of 4.
Figures Summarise(std::vector<double> values) {
    if (values.empty()) {
        return {};
    }
    std::sort(values.begin(), values.end());
    double sum = 0;
    for (const double v : values) {
        sum += v;
    }
    const std::size_t n = values.size();
    // p99: the smallest sample with at least 99 % of them at or below it.
    return {sum / static_cast<double>(n), values[n / 2], values[(n * 99 + 99) / 100 - 1],
            values.back(), n};
}

// Writes one line per sample in ascending order: the value, then the share of samples up to that
// point. Four samples get 0.25, 0.5, 0.75 and 1.
void WriteDistribution(const char* path, std::vector<double> values) {
    std::FILE* file = std::fopen(path, "w");
    if (file == nullptr) {
        std::fprintf(stderr, "cannot write %s\n", path);
        return;
    }
    std::sort(values.begin(), values.end());
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::fprintf(file, "%.4f %.5f\n", values[i],
                     static_cast<double>(i + 1) / static_cast<double>(values.size()));
    }
    std::fclose(file);
}

// Prints one Markdown table row. The verdict cell stays blank when met holds no value, which keeps
// "no goal to judge" apart from a missed goal.
void PrintRow(const Row& row) {
    const char* verdict = !row.met ? "" : (*row.met ? "yes" : "**no**");
    std::printf("| %s | %s | %s | %s | %s | %s | %s |\n", row.figure.c_str(), row.agent.c_str(),
                row.naive.c_str(), row.floor.c_str(), row.agentToFloor.c_str(), row.goal.c_str(),
                verdict);
    std::fflush(stdout);
}

// The format must consume exactly one double; text beyond 95 characters is cut off.
std::string Format(const char* format, double a) {
    char text[96] = {};
    std::snprintf(text, sizeof text, format, a);
    return text;
}

std::string Format(const char* format, double a, double b) {
    char text[96] = {};
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

namespace {

using FindHandle = platform::win32::Unique<HANDLE, &::FindClose>;

// A whole /proc file: its size is given as 0, so read until the end.
std::string ReadProcFile(const std::wstring& path) {
    const KernelHandle file(::CreateFileW(path.c_str(), GENERIC_READ,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, 0, nullptr));
    std::string text;
    // CreateFileW reports failure as INVALID_HANDLE_VALUE, not null, so both are checked.
    if (!file || file.get() == INVALID_HANDLE_VALUE) {
        return text;
    }
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) != FALSE && got > 0) {
        text.append(buffer, got);
    }
    return text;
}

std::wstring ProcPath(unsigned long pid, const wchar_t* tail) {
    return L"Z:\\proc\\" + std::to_wstring(pid) + tail;
}

// The directories of dir whose names are numbers.
std::vector<unsigned long> NumberedEntries(const std::wstring& dir) {
    std::vector<unsigned long> numbers;
    WIN32_FIND_DATAW found{};
    const FindHandle find(::FindFirstFileW((dir + L"\\*").c_str(), &found));
    if (!find || find.get() == INVALID_HANDLE_VALUE) {
        return numbers;
    }
    do {
        const std::wstring name = found.cFileName;
        // Skips ".", ".." and named entries such as "self", leaving process or thread ids.
        if (!name.empty() && name.find_first_not_of(L"0123456789") == std::wstring::npos) {
            numbers.push_back(std::wcstoul(name.c_str(), nullptr, 10));
        }
    } while (::FindNextFileW(find.get(), &found) != FALSE);
    return numbers;
}

// The number after "field:" in a status-like text; 0 when absent.
std::uint64_t Field(const std::string& text, const char* field) {
    const std::size_t at = text.find(field);
    if (at == std::string::npos) {
        return 0;
    }
    // strtoull skips the blanks after the colon and stops at a unit, so "RssAnon:   120 kB" gives
    // 120.
    return std::strtoull(text.c_str() + at + std::strlen(field), nullptr, 10);
}

// Linux counts process CPU time in USER_HZ ticks, 100 a second.
constexpr double kTicksPerSecond = 100.0;

}  // namespace

// Keeps only the low byte of each character, so text survives unchanged only within Latin-1.
std::string Narrow(const wchar_t* text) {
    std::string out;
    for (; *text != L'\0'; ++text) {
        out.push_back(static_cast<char>(*text));
    }
    return out;
}

std::wstring Widen(const std::string& text) {
    std::wstring out;
    for (const char c : text) {
        out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    }
    return out;
}

// Returns the first live process whose command line contains the name anywhere, arguments
// included, or 0 if there is none.
unsigned long FindLinuxPid(const wchar_t* name) {
    const std::string wanted = Narrow(name);
    for (const unsigned long pid : NumberedEntries(L"Z:\\proc")) {
        std::string line = ReadProcFile(ProcPath(pid, L"\\cmdline"));
        // Arguments in cmdline are separated by NULs; as spaces they let a name that spans several
        // arguments match.
        std::replace(line.begin(), line.end(), '\0', ' ');
        const std::string state = ReadProcFile(ProcPath(pid, L"\\stat"));
        // The process name sits in parentheses and may itself contain ')', so the last one marks
        // its end. The state letter follows after one space.
        const std::size_t close = state.rfind(')');
        const bool zombie =
            close != std::string::npos && state.size() > close + 2 && state[close + 2] == 'Z';
        if (!zombie && line.find(wanted) != std::string::npos) {
            return pid;
        }
    }
    return 0;
}

namespace {

// Cumulative figures since boot, in milliseconds.
MachineNoise NoiseSoFar() {
    MachineNoise noise;
    // "cpu  user nice system idle iowait irq softirq steal ...", in ticks.
    std::istringstream cpu(ReadProcFile(L"Z:\\proc\\stat"));
    std::string label;
    std::uint64_t value = 0;
    if (cpu >> label && label == "cpu") {
        int field = 0;
        // Each read overwrites value, so after eight fields it holds steal. 25 ticks there become
        // 250 ms.
        while (field < 8 && cpu >> value) {
            ++field;
        }
        if (field == 8) {
            noise.stealMs = static_cast<double>(value) * 1000.0 / kTicksPerSecond;
        }
    }
    // "some avg10=... avg60=... avg300=... total=<microseconds>".
    const std::string pressure = ReadProcFile(L"Z:\\proc\\pressure\\cpu");
    if (pressure.rfind("some", 0) == 0 && pressure.find("total=") != std::string::npos) {
        noise.cpuWaitMs = static_cast<double>(Field(pressure, "total=")) / 1000.0;
    }
    return noise;
}

}  // namespace

NoiseMeter::NoiseMeter() : start_(NoiseSoFar()) {}

// Subtracts the readings taken at construction, so repeated calls each cover the whole time since
// then.
MachineNoise NoiseMeter::End() const {
    const MachineNoise now = NoiseSoFar();
    return {now.stealMs - start_.stealMs, now.cpuWaitMs - start_.cpuWaitMs};
}

std::optional<LinuxSample> SampleLinux(unsigned long pid) {
    const std::string stat = ReadProcFile(ProcPath(pid, L"\\stat"));
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) {
        return std::nullopt;
    }
    // After the name: state is field 3, utime 14 and stime 15.
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    std::uint64_t utime = 0;
    std::uint64_t stime = 0;
    // Counting starts at 3 because the text was cut just after the name. With utime 200 and stime
    // 50 the result is 2.5 seconds.
    for (int index = 3; index <= 15 && fields >> field; ++index) {
        if (index == 14) {
            utime = std::strtoull(field.c_str(), nullptr, 10);
        } else if (index == 15) {
            stime = std::strtoull(field.c_str(), nullptr, 10);
        }
    }
    LinuxSample sample;
    sample.cpuSeconds = static_cast<double>(utime + stime) / kTicksPerSecond;
    // The switch counters in status are per thread, so they are summed over the tasks. One that
    // exits between listing and reading adds 0.
    for (const unsigned long task : NumberedEntries(ProcPath(pid, L"\\task"))) {
        const std::string status = ReadProcFile(
            ProcPath(pid, (L"\\task\\" + std::to_wstring(task) + L"\\status").c_str()));
        // The leading newline anchors the match to a line start; without it
        // "voluntary_ctxt_switches:" would also be found inside the nonvoluntary line.
        sample.contextSwitches += Field(status, "\nvoluntary_ctxt_switches:") +
                                  Field(status, "\nnonvoluntary_ctxt_switches:");
    }
    const std::string status = ReadProcFile(ProcPath(pid, L"\\status"));
    sample.threads = Field(status, "\nThreads:");
    sample.rssAnonKiB = Field(status, "\nRssAnon:");
    sample.privateDirtyKiB =
        Field(ReadProcFile(ProcPath(pid, L"\\smaps_rollup")), "\nPrivate_Dirty:");
    return sample;
}

// Lists the mapped .dll and .exe file names in lower case. A library usually has several mappings,
// so the set removes repeats and leaves the names sorted.
std::vector<std::string> MappedLibraries(unsigned long pid) {
    std::set<std::string> names;
    std::istringstream maps(ReadProcFile(ProcPath(pid, L"\\maps")));
    std::string line;
    while (std::getline(maps, line)) {
        const std::size_t slash = line.rfind('/');
        if (slash == std::string::npos) {
            continue;
        }
        std::string name = line.substr(slash + 1);
        std::transform(name.begin(), name.end(), name.begin(), [](char c) {
            return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        });
        const std::size_t dot = name.rfind('.');
        if (dot != std::string::npos &&
            (name.substr(dot) == ".dll" || name.substr(dot) == ".exe")) {
            names.insert(name);
        }
    }
    return {names.begin(), names.end()};
}

std::map<std::string, std::uint64_t> PrivateDirtyByMapping(unsigned long pid) {
    std::map<std::string, std::uint64_t> kib;
    std::istringstream smaps(ReadProcFile(ProcPath(pid, L"\\smaps")));
    std::string line;
    std::string mapping = "anonymous";
    while (std::getline(smaps, line)) {
        const std::size_t colon = line.find(':');
        // In a field line such as "Private_Dirty:   12 kB" the colon comes before the first space.
        // In a mapping's first line a space follows the address range, ahead of the colon in the
        // device number.
        const bool field = colon != std::string::npos && line.find(' ') > colon;
        if (!field) {
            // A mapping's first line: range, permissions, offset, device,
            // inode, then the path if there is one.
            const std::size_t slash = line.rfind('/');
            mapping = slash == std::string::npos ? "anonymous" : line.substr(slash + 1);
        } else if (line.compare(0, colon, "Private_Dirty") == 0) {
            // Mappings that share a file name, and all those without a path, add up under one key.
            kib[mapping] += std::strtoull(line.c_str() + colon + 1, nullptr, 10);
        }
    }
    return kib;
}

}  // namespace bench
