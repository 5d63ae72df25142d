#include "engine/hid_key_table.h"

#include "platform/desktop.h"
#include "platform/window.h"

namespace engine {

namespace {

// A key without a scan code under the layout: its own row, if any. Rows
// without a virtual key never match, not even virtual key 0.
std::uint32_t UsageByVirtualKey(std::uint32_t vk) {
    if (vk == 0) {
        return 0;
    }
    for (const HidKeyRow& row : HidKeyTable) {
        if (row.vk == vk) {
            return row.usage;
        }
    }
    return 0;
}

std::uint32_t UsageByScan(std::uint32_t scan, bool extended) {
    const HidKeyRow* first = nullptr;
    for (const HidKeyRow& row : HidKeyTable) {
        if (row.scan != scan) {
            continue;
        }
        if (first == nullptr) {
            first = &row;
            if (!extended) {
                break;
            }
        } else {
            return row.usage;
        }
    }
    return first != nullptr ? first->usage : 0;
}

}  // namespace

std::uint32_t VirtualKeyToHidUsage(std::uint32_t vk, platform::KeyboardLayout layout) {
    const std::uint32_t scan = platform::mapVirtualKeyEx(vk, platform::kMapVkToVsc, layout);
    if (scan == 0) {
        return UsageByVirtualKey(vk);
    }
    // Keys that share a scan code (right and left Ctrl, arrows and keypad
    // digits) differ by the E0 prefix: the key is the extended one when the
    // prefixed code maps back to it.
    const std::uint32_t prefixed = 0xE000u | (scan & 0xFFu);
    const bool extended =
        platform::mapVirtualKeyEx(prefixed, platform::kMapVscToVkEx, layout) == vk;
    return UsageByScan(scan, extended);
}

platform::KeyboardLayout ForegroundKeyboardLayout() {
    const platform::ThreadId owner = platform::windowThreadProcessId(platform::foregroundWindow());
    return platform::keyboardLayout(owner);
}

std::uint32_t VirtualKeyToHidUsage(std::uint32_t vk) {
    return VirtualKeyToHidUsage(vk, ForegroundKeyboardLayout());
}

}  // namespace engine
