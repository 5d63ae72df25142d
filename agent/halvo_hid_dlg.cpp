#include "agent/halvo_hid_dlg.h"

#include "agent/agent_messages.h"

namespace agent {

namespace {
using Entry = framework::MessageMapEntry<CHalvoHidDlg>;
}

CHalvoHidDlg::CHalvoHidDlg() : m_recordBuffer(std::make_unique<std::byte[]>(kRecordBufferBytes)) {}

CHalvoHidDlg::~CHalvoHidDlg() = default;

bool CHalvoHidDlg::Create() {
    // Never shown: WS_POPUP without WS_VISIBLE, one pixel at (1, 1).
    return CreateEx(0, {}, kAgentWindowTitle, platform::style::kPopup, 1, 1, 1, 1);
}

bool CHalvoHidDlg::OnWndMsg(std::uint32_t message, platform::WParam wParam, platform::LParam lParam,
                            platform::LResult& result) {
    static constexpr std::array kMessageMap{
        Entry{platform::msg::kCreate, &CHalvoHidDlg::OnCreate},
        Entry{platform::msg::kDestroy, &CHalvoHidDlg::OnDestroy},
        Entry{WM_DEVICE_KEY_EVENT, &CHalvoHidDlg::OnDeviceKeyEvent},
        Entry{WM_HOOK_KEY_EVENT, &CHalvoHidDlg::OnHookKeyEvent},
        Entry{platform::msg::kTimer, &CHalvoHidDlg::OnTimer},
    };
    return framework::DispatchMessageMap(*this, kMessageMap, message, wParam, lParam, result);
}

platform::LResult CHalvoHidDlg::DefWindowProc(std::uint32_t message, platform::WParam wParam,
                                              platform::LParam lParam) {
    return WindowObject::DefWindowProc(message, wParam, lParam);
}

platform::LResult CHalvoHidDlg::OnCreate(platform::WParam, platform::LParam) {
    if (Default() == -1) {
        return -1;
    }
    return 0;
}

platform::LResult CHalvoHidDlg::OnDestroy(platform::WParam, platform::LParam) {
    return Default();
}

platform::LResult CHalvoHidDlg::OnDeviceKeyEvent(platform::WParam, platform::LParam) {
    return Default();
}

platform::LResult CHalvoHidDlg::OnHookKeyEvent(platform::WParam, platform::LParam) {
    return Default();
}

platform::LResult CHalvoHidDlg::OnTimer(platform::WParam, platform::LParam) {
    return Default();
}

}  // namespace agent
