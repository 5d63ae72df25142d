// The application object: start hook, message loop, exit hook.
#pragma once

#include "platform/framework/window_object.h"

namespace framework {

class Application {
  public:
    Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;
    virtual ~Application();

    // Start hook. Returning false (or leaving no main window) ends the
    // application at once, through ExitInstance.
    virtual bool InitInstance() { return true; }
    // Exit hook; its result is the process exit code.
    virtual int ExitInstance() { return exitCode_; }

    // The message loop: runs until WM_QUIT, which the framework posts when the
    // main window is destroyed.
    int Run();

    // InitInstance, then the loop when there is a main window, then
    // ExitInstance. Returns the process exit code.
    int Execute();

    WindowObject* m_pMainWnd = nullptr;

    // The application whose Execute runs on the calling thread, or null.
    static Application* Current() noexcept;

  private:
    int exitCode_ = 0;
};

}  // namespace framework
