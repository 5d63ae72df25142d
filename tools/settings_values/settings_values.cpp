/*
 * Writes, reads and wipes values under two registry paths, and can snapshot both and put them
 * back. Writes go through SetValue, which creates a missing key; reads go through ReadValueIn,
 * which never does. No handle outlives a call, so the registry itself is the only state the free
 * functions share. SettingsBackup fills its two snapshots with Save when constructed and replays
 * them with Restore when destroyed, so it has to exist before the first write or clear() that is
 * to be undone.
 */
#include "tools/settings_values/settings_values.h"

#include <algorithm>
#include <cstring>

#include "engine/settings_key.h"
#include "unique.h"

namespace settings_values {

namespace {

using platform::win32::RegKey;
using platform::win32::toWide;

// Opens the key if it is there; otherwise creates it along with any missing keys above it. A
// failure yields an empty RegKey, which callers test before use.
RegKey CreateKey(std::u16string_view path) {
    HKEY key = nullptr;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, toWide(path).c_str(), 0, nullptr, 0,
                          KEY_READ | KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
        return {};
    }
    return RegKey(key);
}

// Unlike CreateKey, leaves a missing key missing, which lets Save record that it did not exist.
RegKey OpenKey(std::u16string_view path, REGSAM access) {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, toWide(path).c_str(), 0, access, &key) !=
        ERROR_SUCCESS) {
        return {};
    }
    return RegKey(key);
}

// The bytes are stored as given and type is only a label on them, so the caller must make the two
// agree. When the key cannot be had, the && skips the write and the result is false.
bool SetValue(std::u16string_view path, std::u16string_view name, DWORD type,
              std::span<const std::byte> data) {
    const RegKey key = CreateKey(path);
    return key && ::RegSetValueExW(key.get(), toWide(name).c_str(), 0, type,
                                   reinterpret_cast<const BYTE*>(data.data()),
                                   static_cast<DWORD>(data.size())) == ERROR_SUCCESS;
}

SettingsBackup::Key Save(std::u16string_view path) {
    SettingsBackup::Key saved;
    const RegKey key = OpenKey(path, KEY_READ);
    if (!key) {
        return saved;
    }
    saved.existed = true;
    DWORD count = 0;
    DWORD longestName = 0;
    DWORD longestData = 0;
    if (::RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count,
                           &longestName, &longestData, nullptr, nullptr) != ERROR_SUCCESS) {
        return saved;
    }
    for (DWORD i = 0; i < count; ++i) {
        SettingsBackup::Value value;
        // The reported longest name leaves out the terminating zero, but the buffer must have room
        // for it: a longest name of 6 needs 7 units. The call then sets nameLength to the length
        // without the zero, and the resize below trims to that.
        value.name.resize(longestName + 1);
        value.data.resize(longestData);
        DWORD nameLength = longestName + 1;
        DWORD type = 0;
        DWORD size = longestData;
        if (::RegEnumValueW(key.get(), i, value.name.data(), &nameLength, nullptr, &type,
                            reinterpret_cast<BYTE*>(value.data.data()), &size) != ERROR_SUCCESS) {
            continue;
        }
        value.name.resize(nameLength);
        value.data.resize(size);
        value.type = type;
        saved.values.push_back(std::move(value));
    }
    return saved;
}

void DeleteAllValues(std::u16string_view path) {
    const RegKey key = OpenKey(path, KEY_READ | KEY_WRITE);
    if (!key) {
        return;
    }
    // Deleting while enumerating would skip values: always take the first.
    for (;;) {
        wchar_t name[16384] = {};
        // Must be reset on each pass, because the call overwrites it with the length found: after
        // a 6-unit name it would be 6, too small for a longer one.
        DWORD length = 16384;
        if (::RegEnumValueW(key.get(), 0, name, &length, nullptr, nullptr, nullptr, nullptr) !=
                ERROR_SUCCESS ||
            ::RegDeleteValueW(key.get(), name) != ERROR_SUCCESS) {
            // Reached when no value is left, and also when a delete fails; going on then would
            // fetch the same first value forever.
            return;
        }
    }
}

void Restore(std::u16string_view path, const SettingsBackup::Key& saved) {
    // Values added since the snapshot would otherwise survive, as the loop below only writes the
    // saved ones.
    DeleteAllValues(path);
    if (!saved.existed) {
        // A key is deleted by its name relative to an open parent: for a\b\c the parent is a\b and
        // the name is c.
        const std::u16string_view::size_type slash = path.find_last_of(u'\\');
        const RegKey parent = OpenKey(path.substr(0, slash), KEY_WRITE);
        if (parent) {
            ::RegDeleteKeyW(parent.get(), toWide(path.substr(slash + 1)).c_str());
        }
        return;
    }
    // Created rather than opened, since the key may have been deleted after the snapshot.
    const RegKey key = CreateKey(path);
    for (const SettingsBackup::Value& value : saved.values) {
        ::RegSetValueExW(key.get(), value.name.c_str(), 0, value.type,
                         reinterpret_cast<const BYTE*>(value.data.data()),
                         static_cast<DWORD>(value.data.size()));
    }
}

}  // namespace

bool WriteBinary(std::u16string_view name, std::span<const std::byte> data) {
    return SetValue(engine::kSettingsKeyPath, name, REG_BINARY, data);
}

