// Resource numbers of the icons the tray shows, in TrayIcon's order.
#pragma once

#define D73_TRAY_ICON_ACTIVE 101
#define D73_TRAY_ICON_DETACHED 102
#define D73_TRAY_ICON_OFF 103
#define D73_TRAY_ICON_STOPPED 104

#ifdef __cplusplus
namespace tray {
inline constexpr int kFirstStateIcon = D73_TRAY_ICON_ACTIVE;
}
#endif
