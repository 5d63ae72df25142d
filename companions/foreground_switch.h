// Following the program in the foreground: a profile linked to the
// executable that owns the foreground window becomes the current profile.
// Polled by the agent window's timer; window thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/agent_state.h"
#include "engine/config_block.h"
#include "engine/mode_light_record.h"
#include "platform/types.h"

namespace companions {

// Programs in the foreground that never select a profile: the agent's own
// on-screen display and the agent itself.
inline constexpr std::u16string_view kOsdExecutable = u"OSD.exe";
inline constexpr std::u16string_view kAgentExecutable = u"D73Hid.exe";

// What a switch tells the agent window, which lives outside this directory.
struct SwitchTarget {
    platform::WindowHandle agentWindow;
    std::uint32_t applyLightingMessage;        // posted to agentWindow after a switch
    engine::ModeLightRecord& appliedLighting;  // the window's record of the lighting it applied
};

// The program that owns the foreground window, remembered by that window
// and its process: the process snapshot that names it (every process of the
// system) is taken again only when either changes, not on every poll. A
// window and a process id both handed out again to another program between
// two polls would be taken for the old one.
class ForegroundProgram {
  public:
    // The executable file name; nullopt when there is no foreground window
    // or its process is not found.
    std::optional<std::u16string> Executable();

  private:
    platform::WindowHandle window_ = platform::WindowHandle::None;
    platform::ProcessId process_ = 0;
    std::optional<std::u16string> exeName_;
};

// The first profile below the profile count whose linkedProgram is the
// whole of exeName, ignoring case; nullopt when none is.
std::optional<std::uint32_t> LinkedProfile(const engine::ConfigBlock& config,
                                           std::u16string_view exeName);

// One poll: switches to the profile linked to the foreground program unless
// the current profile is locked, that program is excluded or linked to
// nothing, or its profile is current already.
void CheckForegroundProgram(engine::AgentState& state, ForegroundProgram& foreground,
                            const SwitchTarget& target);

// Makes profile current, stores it, reloads its tables and tells the agent
// window, the configuration program and the on-screen display. profile must
// be below 100.
void SwitchProfile(engine::AgentState& state, std::uint32_t profile, const SwitchTarget& target);

}  // namespace companions
