// The rhythm and the cost of the real agent (the stand-in build under
// Windows or Wine) beside the naive reference program and the floor (the
// same macro paced by spinning on the performance counter), as a low-level
// hook of this process and Linux's accounting of each process see them:
// - macros with 20, 50 and 100 ms delay steps repeated by the playback
//   worker: the error of every gap and, over the 20 ms series, the drift of
//   each play's start from its schedule, and the CPU the series costs;
// - a held key: its first repeat, the interval of the repeats, how soon a
//   release lets it up, and the CPU while it is held;
// - the same again with the agent's timers forced to ordinary ones, as on
//   Windows before 10 1803 (the fallback rows);
// - the agent idle, with no keyboard and with the keyboard attached: CPU
//   time, context switches of all its threads, and wakeups (the 50 ms
//   windows in which any of its threads ran) per second;
// - private memory and threads at idle.
//
//     wine agent_timing_bench.exe [--brief]
//
// Prints rows of the benchmark report's table and leaves the gap errors, as
// distributions, in delay-*.dat of the working directory.
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "benchmarks/e2e/bench_support.h"
#include "beside_this_executable.h"
#include "engine/key_slot.h"
#include "engine/macro_step.h"
#include "tools/settings_values/settings_values.h"

namespace {

using namespace bench;
using driver_standin::ControlCommand;

struct Series {
    std::uint8_t key;  // slot index in mode 0; its event code is 0xD0 + key
    DWORD delayMs;
    int plays;
};

struct Plan {
    Series series[3];
    int holds;
    DWORD holdMs;
    DWORD idleMs;
};

constexpr Plan kFull{{{2, 20, 100}, {3, 50, 100}, {4, 100, 100}}, 40, 1000, 20000};
constexpr Plan kBrief{{{2, 20, 10}, {3, 50, 3}, {4, 100, 2}}, 3, 1000, 3000};
constexpr std::uint8_t kHoldSlot = 5;
constexpr auto kEvents = static_cast<std::size_t>(kMacroEvents);

std::uint32_t EventCode(std::uint8_t key) {
    return 0xD0u + key;
}

// One profile: each series' slot repeats its macro (kMacroEvents key
// events, the delay step after each) its number of plays; the last slot
// holds kKey.
bool StoreProfile(const Plan& plan) {
    auto table = settings_values::EmptySlotTable();
    for (const Series& series : plan.series) {
        engine::KeySlot& slot = table->slots[0][series.key];
        slot.action = engine::ActionMacro;
        slot.playMode = engine::PlayRepeatCount;
        slot.repeatCount = static_cast<std::uint16_t>(series.plays);
        for (int event = 0; event < kMacroEvents; ++event) {
            const auto at = static_cast<std::size_t>(event) * 2;
            slot.macro[at] =
                engine::MacroStep{kKey, 0, event % 2 == 0 ? engine::kKeyDown : engine::kKeyUp};
            slot.macro[at + 1] = engine::MacroStep{engine::kStepDelay, 0,
                                                   static_cast<std::uint16_t>(series.delayMs)};
        }
    }
    engine::KeySlot& hold = table->slots[0][kHoldSlot];
    hold.action = engine::ActionHoldKey;
    hold.macro[0] = engine::MacroStep{kKey, 0, engine::kKeyDown};
    return settings_values::StoreOneProfile(u"bench", u"slots0", *table) &&
           // No tray program to start on every attach.
           settings_values::WriteParentDword(u"DisableTray", 1);
}

// A process's Linux accounting over a stretch of time.
class Cost {
  public:
    explicit Cost(unsigned long pid) : pid_(pid), start_(Now()), before_(SampleLinux(pid)) {}
    double cpuPercent() const {
        return Ended() ? 100.0 * (after_->cpuSeconds - before_->cpuSeconds) / seconds_ : NAN;
    }
    double switchesPerSecond() const {
        return Ended() ? static_cast<double>(after_->contextSwitches - before_->contextSwitches) /
                             seconds_
                       : NAN;
    }
    void End() {
        after_ = SampleLinux(pid_);
        seconds_ = Milliseconds(Now() - start_) / 1000.0;
    }

