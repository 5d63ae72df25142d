/*
 * Turns the window in the foreground into a profile switch, one poll at a time.
 * CheckForegroundProgram asks ForegroundProgram for the executable's name, LinkedProfile for the
 * index linked to that name, and calls SwitchProfile only when that index differs from the current
 * one. SwitchProfile changes the agent state first, because the stored values, the reloaded tables
 * and the displayed text are all read back from it. The notices to the other windows go out last.
 */
#include "companions/foreground_switch.h"

#include <optional>
#include <string>
#include <utility>

#include "companions/companion_names.h"
#include "companions/config_program.h"
#include "companions/osd.h"
#include "engine/profile_loader.h"
#include "engine/settings_key.h"
#include "engine/text_field.h"
#include "platform/desktop.h"
#include "platform/threads.h"
#include "platform/window.h"

namespace companions {

std::optional<std::u16string> ForegroundProgram::Executable() {
    const platform::WindowHandle window = platform::foregroundWindow();
    if (window == platform::WindowHandle::None) {
        return std::nullopt;
    }
    platform::ProcessId process = 0;
    if (platform::windowThreadProcessId(window, &process) == 0) {
        return std::nullopt;
    }
    // A hit needs a remembered name as well as the same window and process, so a lookup that found
    // nothing is tried again at the next poll.
    if (exeName_ && window == window_ && process == process_) {
        return exeName_;
    }
    // Cleared before the search so that a process missing from the snapshot gives nullopt, not the
    // previous program's name. window_ and process_ may then be stale, but without a name they
    // cannot produce a hit.
    exeName_.reset();
    for (platform::ProcessEntry& entry : platform::processSnapshot()) {
        if (entry.id == process) {
            window_ = window;
            process_ = process;
            exeName_ = std::move(entry.exeFile);
            break;
        }
    }
    return exeName_;
}

namespace {

bool IsExcluded(std::u16string_view exeName) {
    return platform::sameNameIgnoringCase(exeName, kOsdExecutable) ||
           platform::sameNameIgnoringCase(exeName, kAgentExecutable);
}

}  // namespace

std::optional<std::uint32_t> LinkedProfile(const engine::ConfigBlock& config,
                                           std::u16string_view exeName) {
    // A count of 0 still has the first profile, as everywhere in the agent;
    // records past the count are left-overs and never chosen.
    const std::uint32_t count = engine::ClampedProfileCount(config);
    for (std::uint32_t i = 0; i < count; ++i) {
        const engine::BoundedText linked = engine::TextView(config.profiles[i].linkedProgram);
        // An empty link means the profile is linked to nothing. With the links "", "game.exe" and
        // "GAME.EXE" and a count of 3, "Game.exe" gives 1: the lowest index wins.
        if (linked.size() != 0 && platform::sameNameIgnoringCase(linked.view(), exeName)) {
            return i;
        }
    }
    return std::nullopt;
}

void CheckForegroundProgram(engine::AgentState& state, ForegroundProgram& foreground,
                            const SwitchTarget& target) {
    // The lock is tested before the program is looked up, so a locked profile costs no window
    // query or process snapshot.
    const engine::ProfileRecord& current = *engine::ProfileAt(state.config, state.CurrentProfile());
    if (current.switchLock != 0) {
        return;
    }
    const std::optional<std::u16string> exeName = foreground.Executable();
    if (!exeName || IsExcluded(*exeName)) {
        return;
    }
    const std::optional<std::uint32_t> match = LinkedProfile(state.config, *exeName);
    // Without the second test every poll would store, reload and announce the same profile again.
    // A program without a link leaves the current profile as it is.
    if (match && *match != state.CurrentProfile()) {
        SwitchProfile(state, *match, target);
    }
}

void SwitchProfile(engine::AgentState& state, std::uint32_t profile, const SwitchTarget& target) {
    state.SetCurrentProfile(profile);
    if (const engine::SettingsKey key = engine::SettingsKey::Open()) {
        key.WriteDword(engine::kCurrentProfileValue, state.CurrentProfile());
        key.WriteDword(engine::kCurrentModeValue, state.CurrentMode());
        // target is const, but appliedLighting is a reference, so this writes the window's own
        // record.
        target.appliedLighting = engine::ProfileAt(state.config, state.CurrentProfile())
                                     ->modeLights[state.CurrentMode()];
        engine::LoadProfileTables(key, state);
    }
    // A full apply: the record copied above is the new profile's, so an
    // apply of what changed would find nothing and leave the old profile's
    // effect running on the keyboard.
    platform::postMessage(target.agentWindow, target.applyLightingMessage, 1, 0);
    NotifyConfigProgram(WM_CONFIG_PROFILE_CHANGED, profile, 0);
    // Last because it can block while the display program starts; by then the other notices are
    // out.
    ShowProfileOsd(state);
}

}  // namespace companions
