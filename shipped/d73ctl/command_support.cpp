/*
 * Carries the steps that d73ctl's commands have in common, each of which prints its own failure to
 * err. Those that return a value hand the exit code back through a parameter, which they set only
 * on failure, so callers can start it at success. A changed configuration is stored before the
 * agent is told to reload, because the agent reads it from the store.
 */
#include "shipped/d73ctl/command_support.h"

#include "agent/agent_messages.h"
#include "engine/settings_key.h"
#include "shipped/d73ctl/exit_codes.h"
#include "shipped/profile_formats/configuration_warnings.h"
#include "shipped/profile_formats/settings_store.h"

namespace d73ctl {

std::optional<profile_formats::AgentClient> RequireAgent(std::ostream& err) {
    auto agent = profile_formats::AgentClient::Find();
    if (!agent) {
        err << "d73ctl: " << kNoAgent << "\n";
    }
    return agent;
}

int Command(std::uint32_t message, platform::WParam wParam, const char* done, std::ostream& out,
            std::ostream& err) {
    const auto agent = RequireAgent(err);
    if (!agent) {
        return kExitNoAgent;
    }
    // Any answer counts as success, even 0; only the lack of one is a failure.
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
    // A missing key, a missing value and a failed read all give none, so callers can tell unknown
    // from a stored 0.
    if (!key || key.ReadRecord(name, value).status != platform::RegStatus::Success) {
        return std::nullopt;
    }
    return value;
}

std::optional<profile_formats::Configuration> LoadStored(int& code, std::ostream& err) {
    std::string error;
    auto configuration = profile_formats::ReadConfiguration(error);
    if (!configuration) {
        err << "d73ctl: " << error << "\n";
        code = kExitFailed;
    }
    return configuration;
}

bool CheckProfile(const profile_formats::Configuration& configuration, std::uint32_t profile,
                  int& code, std::ostream& err) {
    const std::uint32_t count = engine::ClampedProfileCount(*configuration.config);
    // Refusing 0 also protects callers that subtract one to get an index.
    if (profile < 1 || profile > count) {
        err << "d73ctl: there is no profile " << profile << " (profiles 1 to " << count << ")\n";
        code = kExitUsage;
        return false;
    }
    return true;
}

void PrintWarnings(const profile_formats::Configuration& configuration, std::ostream& err,
                   std::string_view prefix) {
    for (const std::string& warning : profile_formats::Warnings(configuration)) {
        // The default empty prefix matches each warning.
        if (warning.starts_with(prefix)) {
            err << "d73ctl: warning: " << warning << "\n";
        }
    }
}

int StoreAndReload(const profile_formats::Configuration& configuration, const std::string& done,
                   std::ostream& out, std::ostream& err) {
    std::string error;
    if (!profile_formats::WriteConfiguration(configuration, error)) {
        err << "d73ctl: " << error << "\n";
        return kExitFailed;
    }
    const auto agent = profile_formats::AgentClient::Find();
    // Unlike in Command, a missing agent is no failure here: the change is already stored.
    if (!agent) {
        out << done << "; no agent is running, it loads them when it starts\n";
        return kExitOk;
    }
    // With 0 the reload does not ask for the on-screen display; Reload passes 1 for that.
    if (!agent->Send(agent::WM_RELOAD_PROFILES, 0)) {
        err << "d73ctl: " << done << ", but " << kSilent << "\n";
        return kExitAgentSilent;
    }
    out << done << " and reloaded by the agent\n";
    return kExitOk;
}

}  // namespace d73ctl