  private:
    bool Ended() const { return before_ && after_ && seconds_ > 0; }
    unsigned long pid_;
    LONGLONG start_;
    std::optional<LinuxSample> before_;
    std::optional<LinuxSample> after_;
    double seconds_ = 0;
};

// Wakeups of a process, polled every kWindowMs: the windows in which any of
// its threads was switched in (its context switches moved). A wakeup that
// makes several system calls counts once (under Wine each is a round trip
// to the wineserver, a switch of its own); work spanning two windows counts
// twice, so this bounds the wakeups from above.
class WakeupWindows {
  public:
    static constexpr DWORD kWindowMs = 50;

    explicit WakeupWindows(unsigned long pid) : pid_(pid), last_(Switches()) {}
    void Poll() {
        const std::optional<std::uint64_t> now = Switches();
        if (now && last_ && *now != *last_) {
            ++windows_;
        }
        last_ = now;
    }
    double perSecond(double seconds) const { return windows_ / seconds; }

  private:
    std::optional<std::uint64_t> Switches() const {
        const auto sample = SampleLinux(pid_);
        return sample ? std::optional<std::uint64_t>(sample->contextSwitches) : std::nullopt;
    }
    unsigned long pid_;
    std::optional<std::uint64_t> last_;
    int windows_ = 0;
};

struct Rhythm {
    std::vector<double> absErrors;  // ms, every gap
    double driftMs = NAN;           // start of the last play against its schedule
    double cpuPercent = NAN;
    MachineNoise noise;
};

// The gaps of a series' key events against its schedule: the delay between
// the events of a play, the delay and the repeat pause between plays.
Rhythm Measure(const std::vector<KeyStamps::Stamp>& stamps, const Series& series) {
    Rhythm rhythm;
    const double delay = static_cast<double>(series.delayMs);
    const double period = delay * kMacroEvents + static_cast<double>(kRepeatPauseMs);
    for (std::size_t i = 1; i < stamps.size(); ++i) {
        const double expected =
            i % kEvents == 0 ? delay + static_cast<double>(kRepeatPauseMs) : delay;
        rhythm.absErrors.push_back(
            std::fabs(Milliseconds(stamps[i].time - stamps[i - 1].time) - expected));
    }
    const std::size_t lastPlay = (stamps.size() - 1) / kEvents;
    if (lastPlay > 0) {
        rhythm.driftMs = Milliseconds(stamps[lastPlay * kEvents].time - stamps[0].time) -
                         static_cast<double>(lastPlay) * period;
    }
    return rhythm;
}

// Plays one series by start (the agent's G-key, or a message to the naive
// program) and measures it, with the player's CPU meanwhile.
template <class StartPlay>
Rhythm PlaySeries(KeyStamps& keys, const Series& series, unsigned long pid, StartPlay start) {
    keys.Clear();
    const NoiseMeter noise;
    Cost cost(pid);
    start();
    const auto events = static_cast<std::size_t>(series.plays) * kEvents;
    const DWORD periodMs = series.delayMs * static_cast<DWORD>(kMacroEvents) + kRepeatPauseMs;
    const auto budget =
        std::chrono::milliseconds(static_cast<long long>(series.plays) * periodMs * 2 + 5000);
    const auto stamps = keys.WaitForCount(events, budget);
    cost.End();
    ::Sleep(300);  // the pause after the last play
    if (stamps.size() < events) {
        std::fprintf(stderr, "series of %lu ms: %zu of %zu key events\n", series.delayMs,
                     stamps.size(), events);
        return {};
    }
    Rhythm rhythm = Measure(stamps, series);
    rhythm.cpuPercent = cost.cpuPercent();
    rhythm.noise = noise.End();
    return rhythm;
}

struct HoldFigures {
    std::vector<double> firstRepeatErrors;
    std::vector<double> intervalErrors;
    std::vector<double> releaseToUp;
    double cpuPercent = NAN;  // of the player while holding, over every hold
    MachineNoise noise;       // over every hold
};

// Holds by press for holdMs, then release; from the key's events: the first
// repeat against 440 ms, every later one against 40 ms, the release to the
// key's up; and the player's CPU while it holds.
template <class Press, class Release>
HoldFigures Hold(KeyStamps& keys, const Plan& plan, unsigned long pid, Press press,
                 Release release) {
    HoldFigures figures;
    const double firstRepeat =
        static_cast<double>(kHoldPollMs * static_cast<DWORD>(kHoldPolls) + kTypematicMs);
    double cpuSum = 0;
    int cpuCount = 0;
    const NoiseMeter noise;
    for (int round = 0; round < plan.holds; ++round) {
        keys.Clear();
        Cost cost(pid);
        press();
        ::Sleep(plan.holdMs);
        cost.End();
        const LONGLONG released = Now();
        release();
        const auto up = keys.WaitFor(released, true);
        const auto stamps = keys.WaitForCount(0, std::chrono::milliseconds(0));
        if (!std::isnan(cost.cpuPercent())) {
            cpuSum += cost.cpuPercent();
            ++cpuCount;
        }
        if (!up || stamps.size() < 3) {
            std::fprintf(stderr, "hold %d: %zu key events\n", round, stamps.size());
            continue;
        }
        figures.releaseToUp.push_back(Milliseconds(*up - released));
        figures.firstRepeatErrors.push_back(
            std::fabs(Milliseconds(stamps[1].time - stamps[0].time) - firstRepeat));
        for (std::size_t i = 2; i < stamps.size() && !stamps[i].up; ++i) {
            figures.intervalErrors.push_back(
                std::fabs(Milliseconds(stamps[i].time - stamps[i - 1].time) - kTypematicMs));
        }
        ::Sleep(200);
    }
    if (cpuCount > 0) {
        figures.cpuPercent = cpuSum / cpuCount;
    }
    figures.noise = noise.End();
    return figures;
}

// A series of the agent's: the G-key pressed and released through the
// stand-in driver; the worker repeats the slot its count of plays.
Rhythm AgentSeries(KeyStamps& keys, const Series& series, HWND control, unsigned long pid) {
    return PlaySeries(keys, series, pid, [&] {
        SendControl(control, ControlCommand::QueueEvent, EventCode(series.key));
        SendControl(control, ControlCommand::QueueEvent,
                    EventCode(series.key) | driver_standin::kReleaseBit);
    });
}

HoldFigures AgentHold(KeyStamps& keys, const Plan& plan, HWND control, unsigned long pid) {
    const std::uint32_t code = EventCode(kHoldSlot);
    return Hold(
        keys, plan, pid, [&] { SendControl(control, ControlCommand::QueueEvent, code); },
        [&] {
            SendControl(control, ControlCommand::QueueEvent, code | driver_standin::kReleaseBit);
        });
}

// One series played by the agent, the naive program and the floor.
struct Paced {
    Series series;
    Rhythm agent;
    Rhythm naive;
    Rhythm floor;
};

std::string MeanP99(const Figures& f) {
    return f.count == 0 ? "-" : Format("%.3f / %.3f ms", f.mean, f.p99);
}

std::string MedianP99(const Figures& f) {
    return f.count == 0 ? "-" : Format("%.2f / %.2f ms", f.median, f.p99);
}

std::optional<bool> AtMost(const Figures& f, double bound) {
    return f.count == 0 ? std::nullopt : std::optional<bool>(f.p99 <= bound);
}

// The agent's p99 against the floor's, as a factor.
std::string Times(double agent, double floor) {
    return std::isnan(agent) || std::isnan(floor) || floor <= 0 ? "-"
                                                                : Format("%.1f x", agent / floor);
}

std::string Percent(double cpu) {
    return Format("%.2f %%", cpu);
}

// Gap errors: the goal is the floor's p99 plus kBeyondFloorMs.
constexpr double kBeyondFloorMs = 0.3;

Row GapRow(const std::string& figure, const std::vector<double>& agent,
           const std::vector<double>& naive, const std::vector<double>& floor) {
    const Figures a = Summarise(agent);
    const Figures f = Summarise(floor);
    const bool both = a.count > 0 && f.count > 0;
    return {.figure = figure,
            .agent = MeanP99(a),
            .naive = MeanP99(Summarise(naive)),
            .floor = MeanP99(f),
            .agentToFloor = both ? Times(a.p99, f.p99) : "-",
            .goal = both ? Format("p99 <= floor's + 0.3 ms (%.3f)", f.p99 + kBeyondFloorMs)
                         : "p99 <= floor's + 0.3 ms",
            .met = both ? std::optional<bool>(a.p99 <= f.p99 + kBeyondFloorMs) : std::nullopt};
}

Row CpuRow(const std::string& figure, double agent, double naive, double floor) {
    return {.figure = figure,
            .agent = Percent(agent),
            .naive = Percent(naive),
            .floor = Percent(floor),
            .agentToFloor = Times(agent, floor),
            .goal = "<= 5 %",
            .met = std::isnan(agent) ? std::nullopt : std::optional<bool>(agent <= 5.0)};
}

std::string Noise(const MachineNoise& noise) {
    return Format("%.0f / %.0f ms", noise.stealMs, noise.cpuWaitMs);
}

// Not a goal: what no program could have paced through, beside the figures
// it may explain.
Row NoiseRow(const std::string& figure, const MachineNoise& agent, const MachineNoise& naive,
             const MachineNoise& floor) {
    return {.figure = figure + ": host steal / CPU waited for",
            .agent = Noise(agent),
            .naive = Noise(naive),
            .floor = Noise(floor),
            .agentToFloor = "-",
            .goal = "-",
            .met = std::nullopt};
}

// The rows of the macro series and the hold, each figure's name led by
// prefix; the distributions of the gap errors into delay-*.dat. False when
// a player's figures are missing.
bool PacingRows(const std::string& prefix, const std::vector<Paced>& paced,
                const HoldFigures& agentHold, const HoldFigures& naiveHold,
                const HoldFigures& floorHold) {
    const std::string player = prefix.empty() ? "agent" : "fallback";
    bool measured = true;
    for (const Paced& one : paced) {
        const Series& series = one.series;
        measured = measured && !one.agent.absErrors.empty() && !one.naive.absErrors.empty() &&
                   !one.floor.absErrors.empty();
        PrintRow(GapRow(
            prefix + Format("%.0f ms delay steps: gap abs. error mean / p99 (%.0f "
                            "plays)",
                            static_cast<double>(series.delayMs), static_cast<double>(series.plays)),
            one.agent.absErrors, one.naive.absErrors, one.floor.absErrors));
        PrintRow(NoiseRow(prefix + Format("%.0f ms delay steps: the machine meanwhile",
                                          static_cast<double>(series.delayMs)),
                          one.agent.noise, one.naive.noise, one.floor.noise));
        char name[64];
        std::snprintf(name, sizeof name, "delay-%s-%lu.dat", player.c_str(), series.delayMs);
        WriteDistribution(name, one.agent.absErrors);
        if (prefix.empty()) {
            std::snprintf(name, sizeof name, "delay-naive-%lu.dat", series.delayMs);
            WriteDistribution(name, one.naive.absErrors);
            std::snprintf(name, sizeof name, "delay-floor-%lu.dat", series.delayMs);
            WriteDistribution(name, one.floor.absErrors);
        }
        if (series.delayMs != 20) {
            continue;
        }
        PrintRow({.figure = prefix + Format("20 ms macro: drift of the last of %.0f plays",
                                            static_cast<double>(series.plays)),
                  .agent = Format("%+.2f ms", one.agent.driftMs),
                  .naive = Format("%+.2f ms", one.naive.driftMs),
                  .floor = Format("%+.2f ms", one.floor.driftMs),
                  .agentToFloor = "-",
                  .goal = "no growing drift (<= 1 ms)",
                  .met = std::isnan(one.agent.driftMs)
                             ? std::nullopt
                             : std::optional<bool>(std::fabs(one.agent.driftMs) <= 1.0)});
        PrintRow(CpuRow(prefix + "20 ms macro repeating: CPU of one core", one.agent.cpuPercent,
                        one.naive.cpuPercent, one.floor.cpuPercent));
    }
    measured = measured && !agentHold.releaseToUp.empty() && !naiveHold.releaseToUp.empty() &&
               !floorHold.releaseToUp.empty();
    const Figures agentFirst = Summarise(agentHold.firstRepeatErrors);
    const Figures floorFirst = Summarise(floorHold.firstRepeatErrors);
    PrintRow({.figure = prefix + "hold: first repeat (440 ms) abs. error mean / p99",
              .agent = MeanP99(agentFirst),
              .naive = MeanP99(Summarise(naiveHold.firstRepeatErrors)),
              .floor = MeanP99(floorFirst),
              .agentToFloor = agentFirst.count > 0 && floorFirst.count > 0
                                  ? Times(agentFirst.p99, floorFirst.p99)
                                  : "-",
              .goal = "p99 <= 1 ms",
              .met = AtMost(agentFirst, 1.0)});
    PrintRow(GapRow(prefix + "hold: repeat interval (40 ms) abs. error mean / p99",
                    agentHold.intervalErrors, naiveHold.intervalErrors, floorHold.intervalErrors));
    PrintRow({.figure = prefix + "hold: release -> key up, median / p99",
              .agent = MedianP99(Summarise(agentHold.releaseToUp)),
              .naive = MedianP99(Summarise(naiveHold.releaseToUp)),
              .floor = MedianP99(Summarise(floorHold.releaseToUp)),
              .agentToFloor = "-",
              .goal = "within one 40 ms poll",
              .met = std::nullopt});
    PrintRow(CpuRow(prefix + "key held: CPU of one core", agentHold.cpuPercent,
                    naiveHold.cpuPercent, floorHold.cpuPercent));
    PrintRow(NoiseRow(prefix + "holds: the machine meanwhile", agentHold.noise, naiveHold.noise,
                      floorHold.noise));
    return measured;
}

std::string Idle(const Cost& cost, double wakeupsPerSecond) {
    return Format("%.2f %% / %.1f /s", cost.cpuPercent(), cost.switchesPerSecond()) +
           Format(" / %.1f /s", wakeupsPerSecond);
}

// Idle over the plan's time, the agent against the timers it runs
// (timersPerSecond), beyond what the naive program costs in the same time.
void IdleRow(const char* figure, const Plan& plan, unsigned long agentPid, unsigned long naivePid,
             double timersPerSecond) {
    Cost agent(agentPid);
    Cost naive(naivePid);
    WakeupWindows agentWakeups(agentPid);
    WakeupWindows naiveWakeups(naivePid);
    const LONGLONG start = Now();
    while (Milliseconds(Now() - start) < plan.idleMs) {
        ::Sleep(WakeupWindows::kWindowMs);
        agentWakeups.Poll();
        naiveWakeups.Poll();
    }
    agent.End();
    naive.End();
    const double seconds = Milliseconds(Now() - start) / 1000.0;
    const double agentPerSecond = agentWakeups.perSecond(seconds);
    const double naivePerSecond = naiveWakeups.perSecond(seconds);
    const double beyond = agentPerSecond - naivePerSecond - timersPerSecond;
    PrintRow({.figure = std::string(figure) +
                        Format(" (%.0f s): CPU / context switches / wakeups (%.0f ms windows)",
                               plan.idleMs / 1000.0, static_cast<double>(WakeupWindows::kWindowMs)),
              .agent = Idle(agent, agentPerSecond),
              .naive = Idle(naive, naivePerSecond),
              .floor = "-",
              .agentToFloor = "-",
              .goal = Format("0 wakeups/s beyond its timers (%.1f/s) and the naive's (beyond: "
                             "%.1f)",
                             timersPerSecond, beyond),
              .met = std::isnan(beyond) ? std::nullopt : std::optional<bool>(beyond <= 0.2)});
}

// SizeOfImage of an executable beside this one, in KiB: under Wine every
// page of an image is private memory (on Windows it is shared with the file).
double ImageKiB(const wchar_t* exe) {
    const std::wstring name = platform::win32::besideThisExecutable(exe);
    const KernelHandle file(::CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                          OPEN_EXISTING, 0, nullptr));
    IMAGE_DOS_HEADER dos{};
    IMAGE_NT_HEADERS64 nt{};
    DWORD got = 0;
    if (file.get() == INVALID_HANDLE_VALUE ||
        !::ReadFile(file.get(), &dos, sizeof dos, &got, nullptr) || got != sizeof dos ||
        dos.e_lfanew < 0 ||
        ::SetFilePointer(file.get(), dos.e_lfanew, nullptr, FILE_BEGIN) ==
            INVALID_SET_FILE_POINTER ||
        !::ReadFile(file.get(), &nt, sizeof nt, &got, nullptr) || got != sizeof nt) {
        return std::nan("");
    }
    return nt.OptionalHeader.SizeOfImage / 1024.0;
}

