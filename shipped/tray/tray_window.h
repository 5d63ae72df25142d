// The tray program's hidden window and its notification-area icon: follows
// the agent (polled, and told of the keyboard by the agent), and turns the
// menu's commands into the agent's control messages. Lives on the
// program's one thread.
#pragma once

#include <windows.h>

#include <optional>

#include "shipped/tray/tray_model.h"
#include "unique.h"

namespace tray {

class TrayWindow {
  public:
    TrayWindow() = default;
    ~TrayWindow();
    TrayWindow(const TrayWindow&) = delete;
    TrayWindow& operator=(const TrayWindow&) = delete;

    bool create(HINSTANCE instance);

  private:
    static LRESULT CALLBACK ProgressProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void refresh(bool rereadPresence);
    void updateIcon();
    void removeIcon();
    void showMenu();
    void command(std::uint16_t id);
    void startWrite();
    void endWrite(bool done);
    void progress(std::uint32_t percent);
    std::uint32_t packedState() const;

    HINSTANCE instance_ = nullptr;
    HWND window_ = nullptr;
    platform::win32::Window progressWindow_;
    UINT taskbarCreated_ = 0;
    bool iconShown_ = false;
    AgentView view_;
    std::optional<std::uint32_t> writing_;
    bool lastWriteDone_ = false;
    std::uint32_t writingProfile_ = 0;
    ULONGLONG writeStartedAt_ = 0;
    HICON icons_[4] = {};
};

}  // namespace tray
