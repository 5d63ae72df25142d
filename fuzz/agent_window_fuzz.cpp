// Device events, hook events, the configuration program's messages, the
// foreground program and the passing of time → the running agent: its
// window on this thread, with its playback worker, its event reader and the
// stand-in driver. After every input, once the player has let go of
// everything and stopped what repeats, no key the agent pressed is down and
// nothing repeats, while the agent still runs; every request and registry
// value it wrote fits its record. The agent lives for the whole process and
// is brought back to one known state before each input; the Restart event
// destroys it between any two events, after which no key it pressed may be
// down. The process's end leaves it be: statics it needs may be gone then.
#include <cstddef>
#include <cstdint>

#include "fuzz/agent_events.h"
#include "fuzz/agent_session.h"

// The agent still runs when the process ends, its threads and what they
// own alive: no leak. libFuzzer's check after every input still applies.
extern "C" const char* __lsan_default_options() {
    return "leak_check_at_exit=0";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::AgentSession* const session = new fuzz::AgentSession;
    session->Reset();
    fuzz::PlayEvents(*session, {data, size});
    session->CheckQuiet();
    session->CheckRecords();
    return 0;
}
