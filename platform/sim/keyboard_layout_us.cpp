/*
 * Translates keys of one fixed US layout in three ways: virtual key to scan code, scan code to
 * virtual key, and virtual key to character. The first two search the same constant row arrays
 * from opposite sides, with Pause and the side-neutral modifiers handled in code; the third is a
 * plain switch. Zero stands for "no mapping" throughout, which works because no row holds 0 in
 * either column. Nothing here changes at run time, so calls need neither a lock nor an order.
 */
#include "keyboard_layout_us.h"

#include <array>
#include <cstdint>

namespace platform::sim::detail {

namespace {

// One key. scan is the low byte alone: the prefix follows from the array holding the row, so 0x1D
// can stand for 0xA2 in kPlain and for 0xA3 in kE0.
struct ScanRow {
    std::uint8_t scan;
    std::uint8_t vk;
};

// Scan code set 1 without prefix. The keypad keys map to their navigation
// virtual keys: which one a keypad key gives depends on Num Lock, and the
// layout's tables (and MapVirtualKey) name the navigation key.
constexpr std::array kPlain{
    ScanRow{0x01, 0x1B}, ScanRow{0x02, '1'},  ScanRow{0x03, '2'},  ScanRow{0x04, '3'},
    ScanRow{0x05, '4'},  ScanRow{0x06, '5'},  ScanRow{0x07, '6'},  ScanRow{0x08, '7'},
    ScanRow{0x09, '8'},  ScanRow{0x0A, '9'},  ScanRow{0x0B, '0'},  ScanRow{0x0C, 0xBD},
    ScanRow{0x0D, 0xBB}, ScanRow{0x0E, 0x08}, ScanRow{0x0F, 0x09}, ScanRow{0x10, 'Q'},
    ScanRow{0x11, 'W'},  ScanRow{0x12, 'E'},  ScanRow{0x13, 'R'},  ScanRow{0x14, 'T'},
    ScanRow{0x15, 'Y'},  ScanRow{0x16, 'U'},  ScanRow{0x17, 'I'},  ScanRow{0x18, 'O'},
    ScanRow{0x19, 'P'},  ScanRow{0x1A, 0xDB}, ScanRow{0x1B, 0xDD}, ScanRow{0x1C, 0x0D},
    ScanRow{0x1D, 0xA2}, ScanRow{0x1E, 'A'},  ScanRow{0x1F, 'S'},  ScanRow{0x20, 'D'},
    ScanRow{0x21, 'F'},  ScanRow{0x22, 'G'},  ScanRow{0x23, 'H'},  ScanRow{0x24, 'J'},
    ScanRow{0x25, 'K'},  ScanRow{0x26, 'L'},  ScanRow{0x27, 0xBA}, ScanRow{0x28, 0xDE},
    ScanRow{0x29, 0xC0}, ScanRow{0x2A, 0xA0}, ScanRow{0x2B, 0xDC}, ScanRow{0x2C, 'Z'},
    ScanRow{0x2D, 'X'},  ScanRow{0x2E, 'C'},  ScanRow{0x2F, 'V'},  ScanRow{0x30, 'B'},
    ScanRow{0x31, 'N'},  ScanRow{0x32, 'M'},  ScanRow{0x33, 0xBC}, ScanRow{0x34, 0xBE},
    ScanRow{0x35, 0xBF}, ScanRow{0x36, 0xA1}, ScanRow{0x37, 0x6A}, ScanRow{0x38, 0xA4},
    ScanRow{0x39, 0x20}, ScanRow{0x3A, 0x14}, ScanRow{0x3B, 0x70}, ScanRow{0x3C, 0x71},
    ScanRow{0x3D, 0x72}, ScanRow{0x3E, 0x73}, ScanRow{0x3F, 0x74}, ScanRow{0x40, 0x75},
    ScanRow{0x41, 0x76}, ScanRow{0x42, 0x77}, ScanRow{0x43, 0x78}, ScanRow{0x44, 0x79},
    ScanRow{0x45, 0x90}, ScanRow{0x46, 0x91}, ScanRow{0x47, 0x24}, ScanRow{0x48, 0x26},
    ScanRow{0x49, 0x21}, ScanRow{0x4A, 0x6D}, ScanRow{0x4B, 0x25}, ScanRow{0x4C, 0x0C},
    ScanRow{0x4D, 0x27}, ScanRow{0x4E, 0x6B}, ScanRow{0x4F, 0x23}, ScanRow{0x50, 0x28},
    ScanRow{0x51, 0x22}, ScanRow{0x52, 0x2D}, ScanRow{0x53, 0x2E}, ScanRow{0x54, 0x2C},
    ScanRow{0x56, 0xE2}, ScanRow{0x57, 0x7A}, ScanRow{0x58, 0x7B}, ScanRow{0x64, 0x7C},
    ScanRow{0x65, 0x7D}, ScanRow{0x66, 0x7E}, ScanRow{0x67, 0x7F}, ScanRow{0x68, 0x80},
    ScanRow{0x69, 0x81}, ScanRow{0x6A, 0x82}, ScanRow{0x6B, 0x83}, ScanRow{0x6C, 0x84},
    ScanRow{0x6D, 0x85}, ScanRow{0x6E, 0x86}, ScanRow{0x76, 0x87},
};

// Scan codes with the 0xE0 prefix.
constexpr std::array kE0{
    ScanRow{0x10, 0xB1}, ScanRow{0x19, 0xB0}, ScanRow{0x1C, 0x0D}, ScanRow{0x1D, 0xA3},
    ScanRow{0x20, 0xAD}, ScanRow{0x21, 0xB7}, ScanRow{0x22, 0xB3}, ScanRow{0x24, 0xB2},
    ScanRow{0x2E, 0xAE}, ScanRow{0x30, 0xAF}, ScanRow{0x32, 0xAC}, ScanRow{0x35, 0x6F},
    ScanRow{0x37, 0x2C}, ScanRow{0x38, 0xA5}, ScanRow{0x46, 0x03}, ScanRow{0x47, 0x24},
    ScanRow{0x48, 0x26}, ScanRow{0x49, 0x21}, ScanRow{0x4B, 0x25}, ScanRow{0x4D, 0x27},
    ScanRow{0x4F, 0x23}, ScanRow{0x50, 0x28}, ScanRow{0x51, 0x22}, ScanRow{0x52, 0x2D},
    ScanRow{0x53, 0x2E}, ScanRow{0x5B, 0x5B}, ScanRow{0x5C, 0x5C}, ScanRow{0x5D, 0x5D},
    ScanRow{0x5F, 0x5F}, ScanRow{0x65, 0xAA}, ScanRow{0x66, 0xAB}, ScanRow{0x67, 0xA8},
    ScanRow{0x68, 0xA9}, ScanRow{0x69, 0xA7}, ScanRow{0x6A, 0xA6}, ScanRow{0x6B, 0xB6},
    ScanRow{0x6C, 0xB4}, ScanRow{0x6D, 0xB5},
};

// The keypad's digit and decimal keys, found only from the virtual key side.
constexpr std::array kNumpad{
    ScanRow{0x52, 0x60}, ScanRow{0x4F, 0x61}, ScanRow{0x50, 0x62}, ScanRow{0x51, 0x63},
    ScanRow{0x4B, 0x64}, ScanRow{0x4C, 0x65}, ScanRow{0x4D, 0x66}, ScanRow{0x47, 0x67},
    ScanRow{0x48, 0x68}, ScanRow{0x49, 0x69}, ScanRow{0x53, 0x6E},
};

// VK_PAUSE is E1 1D (its make code continues with 45).
constexpr std::uint8_t kPauseScan = 0x1D;
// In none of the arrays, so both directions have to treat it as a special case.
constexpr std::uint8_t kVkPause = 0x13;

// Scan codes are unique within kPlain and within kE0, so row order does not affect the answer. A
// gap such as plain 0x55 gives 0.
template <std::size_t N>
std::uint32_t vkOf(const std::array<ScanRow, N>& rows, std::uint32_t scan) {
    for (const ScanRow& row : rows) {
        if (row.scan == scan) {
            return row.vk;
        }
    }
    return 0;
}

// The same search from the other column. The result is the bare low byte, so the caller cannot
// tell from it which array matched.
template <std::size_t N>
std::uint32_t scanOf(const std::array<ScanRow, N>& rows, std::uint32_t vk) {
    for (const ScanRow& row : rows) {
        if (row.vk == vk) {
            return row.scan;
        }
    }
    return 0;
}

// Folds each left/right pair into its side-neutral key, so 0xA4 and 0xA5 both become 0x12. Other
// values, 0 included, pass through unchanged.
std::uint32_t withoutSides(std::uint32_t vk) {
    switch (vk) {
        case 0xA0:
        case 0xA1:
            return 0x10;  // VK_SHIFT
        case 0xA2:
        case 0xA3:
            return 0x11;  // VK_CONTROL
        case 0xA4:
        case 0xA5:
            return 0x12;  // VK_MENU
        default:
            return vk;
    }
}

}  // namespace

// The order of the lookups decides which key answers when several share a virtual key: 0x24 is in
// kPlain and kE0, and the plain row gives 0x47. No prefix is ever returned.
std::uint32_t usVirtualKeyToScan(std::uint32_t vk) {
    switch (vk) {
        // The side-neutral modifiers have no row, so without these cases they would fall through
        // to 0. Each answers with the left key's code.
        case 0x10:
            return 0x2A;  // VK_SHIFT: the left key
        case 0x11:
            return 0x1D;
        case 0x12:
            return 0x38;
        // Num Lock's row has 0x45 too, so translating this answer back gives 0x90, not Pause.
        case kVkPause:
            return 0x45;
        default:
            break;
    }
    // Without prefix first: VK_SNAPSHOT answers 0x54, VK_RCONTROL the plain 0x1D.
    if (const std::uint32_t scan = scanOf(kPlain, vk)) {
        return scan;
    }
    // Reached only by keys without a plain row: 0xA5 is found here and gives 0x38, the same code
    // as 0xA4.
    if (const std::uint32_t scan = scanOf(kE0, vk)) {
        return scan;
    }
    // Last resort for keypad digits and the decimal key: 0x60 gives 0x52, the code 0x2D also has.
    // A miss here is the final 0.
    return scanOf(kNumpad, vk);
}

// Splits scan into prefix and code, and the prefix picks the array. For example 0xE01D gives 0xE0
// and 0x1D, hence 0xA3, or 0x11 when leftRight is false.
std::uint32_t usScanToVirtualKey(std::uint32_t scan, bool leftRight) {
    // Not masked to a byte: a value above 0xFFFF yields a prefix that matches no branch, and the
    // answer is 0.
    const std::uint32_t prefix = scan >> 8;
    const std::uint32_t code = scan & 0xFF;
    std::uint32_t vk = 0;
    if (prefix == 0) {
        vk = vkOf(kPlain, code);
    } else if (prefix == 0xE0) {
        vk = vkOf(kE0, code);
    } else if (prefix == 0xE1) {
        vk = code == kPauseScan ? kVkPause : 0;
    }
    return leftRight ? vk : withoutSides(vk);
}

// Gives the character without Shift, except that letters come back as capitals because their
// virtual keys equal the uppercase ASCII codes. Keys without a character give 0.
std::uint32_t usVirtualKeyToChar(std::uint32_t vk) {
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) {
        return vk;
    }
    // Keypad digits are consecutive, so the offset is the digit: 0x67 - 0x60 = 7 gives '7'.
    if (vk >= 0x60 && vk <= 0x69) {
        return '0' + (vk - 0x60);
    }
    switch (vk) {
        // These virtual keys equal their own ASCII control codes or the space.
        case 0x08:
        case 0x09:
        case 0x0D:
        case 0x1B:
        case 0x20:
            return vk;
        case 0x6A:
            return '*';
        case 0x6B:
            return '+';
        case 0x6D:
            return '-';
        // Shares '.' with 0xBE, as other keypad operators share characters with main keys, so a
        // character does not identify its key.
        case 0x6E:
            return '.';
        case 0x6F:
            return '/';
        case 0xBA:
            return ';';
        case 0xBB:
            return '=';
        case 0xBC:
            return ',';
        case 0xBD:
            return '-';
        case 0xBE:
            return '.';
        case 0xBF:
            return '/';
        case 0xC0:
            return '`';
        case 0xDB:
            return '[';
        case 0xDC:
            return '\\';
        case 0xDD:
            return ']';
        case 0xDE:
            return '\'';
        case 0xE2:
            return '\\';
        default:
            return 0;
    }
}

}  // namespace platform::sim::detail