unsigned long LinuxPid(const wchar_t* exe) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (const unsigned long pid = FindLinuxPid(exe)) {
            return pid;
        }
        ::Sleep(100);
    }
    return 0;
}

// The naive program with the agent's DLLs and thread count, idle: what the
// agent has beyond it is its own (its image, data and heaps).
std::optional<LinuxSample> LikeTheAgent(unsigned long agentPid, std::uint64_t threads,
                                        std::string& libraries) {
    std::string arguments = std::string(kLikeOption) + " " + std::to_string(threads);
    for (const std::string& name : MappedLibraries(agentPid)) {
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".dll") == 0) {
            arguments += " " + name;
            libraries += " " + name;
        }
    }
    const KernelHandle like = StartBeside(kNaiveExe, Widen(arguments));
    const HWND window = WaitForWindow(kLikeTitle);
    const unsigned long pid = LinuxPid(L"--like");
    std::optional<LinuxSample> sample;
    if (window != nullptr && pid != 0) {
        ::Sleep(2000);  // settled, as the agent is when sampled
        sample = SampleLinux(pid);
        ::PostMessageW(window, WM_CLOSE, 0, 0);
    }
    ::WaitForSingleObject(like.get(), 5000);
    return sample;
}

void MemoryRows(unsigned long agentPid, unsigned long naivePid) {
    const auto agent = SampleLinux(agentPid);
    const auto naive = SampleLinux(naivePid);
    std::string libraries;
    const auto like = agent ? LikeTheAgent(agentPid, agent->threads, libraries) : std::nullopt;
    if (!agent || !naive || !like) {
        std::fprintf(stderr, "no memory figures\n");
        return;
    }
    const auto agentKiB = static_cast<double>(agent->privateDirtyKiB);
    const auto naiveKiB = static_cast<double>(naive->privateDirtyKiB);
    const auto likeKiB = static_cast<double>(like->privateDirtyKiB);
    PrintRow({.figure = "private memory at idle: Private_Dirty (RssAnon)",
              .agent = Format("%.0f KiB (%.0f)", agentKiB, static_cast<double>(agent->rssAnonKiB)),
              .naive = Format("%.0f KiB (%.0f)", naiveKiB, static_cast<double>(naive->rssAnonKiB)),
              .floor = "-",
              .agentToFloor = "-",
              .goal = "-",
              .met = std::nullopt});
    PrintRow({.figure = Format("the naive program with the agent's DLLs and %.0f threads",
                               static_cast<double>(agent->threads)),
              .agent = "-",
              .naive = Format("%.0f KiB", likeKiB),
              .floor = "-",
              .agentToFloor = "-",
              .goal = "-",
              .met = std::nullopt});
    PrintRow({.figure = "our own share: the agent beyond that",
              .agent = Format("%.0f KiB", agentKiB - likeKiB),
              .naive = "-",
              .floor = "-",
              .agentToFloor = "-",
              .goal = "<= 1024 KiB",
              .met = agentKiB - likeKiB <= 1024.0});
    PrintRow({.figure = "threads at idle",
              .agent = Format("%.0f", static_cast<double>(agent->threads)),
              .naive = Format("%.0f", static_cast<double>(naive->threads)),
              .floor = "-",
              .agentToFloor = "-",
              .goal = "-",
              .met = std::nullopt});
    std::printf("DLLs of the memory baseline:%s\n", libraries.c_str());
    std::printf(
        "executable images (SizeOfImage, all private under Wine): %s %.0f KiB, D73Hid.exe %.0f "
        "KiB, %s %.0f KiB\n",
        Narrow(kAgentExe).c_str(), ImageKiB(kAgentExe), ImageKiB(L"D73Hid.exe"),
        Narrow(kNaiveExe).c_str(), ImageKiB(kNaiveExe));
    const auto naiveLibraries = MappedLibraries(naivePid);
    std::string extra;
    for (const std::string& name : MappedLibraries(agentPid)) {
        if (std::find(naiveLibraries.begin(), naiveLibraries.end(), name) == naiveLibraries.end()) {
            extra += " " + name;
        }
    }
    std::printf("modules mapped by the agent and not by the naive program:%s\n\n", extra.c_str());
    // Where the agent's private memory is, beside the naive program's.
    const auto naiveDirty = PrivateDirtyByMapping(naivePid);
    std::printf("private dirty KiB by mapping, agent (naive), the largest:");
    std::vector<std::pair<std::uint64_t, std::string>> largest;
    for (const auto& [mapping, kib] : PrivateDirtyByMapping(agentPid)) {
        largest.emplace_back(kib, mapping);
    }
    std::sort(largest.rbegin(), largest.rend());
    for (std::size_t i = 0; i < largest.size() && i < 10; ++i) {
        const auto naiveKib = naiveDirty.find(largest[i].second);
        std::printf(
            " %s %llu (%llu);", largest[i].second.c_str(),
            static_cast<unsigned long long>(largest[i].first),
            static_cast<unsigned long long>(naiveKib == naiveDirty.end() ? 0 : naiveKib->second));
    }
    std::printf("\n\n");
}

}  // namespace

