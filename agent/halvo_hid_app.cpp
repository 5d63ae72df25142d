#include "agent/halvo_hid_app.h"

#include "agent/agent_messages.h"
#include "platform/desktop.h"
#include "platform/threads.h"
#include "platform/window.h"

namespace agent {

CHalvoHidApp::CHalvoHidApp(device::CUSBDriver& driver) : driver_(driver) {}
CHalvoHidApp::~CHalvoHidApp() = default;

bool CHalvoHidApp::InitInstance() {
    platform::initCommonControls();
    framework::Application::InitInstance();

    platform::CreatedMutex mutex = platform::createNamedMutex(kSingleInstanceMutexName);
    if (mutex.alreadyExisted) {
        // Another agent runs: end before touching the device or the settings.
        return true;
    }
    m_hMutex = std::move(mutex.handle);

    m_pDlg = std::make_unique<CHalvoHidDlg>(driver_);
    // A window that failed to be created, or is already gone again, would
    // never end the loop: the process would hold the single-instance mutex
    // with no window. Without a main window the application ends at once,
    // and ExitInstance releases the mutex.
    if (!m_pDlg->Create() || !platform::isWindow(m_pDlg->GetSafeHwnd())) {
        return true;
    }
    m_pMainWnd = m_pDlg.get();
    return true;
}

int CHalvoHidApp::ExitInstance() {
    if (m_hMutex) {
        platform::releaseMutex(m_hMutex.get());
        m_hMutex.reset();
    }
    return framework::Application::ExitInstance();
}

}  // namespace agent
