// Stores one profile whose G1 (mode 1) types a short greeting, as the
// configuration program would, so the agent has something to show.
//
//   d73demo_profile.exe [text]     (letters, digits and spaces; default below)

#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>

#include "engine/config_block.h"
#include "engine/key_slot.h"
#include "engine/macro_step.h"
#include "tools/settings_values/settings_values.h"

namespace {

constexpr char16_t kSlotValue[] = u"slots0";
constexpr char kDefaultText[] = "Hello from G1";
constexpr std::uint8_t kVkShift = 0x10;

// Appends a press and a release of vk; false when the macro is full (one
// step is kept for the end mark).
bool AddKey(engine::KeySlot& slot, std::size_t& step, std::uint8_t vk, bool shifted) {
    const std::size_t needed = shifted ? 4 : 2;
    if (step + needed >= engine::kMacroSteps) {
        return false;
    }
    if (shifted) {
        slot.macro[step++] = {kVkShift, 0, engine::kKeyDown};
    }
    slot.macro[step++] = {vk, 0, engine::kKeyDown};
    slot.macro[step++] = {vk, 0, engine::kKeyUp};
    if (shifted) {
        slot.macro[step++] = {kVkShift, 0, engine::kKeyUp};
    }
    return true;
}

// Letters, digits and spaces map straight to their virtual-key codes.
bool TypeText(engine::KeySlot& slot, std::string_view text) {
    std::size_t step = 0;
    for (const char c : text) {
        bool added = false;
        if (c >= 'a' && c <= 'z') {
            added = AddKey(slot, step, static_cast<std::uint8_t>(c - 'a' + 'A'), false);
        } else if ((c >= 'A' && c <= 'Z')) {
            added = AddKey(slot, step, static_cast<std::uint8_t>(c), true);
        } else if ((c >= '0' && c <= '9') || c == ' ') {
            added = AddKey(slot, step, static_cast<std::uint8_t>(c), false);
        }
        if (!added) {
            std::fprintf(stderr, "cannot type '%c' (letters, digits, spaces; at most %zu)\n", c,
                         engine::kMacroSteps / 4);
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view text = argc > 1 ? argv[1] : kDefaultText;

    auto table = settings_values::EmptySlotTable();
    engine::KeySlot& g1 = table->slots[0][0];
    g1.action = engine::ActionMacro;
    g1.playMode = engine::PlayOnce;
    if (!TypeText(g1, text)) {
        return 2;
    }

    const bool written = settings_values::StoreOneProfile(u"demo", kSlotValue, *table) &&
                         // No tray program is installed beside a demo build.
                         settings_values::WriteParentDword(u"DisableTray", 1);
    if (!written) {
        std::fprintf(stderr, "cannot write the demo profile under HKEY_CURRENT_USER\n");
        return 1;
    }
    std::printf("demo profile written: G1 types \"%.*s\"\n", static_cast<int>(text.size()),
                text.data());
    return 0;
}
