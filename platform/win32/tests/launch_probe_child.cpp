// launch_probe_child.exe [EVENT]: sets the named event (by default
// kLaunchProbeEvent) that a test created, so the test knows it ran.
// Exits with 2 when there is no such event.
#include <windows.h>

#include "launch_probe.h"
#include "unique.h"

int main(int argc, char** argv) {
    const platform::win32::KernelHandle ran(
        argc > 1 ? ::OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[1])
                 : ::OpenEventW(EVENT_MODIFY_STATE, FALSE, platform::win32::kLaunchProbeEvent));
    return ran && ::SetEvent(ran.get()) ? 0 : 2;
}