int main(int argc, char** argv) {
    const Plan& plan = argc > 1 && std::strcmp(argv[1], "--brief") == 0 ? kBrief : kFull;
    if (!StoreProfile(plan)) {
        std::fprintf(stderr, "cannot write the settings\n");
        return 1;
    }
    KeyStamps keys;
    const KernelHandle naive = StartBeside(kNaiveExe);
    const HWND naiveWindow = WaitForWindow(kNaiveTitle);
    const unsigned long naivePid = LinuxPid(kNaiveExe);
    if (naiveWindow == nullptr || naivePid == 0) {
        std::fprintf(stderr, "the naive program did not come up\n");
        return 1;
    }
    {
        // No keyboard at all: the stand-in's device cannot be opened.
        ::SetEnvironmentVariableW(L"D73_STANDIN_UNOPENABLE", L"1");
        const KernelHandle lonely = StartBeside(kAgentExe);
        ::SetEnvironmentVariableW(L"D73_STANDIN_UNOPENABLE", nullptr);
        const HWND window = WaitForWindow(kAgentTitle.c_str());
        const unsigned long pid = LinuxPid(kAgentExe);
        if (window == nullptr || pid == 0) {
            std::fprintf(stderr, "the agent did not come up without its keyboard\n");
            return 1;
        }
        ::Sleep(2000);  // start-up done
        IdleRow("idle, no keyboard", plan, pid, naivePid, 0.0);
        ::PostMessageW(window, WM_CLOSE, 0, 0);
        if (::WaitForSingleObject(lonely.get(), 20000) != WAIT_OBJECT_0) {
            std::fprintf(stderr, "the agent without its keyboard did not end\n");
            return 1;
        }
    }
    const KernelHandle agent = StartBeside(kAgentExe);
    const HWND agentWindow = WaitForWindow(kAgentTitle.c_str());
    const HWND control = ControlWindow();
    const unsigned long agentPid = LinuxPid(kAgentExe);
    if (agentWindow == nullptr || control == nullptr || agentPid == 0) {
        std::fprintf(stderr, "the agent did not come up\n");
        return 1;
    }
    SendControl(control, ControlCommand::Plug);
    ::Sleep(2000);  // the attach sequence's requests and pauses
    // The foreground check every 2 s while a keyboard is attached.
    IdleRow("idle, keyboard attached", plan, agentPid, naivePid, 0.5);
    MemoryRows(agentPid, naivePid);

    std::vector<Paced> paced;
    for (const Series& series : plan.series) {
        Paced one{series, AgentSeries(keys, series, control, agentPid), {}, {}};
        one.naive = PlaySeries(keys, series, naivePid, [&] {
            ::PostMessageW(naiveWindow, kNaivePlay, series.delayMs, series.plays);
        });
        one.floor = PlaySeries(keys, series, naivePid, [&] {
            ::PostMessageW(naiveWindow, kFloorPlay, series.delayMs, series.plays);
        });
        paced.push_back(std::move(one));
    }
    const auto naiveHold = Hold(
        keys, plan, naivePid, [&] { ::PostMessageW(naiveWindow, kNaiveHold, 0, 0); },
        [&] { ::PostMessageW(naiveWindow, kNaiveRelease, 0, 0); });
    const auto floorHold = Hold(
        keys, plan, naivePid, [&] { ::PostMessageW(naiveWindow, kFloorHold, 0, 0); },
        [&] { ::PostMessageW(naiveWindow, kNaiveRelease, 0, 0); });
    const auto agentHold = AgentHold(keys, plan, control, agentPid);
    bool measured = PacingRows("", paced, agentHold, naiveHold, floorHold);

    // Again with the agent's timers as on Windows before 10 1803.
    ::PostMessageW(agentWindow, WM_CLOSE, 0, 0);
    ::WaitForSingleObject(agent.get(), 20000);
    ::SetEnvironmentVariableW(L"D73_STANDIN_COARSE_TIMERS", L"1");
    const KernelHandle coarse = StartBeside(kAgentExe);
    ::SetEnvironmentVariableW(L"D73_STANDIN_COARSE_TIMERS", nullptr);
    const HWND coarseWindow = WaitForWindow(kAgentTitle.c_str());
    const HWND coarseControl = ControlWindow();
    const unsigned long coarsePid = LinuxPid(kAgentExe);
    if (coarseWindow == nullptr || coarseControl == nullptr || coarsePid == 0) {
        std::fprintf(stderr, "the agent without high-resolution timers did not come up\n");
        measured = false;
    } else {
        SendControl(coarseControl, ControlCommand::Plug);
        ::Sleep(2000);
        for (Paced& one : paced) {
            one.agent = AgentSeries(keys, one.series, coarseControl, coarsePid);
        }
        const auto coarseHold = AgentHold(keys, plan, coarseControl, coarsePid);
        measured =
            PacingRows("no high-res. timer (forced), ", paced, coarseHold, naiveHold, floorHold) &&
            measured;
        ::PostMessageW(coarseWindow, WM_CLOSE, 0, 0);
        ::WaitForSingleObject(coarse.get(), 20000);
    }

    ::PostMessageW(naiveWindow, WM_CLOSE, 0, 0);
    ::WaitForSingleObject(naive.get(), 5000);
    ::keybd_event(kKey, 0x64, KEYEVENTF_KEYUP, 0);
    return measured ? 0 : 1;
}
