// Program starts: logged, and answered by the test's handler.
#include <functional>
#include <mutex>
#include <vector>

#include "platform/desktop.h"
#include "platform/launch.h"
#include "platform/sim/sim_control.h"
#include "sim_state.h"

namespace platform::sim::detail {

namespace {

// mutex guards the other three fields. An empty handler means that every start succeeds.
struct LaunchLog {
    std::mutex mutex;
    std::vector<ProgramStart> starts;
    std::function<bool(const ProgramStart&)> handler;
    int locks = 0;
};

// Allocated on first use and never deleted, so threads still running during static destruction can
// go on using it.
LaunchLog& launchLog() {
    static auto* instance = new LaunchLog;
    return *instance;
}

// Apartments the calling thread has entered and not yet left.
thread_local int t_shellApartments = 0;

// Stamps the calling thread's apartment state over whatever start carried. Logging comes before
// the handler's answer, so refused starts are listed too.
bool recordStart(ProgramStart start) {
    start.inShellApartment = t_shellApartments > 0;
    LaunchLog& log = launchLog();
    std::function<bool(const ProgramStart&)> handler;
    {
        const std::lock_guard lock(log.mutex);
        log.starts.push_back(start);
        // A copy, so the handler can be replaced while this call is still running it.
        handler = log.handler;
    }
    // Outside the lock: the handler may start windows or further programs.
    return handler ? handler(start) : true;
}

}  // namespace

// Leaves the apartment counts alone: they belong to live ShellApartment objects.
void resetLaunch() {
    LaunchLog& log = launchLog();
    const std::lock_guard lock(log.mutex);
    log.starts.clear();
    log.handler = nullptr;
    log.locks = 0;
}

}  // namespace platform::sim::detail

namespace platform {

// A count rather than a flag lets apartments nest: after two enters and one destruction the thread
// is still inside.
ShellApartment ShellApartment::enter() {
    ShellApartment apartment;
    apartment.entered_ = true;
    ++sim::detail::t_shellApartments;
    return apartment;
}

// Lowers the count of the thread it runs on, so an entered apartment must be destroyed on the
// thread that entered it.
ShellApartment::~ShellApartment() {
    if (entered_) {
        --sim::detail::t_shellApartments;
    }
}

// Gives up its own entry, then takes over the other's without counting again: two entered
// apartments go from 2 to 1.
ShellApartment& ShellApartment::operator=(ShellApartment&& other) noexcept {
    if (this != &other) {
        if (entered_) {
            --sim::detail::t_shellApartments;
        }
        entered_ = other.entered_;
        other.entered_ = false;
    }
    return *this;
}

bool shellOpen(std::u16string_view target, int show) {
    return sim::detail::recordStart(
        sim::ProgramStart{sim::StartKind::ShellOpen, std::u16string(target), {}, show});
}

bool startProcess(std::u16string_view fullPath, std::u16string_view arguments, int show) {
    return sim::detail::recordStart(sim::ProgramStart{
        sim::StartKind::Process, std::u16string(fullPath), std::u16string(arguments), show});
}

// Counted only, without an entry in starts or a handler call.
bool lockWorkStation() {
    auto& log = sim::detail::launchLog();
    const std::lock_guard lock(log.mutex);
    ++log.locks;
    return true;
}

}  // namespace platform

namespace platform::sim {

std::vector<ProgramStart> programStarts() {
    auto& log = detail::launchLog();
    const std::lock_guard lock(log.mutex);
    return log.starts;
}

// Keeps the handler and the lock count, unlike resetLaunch.
void clearProgramStarts() {
    auto& log = detail::launchLog();
    const std::lock_guard lock(log.mutex);
    log.starts.clear();
}

void setProgramStartHandler(std::function<bool(const ProgramStart&)> handler) {
    auto& log = detail::launchLog();
    const std::lock_guard lock(log.mutex);
    log.handler = std::move(handler);
}

int workstationLocks() {
    auto& log = detail::launchLog();
    const std::lock_guard lock(log.mutex);
    return log.locks;
}

}  // namespace platform::sim
