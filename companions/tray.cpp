/*
 * Starts the tray program unless a setting forbids it, and posts it the keyboard's presence. The
 * window is looked up by title for each notice and nothing is queued here, so a notice sent before
 * the program has created its window is lost.
 */
#include "companions/tray.h"

#include <cstdint>
#include <string>

#include "companions/companion_names.h"
#include "engine/executable_dir.h"
#include "engine/settings_key.h"
#include "platform/launch.h"
#include "platform/window.h"

namespace companions {

namespace {

// A missing key or value counts as 0, and so does one that cannot be read.
bool TrayDisabled() {
    // Preset because the result of the read is not tested.
    std::uint32_t disabled = 0;
    const engine::SettingsKey parent = engine::SettingsKey::Open(engine::kParentKeyPath);
    if (parent) {
        parent.ReadRecord(kDisableTrayValue, disabled);
    }
    return disabled != 0;
}

}  // namespace

void LaunchTrayProgram() {
    if (TrayDisabled()) {
        return;
    }
    const std::u16string program =
        engine::ExecutableDirectory() + u"\\" + std::u16string(kTrayProgram);
    platform::shellOpen(program, platform::kShowShow);
}

void NotifyTrayPresence(bool attached) {
    const platform::WindowHandle window = platform::findWindow(std::nullopt, kTrayWindowTitle);
    if (window != platform::WindowHandle::None) {
        platform::postMessage(window, WM_TRAY_DEVICE_PRESENCE, attached ? 1 : 0, 0);
    }
}

}  // namespace companions
