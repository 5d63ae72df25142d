// A sequence of device events, hook events and messages from other programs
// → the agent window on this thread, with its playback worker, its event
// reader and the stand-in driver running. Whatever came in, once the window
// is gone no key the agent pressed is down, and every request and registry
// value it wrote fits its record.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

#include "agent/agent_messages.h"
#include "agent/halvo_hid_dlg.h"
#include "device/device_events.h"
#include "device/usb_driver.h"
#include "engine/agent_state.h"
#include "engine/config_block.h"
#include "engine/key_slot.h"
#include "engine/profile_loader.h"
#include "engine/settings_key.h"
#include "engine/text_field.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/invariants.h"
#include "platform/messages.h"
#include "platform/sim/sim_control.h"
#include "platform/threads.h"
#include "platform/window.h"
#include "recording/hook_event.h"
#include "tools/driver_standin/sim_stand_in_device.h"

namespace {

constexpr std::u16string_view kSlotValue = u"slots0";
// A job the agent could not end in its own bounded wait is waited for here,
// so that the next input starts without it.
constexpr std::uint32_t kWorkerEndMs = 60000;

// Two profiles, the first one's slot table from the input.
void StoreProfiles(fuzz::FuzzInput& in) {
    const engine::SettingsKey key = engine::SettingsKey::Create();
    auto config = std::make_unique<engine::ConfigBlock>();
    std::memset(config.get(), 0, sizeof(*config));
    config->profileCount = 2;
    engine::SetText(config->profiles[0].name, u"one");
    engine::SetText(config->profiles[0].slotValueName, kSlotValue);
    engine::SetText(config->profiles[1].name, u"two");
    engine::SetText(config->profiles[1].slotValueName, u"slots1");
    in.Patch(std::as_writable_bytes(std::span(&config->profiles[0], 2)));
    key.WriteRecord(engine::kConfigValue, *config);

    auto table = std::make_unique<engine::KeySlotTable>();
    engine::ResetKeySlots(*table);
    in.Patch(std::as_writable_bytes(std::span(table.get(), 1)));
    key.WriteRecord(kSlotValue, *table);
}

// The window's own thread: what it posted to itself and its timers.
void Pump() {
    platform::Message message;
    for (int i = 0; i < 256 && platform::peekMessage(message); ++i) {
        platform::dispatchMessage(message);
    }
}

// A message another program may send or post: any number from WM_USER up
// (those below are the system's own, many of them carrying pointers the
// system marshals), the agent's own among them more often, and timers.
std::uint32_t MessageNumber(fuzz::FuzzInput& in) {
    constexpr std::uint32_t kAgentMessages[] = {
        agent::WM_RELOAD_PROFILES,     agent::WM_WRITE_PROFILE_TO_DEVICE,
        agent::WM_SELECT_MODE,         agent::WM_QUERY_RECORDING,
        agent::WM_SET_CONFIG_WORD,     agent::WM_QUERY_LIGHT_LEVEL,
        agent::WM_QUERY_DEVICE_STATUS, agent::WM_SET_CONFIG_BYTE,
        agent::WM_SELECT_RECORD_KEY,   agent::WM_STOP_REPEAT,
        agent::WM_APPLY_LIGHTING,      agent::WM_REOPEN_DEVICE,
        device::WM_DEVICE_KEY_EVENT,   recording::WM_HOOK_KEY_EVENT,
        platform::msg::kTimer,
    };
    const std::uint8_t choice = in.U8();
    if (choice < std::size(kAgentMessages)) {
        return kAgentMessages[choice];
    }
    return platform::msg::kUser + in.U16() % (0x10000 - platform::msg::kUser);
}

void Run(fuzz::FuzzInput& in, platform::WindowHandle window,
         driver_standin::SimStandInDevice& standIn) {
    while (!in.empty()) {
        switch (in.U8() % 6) {
            case 0:  // a key of the keyboard, through the driver and the reader
                standIn.queueEvent(in.U8() | (in.U8() & 1 ? device::kEventReleaseBit : 0));
                break;
            case 1:  // any event code straight to the window
                platform::sendMessage(window, device::WM_DEVICE_KEY_EVENT, in.U32(), 0);
                break;
            case 2:  // the hook library's report of a key
                platform::sendMessage(window, recording::WM_HOOK_KEY_EVENT, in.U8(), in.U8());
                break;
            case 3: {  // another program's message, sent or posted
                const std::uint32_t message = MessageNumber(in);
                const platform::WParam wParam = in.U32();
                const auto lParam =
                    static_cast<platform::LParam>(static_cast<std::int32_t>(in.U32()));
                if (in.U8() & 1) {
                    platform::postMessage(window, message, wParam, lParam);
                } else {
                    platform::sendMessage(window, message, wParam, lParam);
                }
                break;
            }
            case 4:  // the keyboard comes or goes
                if (in.U8() & 1) {
                    standIn.plug();
                } else {
                    standIn.unplug();
                }
                break;
            default:  // time passes
                platform::sim::advanceTime(std::chrono::milliseconds(in.U16()));
                break;
        }
        Pump();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::sim::reset();
    platform::sim::useVirtualSleeps(true);
    fuzz::FuzzInput in({data, size});
    StoreProfiles(in);
    platform::sim::clearRegistryWrites();

    const auto standIn = std::make_shared<driver_standin::SimStandInDevice>();
    standIn->setPlugged(true);
    platform::sim::registerDevice(device::kDevicePath, standIn);
    engine::AgentState& state = engine::TheAgentState();
    state.releaseHeldKey.store(0);
    state.stopRepeat.store(0);
    state.recordMode = 0;
    {
        device::CUSBDriver driver;
        agent::CHalvoHidDlg window(driver);
        fuzz::Check(window.Create(), "the agent window is not created");
        Run(in, window.GetSafeHwnd(), *standIn);
        window.DestroyWindow();
        if (window.m_hWorkerThread) {
            fuzz::Check(platform::waitForSingleObject(window.m_hWorkerThread.get(), kWorkerEndMs) ==
                            platform::WaitResult::Signaled,
                        "the playback worker does not end");
        }
        Pump();
    }
    fuzz::CheckNoKeyLeftDown();
    fuzz::CheckDeviceRequests(*standIn);
    fuzz::CheckRegistryWrites();
    platform::sim::unregisterDevice(device::kDevicePath);
    return 0;
}
