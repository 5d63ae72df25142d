/*
 * Shows texts through a separate display program, which is found by its window title and started
 * when that window is missing. ShowProfileOsd builds the text from the agent state and passes it
 * to ShowOsdText, which obtains the window, packs the text into a fixed-size record and sends it.
 * No window handle is kept between calls, so a display program that was closed or restarted is
 * looked up afresh for the next text.
 */
#include "companions/osd.h"

#include <span>
#include <string>

#include "companions/companion_names.h"
#include "companions/osd_text_record.h"
#include "engine/config_block.h"
#include "engine/executable_dir.h"
#include "engine/text_field.h"
#include "platform/launch.h"
#include "platform/threads.h"
#include "platform/window.h"

namespace companions {

namespace {

platform::WindowHandle FindOsdWindow() {
    return platform::findWindow(std::nullopt, kOsdWindowTitle);
}

// Starts the program by its full path, never through a command line that
// would be split at a space in the directory name.
platform::WindowHandle StartOsdProgram() {
    const std::u16string program =
        engine::ExecutableDirectory() + u"\\" + std::u16string(kOsdProgram);
    // Each round starts the program again and waits the full 500 ms before looking. A window that
    // appears after 700 ms is found in the second round, at about 1000 ms.
    for (int attempt = 0; attempt < kOsdStartAttempts; ++attempt) {
        platform::startProcess(program, u"", platform::kShowNormal);
        platform::sleepMs(kOsdStartWaitMs);
        const platform::WindowHandle window = FindOsdWindow();
        if (window != platform::WindowHandle::None) {
            return window;
        }
    }
    return platform::WindowHandle::None;
}

}  // namespace

void ShowOsdText(std::u16string_view text) {
    platform::WindowHandle window = FindOsdWindow();
    if (window == platform::WindowHandle::None) {
        window = StartOsdProgram();
        if (window == platform::WindowHandle::None) {
            return;
        }
    }
    const OsdTextRecord record = MakeOsdTextRecord(text);
    // The whole 1044-byte record is sent whatever the length of the text. It can be a local
    // because the receiver may use WM_COPYDATA data only while it handles the message.
    platform::sendCopyData(window, platform::WindowHandle::None, 0,
                           std::as_bytes(std::span(&record, 1)), kOsdSendTimeoutMs);
}

void ShowProfileOsd(const engine::AgentState& state) {
    // The setting silences only this text; ShowOsdText itself does not test it.
    if (state.config.osdEnabled == 0) {
        return;
    }
    const engine::ProfileRecord& profile = *engine::ProfileAt(state.config, state.CurrentProfile());
    const engine::BoundedText name = engine::TextView(profile.name);
    std::u16string text = u" ";
    text += name.view();
    text += u" | M";
    // Modes count from 0 in the state and from 1 on the screen: profile "Game" in mode 0 gives "
    // Game | M1".
    for (const char digit : std::to_string(state.CurrentMode() + 1)) {
        text += static_cast<char16_t>(digit);
    }
    ShowOsdText(text);
}

void ShowProfileOsd() {
    ShowProfileOsd(engine::TheAgentState());
}

void CloseOsd() {
    const platform::WindowHandle window = FindOsdWindow();
    if (window != platform::WindowHandle::None) {
        platform::postMessage(window, platform::msg::kClose, 0, 0);
    }
}

}  // namespace companions
