/*
 * Opens a window for the agent to find, answers its query and hands the percentages for one
 * profile to a callback.
 */
#include "shipped/d73ctl/progress_window.h"

#include <utility>

#include "companions/companion_names.h"

namespace d73ctl {

ProgressWindow::ProgressWindow(std::uint32_t profile, std::function<void(std::uint32_t)> onProgress)
    : profile_(profile), onProgress_(std::move(onProgress)) {
    platform::WindowSpec params;
    params.className = companions::kConfigProgramClass;
    // The window can receive messages while it is being created, so profile_ and onProgress_ are
    // set before this call.
    window_ = platform::createWindow(params, *this);
}

ProgressWindow::~ProgressWindow() {
    if (window_ != platform::WindowHandle::None) {
        platform::destroyWindow(window_);
    }
}

platform::LResult ProgressWindow::handleMessage(platform::WindowHandle window,
                                                std::uint32_t message, platform::WParam wParam,
                                                platform::LParam lParam) {
    if (message == companions::WM_CONFIG_QUERY) {
        return companions::kConfigProgramReady;
    }
    // A notice about another profile, or a value above 100, goes to the default handling and
    // leaves last_ as it was.
    if (message == companions::WM_CONFIG_PROGRESS &&
        lParam == static_cast<platform::LParam>(profile_) && wParam <= 100) {
        last_ = static_cast<std::uint32_t>(wParam);
        onProgress_(last_);
        return 0;
    }
    return platform::defaultWindowProc(window, message, wParam, lParam);
}

}  // namespace d73ctl
