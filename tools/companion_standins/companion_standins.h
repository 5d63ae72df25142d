// The three companion programs as the agent finds them: the configuration
// program by its window class, the on-screen display and the tray program
// by their window titles.
#pragma once

#include <memory>

#include "companions/companion_names.h"
#include "tools/companion_standins/standin_window.h"

namespace companion_standins {

// Answers the readiness query with readiness (8: ready).
inline std::unique_ptr<StandinWindow> StartConfigProgram(
    platform::LResult readiness = companions::kConfigProgramReady) {
    auto window = std::make_unique<StandinWindow>(companions::kConfigProgramClass, u"");
    window->setAnswer(companions::WM_CONFIG_QUERY, readiness);
    return window;
}

inline std::unique_ptr<StandinWindow> StartOsd() {
    return std::make_unique<StandinWindow>(u"", companions::kOsdWindowTitle);
}

inline std::unique_ptr<StandinWindow> StartTray() {
    return std::make_unique<StandinWindow>(u"", companions::kTrayWindowTitle);
}

}  // namespace companion_standins
