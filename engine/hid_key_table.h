// The table that relates USB HID keyboard usages (page 7), Windows virtual
// keys and set-1 scan codes (without the E0 prefix), used to translate
// macros into the device's own form. Row order matters: where rows share a
// scan code, the first is the plain key and the second the extended one.
#pragma once

#include <array>
#include <cstdint>

#include "platform/input.h"

namespace engine {

struct HidKeyRow {
    std::uint32_t usage;
    std::uint32_t vk;    // 0: the row has no virtual key
    std::uint32_t scan;  // 0: the row has no scan code
};

inline constexpr std::array<HidKeyRow, 148> HidKeyTable{{
    {4, 65, 30},     {5, 66, 48},     {6, 67, 46},     {7, 68, 32},     {8, 69, 18},
    {9, 70, 33},     {10, 71, 34},    {11, 72, 35},    {12, 73, 23},    {13, 74, 36},
    {14, 75, 37},    {15, 76, 38},    {16, 77, 50},    {17, 78, 49},    {18, 79, 24},
    {19, 80, 25},    {20, 81, 16},    {21, 82, 19},    {22, 83, 31},    {23, 84, 20},
    {24, 85, 22},    {25, 86, 47},    {26, 87, 17},    {27, 88, 45},    {28, 89, 21},
    {29, 90, 44},    {30, 49, 2},     {31, 50, 3},     {32, 51, 4},     {33, 52, 5},
    {34, 53, 6},     {35, 54, 7},     {36, 55, 8},     {37, 56, 9},     {38, 57, 10},
    {39, 48, 11},    {40, 13, 28},    {41, 27, 1},     {42, 8, 14},     {43, 9, 15},
    {44, 32, 57},    {45, 189, 12},   {46, 187, 13},   {47, 219, 26},   {48, 221, 27},
    {49, 220, 43},   {50, 220, 43},   {51, 186, 39},   {52, 222, 40},   {53, 192, 41},
    {54, 188, 51},   {55, 190, 52},   {56, 191, 53},   {57, 20, 58},    {58, 112, 59},
    {59, 113, 60},   {60, 114, 61},   {61, 115, 62},   {62, 116, 63},   {63, 117, 64},
    {64, 118, 65},   {65, 119, 66},   {66, 120, 67},   {67, 121, 68},   {68, 122, 87},
    {69, 123, 88},   {70, 44, 84},    {71, 145, 70},   {85, 106, 55},   {86, 109, 74},
    {87, 107, 78},   {89, 97, 79},    {90, 98, 80},    {91, 99, 81},    {92, 100, 75},
    {93, 101, 76},   {94, 102, 77},   {95, 103, 71},   {96, 104, 72},   {97, 105, 73},
    {98, 96, 82},    {99, 110, 83},   {100, 0, 0},     {103, 0, 0},     {104, 124, 100},
    {105, 125, 101}, {106, 126, 102}, {107, 127, 103}, {108, 128, 104}, {109, 129, 105},
    {110, 130, 106}, {111, 131, 107}, {112, 132, 108}, {113, 133, 109}, {114, 134, 110},
    {115, 135, 118}, {116, 0, 0},     {117, 0, 0},     {118, 0, 0},     {119, 0, 0},
    {120, 0, 0},     {121, 0, 0},     {122, 0, 0},     {123, 0, 0},     {124, 0, 0},
    {125, 0, 0},     {126, 0, 0},     {127, 0, 0},     {128, 0, 0},     {129, 0, 0},
    {130, 0, 0},     {131, 0, 0},     {132, 0, 0},     {133, 0, 0},     {134, 0, 0},
    {135, 0, 0},     {136, 0, 0},     {137, 0, 0},     {138, 0, 0},     {139, 0, 0},
    {140, 0, 0},     {141, 0, 0},     {142, 0, 0},     {143, 0, 0},     {224, 162, 29},
    {225, 160, 42},  {226, 164, 56},  {229, 161, 54},  {88, 13, 28},    {228, 163, 29},
    {84, 111, 53},   {230, 165, 56},  {74, 36, 71},    {82, 38, 72},    {75, 33, 73},
    {80, 37, 75},    {79, 39, 77},    {77, 35, 79},    {81, 40, 80},    {78, 34, 81},
    {73, 45, 82},    {76, 46, 83},    {227, 91, 91},   {231, 92, 92},   {101, 93, 93},
    {102, 0, 94},    {83, 144, 69},   {72, 19, 69},
}};
// Every row written: the last one is Pause.
static_assert(HidKeyTable.back().usage == 72 && HidKeyTable.back().vk == 19);

// The layout of the foreground window's thread: the one the user types with.
platform::KeyboardLayout ForegroundKeyboardLayout();

// The HID usage of a virtual key under the layout of the foreground
// window's thread; 0 when the table has none.
std::uint32_t VirtualKeyToHidUsage(std::uint32_t vk);

// The same under a given layout.
std::uint32_t VirtualKeyToHidUsage(std::uint32_t vk, platform::KeyboardLayout layout);

}  // namespace engine
