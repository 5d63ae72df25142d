// Values of the agent's settings key (and of its parent) under
// HKEY_CURRENT_USER, written and read as the configuration program would:
// for tests, demos and benchmarks on Windows, outside the agent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/config_block.h"
#include "engine/key_slot.h"

namespace settings_values {

using Bytes = std::vector<std::byte>;

// Under the settings key, created when missing.
bool WriteBinary(std::u16string_view name, std::span<const std::byte> data);
bool WriteDword(std::u16string_view name, std::uint32_t value);
// Under the parent of the settings key.
bool WriteParentDword(std::u16string_view name, std::uint32_t value);
// nullopt when the value (or the key) is missing.
std::optional<Bytes> ReadValue(std::u16string_view name);
std::optional<std::uint32_t> ReadDword(std::u16string_view name);
// Under the parent of the settings key.
std::optional<std::uint32_t> ReadParentDword(std::u16string_view name);
// True when the value is gone afterwards.
bool DeleteValue(std::u16string_view name);

// A slot table with nothing assigned: every slot's key index set, the rest 0.
std::unique_ptr<engine::KeySlotTable> EmptySlotTable();
// A configuration block of one profile, named name, whose slot table is the
// value slotValue.
std::unique_ptr<engine::ConfigBlock> OneProfileConfig(std::u16string_view name,
                                                      std::u16string_view slotValue);
// That one profile and its slot table, current profile and mode 0.
bool StoreOneProfile(std::u16string_view name, std::u16string_view slotValue,
                     const engine::KeySlotTable& slots);

// Keeps the user's settings (every value of the settings key, and the
// parent's values) and puts them back on destruction: the tests replace
// them with their own.
class SettingsBackup {
  public:
    SettingsBackup();
    ~SettingsBackup();
    SettingsBackup(const SettingsBackup&) = delete;
    SettingsBackup& operator=(const SettingsBackup&) = delete;

    // Leaves both keys empty of values.
    void clear() const;

    struct Value {
        std::wstring name;
        unsigned long type = 0;
        Bytes data;
    };
    struct Key {
        bool existed = false;
        std::vector<Value> values;
    };

  private:
    Key settings_;
    Key parent_;
};

}  // namespace settings_values
