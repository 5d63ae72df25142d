/*
 * Steers the agent through window messages, looking its window up anew for each one. Commands that
 * change a stored setting write it first and then send the reload, since the agent has to find the
 * new value when it reads. Send waits for an answer, while Post returns once the message is
 * queued.
 */
#include "shipped/tray/agent_link.h"

#include <optional>

#include "agent/agent_messages.h"
#include "platform/window.h"
#include "shipped/tray/tray_settings.h"

namespace tray {

namespace {

platform::WindowHandle AgentWindow() {
    return platform::findWindow(std::nullopt, std::u16string_view(agent::kAgentWindowTitle));
}

// Any answer within the time limit counts as success; its value is not looked at.
bool Send(std::uint32_t message, platform::WParam wParam) {
    const platform::WindowHandle window = AgentWindow();
    return window != platform::WindowHandle::None &&
           platform::sendMessageTimeout(window, message, wParam, 0, kAgentAnswerMs).has_value();
}

bool Post(std::uint32_t message, platform::WParam wParam) {
    const platform::WindowHandle window = AgentWindow();
    return window != platform::WindowHandle::None &&
           platform::postMessage(window, message, wParam, 0);
}

}  // namespace

bool AgentRunning() {
    return AgentWindow() != platform::WindowHandle::None;
}

bool SelectProfile(std::uint32_t index) {
    // The running check comes first so that nothing is stored when there is no agent to reload it.
    return AgentRunning() && StoreCurrentProfile(index) && Send(agent::WM_RELOAD_PROFILES, 1);
}

bool SelectMode(std::uint32_t mode) {
    // The message numbers modes from 1, so mode 2 is sent as 3.
    return mode < 3 && Send(agent::WM_SELECT_MODE, mode + 1);
}

bool SwitchAgent(bool on) {
    return AgentRunning() && StoreAgentDisabled(!on) && Send(agent::WM_RELOAD_PROFILES, 0);
}

bool WriteProfile(std::uint32_t index) {
    return Post(agent::WM_WRITE_PROFILE_TO_DEVICE, index);
}

bool CloseAgent() {
    return Post(platform::msg::kClose, 0);
}

}  // namespace tray
