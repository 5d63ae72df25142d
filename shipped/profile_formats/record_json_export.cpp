/*
 * Turns a loaded configuration into JSON by comparing slots and lighting records with fresh ones
 * and writing the fields that differ. What this loses is found by running the importer's own
 * builders, BuildSlot and BuildConfig, on the JSON just made and comparing the result with the
 * stored bytes; the differing runs become "raw". The order matters: the readable part must be
 * finished before the builder runs, and "raw" is added last. The Readable functions stop short of
 * "raw" because the importer calls them too, to tell edits from kept bytes.
 */
#include "shipped/profile_formats/record_json_export.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <span>
#include <string>

#include "engine/macro_step.h"
#include "engine/shortcut_code.h"
#include "engine/text_field.h"
#include "platform/text_encoding.h"
#include "shipped/profile_formats/hex_bytes.h"
#include "shipped/profile_formats/key_names.h"
#include "shipped/profile_formats/record_json_import.h"

namespace profile_formats {

namespace {

// The field's text as far as the file can carry it; "raw" keeps the rest.
std::string Text(const engine::TextField& field) {
    // At most kTextUnits - 1 units are taken. A text that toUtf8Exact gives no result for becomes
    // an empty string, and its bytes then reach "raw" because the rebuilt record lacks them.
    const engine::BoundedText text = engine::TextView(field);
    const std::u16string_view view = text.view().substr(0, engine::kTextUnits - 1);
    return platform::toUtf8Exact(view).value_or("");
}

Json RawRuns(std::span<const std::byte> stored, std::span<const std::byte> built) {
    Json runs = Json::array();
    for (const ByteRun& run : DifferingRuns(stored, built)) {
        runs.push_back(Json{{"offset", run.offset}, {"hex", ToHex(run.bytes)}});
    }
    return runs;
}

template <class Record>
std::span<const std::byte> BytesOf(const Record& record) {
    return std::as_bytes(std::span(&record, 1));
}

// Delay and shortcut codes are tested before key names, since ParseStep refuses both under "key".
// What the object has no room for, such as a value on a shortcut step, differs from the rebuilt
// step and so lands in "raw".
Json Step(const engine::MacroStep& step) {
    if (step.vk == engine::kStepDelay) {
        return Json{{"delay_ms", step.value}};
    }
    if (engine::IsShortcutCode(step.vk)) {
        const auto name = ShortcutName(step.vk);
        return Json{{"shortcut", name ? Json(std::string(*name)) : Json(step.vk)}};
    }
    const auto name = KeyName(step.vk);
    return Json{{"key", name ? Json(std::string(*name)) : Json(step.vk)},
                {"down", step.value == engine::kKeyDown}};
}

Json Slot(const engine::KeySlot& slot, std::uint32_t key, const std::string& path) {
    Json j = ReadableSlot(slot, key);
    const auto built = std::make_unique<engine::KeySlot>();
    // The rebuilt slot starts from the same defaults ReadableSlot compared with, so fields left
    // out match. A slot with default fields but stray bytes still comes out non-empty, holding
    // "raw" alone, so Table keeps it.
    BuildSlot(j, path, key, *built, kFormat);
    if (Json raw = RawRuns(BytesOf(slot), BytesOf(*built)); !raw.empty()) {
        j["raw"] = std::move(raw);
    }
    return j;
}

// Only the keys that differ from a new slot.
Json Table(const engine::KeySlotTable& table, const std::string& path) {
    Json modes = Json::object();
    for (std::uint32_t m = 0; m < engine::kModes; ++m) {
        Json keys = Json::object();
        for (std::uint32_t k = 0; k < engine::kKeysPerMode; ++k) {
            if (Json slot = Slot(table.slots[m][k], k, path); !slot.empty()) {
                keys[GKeyLabel(k)] = std::move(slot);
            }
        }
        if (!keys.empty()) {
            modes[ModeLabel(m)] = std::move(keys);
        }
    }
    return modes;
}

std::string Colour(std::uint32_t bgr) {
    char text[8];
    // The lowest byte is red: 0x000080FF gives "#FF8000", seven characters and the terminator. The
    // top byte is not shown; when it is not zero, "raw" carries it.
    std::snprintf(text, sizeof text, "#%02X%02X%02X", bgr & 0xFFu, (bgr >> 8) & 0xFFu,
                  (bgr >> 16) & 0xFFu);
    return text;
}

}  // namespace

Json ReadableSlot(const engine::KeySlot& slot, std::uint32_t key) {
    engine::KeySlot fresh;
    // The key number matters here: a new slot's keyIndex is its own position, so "key_index"
    // appears only where the two differ.
    ResetSlot(fresh, key, kFormat);
    Json j = Json::object();
    if (slot.action != fresh.action) {
        j["action"] = NameOrNumber(slot.action, kActionNames);
    }
    if (slot.playMode != fresh.playMode) {
        j["play"] = NameOrNumber(slot.playMode, kPlayModeNames);
    }
    if (slot.repeatCount != fresh.repeatCount) {
        j["repeat_count"] = slot.repeatCount;
    }
    if (slot.postDelay != fresh.postDelay) {
        j["post_delay_ms"] = slot.postDelay;
    }
    if (slot.delayMode != fresh.delayMode) {
        j["record_delay"] = NameOrNumber(slot.delayMode, kDelayModeNames);
    }
    if (slot.fixedDelay != fresh.fixedDelay) {
        j["fixed_delay_ms"] = slot.fixedDelay;
    }
    if (slot.randomDelayMax != fresh.randomDelayMax) {
        j["random_delay_max_ms"] = slot.randomDelayMax;
    }
    if (std::string program = Text(slot.programPath); !program.empty()) {
        j["program"] = std::move(program);
    }
    Json macro = Json::array();
    for (const engine::MacroStep& step : slot.macro) {
        if (step.vk == engine::kStepEnd) {
            break;
        }
        macro.push_back(Step(step));
    }
    if (!macro.empty()) {
        j["macro"] = std::move(macro);
    }
    if (slot.keyIndex != fresh.keyIndex) {
        j["key_index"] = slot.keyIndex;
    }
    if (slot.reserved != fresh.reserved) {
        j["reserved_word"] = HexText(slot.reserved, 4);
    }
    const auto reservedText = BytesOf(slot.reservedText);
    // Trailing zeros are cut, as ParseReservedText writes over a zeroed field. With the last
    // non-zero byte at index 4, rend() - last is 5 and the first five bytes are written.
    const auto last = std::find_if(reservedText.rbegin(), reservedText.rend(),
                                   [](std::byte b) { return b != std::byte{0}; });
    if (last != reservedText.rend()) {
        j["reserved_text_hex"] =
            ToHex(reservedText.first(static_cast<std::size_t>(reservedText.rend() - last)));
    }
    return j;
}

Json ReadableLighting(const engine::ModeLightRecord& light) {
    const engine::ModeLightRecord fresh = NewProfileLighting();
    Json j = Json::object();
    if (light.colour != fresh.colour) {
        j["colour"] = Colour(light.colour);
    }
    if (light.effectOn != fresh.effectOn) {
        j["effect"] = light.effectOn != 0;
    }
    if (light.effectKind != fresh.effectKind) {
        j["effect_kind"] = NameOrNumber(light.effectKind, kEffectKindNames);
    }
    // The importer refuses speeds above 10, so a stored 12 is written as 10 and its true bytes go
    // to "raw". On import both 10 and 12 read back as 10, so KeepEdits leaves the 12 in place.
    if (const std::uint32_t speed = std::min<std::uint32_t>(light.speedIndex, 10);
        speed != fresh.speedIndex) {
        j["speed_index"] = speed;
    }
    if (light.screenSaverOnly != fresh.screenSaverOnly) {
        j["screen_saver_only"] = light.screenSaverOnly != 0;
    }
    if (light.reserved1 != 0) {
        j["reserved1"] = HexText(light.reserved1, 8);
    }
    if (light.reserved2 != 0) {
        j["reserved2"] = HexText(light.reserved2, 8);
    }
    return j;
}

Json ReadableProfile(const engine::ProfileRecord& p) {
    Json j;
    j["name"] = Text(p.name);
    j["slot_value"] = Text(p.slotValueName);
    if (std::string linked = Text(p.linkedProgram); !linked.empty()) {
        j["linked_program"] = std::move(linked);
    }
    if (p.switchLock != 0) {
        j["switch_lock"] = true;
    }
    Json lighting = Json::array();
    bool anyChanged = false;
    for (const engine::ModeLightRecord& light : p.modeLights) {
        lighting.push_back(ReadableLighting(light));
        anyChanged = anyChanged || !lighting.back().empty();
    }
    // One changed mode brings the entries of all modes, empty ones included, because ParseProfile
    // wants a full list and takes the position as the mode.
    if (anyChanged) {
        j["lighting"] = std::move(lighting);
    }
    return j;
}

Json ExportConfiguration(const Configuration& c) {
    Json root;
    root["format"] = kFormat;
    root["agent_disabled"] = c.config->agentDisabled != 0;
    root["osd_enabled"] = c.config->osdEnabled != 0;
    const std::uint32_t used = engine::ClampedProfileCount(*c.config);
    // Clamped to what there is, so that every export imports again.
    if (c.currentProfile) {
        // The file counts from 1: with three profiles used, a stored 7 becomes min(7, 2) + 1 = 3.
        root["current_profile"] = std::uint64_t{std::min(*c.currentProfile, used - 1)} + 1;
    }
    if (c.currentMode) {
        root["current_mode"] = std::uint64_t{std::min(*c.currentMode, engine::kModes - 1)} + 1;
    }
    Json profiles = Json::array();
    for (std::uint32_t i = 0; i < used; ++i) {
        const engine::ProfileRecord& p = c.config->profiles[i];
        Json j = ReadableProfile(p);
        const auto table = c.tables.find(std::u16string(engine::TextView(p.slotValueName).view()));
        // Null says that no table is stored for this slot value, and import then adds none. An
        // empty object stands for a table whose slots are all new.
        j["keys"] = table == c.tables.end()
                        ? Json(nullptr)
                        : Table(*table->second, Member(Element("profiles", i), "keys"));
        profiles.push_back(std::move(j));
    }
    root["profiles"] = std::move(profiles);
    const auto built = std::make_unique<engine::ConfigBlock>();
    BuildConfig(root, *built);
    if (Json raw = RawRuns(BytesOf(*c.config), BytesOf(*built)); !raw.empty()) {
        root["raw"] = std::move(raw);
    }
    return root;
}

}  // namespace profile_formats