bool WriteDword(std::u16string_view name, std::uint32_t value) {
    // The span covers the parameter's own four bytes, low byte first on Windows, as REG_DWORD
    // expects: 1 is stored as 01 00 00 00.
    return SetValue(engine::kSettingsKeyPath, name, REG_DWORD, std::as_bytes(std::span(&value, 1)));
}

bool WriteParentDword(std::u16string_view name, std::uint32_t value) {
    return SetValue(engine::kParentKeyPath, name, REG_DWORD, std::as_bytes(std::span(&value, 1)));
}

namespace {

// Asks for the size first, then for the data. A value that grows between the two calls makes the
// second fail and gives nullopt, while an existing value of zero length gives an empty Bytes.
std::optional<Bytes> ReadValueIn(std::u16string_view path, std::u16string_view name) {
    const RegKey key = OpenKey(path, KEY_READ);
    if (!key) {
        return std::nullopt;
    }
    const std::wstring wideName = toWide(name);
    DWORD size = 0;
    if (::RegQueryValueExW(key.get(), wideName.c_str(), nullptr, nullptr, nullptr, &size) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    Bytes data(size);
    if (::RegQueryValueExW(key.get(), wideName.c_str(), nullptr, nullptr,
                           reinterpret_cast<BYTE*>(data.data()), &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    // The second call reports the bytes really copied, fewer if the value shrank in between.
    data.resize(size);
    return data;
}

// Goes by length alone, not by registry type: four bytes of REG_BINARY also read as a number,
// three or eight give nullopt.
std::optional<std::uint32_t> DwordOf(const std::optional<Bytes>& data) {
    std::uint32_t value = 0;
    if (!data || data->size() != sizeof value) {
        return std::nullopt;
    }
    std::memcpy(&value, data->data(), sizeof value);
    return value;
}

}  // namespace

std::optional<Bytes> ReadValue(std::u16string_view name) {
    return ReadValueIn(engine::kSettingsKeyPath, name);
}

std::optional<std::uint32_t> ReadDword(std::u16string_view name) {
    return DwordOf(ReadValue(name));
}

std::optional<std::uint32_t> ReadParentDword(std::u16string_view name) {
    return DwordOf(ReadValueIn(engine::kParentKeyPath, name));
}

bool DeleteValue(std::u16string_view name) {
    const RegKey key = OpenKey(engine::kSettingsKeyPath, KEY_WRITE);
    if (!key) {
        return true;
    }
    const LSTATUS status = ::RegDeleteValueW(key.get(), toWide(name).c_str());
    // A value that was not there counts as success, since the caller only wants it gone.
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

SettingsBackup::SettingsBackup()
    : settings_(Save(engine::kSettingsKeyPath)), parent_(Save(engine::kParentKeyPath)) {}

SettingsBackup::~SettingsBackup() {
    // The settings key first: it lies inside the parent.
    Restore(engine::kSettingsKeyPath, settings_);
    // The registry refuses to delete a key that has subkeys, so a parent absent at the start can
    // go only after the settings key has.
    Restore(engine::kParentKeyPath, parent_);
}

// Empties the keys but keeps them, and leaves the snapshots alone, so the destructor can still
// restore.
void SettingsBackup::clear() const {
    DeleteAllValues(engine::kSettingsKeyPath);
    DeleteAllValues(engine::kParentKeyPath);
}

std::unique_ptr<engine::KeySlotTable> EmptySlotTable() {
    auto table = std::make_unique<engine::KeySlotTable>();
    std::memset(table.get(), 0, sizeof(engine::KeySlotTable));
    for (auto& mode : table->slots) {
        for (std::uint8_t key = 0; key < engine::kKeysPerMode; ++key) {
            mode[key].keyIndex = key;
        }
    }
    return table;
}

std::unique_ptr<engine::ConfigBlock> OneProfileConfig(std::u16string_view name,
                                                      std::u16string_view slotValue) {
    auto config = std::make_unique<engine::ConfigBlock>();
    // StoreOneProfile writes the whole block as raw bytes, and setText relies on these zeros to
    // end its text.
    std::memset(config.get(), 0, sizeof(engine::ConfigBlock));
    config->profileCount = 1;
    // Cut to keep the terminating zero; copied as bytes, as a packed record
    // need not align its text.
    const auto setText = [](engine::TextField& field, std::u16string_view text) {
        // Text of kTextUnits units or more is cut to kTextUnits - 1, so the last unit stays zero.
        const std::size_t units = std::min(text.size(), engine::kTextUnits - 1);
        std::memcpy(field, text.data(), units * sizeof(char16_t));
    };
    setText(config->profiles[0].name, name);
    setText(config->profiles[0].slotValueName, slotValue);
    return config;
}

bool StoreOneProfile(std::u16string_view name, std::u16string_view slotValue,
                     const engine::KeySlotTable& slots) {
    const auto config = OneProfileConfig(name, slotValue);
    // The writes stop at the first failure, and those already made stay in place.
    return WriteBinary(u"config", std::as_bytes(std::span(config.get(), 1))) &&
           WriteBinary(slotValue, std::as_bytes(std::span(&slots, 1))) &&
           WriteDword(engine::kCurrentProfileValue, 0) && WriteDword(engine::kCurrentModeValue, 0);
}

}  // namespace settings_values
