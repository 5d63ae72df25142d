// The agent's application object: one instance per session, one hidden
// window, a message loop until that window is destroyed.
#pragma once

#include <memory>

#include "agent/halvo_hid_dlg.h"
#include "platform/framework/application.h"
#include "platform/handle.h"

namespace agent {

class CHalvoHidApp : public framework::Application {
  public:
    explicit CHalvoHidApp(device::CUSBDriver& driver);
    ~CHalvoHidApp() override;

    bool InitInstance() override;
    int ExitInstance() override;

    platform::UniqueHandle m_hMutex;
    std::unique_ptr<CHalvoHidDlg> m_pDlg;

  private:
    device::CUSBDriver& driver_;
};

}  // namespace agent
