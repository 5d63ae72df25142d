// What the tray icon shows and offers, from what it knows of the agent:
// plain functions, so that the icon, the tooltip and the menu are tested
// without a window.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tray {

// What the tray program knows of the agent.
struct AgentView {
    bool running = false;   // its window exists
    bool attached = false;  // the keyboard, as the agent last reported it
    bool disabled = false;  // agentDisabled of the stored configuration
    std::vector<std::u16string> profiles;
    std::uint32_t currentProfile = 0;  // index into profiles
    std::uint32_t currentMode = 0;     // 0..2
    bool operator==(const AgentView&) const = default;
};

enum class TrayIcon { Active, Detached, Off, Stopped };
TrayIcon IconFor(const AgentView& view);

// At most kTooltipUnits units, the notification area's limit less its NUL.
inline constexpr std::size_t kTooltipUnits = 127;
// writing: the percentage of a profile being written into the keyboard.
std::u16string Tooltip(const AgentView& view, std::optional<std::uint32_t> writing);

// Menu command identifiers: also the WM_COMMAND a test or a script sends.
inline constexpr std::uint16_t kCmdProfileFirst = 100;  // + profile index, 0..99
inline constexpr std::uint16_t kCmdModeFirst = 200;     // + mode index, 0..2
inline constexpr std::uint16_t kCmdSwitch = 210;        // off when on, on when off
inline constexpr std::uint16_t kCmdWriteProfile = 211;
inline constexpr std::uint16_t kCmdOpenConfiguration = 212;
inline constexpr std::uint16_t kCmdHideIcon = 213;
inline constexpr std::uint16_t kCmdQuit = 214;

struct MenuItem {
    std::uint16_t id = 0;  // 0: a heading, a separator or a submenu
    std::u16string text;   // empty: a separator
    bool checked = false;
    bool enabled = true;
    std::vector<MenuItem> children;
    bool operator==(const MenuItem&) const = default;
};

struct MenuContext {
    bool configurationInstalled = false;
    std::optional<std::uint32_t> writing;  // percent, while a profile is written
    std::u16string_view version;
};
std::vector<MenuItem> BuildMenu(const AgentView& view, const MenuContext& context);

// A profile's name as a menu shows it: "&" doubled so that it is no
// accelerator, and a name with no text named by its number.
std::u16string MenuText(std::u16string_view name, std::uint32_t index);

}  // namespace tray
