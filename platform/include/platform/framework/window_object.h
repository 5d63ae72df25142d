// A window as a C++ object: the object receives its window's messages
// through a message map, and whatever the map does not handle goes to an
// overridable DefWindowProc and from there to the system.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/window.h"

namespace framework {

using platform::LParam;
using platform::LResult;
using platform::WindowHandle;
using platform::WParam;

class WindowObject : private platform::WindowHandler {
  public:
    WindowObject() = default;
    WindowObject(const WindowObject&) = delete;
    WindowObject& operator=(const WindowObject&) = delete;
    virtual ~WindowObject();

    // Creates the window; the object receives WM_CREATE before this returns.
    // An empty class name uses the default class.
    bool CreateEx(std::uint32_t exStyle, std::u16string_view className, std::u16string_view title,
                  std::uint32_t style, int x, int y, int width, int height);
    bool DestroyWindow();

    WindowHandle GetSafeHwnd() const noexcept { return hwnd_; }
    bool SetTimer(std::uintptr_t timerId, std::uint32_t periodMs);
    bool KillTimer(std::uintptr_t timerId);

  protected:
    // Every message of the window: the message map first, then DefWindowProc.
    virtual LResult WindowProc(std::uint32_t message, WParam wParam, LParam lParam);
    // The message map of the most derived class: true when a handler took
    // the message, its answer in result.
    virtual bool OnWndMsg(std::uint32_t message, WParam wParam, LParam lParam, LResult& result);
    virtual LResult DefWindowProc(std::uint32_t message, WParam wParam, LParam lParam);
    // The default handling of the message being handled now, for a handler
    // that wants it after (or instead of) its own work.
    LResult Default();
    // After the last message (WM_NCDESTROY) has been handled.
    virtual void PostNcDestroy() {}

  private:
    LResult handleMessage(WindowHandle window, std::uint32_t message, WParam wParam,
                          LParam lParam) final;

    struct CurrentMessage {
        std::uint32_t message = 0;
        WParam wParam = 0;
        LParam lParam = 0;
    };
    WindowHandle hwnd_ = WindowHandle::None;
    CurrentMessage current_;
};

// One row of a message map: a message number and the member that handles it.
template <class Owner>
struct MessageMapEntry {
    std::uint32_t message;
    LResult (Owner::*handler)(WParam, LParam);
};

// Looks message up in map and runs its handler on owner.
template <class Owner, std::size_t N>
bool DispatchMessageMap(Owner& owner, const std::array<MessageMapEntry<Owner>, N>& map,
                        std::uint32_t message, WParam wParam, LParam lParam, LResult& result) {
    for (const auto& entry : map) {
        if (entry.message == message) {
            result = (owner.*entry.handler)(wParam, lParam);
            return true;
        }
    }
    return false;
}

}  // namespace framework
