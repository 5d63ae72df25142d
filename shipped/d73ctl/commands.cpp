/*
 * Carries out d73ctl's commands that talk to the running agent, and returns the exit code of each.
 * Simple ones send a single message through Command. Those on a profile first pass
 * PrepareProfileCommand, which makes sure of the agent, the stored configuration and the profile
 * number before anything is changed. Status combines the agent's answer with values read from the
 * store. Profile numbers arrive counted from 1 and are turned into indexes from 0 for the store
 * and the agent.
 */
#include "shipped/d73ctl/commands.h"

#include <span>

#include "agent/agent_messages.h"
#include "agent/settings.h"
#include "engine/settings_key.h"
#include "engine/text_field.h"
#include "platform/registry.h"
#include "platform/text_encoding.h"
#include "shipped/d73ctl/command_support.h"
#include "shipped/d73ctl/exit_codes.h"
#include "shipped/d73ctl/progress_window.h"
#include "shipped/profile_formats/json_checks.h"
#include "shipped/profile_formats/settings_store.h"

namespace d73ctl {

using profile_formats::Json;

namespace {

// Windows' own WM_CLOSE, which Quit sends.
constexpr std::uint32_t kWmClose = 0x0010;

// Draws over its previous output: the carriage return goes back to the start of the line, and the
// fixed widths make each bar cover the last one. Expects 0 to 100; 45 percent gives 45 * 20 / 100
// = 9 marks and 11 dots.
void DrawBar(std::ostream& out, std::uint32_t percent) {
    constexpr std::uint32_t kWidth = 20;
    const std::uint32_t filled = percent * kWidth / 100;
    out << "\r[" << std::string(filled, '#') << std::string(kWidth - filled, '.') << "] ";
    // The width applies to the next output only, so it is set on every call.
    out.width(3);
    // Without a newline the bar could stay in the buffer, hence the flush.
    out << percent << "%" << std::flush;
}

// Filled by Status and written by Print or PrintJson. An empty optional means the value is not
// known. recording has a second role: it is set only when the agent has answered, and without it
// both writers show nothing but the agent line.
struct StatusReport {
    std::string agent = "not running";
    std::optional<bool> recording;
    std::optional<std::uint32_t> plugged;
    std::optional<std::uint32_t> profile;
    std::string profileName;
    std::optional<std::uint32_t> mode;
    std::optional<bool> switchedOff;
};

void Print(const StatusReport& s, std::ostream& out) {
    out << "agent: " << s.agent << "\n";
    if (!s.recording) {
        return;
    }
    out << "device: " << (!s.plugged ? "unknown" : *s.plugged != 0 ? "present" : "absent") << "\n";
    out << "profile: ";
    if (s.profile) {
        // Stored from 0 and shown from 1: a stored 2 is printed as 3.
        out << *s.profile + 1;
        if (!s.profileName.empty()) {
            out << " (" << s.profileName << ")";
        }
    } else {
        out << "unknown";
    }
    out << "\nmode: " << (s.mode ? "M" + std::to_string(*s.mode + 1) : std::string("unknown"))
        << "\n";
    out << "recording: " << (*s.recording ? "yes" : "no") << "\n";
    out << "assignments: "
        << (!s.switchedOff   ? "unknown"
            : *s.switchedOff ? "switched off (d73ctl enable switches them on)"
                             : "on")
        << "\n";
}

void PrintJson(const StatusReport& s, bool ascii, std::ostream& out) {
    Json j;
    j["agent"] = s.agent;
    if (s.recording) {
        // The device stays a string even when unknown, while an unknown profile, mode or switch
        // becomes null. Without an answer from the agent these members are left out entirely.
        j["device"] = !s.plugged ? "unknown" : *s.plugged != 0 ? "present" : "absent";
        j["profile"] = s.profile ? Json(*s.profile + 1) : Json(nullptr);
        j["profile_name"] = s.profileName;
        j["mode"] = s.mode ? Json(*s.mode + 1) : Json(nullptr);
        j["recording"] = *s.recording;
        // The report holds "switched off", the JSON says "enabled", so the value is inverted.
        j["enabled"] = s.switchedOff ? Json(!*s.switchedOff) : Json(nullptr);
    }
    out << j.dump(2, ' ', ascii) << "\n";
}

// The running agent and the stored configuration, for a command on profile
// (from 1); none, with code and the reason on err, when no agent runs,
// nothing is stored or the profile is not used.
struct ProfileCommand {
    profile_formats::AgentClient agent;
    profile_formats::Configuration configuration;
};
// Checks in a fixed order, so the first obstacle decides the exit code: no agent, then no readable
// configuration, then an unused profile. LoadStored and CheckProfile set the code themselves.
std::optional<ProfileCommand> PrepareProfileCommand(std::uint32_t profile, int& code,
                                                    std::ostream& err) {
    auto agent = RequireAgent(err);
    if (!agent) {
        code = kExitNoAgent;
        return std::nullopt;
    }
    auto configuration = LoadStored(code, err);
    if (!configuration || !CheckProfile(*configuration, profile, code, err)) {
        return std::nullopt;
    }
    return ProfileCommand{*agent, std::move(*configuration)};
}

}  // namespace

int Status(bool json, bool asciiJson, std::ostream& out, std::ostream& err) {
    StatusReport report;
    int code = kExitOk;
    // The recording query also serves as the test whether the agent responds, so finding its
    // window is not enough to be reported as running.
    if (const auto agent = profile_formats::AgentClient::Find(); !agent) {
        code = kExitNoAgent;
    } else if (const auto recording = agent->Send(agent::WM_QUERY_RECORDING); !recording) {
        report.agent = "not answering";
        err << "d73ctl: " << kSilent << "\n";
        code = kExitAgentSilent;
    } else {
        report.agent = "running";
        report.recording = *recording != 0;
        // These three come from the registry rather than from the agent; one that cannot be read
        // stays unknown and does not change the exit code.
        report.plugged = StoredDword(agent::kDevicePlugValue);
        report.profile = StoredDword(engine::kCurrentProfileValue);
        report.mode = StoredDword(engine::kCurrentModeValue);
        std::string error;
        if (const auto c = profile_formats::ReadConfiguration(error)) {
            report.switchedOff = c->config->agentDisabled != 0;
            // The stored number is used as an array index, so it is checked first; out of range,
            // the name stays empty.
            if (report.profile && engine::IsValidProfile(*report.profile)) {
                report.profileName = platform::toUtf8(
                    engine::TextView(c->config->profiles[*report.profile].name).view());
            }
        }
    }
    if (json) {
        PrintJson(report, asciiJson, out);
    } else {
        Print(report, out);
    }
    return code;
}

int SelectMode(std::uint32_t mode, std::ostream& out, std::ostream& err) {
    // The mode is sent as counted from 1, unlike the profile index in WriteProfile.
    return Command(agent::WM_SELECT_MODE, mode, "mode selected", out, err);
}

int SelectProfile(std::uint32_t profile, std::ostream& out, std::ostream& err) {
    int code = kExitOk;
    // Called for its checks alone; the configuration it loads is not needed here.
    if (!PrepareProfileCommand(profile, code, err)) {
        return code;
    }
    // There is no message for it: the configuration program stores the
    // choice and has the agent reload, showing it on the on-screen display.
    const std::uint32_t index = profile - 1;
    const auto raw = platform::RegistryKey::open(engine::kSettingsKeyPath, engine::kSettingsAccess);
    if (!raw || raw.set(engine::kCurrentProfileValue, platform::RegType::Dword,
                        std::as_bytes(std::span(&index, 1))) != platform::RegStatus::Success) {
        err << "d73ctl: cannot write \"currentprofile\"\n";
        return kExitFailed;
    }
    // The choice must be stored by now, as the message carries no profile number. Command looks
    // for the agent again, so if it has quit since the check, that is reported while the choice
    // stays stored.
    return Command(agent::WM_RELOAD_PROFILES, 1, "profile selected", out, err);
}

int Reload(bool showOsd, std::ostream& out, std::ostream& err) {
    return Command(agent::WM_RELOAD_PROFILES, showOsd ? 1 : 0, "reloaded", out, err);
}

int Reopen(std::ostream& out, std::ostream& err) {
    return Command(agent::WM_REOPEN_DEVICE, 0, "device reopened", out, err);
}

int StopRepeat(std::ostream& out, std::ostream& err) {
    return Command(agent::WM_STOP_REPEAT, 0, "repetitions stopped", out, err);
}

int Quit(std::ostream& out, std::ostream& err) {
    const auto agent = RequireAgent(err);
    if (!agent) {
        return kExitNoAgent;
    }
    // WM_CLOSE destroys the agent's window, which ends the agent the way
    // logging off does: keys handed back to the keyboard, nothing left down.
    if (!agent->Send(kWmClose) || profile_formats::AgentClient::Find()) {
        err << "d73ctl: " << kSilent << "\n";
        return kExitAgentSilent;
    }
    out << "agent closed\n";
    return kExitOk;
}

int WriteProfile(std::uint32_t profile, std::ostream& out, std::ostream& err) {
    int code = kExitOk;
    const auto prepared = PrepareProfileCommand(profile, code, err);
    if (!prepared) {
        return code;
    }
    // Both references point into prepared, which has to live until the end of the function.
    const profile_formats::AgentClient& agent = prepared->agent;
    const profile_formats::Configuration& configuration = prepared->configuration;
    const std::uint32_t index = profile - 1;
    // The agent would write a table of zeros, or nothing at all, and still
    // answer as if the keyboard had the profile.
    if (StoredDword(agent::kDevicePlugValue).value_or(0) == 0) {
        // A plug value that cannot be read counts as not attached.
        err << "d73ctl: the keyboard is not attached; nothing was written\n";
        return kExitNotPossible;
    }
    const engine::ProfileRecord& record = configuration.config->profiles[index];
    // The profile's record names its key table, and tables is looked up by that name.
    if (!configuration.tables.contains(
            std::u16string(engine::TextView(record.slotValueName).view()))) {
        err << "d73ctl: profile " << profile
            << " has no key assignments stored; nothing was written\n";
        return kExitNotPossible;
    }
    // Has to exist before the message is sent, since the notices arrive during the wait. Each one
    // redraws the bar through the callback.
    ProgressWindow progress(index, [&](std::uint32_t percent) { DrawBar(out, percent); });
    DrawBar(out, 0);
    // The agent sends its progress notices to the window above while this
    // thread waits here, and answers once the keyboard has the profile.
    const auto answered = agent.Send(agent::WM_WRITE_PROFILE_TO_DEVICE, index, 0,
                                     profile_formats::kWriteProfileTimeoutMs);
    // Ends the bar's line, whether or not an answer came, so that the next message starts on its
    // own.
    out << "\n";
    if (!answered) {
        err << "d73ctl: " << kSilent << "\n";
        return kExitAgentSilent;
    }
    // The answer has already settled success; the last percentage only decides the wording, as the
    // notices may have gone to another window.
    if (progress.lastPercent() != 100) {
        out << "written (another configuration program received the progress)\n";
    } else {
        out << "profile " << profile << " written into the keyboard\n";
    }
    return kExitOk;
}

}  // namespace d73ctl
