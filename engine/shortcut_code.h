// MacroStep::vk values 193..212: built-in shortcuts instead of keys.
#pragma once

#include <cstdint>

namespace engine {

enum ShortcutCode : std::uint8_t {
    ShortcutCut = 193,
    ShortcutCopy = 194,
    ShortcutPaste = 195,
    ShortcutSelectAll = 196,
    ShortcutFind = 197,
    ShortcutNew = 198,
    ShortcutPrint = 199,
    ShortcutSave = 200,
    // 201..207 are shortcut codes that do nothing.
    ShortcutCloseWindow = 208,
    ShortcutLockWorkStation = 209,
    ShortcutOpenExplorer = 210,
    ShortcutRunDialog = 211,
    ShortcutShowDesktop = 212,
};

inline constexpr std::uint8_t kFirstShortcut = 193;
inline constexpr std::uint8_t kLastShortcut = 212;

constexpr bool IsShortcutCode(std::uint8_t vk) noexcept {
    return vk >= kFirstShortcut && vk <= kLastShortcut;
}

}  // namespace engine
