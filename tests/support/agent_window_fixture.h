// The agent window on the simulation, created on the test thread as the
// application creates it: its worker plays, the stand-in driver answers, and
// a test sends it device and hook events and reads what came out (key
// events, registry values, driver requests, notices, program starts).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "agent/agent_messages.h"
#include "agent/halvo_hid_dlg.h"
#include "device/device_request.h"
#include "device/ioctl_codes.h"
#include "device/usb_driver.h"
#include "engine/agent_state.h"
#include "engine/key_slot.h"
#include "engine/profile_loader.h"
#include "platform/sim/sim_control.h"
#include "platform/threads.h"
#include "platform/window.h"
#include "support/settings_registry.h"
#include "tools/driver_standin/sim_stand_in_device.h"

namespace agent_window_test {

// A device command (sent or queried) as the stand-in received it: command
// byte and value.
struct Command {
    std::uint8_t command = 0;
    std::uint16_t value = 0;
    bool operator==(const Command&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Command& c) {
    return out << "{cmd " << int{c.command} << ", value " << c.value << "}";
}

class AgentWindowFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::sim::reset();
        platform::sim::registerDevice(device::kDevicePath, standIn);
        engine::ResetKeySlots(*table);
        driver = std::make_unique<device::CUSBDriver>();
    }

    void TearDown() override {
        if (window) {
            // Its destruction ends the worker; one that outlasted the
            // agent's bounded wait is waited for here, so that the next test
            // starts without it.
            window->DestroyWindow();
            if (window->m_hWorkerThread) {
                platform::waitForSingleObject(window->m_hWorkerThread.get(), platform::kInfinite);
            }
            window.reset();
        }
        driver.reset();
        platform::sim::unregisterDevice(device::kDevicePath);
    }

    engine::KeySlot& Slot(std::uint32_t mode, std::uint32_t key) { return table->slots[mode][key]; }
    static void SetSteps(engine::KeySlot& slot, std::initializer_list<engine::MacroStep> steps) {
        std::size_t i = 0;
        for (const engine::MacroStep& step : steps) {
            slot.macro[i++] = step;
        }
        slot.macro[i] = engine::MacroStep{};
    }

    // Stores one profile with the table and creates the agent window, which
    // loads them. The keyboard is not attached yet.
    void Start(std::uint32_t agentDisabled = 0) {
        settings_registry::Bytes config = settings_registry::ConfigImage(1);
        settings_registry::PutU32(config, 0, agentDisabled);
        settings_registry::Store(u"config", config);
        settings_registry::Bytes slots(settings_registry::kTableBytes);
        std::memcpy(slots.data(), table.get(), slots.size());
        settings_registry::Store(u"slots0", slots);
        settings_registry::Store(u"currentmode", settings_registry::Dword(0),
                                 platform::RegType::Dword);
        // The process-wide state starts as a new process's would.
        engine::AgentState& state = engine::TheAgentState();
        state.releaseHeldKey.store(0);
        state.stopRepeat.store(0);
        state.recordMode = 0;
        window = std::make_unique<agent::CHalvoHidDlg>(*driver);
        ASSERT_TRUE(window->Create());
        standIn->clearRequests();
        platform::sim::clearKeyEvents();
    }

    platform::WindowHandle Hwnd() const { return window->GetSafeHwnd(); }

    void Event(std::uint32_t code) {
        EXPECT_EQ(platform::sendMessage(Hwnd(), agent::WM_DEVICE_KEY_EVENT, code, 0), 0)
            << "code " << code;
    }
    platform::LResult Hook(platform::WParam vk, bool release) {
        return platform::sendMessage(Hwnd(), agent::WM_HOOK_KEY_EVENT, vk, release ? 0x80 : 0);
    }
    // A key typed while the hook library reports it: press and release.
    void Type(std::uint8_t vk) {
        Hook(vk, false);
        Hook(vk, true);
    }

    // What the window posted to itself, taken from the test thread's queue.
    std::vector<platform::Message> TakeOwnMessages() {
        std::vector<platform::Message> taken;
        platform::Message message;
        while (platform::peekMessage(message)) {
            if (message.window == Hwnd()) {
                taken.push_back(message);
            } else {
                platform::dispatchMessage(message);
            }
        }
        return taken;
    }

    std::vector<Command> Commands() const {
        std::vector<Command> out;
        for (const auto& request : standIn->commands()) {
            const bool command = request.code == device::IOCTL_SEND_COMMAND ||
                                 request.code == device::IOCTL_QUERY_COMMAND;
            if (command && request.in.size() >= 4) {
                out.push_back(
                    {std::to_integer<std::uint8_t>(request.in[0]),
                     static_cast<std::uint16_t>(std::to_integer<unsigned>(request.in[2]) |
                                                std::to_integer<unsigned>(request.in[3]) << 8)});
            }
        }
        return out;
    }

    static std::optional<std::uint32_t> StoredDword(std::u16string_view name) {
        const auto stored = settings_registry::ReadStored(name);
        if (!stored.present || stored.data.size() != 4) {
            return std::nullopt;
        }
        std::uint32_t value = 0;
        std::memcpy(&value, stored.data.data(), 4);
        return value;
    }

    // The slot as the registry holds it under the profile's value.
    static engine::KeySlot StoredSlot(std::uint32_t mode, std::uint32_t key) {
        const auto stored = settings_registry::ReadStored(u"slots0");
        engine::KeySlot slot{};
        if (stored.data.size() == settings_registry::kTableBytes) {
            std::memcpy(&slot, stored.data.data() + engine::SlotOffset(mode, key), sizeof slot);
        }
        return slot;
    }

    std::unique_ptr<engine::KeySlotTable> table = std::make_unique<engine::KeySlotTable>();
    std::shared_ptr<driver_standin::SimStandInDevice> standIn =
        std::make_shared<driver_standin::SimStandInDevice>();
    std::unique_ptr<device::CUSBDriver> driver;
    std::unique_ptr<agent::CHalvoHidDlg> window;
};

}  // namespace agent_window_test
