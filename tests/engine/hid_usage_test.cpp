// Virtual key to HID usage under the foreground window's layout (the
// simulation's US layout).
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <utility>

#include "engine/hid_key_table.h"

namespace {

using engine::HidKeyTable;
using engine::VirtualKeyToHidUsage;

TEST(HidKeyTable, SharedScanCodesPickTheFirstOrSecondRow) {
    struct Case {
        std::uint32_t vk;
        std::uint32_t usage;
        const char* key;
    };
    constexpr Case kCases[] = {
        {163, 228, "right Ctrl"},
        {162, 224, "left Ctrl"},
        {37, 80, "Left arrow"},
        {100, 92, "keypad 4"},
        {39, 79, "Right arrow"},
        {102, 94, "keypad 6"},
        {45, 73, "Insert"},
        {96, 98, "keypad 0"},
        {46, 76, "Delete"},
        {110, 99, "keypad ."},
        {165, 230, "right Alt"},
        {164, 226, "left Alt"},
        {111, 84, "keypad slash"},
        {191, 56, "slash"},
        {144, 83, "Num Lock"},
        {220, 49, "backslash"},
        {'A', 4, "A"},
        {'0', 39, "0"},
        {44, 70, "Print Screen"},
        {91, 227, "left Windows"},
        {93, 101, "Applications"},
        {161, 229, "right Shift"},
        {124, 104, "F13"},
    };
    for (const Case c : kCases) {
        EXPECT_EQ(VirtualKeyToHidUsage(c.vk), c.usage) << c.key;
    }
}

TEST(HidKeyTable, KeysWithoutARowGiveZero) {
    // 0xE2 maps to scan 0x56, which no row has; 7 and 0xFF have no scan
    // code and no row; the rows without a virtual key do not answer vk 0.
    for (const std::uint32_t vk : {0xE2u, 7u, 0xFFu, 0u}) {
        EXPECT_EQ(VirtualKeyToHidUsage(vk), 0u) << "vk " << vk;
    }
}

TEST(HidKeyTable, UsagesAreUniqueAndSharedScansComeInPairs) {
    std::set<std::uint32_t> usages;
    std::multiset<std::uint32_t> scans;
    for (const auto& row : HidKeyTable) {
        EXPECT_TRUE(usages.insert(row.usage).second) << "usage " << row.usage;
        if (row.scan != 0) {
            scans.insert(row.scan);
        }
    }
    for (const std::uint32_t scan : scans) {
        EXPECT_LE(scans.count(scan), 2u) << "scan " << scan;
    }
}

}  // namespace
