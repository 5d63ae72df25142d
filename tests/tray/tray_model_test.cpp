// What the tray shows and offers for each state of the agent.
#include <gtest/gtest.h>

#include "shipped/tray/tray_model.h"

namespace {

using tray::AgentView;
using tray::MenuItem;
using tray::TrayIcon;

// The base view the tests vary. Its indices count from 0, so profile 1 is "Work & play" and mode 2
// shows as M3. The "&" and the empty name are there for the menu's escaping and for the fallback
// name.
AgentView Running(bool attached = true, bool disabled = false) {
    AgentView view;
    view.running = true;
    view.attached = attached;
    view.disabled = disabled;
    view.profiles = {u"Desktop", u"Work & play", u""};
    view.currentProfile = 1;
    view.currentMode = 2;
    return view;
}

TEST(TrayIcon, ShowsWhetherTheAgentRunsIsOffAndHasItsKeyboard) {
    struct Case {
        AgentView view;
        TrayIcon icon;
        std::u16string tooltip;
    };
    // The first three rows differ in one flag each. The last is a default view, whose tooltip has
    // no second line since there is no profile or mode to name.
    const Case cases[] = {
        {Running(), TrayIcon::Active, u"D73 keyboard\nWork & play, M3"},
        {Running(false), TrayIcon::Detached, u"D73 keyboard not attached\nWork & play, M3"},
        {Running(true, true), TrayIcon::Off, u"D73 keyboard agent switched off\nWork & play, M3"},
        {AgentView{}, TrayIcon::Stopped, u"D73 keyboard agent is not running"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tray::IconFor(c.view), c.icon);
        EXPECT_EQ(tray::Tooltip(c.view, std::nullopt), c.tooltip);
    }
}

TEST(TrayTooltip, NamesTheProgressOfAWrite) {
    // The progress takes the place of the first line; the profile and mode stay below it.
    EXPECT_EQ(tray::Tooltip(Running(), 40), u"Writing to the keyboard: 40 %\nWork & play, M3");
}

TEST(TrayTooltip, AProfileWithoutANameIsNamedByItsNumber) {
    AgentView view = Running();
    // Index 2 has the empty name; the fallback counts from 1 and so reads "Profile 3".
    view.currentProfile = 2;
    EXPECT_EQ(tray::Tooltip(view, std::nullopt), u"D73 keyboard\nProfile 3, M3");
}

TEST(TrayTooltip, ALongNameIsCutToTheNotificationAreasLimit) {
    AgentView view = Running();
    // Replaces the name of the current profile, the one the tooltip shows.
    view.profiles[1] = std::u16string(200, u'n');
    const std::u16string tooltip = tray::Tooltip(view, std::nullopt);
    // The ellipsis counts towards the limit: the cut text fills it exactly, with the ellipsis as
    // its last unit.
    EXPECT_EQ(tooltip.size(), tray::kTooltipUnits);
    EXPECT_EQ(tooltip.back(), u'\u2026');
}

// Searches depth first, an item before its children, and returns null when nothing matches. Id 0
// is never found, even when asked for. The pointer refers into menu and is valid only as long as
// that is.
const MenuItem* Find(const std::vector<MenuItem>& menu, std::uint16_t id) {
    for (const MenuItem& item : menu) {
        if (item.id == id && id != 0) {
            return &item;
        }
        if (const MenuItem* inner = Find(item.children, id)) {
            return inner;
        }
    }
    return nullptr;
}

// A copy of the item of that command; an empty item, and a failure, when
// the menu has none.
MenuItem At(const std::vector<MenuItem>& menu, std::uint16_t id) {
    const MenuItem* item = Find(menu, id);
    if (item == nullptr) {
        // Not fatal: the test goes on with an empty item, so its remaining checks still run.
        ADD_FAILURE() << "no item " << id;
        return {};
    }
    return *item;
}

TEST(TrayMenu, ListsTheProfilesAndModesWithTheCurrentOnesChecked) {
    const auto menu = tray::BuildMenu(Running(), {false, std::nullopt, u"1.1.0"});
    EXPECT_EQ(menu.front().text, u"D73 keyboard agent 1.1.0");
    EXPECT_FALSE(menu.front().enabled);
    // In a menu a single "&" marks the next letter as the access key, as in "Switch &off", so the
    // one in the profile's name is doubled to be shown. The tooltip keeps it single.
    const std::u16string names[] = {u"Desktop", u"Work && play", u"Profile 3"};
    for (std::uint16_t index = 0; index < 3; ++index) {
        const MenuItem item = At(menu, static_cast<std::uint16_t>(tray::kCmdProfileFirst + index));
        EXPECT_EQ(item.text, names[index]);
        EXPECT_EQ(item.checked, index == 1);
    }
    for (std::uint16_t mode = 0; mode < 3; ++mode) {
        EXPECT_EQ(At(menu, static_cast<std::uint16_t>(tray::kCmdModeFirst + mode)).checked,
                  mode == 2);
    }
    EXPECT_EQ(At(menu, tray::kCmdSwitch).text, u"Switch &off");
    // There are three profiles, so the id after the last must be unused. Find is called directly
    // because At would report the missing item as a failure.
    EXPECT_EQ(Find(menu, tray::kCmdProfileFirst + 3), nullptr);
}

TEST(TrayMenu, OffersWhatTheAgentsStateAllows) {
    struct Case {
        const char* what;
        AgentView view;
        tray::MenuContext context;
        bool steer;  // profiles, modes, switch
        bool write;
        bool configure;
        bool quit;
    };
    // Without the keyboard the agent can still be steered, but there is nothing to write to.
    // During a write, steering, a second write and quitting are all withheld. The configure column
    // follows the first flag of the context in each row.
    const Case cases[] = {
        {"running", Running(), {true, std::nullopt, u""}, true, true, true, true},
        {"keyboard away", Running(false), {false, std::nullopt, u""}, true, false, false, true},
        {"agent not running", AgentView{}, {false, std::nullopt, u""}, false, false, false, true},
        {"writing", Running(), {true, 30, u""}, false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto menu = tray::BuildMenu(c.view, c.context);
        // The first mode and the switch stand for all that steer covers.
        EXPECT_EQ(At(menu, tray::kCmdModeFirst).enabled, c.steer);
        EXPECT_EQ(At(menu, tray::kCmdSwitch).enabled, c.steer);
        EXPECT_EQ(At(menu, tray::kCmdWriteProfile).enabled, c.write);
        EXPECT_EQ(At(menu, tray::kCmdOpenConfiguration).enabled, c.configure);
        EXPECT_EQ(At(menu, tray::kCmdQuit).enabled, c.quit);
        // Hiding the icon stays possible in all four states, even during a write.
        EXPECT_TRUE(At(menu, tray::kCmdHideIcon).enabled);
    }
    const auto writing = tray::BuildMenu(Running(), {true, 30, u""});
    EXPECT_EQ(At(writing, tray::kCmdWriteProfile).text, u"Writing profile to keyboard: 30 %");
    // The label names what the command would do, not the present state: an agent that is off
    // offers "on".
    EXPECT_EQ(At(tray::BuildMenu(Running(true, true), {}), tray::kCmdSwitch).text, u"Switch &on");
}

}  // namespace
