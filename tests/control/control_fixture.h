// The agent window with helpers for control messages: the stored settings
// changed between messages, the window's own posts read back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "engine/mode_light_record.h"
#include "engine/profile_record.h"
#include "support/agent_window_fixture.h"
#include "support/settings_registry.h"

namespace control_test {

using agent_window_test::Command;

class ControlFixture : public agent_window_test::AgentWindowFixture {
  protected:
    // Rewrites "config" with one profile; the record is that profile's
    // lighting for mode 1.
    static void StoreConfig(std::uint32_t agentDisabled, const engine::ModeLightRecord& light = {},
                            std::uint32_t osdEnabled = 0) {
        settings_registry::Bytes config = settings_registry::ConfigImage(1);
        settings_registry::PutU32(config, 0, agentDisabled);
        settings_registry::PutU32(config, 4, osdEnabled);
        std::memcpy(config.data() + settings_registry::ProfileAt(0) +
                        offsetof(engine::ProfileRecord, modeLights),
                    &light, sizeof light);
        settings_registry::Store(u"config", config);
    }

    platform::LResult Send(std::uint32_t message, platform::WParam wParam = 0,
                           platform::LParam lParam = 0) {
        return platform::sendMessage(Hwnd(), message, wParam, lParam);
    }

    // Clears what the stand-in recorded and what the window posted itself.
    void Forget() {
        standIn->clearRequests();
        TakeOwnMessages();
    }

    // The effect kind of each light-effect command (it travels in the
    // request's index, which Commands() leaves out).
    std::vector<std::uint16_t> EffectsSent() const {
        std::vector<std::uint16_t> kinds;
        for (const auto& request : standIn->commands()) {
            if (request.code == device::IOCTL_SEND_COMMAND && request.in.size() >= 6 &&
                std::to_integer<std::uint8_t>(request.in[0]) == device::CMD_SET_LIGHT_EFFECT) {
                kinds.push_back(
                    static_cast<std::uint16_t>(std::to_integer<unsigned>(request.in[4]) |
                                               std::to_integer<unsigned>(request.in[5]) << 8));
            }
        }
        return kinds;
    }

    // wParam of each WM_APPLY_LIGHTING the window posted itself since the
    // last look.
    std::vector<platform::WParam> LightingPosts() {
        std::vector<platform::WParam> posts;
        for (const platform::Message& m : TakeOwnMessages()) {
            if (m.message == agent::WM_APPLY_LIGHTING) {
                posts.push_back(m.wParam);
            }
        }
        return posts;
    }
};

// A colour cycle at a speed index.
inline engine::ModeLightRecord ColourCycle(std::uint32_t speed, std::uint32_t colour = 0xFF) {
    engine::ModeLightRecord r{};
    r.colour = colour;
    r.effectOn = 1;
    r.effectKind = 2;
    r.speedIndex = speed;
    return r;
}

}  // namespace control_test
