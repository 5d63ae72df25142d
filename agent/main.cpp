// D73Hid.exe: the process-wide objects, in the order the agent relies on,
// and the entry point.
#include <cstdint>

#include "agent/agent_messages.h"
#include "agent/halvo_hid_app.h"
#include "device/usb_driver.h"
#include "platform/window.h"

// theApp is constructed first and keeps only a reference to theDriver,
// which it uses once the message loop runs.
extern device::CUSBDriver theDriver;
agent::CHalvoHidApp theApp(theDriver);
device::CUSBDriver theDriver;
const std::uint32_t g_uninstallMessage =
    platform::registerWindowMessage(agent::kUninstallMessageName);

int main() {
    return theApp.Execute();
}
