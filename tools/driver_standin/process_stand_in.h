// The stand-in driver of a test build of the agent: one per process, served
// through the platform's device I/O and driven through its control window.
#pragma once

#include "tools/driver_standin/process_stand_in_driver.h"

namespace driver_standin {

ProcessStandInDriver& ProcessStandIn();

// Creates the control window on its own thread, once; returns when the
// window exists. The thread serves the window until the process ends, as
// the driver it stands for outlives every client.
void EnsureControlWindow();

}  // namespace driver_standin
