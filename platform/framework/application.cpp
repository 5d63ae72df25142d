#include "platform/framework/application.h"

#include <utility>

namespace framework {

namespace {
// The application whose Execute runs on this thread: the windows it creates
// belong to this thread, so their destruction is seen here too.
thread_local Application* t_running = nullptr;
}  // namespace

Application::Application() = default;
Application::~Application() = default;

Application* Application::Current() noexcept {
    return t_running;
}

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
    Application* const outer = std::exchange(t_running, this);
    struct Restore {
        Application* outer;
        ~Restore() { t_running = outer; }
    } restore{outer};
    if (InitInstance() && m_pMainWnd != nullptr) {
        Run();
    }
    return ExitInstance();
}

}  // namespace framework
