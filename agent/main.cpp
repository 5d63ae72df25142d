// D73Hid.exe: the process-wide objects, in the order the agent relies on,
// and the entry point.
#include <cstdint>

#include "agent/agent_messages.h"
#include "agent/halvo_hid_app.h"
#include "platform/window.h"

agent::CHalvoHidApp theApp;
const std::uint32_t g_uninstallMessage =
    platform::registerWindowMessage(agent::kUninstallMessageName);

int main() {
    return theApp.Execute();
}
