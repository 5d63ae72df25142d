// Stores one profile whose G1 (mode 1) types a short greeting, as the
// configuration program would, so the agent has something to show.
//
//   d73demo_profile.exe [text]     (letters, digits and spaces; default below)

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>

#include "engine/config_block.h"
#include "engine/key_slot.h"
#include "engine/macro_step.h"
#include "engine/settings_key.h"
#include "unique.h"

namespace {

using platform::win32::RegKey;
using platform::win32::toWide;

constexpr char16_t kSlotValue[] = u"slots0";
constexpr char kDefaultText[] = "Hello from G1";
constexpr std::uint8_t kVkShift = 0x10;

RegKey CreateKey(std::u16string_view path) {
    HKEY key = nullptr;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, toWide(path).c_str(), 0, nullptr, 0, KEY_WRITE,
                          nullptr, &key, nullptr) != ERROR_SUCCESS) {
        return {};
    }
    return RegKey(key);
}

bool SetValue(std::u16string_view path, std::u16string_view name, DWORD type,
              std::span<const std::byte> data) {
    const RegKey key = CreateKey(path);
    return key && ::RegSetValueExW(key.get(), toWide(name).c_str(), 0, type,
                                   reinterpret_cast<const BYTE*>(data.data()),
                                   static_cast<DWORD>(data.size())) == ERROR_SUCCESS;
}

template <class Record>
std::span<const std::byte> BytesOf(const Record& record) {
    return std::as_bytes(std::span(&record, 1));
}

bool SetDword(std::u16string_view path, std::u16string_view name, std::uint32_t value) {
    return SetValue(path, name, REG_DWORD, BytesOf(value));
}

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

    auto table = std::make_unique<engine::KeySlotTable>();
    std::memset(table.get(), 0, sizeof(engine::KeySlotTable));
    for (auto& mode : table->slots) {
        for (std::uint8_t key = 0; key < engine::kKeysPerMode; ++key) {
            mode[key].keyIndex = key;
        }
    }
    engine::KeySlot& g1 = table->slots[0][0];
    g1.action = engine::ActionMacro;
    g1.playMode = engine::PlayOnce;
    if (!TypeText(g1, text)) {
        return 2;
    }

    auto config = std::make_unique<engine::ConfigBlock>();
    std::memset(config.get(), 0, sizeof(engine::ConfigBlock));
    config->profileCount = 1;
    constexpr char16_t name[] = u"demo";
    std::memcpy(config->profiles[0].name, name, sizeof name);
    std::memcpy(config->profiles[0].slotValueName, kSlotValue, sizeof kSlotValue);

    const bool written =
        SetValue(engine::kSettingsKeyPath, u"config", REG_BINARY, BytesOf(*config)) &&
        SetValue(engine::kSettingsKeyPath, kSlotValue, REG_BINARY, BytesOf(*table)) &&
        SetDword(engine::kSettingsKeyPath, engine::kCurrentProfileValue, 0) &&
        SetDword(engine::kSettingsKeyPath, engine::kCurrentModeValue, 0) &&
        // No tray program is installed beside a demo build.
        SetDword(engine::kParentKeyPath, u"DisableTray", 1);
    if (!written) {
        std::fprintf(stderr, "cannot write the demo profile under HKEY_CURRENT_USER\n");
        return 1;
    }
    std::printf("demo profile written: G1 types \"%.*s\"\n", static_cast<int>(text.size()),
                text.data());
    return 0;
}
