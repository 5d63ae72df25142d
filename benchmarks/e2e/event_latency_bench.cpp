// How soon a G-key press becomes input, measured on the real agent: the
// stand-in build (the agent's own code, its event reader and message loop,
// with the keyboard's driver replaced in-process) is handed a keyboard event
// through its control window, and a low-level hook of this process stamps
// the first key the agent synthesises. In the same run the naive program
// synthesises its key as soon as the same control message reaches it: the
// platform's own delivery time. The difference is what the agent adds. A
// second pair of figures starts where the agent's event reader ends: the
// event posted straight to the agent's window as the reader posts it, and a
// message posted to the naive program.
//
//     wine event_latency_bench.exe [rounds]
//
// Prints rows of the benchmark report's table and leaves the samples, as
// distributions, in latency-*.dat of the working directory.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "benchmarks/e2e/bench_support.h"
#include "engine/key_slot.h"
#include "tools/settings_values/settings_values.h"

namespace {

using namespace bench;
using driver_standin::ControlCommand;

constexpr std::uint32_t kG1 = 0xD0;  // plays once, on the agent's window thread
constexpr std::uint32_t kG2 = 0xD1;  // repeated once, on the playback worker
// What the agent's event reader posts to the agent window.
constexpr UINT kDeviceKeyEvent = WM_USER + 1003;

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

// Press -> first key down, in ms, then the release and the key's up;
// settleMs lets the worker's pause after a play pass. Nothing when the key
// did not come.
std::optional<double> MeasureOnce(KeyStamps& keys, HandOver handOver, HWND target,
                                  std::uint32_t press, DWORD settleMs) {
    keys.Clear();
    const LONGLONG sent = Now();
    if (!handOver(target, press)) {
        return std::nullopt;
    }
    const auto down = keys.WaitFor(sent, false);
    handOver(target, press | driver_standin::kReleaseBit);
    if (!down || !keys.WaitFor(sent, true)) {
        return std::nullopt;
    }
    ::Sleep(settleMs);
    return Milliseconds(*down - sent);
}

// One way of handing a press over, and its samples.
struct Path {
    HandOver handOver;
    HWND target;
    std::uint32_t press;
    DWORD settleMs;
    std::vector<double> ms;
};

// Every round measures each path once, starting one further along every
// round: the machine's slow spells fall on all paths alike, so that their
// figures stay comparable even on a busy machine.
bool MeasureInterleaved(KeyStamps& keys, std::vector<Path>& paths, int rounds) {
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t i = 0; i < paths.size(); ++i) {
            Path& path = paths[(i + static_cast<std::size_t>(round)) % paths.size()];
            const auto ms =
                MeasureOnce(keys, path.handOver, path.target, path.press, path.settleMs);
            if (!ms) {
                std::fprintf(stderr, "round %d: no key\n", round);
                return false;
            }
            path.ms.push_back(*ms);
        }
    }
    return true;
}

std::string MedianP99(const Figures& f) {
    return Format("%.3f / %.3f ms", f.median, f.p99);
}

// The p99 the agent adds, with a 95 % interval from resampling both sets of
// samples (a bootstrap): on a shared machine one run's p99 moves by more
// than the goal, and the interval says whether the run can tell.
struct Added {
    double p99 = 0;
    double low = 0;
    double high = 0;
};

std::vector<double> Resampled(const std::vector<double>& values, std::mt19937& random) {
    std::uniform_int_distribution<std::size_t> pick(0, values.size() - 1);
    std::vector<double> sample(values.size());
    for (double& v : sample) {
        v = values[pick(random)];
    }
    return sample;
}

Added AddedP99(const std::vector<double>& agent, const std::vector<double>& naive) {
    constexpr std::size_t kResamples = 1000;
    std::mt19937 random(20261216);  // fixed: the same samples give the same interval
    std::vector<double> added;
    added.reserve(kResamples);
    for (std::size_t i = 0; i < kResamples; ++i) {
        added.push_back(Summarise(Resampled(agent, random)).p99 -
                        Summarise(Resampled(naive, random)).p99);
    }
    std::sort(added.begin(), added.end());
    return {Summarise(agent).p99 - Summarise(naive).p99, added[kResamples / 40],
            added[kResamples - 1 - kResamples / 40]};
}

