// Device events, hook events, the configuration program's messages, the
// foreground program and the passing of time → the running agent: its
// window on this thread, with its playback worker, its event reader and the
// stand-in driver. After every input, once the player has let go of
// everything and stopped what repeats, no key the agent pressed is down and
// nothing repeats, while the agent still runs; every request and registry
// value it wrote fits its record. The agent lives for the whole process and
// is brought back to one known state after each input; the Restart event
// destroys it between any two events, after which no key it pressed may be
// down. The process's end leaves it be: statics it needs may be gone then.
#include <sanitizer/lsan_interface.h>

#include <cstddef>
#include <cstdint>

#include "fuzz/agent_events.h"
#include "fuzz/agent_session.h"
#include "fuzz/invariants.h"

// The agent still runs when the process ends, its threads and what they
// own alive: no leak.
extern "C" const char* __lsan_default_options() {
    return "leak_check_at_exit=0";
}

namespace {

// The agent's threads allocate and free on their own time, so an input's
// allocations and frees rarely balance, and libFuzzer would then search
// the heap after every other input (-detect_leaks=0 in this target's flags,
// fuzz/agent_window_fuzz.flags). The search runs every this many inputs
// instead: a leak is still found, within the inputs since the last search.
constexpr unsigned kInputsPerLeakSearch = 1000;

// Run with the agent ended and its threads gone. LeakSanitizer finds a
// thread's stack by the thread's kernel id, and it remembers the ids of
// ended threads; once this process has made more threads than the kernel
// has ids (two at every restart), a live thread can carry an ended one's id
// and the search skips it, reporting what only that thread holds.
void SearchLeaks() {
    fuzz::Check(__lsan_do_recoverable_leak_check() == 0,
                "memory leaked within the last inputs (see the leak report above)");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::AgentSession* const session = new fuzz::AgentSession;
    static unsigned inputs = 0;
    fuzz::PlayEvents(*session, {data, size});
    session->CheckQuiet();
    session->CheckRecords();
    // Within the input rather than before the next: what the input made is
    // let go of in the same run.
    session->Reset();
    if (++inputs % kInputsPerLeakSearch == 0) {
        session->WithAgentStopped(&SearchLeaks);
    }
    return 0;
}
