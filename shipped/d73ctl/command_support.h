// What d73ctl's commands share: finding the agent, reading the stored
// configuration, storing a changed one and having the agent reload it.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/window.h"
#include "shipped/profile_formats/agent_client.h"
#include "shipped/profile_formats/configuration.h"

namespace d73ctl {

inline constexpr char kNoAgent[] = "no agent is running in this session";
inline constexpr char kSilent[] = "the agent did not answer in time";

// None, with the reason on err, when no agent runs.
std::optional<profile_formats::AgentClient> RequireAgent(std::ostream& err);
// Sends one control message and reports the outcome.
int Command(std::uint32_t message, platform::WParam wParam, const char* done, std::ostream& out,
            std::ostream& err);

std::optional<std::uint32_t> StoredDword(std::u16string_view name);

// The stored configuration; none, with code and the reason on err, when
// there is none.
std::optional<profile_formats::Configuration> LoadStored(int& code, std::ostream& err);
// False, with code and the reason on err, unless profile (from 1) is used.
bool CheckProfile(const profile_formats::Configuration& configuration, std::uint32_t profile,
                  int& code, std::ostream& err);

// Those whose path starts with prefix.
void PrintWarnings(const profile_formats::Configuration& configuration, std::ostream& err,
                   std::string_view prefix = {});
// Stores configuration and has a running agent reload; says done and how
// the agent took it.
int StoreAndReload(const profile_formats::Configuration& configuration, const std::string& done,
                   std::ostream& out, std::ostream& err);

}  // namespace d73ctl
