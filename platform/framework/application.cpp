#include "platform/framework/application.h"

#include <atomic>

namespace framework {

namespace {
std::atomic<Application*> g_current{nullptr};
}

Application::Application() { g_current.store(this); }

Application::~Application() {
    Application* self = this;
    g_current.compare_exchange_strong(self, nullptr);
}

Application* Application::Current() noexcept { return g_current.load(); }

int Application::Run() {
    platform::Message message;
    for (;;) {
        const int got = platform::getMessage(message);
        if (got == 0) {
            exitCode_ = static_cast<int>(message.wParam);
            return exitCode_;
        }
        if (got < 0) {
            return exitCode_;
        }
        platform::dispatchMessage(message);
    }
}

int Application::Execute() {
    if (InitInstance() && m_pMainWnd != nullptr) {
        Run();
    }
    return ExitInstance();
}

}  // namespace framework
