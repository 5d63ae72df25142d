#include "companions/config_program.h"

#include "companions/companion_names.h"
#include "platform/window.h"

namespace companions {

namespace {

// The configuration program's window when it answers the readiness query
// with 8; None otherwise. A hung or slow program counts as not ready: the
// notices come from the agent's window and worker threads, which must not
// stop with it.
platform::WindowHandle ReadyConfigProgram() {
    const platform::WindowHandle window = ConfigProgramWindow();
    if (window == platform::WindowHandle::None) {
        return window;
    }
    const auto answer =
        platform::sendMessageTimeout(window, WM_CONFIG_QUERY, 0, 0, kReadinessTimeoutMs);
    if (answer != kConfigProgramReady) {
        return platform::WindowHandle::None;
    }
    return window;
}

}  // namespace

platform::WindowHandle ConfigProgramWindow() {
    return platform::findWindow(kConfigProgramClass, std::nullopt);
}

void NotifyConfigProgram(std::uint32_t message, platform::WParam wParam, platform::LParam lParam) {
    const platform::WindowHandle window = ReadyConfigProgram();
    if (window != platform::WindowHandle::None) {
        platform::postMessage(window, message, wParam, lParam);
    }
}

void SendConfigProgress(std::uint32_t percent, std::uint32_t profileIndex) {
    const platform::WindowHandle window = ReadyConfigProgram();
    if (window != platform::WindowHandle::None) {
        platform::sendMessageTimeout(window, WM_CONFIG_PROGRESS, percent, profileIndex,
                                     kProgressTimeoutMs);
    }
}

void NotifyMacroState(std::uint8_t key, bool playing) {
    NotifyConfigProgram(WM_CONFIG_MACRO_STATE, key, playing ? 1 : 0);
}

}  // namespace companions
