/*
 * Derives the icon, the tooltip and the menu from an AgentView and, while a profile is being
 * written, its percentage. Nothing is kept between calls, so equal inputs give equal results. The
 * tooltip and the menu fall back to the same numbered name for an unnamed profile, but only the
 * menu doubles "&". Tooltips with variable text pass through Fit for the length limit.
 */
#include "shipped/tray/tray_model.h"

#include <string>

namespace tray {

namespace {

std::u16string Number(std::uint32_t value) {
    std::u16string text;
    for (const char digit : std::to_string(value)) {
        // std::to_string yields ASCII digits, so widening each char gives the same character in
        // UTF-16.
        text += static_cast<char16_t>(digit);
    }
    return text;
}

std::u16string ModeName(std::uint32_t mode) {
    return u"M" + Number(mode + 1);
}

std::u16string CurrentProfileName(const AgentView& view) {
    // The bounds check guards an empty profile list too, where index 0 gives "Profile 1".
    if (view.currentProfile < view.profiles.size() && !view.profiles[view.currentProfile].empty()) {
        return view.profiles[view.currentProfile];
    }
    return u"Profile " + Number(view.currentProfile + 1);
}

constexpr bool IsHighSurrogate(char16_t unit) noexcept {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

// Shortens to the limit with an ellipsis: 200 units are cut to 126, and the ellipsis makes 127. If
// the cut falls inside a surrogate pair, the lone first half is dropped as well, giving 126, since
// half a pair is no valid character.
std::u16string Fit(std::u16string text) {
    if (text.size() > kTooltipUnits) {
        text.resize(kTooltipUnits - 1);
        if (IsHighSurrogate(text.back())) {
            text.pop_back();
        }
        text += u"\u2026";
    }
    return text;
}

}  // namespace

// The order sets the precedence: an agent that is not running shows Stopped whatever the other
// flags say, and one switched off shows Off even with the keyboard detached.
TrayIcon IconFor(const AgentView& view) {
    if (!view.running) {
        return TrayIcon::Stopped;
    }
    if (view.disabled) {
        return TrayIcon::Off;
    }
    return view.attached ? TrayIcon::Active : TrayIcon::Detached;
}

std::u16string Tooltip(const AgentView& view, std::optional<std::uint32_t> writing) {
    if (!view.running) {
        return u"D73 keyboard agent is not running";
    }
    const std::u16string where = CurrentProfileName(view) + u", " + ModeName(view.currentMode);
    // A write in progress takes the place of the switched-off and not-attached states in the first
    // line.
    if (writing) {
        return Fit(u"Writing to the keyboard: " + Number(*writing) + u" %\n" + where);
    }
    std::u16string state = u"D73 keyboard";
    if (view.disabled) {
        state += u" agent switched off";
    } else if (!view.attached) {
        state += u" not attached";
    }
    return Fit(state + u"\n" + where);
}

std::u16string MenuText(std::u16string_view name, std::uint32_t index) {
    if (name.empty()) {
        return u"Profile " + Number(index + 1);
    }
    std::u16string text;
    for (const char16_t unit : name) {
        text += unit;
        if (unit == u'&') {
            text += u'&';
        }
    }
    return text;
}

std::vector<MenuItem> BuildMenu(const AgentView& view, const MenuContext& context) {
    // Commands the agent must carry out are greyed while it is not running or is busy with a
    // write; opening the configuration, hiding and quitting have conditions of their own.
    const bool steerable = view.running && !context.writing;
    std::vector<MenuItem> menu;
    menu.push_back({0, u"D73 keyboard agent " + std::u16string(context.version), false, false, {}});
    menu.push_back({});

    MenuItem profiles{0, u"&Profile", false, steerable && !view.profiles.empty(), {}};
    for (std::uint32_t index = 0; index < view.profiles.size(); ++index) {
        // The identifier carries the index, so profile 4 is command 104. The indexes must stay
        // below 100 to keep clear of kCmdModeFirst at 200.
        profiles.children.push_back({static_cast<std::uint16_t>(kCmdProfileFirst + index),
                                     MenuText(view.profiles[index], index),
                                     index == view.currentProfile,
                                     steerable,
                                     {}});
    }
    menu.push_back(std::move(profiles));
    for (std::uint32_t mode = 0; mode < 3; ++mode) {
        menu.push_back({static_cast<std::uint16_t>(kCmdModeFirst + mode),
                        u"Mode &" + ModeName(mode),
                        view.running && mode == view.currentMode,
                        steerable,
                        {}});
    }
    menu.push_back({});
    // One identifier serves both directions; the text alone tells which way the switch will go.
    menu.push_back(
        {kCmdSwitch, view.disabled ? u"Switch &on" : u"Switch &off", false, steerable, {}});
    // During a write the item turns into a progress line, and steerable being false keeps it from
    // being chosen again.
    menu.push_back({kCmdWriteProfile,
                    context.writing
                        ? u"Writing profile to keyboard: " + Number(*context.writing) + u" %"
                        : u"&Write profile to keyboard",
                    false,
                    steerable && view.attached,
                    {}});
    menu.push_back(
        {kCmdOpenConfiguration, u"Open &configuration", false, context.configurationInstalled, {}});
    menu.push_back({});
    menu.push_back({kCmdHideIcon, u"&Hide this icon", false, true, {}});
    // Quitting is held back until the write is over, though it needs no running agent.
    menu.push_back({kCmdQuit, u"&Quit", false, !context.writing, {}});
    return menu;
}

}  // namespace tray
