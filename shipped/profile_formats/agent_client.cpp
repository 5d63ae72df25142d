#include "shipped/profile_formats/agent_client.h"

#include "agent/agent_messages.h"
#include "platform/window.h"

namespace profile_formats {

std::optional<AgentClient> AgentClient::Find() {
    const platform::WindowHandle window =
        platform::findWindow(std::nullopt, std::u16string_view(agent::kAgentWindowTitle));
    if (window == platform::WindowHandle::None) {
        return std::nullopt;
    }
    return AgentClient(window);
}

std::optional<platform::LResult> AgentClient::Send(std::uint32_t message, platform::WParam wParam,
                                                   platform::LParam lParam,
                                                   std::uint32_t timeoutMs) const {
    return platform::sendMessageTimeout(window_, message, wParam, lParam, timeoutMs);
}

}  // namespace profile_formats
