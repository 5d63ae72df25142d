// The stored settings the tray program reads and changes, as the
// configuration program would: the agent takes a change on when it is told
// to reload.
#pragma once

#include <cstdint>
#include <optional>

#include "shipped/tray/tray_model.h"

namespace tray {

// Profiles, current profile and mode, and whether the agent is switched off,
// from the settings key; attached from "DevicePlug". running is left false.
// nullopt when there is no stored configuration.
std::optional<AgentView> ReadStoredView();

// "currentprofile" = index; false when it cannot be written.
bool StoreCurrentProfile(std::uint32_t index);

// agentDisabled in "config", and in each whole-configuration copy stored
// under a profile's name (the agent loads such a copy in place of
// "config"). False when there is no configuration or a write fails.
bool StoreAgentDisabled(bool disabled);

// "DisableTray" in the parent of the settings key: hidden, or shown again.
bool StoreTrayHidden(bool hidden);
bool TrayHidden();

}  // namespace tray
