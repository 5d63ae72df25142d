#include "shipped/d73ctl/commands.h"

#include <fstream>
#include <span>
#include <sstream>

#include "agent/agent_messages.h"
#include "agent/settings.h"
#include "engine/settings_key.h"
#include "engine/text_field.h"
#include "platform/registry.h"
#include "platform/text_encoding.h"
#include "shipped/d73ctl/agent_client.h"
#include "shipped/d73ctl/exit_codes.h"
#include "shipped/d73ctl/progress_window.h"
#include "shipped/d73ctl/record_json_export.h"
#include "shipped/d73ctl/record_json_import.h"
#include "shipped/d73ctl/settings_store.h"

namespace d73ctl {

namespace {

constexpr char kNoAgent[] = "no agent is running in this session";
constexpr char kSilent[] = "the agent did not answer in time";

std::optional<AgentClient> RequireAgent(std::ostream& err) {
    auto agent = AgentClient::Find();
    if (!agent) {
        err << "d73ctl: " << kNoAgent << "\n";
    }
    return agent;
}

// Sends one control message and reports the outcome.
int Command(std::uint32_t message, platform::WParam wParam, const char* done, std::ostream& out,
            std::ostream& err) {
    const auto agent = RequireAgent(err);
    if (!agent) {
        return kExitNoAgent;
    }
    if (!agent->Send(message, wParam)) {
        err << "d73ctl: " << kSilent << "\n";
        return kExitAgentSilent;
    }
    out << done << "\n";
    return kExitOk;
}

std::optional<std::uint32_t> StoredDword(std::u16string_view name) {
    const engine::SettingsKey key = engine::SettingsKey::Open();
    std::uint32_t value = 0;
    if (!key || key.ReadRecord(name, value).status != platform::RegStatus::Success) {
        return std::nullopt;
    }
    return value;
}

// The stored configuration, checking that profile (from 1) is one of it.
std::optional<Configuration> WithProfile(std::uint32_t profile, int& code, std::ostream& err) {
    std::string error;
    auto configuration = ReadConfiguration(error);
    if (!configuration) {
        err << "d73ctl: " << error << "\n";
        code = kExitFailed;
        return std::nullopt;
    }
    const std::uint32_t count = engine::ClampedProfileCount(*configuration->config);
    if (profile < 1 || profile > count) {
        err << "d73ctl: there is no profile " << profile << " (profiles 1 to " << count << ")\n";
        code = kExitUsage;
        return std::nullopt;
    }
    return configuration;
}

void DrawBar(std::ostream& out, std::uint32_t percent) {
    constexpr std::uint32_t kWidth = 20;
    const std::uint32_t filled = percent * kWidth / 100;
    out << "\r[" << std::string(filled, '#') << std::string(kWidth - filled, '.') << "] ";
    out.width(3);
    out << percent << "%" << std::flush;
}

}  // namespace

int Export(const std::optional<std::string>& file, std::ostream& out, std::ostream& err) {
    std::string error;
    const auto configuration = ReadConfiguration(error);
    if (!configuration) {
        err << "d73ctl: " << error << "\n";
        return kExitFailed;
    }
    std::string text;
    try {
        text = ExportConfiguration(*configuration).dump(2) + "\n";
    } catch (const InvalidFile& invalid) {
        err << "d73ctl: the stored configuration cannot be exported: " << invalid.what() << "\n";
        return kExitFailed;
    }
    if (!file) {
        out << text << std::flush;
        return kExitOk;
    }
    std::ofstream stream(*file, std::ios::binary | std::ios::trunc);
    stream << text;
    stream.close();
    if (!stream) {
        err << "d73ctl: cannot write " << *file << "\n";
        return kExitFailed;
    }
    return kExitOk;
}

int Import(const std::string& file, std::ostream& out, std::ostream& err) {
    std::ifstream stream(file, std::ios::binary);
    if (!stream) {
        err << "d73ctl: cannot read " << file << "\n";
        return kExitFailed;
    }
    std::ostringstream contents;
    contents << stream.rdbuf();
    const std::string text = contents.str();
    std::optional<Configuration> configuration;
    try {
        configuration = ParseConfiguration(Json::parse(text));
    } catch (const Json::parse_error& bad) {
        err << "d73ctl: " << file << " is not JSON: " << bad.what() << "; nothing was written\n";
        return kExitInvalidFile;
    } catch (const InvalidFile& invalid) {
        err << "d73ctl: " << file << ": " << invalid.what() << "; nothing was written\n";
        return kExitInvalidFile;
    }
    std::string error;
    if (!WriteConfiguration(*configuration, error)) {
        err << "d73ctl: " << error << "\n";
        return kExitFailed;
    }
    const auto agent = AgentClient::Find();
    if (!agent) {
        out << "stored; no agent is running, it loads them when it starts\n";
        return kExitOk;
    }
    if (!agent->Send(agent::WM_RELOAD_PROFILES, 0)) {
        err << "d73ctl: stored, but " << kSilent << "\n";
        return kExitAgentSilent;
    }
    out << "stored and reloaded by the agent\n";
    return kExitOk;
}

int Status(std::ostream& out, std::ostream& err) {
    const auto agent = AgentClient::Find();
    if (!agent) {
        out << "agent: not running\n";
        return kExitNoAgent;
    }
    const auto recording = agent->Send(agent::WM_QUERY_RECORDING);
    if (!recording) {
        out << "agent: not answering\n";
        err << "d73ctl: " << kSilent << "\n";
        return kExitAgentSilent;
    }
    out << "agent: running\n";
    const auto plugged = StoredDword(agent::kDevicePlugValue);
    out << "device: " << (!plugged ? "unknown" : *plugged != 0 ? "present" : "absent") << "\n";
    const auto profile = StoredDword(engine::kCurrentProfileValue);
    out << "profile: ";
    if (profile) {
        out << *profile + 1;
        std::string error;
        if (const auto c = ReadConfiguration(error); c && engine::IsValidProfile(*profile)) {
            out << " ("
                << platform::toUtf8Exact(
                       engine::TextView(c->config->profiles[*profile].name).view())
                       .value_or("?")
                << ")";
        }
    } else {
        out << "unknown";
    }
    const auto mode = StoredDword(engine::kCurrentModeValue);
    out << "\nmode: " << (mode ? "M" + std::to_string(*mode + 1) : std::string("unknown")) << "\n";
    out << "recording: " << (*recording != 0 ? "yes" : "no") << "\n";
    return kExitOk;
}

int SelectMode(std::uint32_t mode, std::ostream& out, std::ostream& err) {
    return Command(agent::WM_SELECT_MODE, mode, "mode selected", out, err);
}

int SelectProfile(std::uint32_t profile, std::ostream& out, std::ostream& err) {
    if (!RequireAgent(err)) {
        return kExitNoAgent;
    }
    int code = kExitOk;
    if (!WithProfile(profile, code, err)) {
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
    return Command(agent::WM_RELOAD_PROFILES, 1, "profile selected", out, err);
}

int Reload(bool showOsd, std::ostream& out, std::ostream& err) {
    return Command(agent::WM_RELOAD_PROFILES, showOsd ? 1 : 0, "reloaded", out, err);
}

int Reopen(std::ostream& out, std::ostream& err) {
    return Command(agent::WM_REOPEN_DEVICE, 0, "device reopened", out, err);
}

int WriteProfile(std::uint32_t profile, std::ostream& out, std::ostream& err) {
    const auto agent = RequireAgent(err);
    if (!agent) {
        return kExitNoAgent;
    }
    int code = kExitOk;
    if (!WithProfile(profile, code, err)) {
        return code;
    }
    const std::uint32_t index = profile - 1;
    ProgressWindow progress(index, [&](std::uint32_t percent) { DrawBar(out, percent); });
    DrawBar(out, 0);
    // The agent sends its progress notices to the window above while this
    // thread waits here, and answers once the keyboard has the profile.
    const auto answered =
        agent->Send(agent::WM_WRITE_PROFILE_TO_DEVICE, index, 0, kWriteProfileTimeoutMs);
    out << "\n";
    if (!answered) {
        err << "d73ctl: " << kSilent << "\n";
        return kExitAgentSilent;
    }
    if (progress.lastPercent() != 100) {
        out << "written (another configuration program received the progress)\n";
    } else {
        out << "profile " << profile << " written into the keyboard\n";
    }
    return kExitOk;
}

}  // namespace d73ctl