// One path of the agent beside the naive program's: median / p99 of each,
// and the p99 the agent adds against the goal: met when the whole interval
// is within it, not met when the whole interval is above it.
void LatencyRow(const char* figure, const std::vector<double>& agent,
                const std::vector<double>& naive) {
    if (agent.empty() || naive.empty()) {
        PrintRow({.figure = figure,
                  .agent = "-",
                  .naive = "-",
                  .floor = "-",
                  .agentToFloor = "-",
                  .goal = "adds <= 0.5 ms p99",
                  .met = std::nullopt});
        return;
    }
    const Added added = AddedP99(agent, naive);
    std::optional<bool> met;
    if (added.high <= 0.5) {
        met = true;
    } else if (added.low > 0.5) {
        met = false;
    }
    PrintRow({.figure = figure,
              .agent = MedianP99(Summarise(agent)),
              .naive = MedianP99(Summarise(naive)),
              .floor = "-",
              .agentToFloor = "-",
              .goal = Format("adds <= 0.5 ms p99 (adds %.3f, 95 %% interval ", added.p99) +
                      Format("%.3f to %.3f)", added.low, added.high) + (met ? "" : ": cannot tell"),
              .met = met});
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    if (!StoreProfile()) {
        std::fprintf(stderr, "cannot write the settings\n");
        return 1;
    }
    KeyStamps keys;

    const KernelHandle naive = StartBeside(kNaiveExe);
    const HWND naiveWindow = WaitForWindow(kNaiveTitle);
    const KernelHandle agent = StartBeside(kAgentExe);
    const HWND agentWindow = WaitForWindow(kAgentTitle.c_str());
    const HWND control = ControlWindow();
    if (naiveWindow == nullptr || agentWindow == nullptr || control == nullptr) {
        std::fprintf(stderr, "a program did not come up\n");
        return 1;
    }
    SendControl(control, ControlCommand::Plug);
    ::Sleep(1000);  // the attach sequence's requests and pauses

    enum { kReference, kOnce, kWorker, kPostedReference, kPostedOnce, kPostedWorker };
    std::vector<Path> paths = {
        {&ThroughDriver, naiveWindow, kG1, 2, {}}, {&ThroughDriver, control, kG1, 2, {}},
        {&ThroughDriver, control, kG2, 60, {}},    {&PostedToNaive, naiveWindow, kG1, 2, {}},
        {&PostedToAgent, agentWindow, kG1, 2, {}}, {&PostedToAgent, agentWindow, kG2, 60, {}},
    };
    const bool measured = MeasureInterleaved(keys, paths, rounds);
    const auto& reference = paths[kReference].ms;
    const auto& once = paths[kOnce].ms;
    const auto& worker = paths[kWorker].ms;
    const auto& postedReference = paths[kPostedReference].ms;
    const auto& postedOnce = paths[kPostedOnce].ms;
    const auto& postedWorker = paths[kPostedWorker].ms;

    LatencyRow(
        Format("event -> first key, PlayOnce slot (%.0f rounds)", static_cast<double>(rounds))
            .c_str(),
        once, reference);
    LatencyRow("event -> first key, worker-played slot", worker, reference);
    LatencyRow("event posted to the window -> first key, PlayOnce", postedOnce, postedReference);
    LatencyRow("event posted to the window -> first key, worker", postedWorker, postedReference);
    WriteDistribution("latency-naive.dat", reference);
    WriteDistribution("latency-agent-once.dat", once);
    WriteDistribution("latency-agent-worker.dat", worker);

    ::PostMessageW(agentWindow, WM_CLOSE, 0, 0);
    ::PostMessageW(naiveWindow, WM_CLOSE, 0, 0);
    ::WaitForSingleObject(agent.get(), 20000);
    ::WaitForSingleObject(naive.get(), 5000);
    ::keybd_event(kKey, 0x64, KEYEVENTF_KEYUP, 0);
    return measured ? 0 : 1;
}
