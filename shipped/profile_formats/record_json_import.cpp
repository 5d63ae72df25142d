/*
 * Reads the JSON back into records, refusing bad input with the path of the faulty field. Records
 * are first built from defaults plus the readable fields; then "raw" is laid over them, fields the
 * user edited are copied back from the built version, and a last check refuses any readable change
 * that remains. ParseConfiguration does this for the whole block, and ParseTable for single key
 * slots. Profile names and slot values are checked only after that, on the final records.
 * BuildSlot and BuildConfig do not apply "raw", because export also calls them to learn which
 * bytes it needs.
 */
#include "shipped/profile_formats/record_json_import.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "engine/macro_step.h"
#include "engine/profile_loader.h"
#include "engine/shortcut_code.h"
#include "engine/text_field.h"
#include "shipped/profile_formats/hex_bytes.h"
#include "shipped/profile_formats/key_names.h"
#include "shipped/profile_formats/record_json_export.h"

namespace profile_formats {

namespace {

// The values of the settings key a profile's name or slot value must not
// name: the agent would read them as a profile's records.
constexpr std::u16string_view kOtherValues[] = {
    u"config",    u"currentprofile", u"currentmode",      u"DevicePlug",     u"Light",
    u"BackLight", u"tmpmacroevent",  u"tmpmacrobuttonid", u"tmpmacromodeid", u"tmpmacroindex",
};

constexpr std::uint16_t kU16Max = 0xFFFF;
// Must agree with the clamp in ReadableLighting; with a lower limit here, an exported speed could
// be refused on import.
constexpr std::uint32_t kSpeedIndexMax = 10;

// The result points into object, which has to outlive it. A member holding null still gives a
// pointer, so callers can tell null from absent.
const Json* Find(const Json& object, std::string_view name) {
    const auto found = object.find(name);
    return found == object.end() ? nullptr : &*found;
}

std::uint16_t U16(const Json& value, const std::string& path) {
    return static_cast<std::uint16_t>(Unsigned(value, path, kU16Max));
}

// Registry value names compare without regard to case.
bool SameValueName(std::u16string_view a, std::u16string_view b) {
    // Only ASCII letters are folded, so "BACKLIGHT" matches "BackLight". The bound also keeps the
    // argument of tolower within the range it accepts; other characters must be equal as they are.
    const auto lower = [](char16_t c) {
        return c < 0x80 ? static_cast<char16_t>(std::tolower(c)) : c;
    };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [&](char16_t x, char16_t y) { return lower(x) == lower(y); });
}

// Lays the runs over the record in list order, so where two overlap the later one wins. Offsets
// count bytes from the start of the record passed in: the slot for a slot's "raw", the whole
// ConfigBlock for the one at the root.
void ApplyRaw(const Json& raw, const std::string& path, std::span<std::byte> record) {
    if (!raw.is_array()) {
        Refuse(path, "a list of {\"offset\", \"hex\"} is expected");
    }
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const std::string at = Element(path, i);
        CheckObject(raw[i], at, {"offset", "hex"});
        const Json* offset = Find(raw[i], "offset");
        const Json* hex = Find(raw[i], "hex");
        if (offset == nullptr || hex == nullptr) {
            Refuse(at, "both \"offset\" and \"hex\" are needed");
        }
        // An offset equal to the record's size is let through, and then only an empty run fits.
        const auto start = Unsigned(*offset, Member(at, "offset"), record.size());
        const auto bytes =
            hex->is_string() ? FromHex(hex->get_ref<const std::string&>()) : std::nullopt;
        if (!bytes) {
            Refuse(Member(at, "hex"), "hexadecimal digits in pairs are expected");
        }
        // Compares with the room left instead of adding start and size: start is at most
        // record.size(), so the subtraction cannot wrap. In a record of 100 bytes, offset 98
        // leaves room for two.
        if (bytes->size() > record.size() - start) {
            Refuse(at, "reaches past the end of the record (" + std::to_string(record.size()) +
                           " bytes)");
        }
        std::memcpy(record.data() + start, bytes->data(), bytes->size());
    }
}

// Where a readable field lies in its record.
struct FieldBytes {
    // Has to be spelled as the Readable function writes it, since KeepEdits looks the field up by
    // this name. With a wrong name it finds nothing on either side, takes the field as unedited
    // and does not restore it.
    std::string_view name;
    std::size_t offset;
    std::size_t size;
};

// The size is that of the whole member, so a restored text or macro also replaces whatever "raw"
// put after its end.
#define D73_FIELD(Record, name, member)                        \
    FieldBytes {                                               \
        name, offsetof(Record, member), sizeof(Record::member) \
    }

// A readable slot field missing from this table would not be restored after an edit that "raw"
// overwrites, and CheckRawKeptReadable would then refuse the file.
constexpr FieldBytes kSlotFields[] = {
    D73_FIELD(engine::KeySlot, "key_index", keyIndex),
    D73_FIELD(engine::KeySlot, "action", action),
    D73_FIELD(engine::KeySlot, "macro", macro),
    D73_FIELD(engine::KeySlot, "reserved_text_hex", reservedText),
    D73_FIELD(engine::KeySlot, "program", programPath),
    D73_FIELD(engine::KeySlot, "play", playMode),
    D73_FIELD(engine::KeySlot, "repeat_count", repeatCount),
    D73_FIELD(engine::KeySlot, "post_delay_ms", postDelay),
    D73_FIELD(engine::KeySlot, "record_delay", delayMode),
    D73_FIELD(engine::KeySlot, "reserved_word", reserved),
    D73_FIELD(engine::KeySlot, "fixed_delay_ms", fixedDelay),
    D73_FIELD(engine::KeySlot, "random_delay_max_ms", randomDelayMax),
};
// The lighting records are not listed, as KeepConfigEdits handles them one by one with
// kLightFields.
constexpr FieldBytes kProfileFields[] = {
    D73_FIELD(engine::ProfileRecord, "name", name),
    D73_FIELD(engine::ProfileRecord, "slot_value", slotValueName),
    D73_FIELD(engine::ProfileRecord, "linked_program", linkedProgram),
    D73_FIELD(engine::ProfileRecord, "switch_lock", switchLock),
};
constexpr FieldBytes kLightFields[] = {
    D73_FIELD(engine::ModeLightRecord, "colour", colour),
    D73_FIELD(engine::ModeLightRecord, "reserved1", reserved1),
    D73_FIELD(engine::ModeLightRecord, "reserved2", reserved2),
    D73_FIELD(engine::ModeLightRecord, "screen_saver_only", screenSaverOnly),
    D73_FIELD(engine::ModeLightRecord, "effect", effectOn),
    D73_FIELD(engine::ModeLightRecord, "effect_kind", effectKind),
    D73_FIELD(engine::ModeLightRecord, "speed_index", speedIndex),
};
// The profile count needs no entry: ParseConfiguration refuses a "raw" that changes it before
// these fields are compared.
constexpr FieldBytes kConfigFields[] = {
    D73_FIELD(engine::ConfigBlock, "agent_disabled", agentDisabled),
    D73_FIELD(engine::ConfigBlock, "osd_enabled", osdEnabled),
};
#undef D73_FIELD

// An absent field becomes null, so absent on both sides counts as equal, while absent on one side
// only counts as an edit.
Json FieldOf(const Json& readable, std::string_view name) {
    const Json* v = Find(readable, name);
    return v == nullptr ? Json() : *v;
}

// "raw" carries what the readable fields cannot say, such as the bytes after
// a text's or a macro's end. Where the user edited a field since the export,
// the edit wins: the field is stored as the file says and what "raw" kept of
// it is dropped.
template <class Record, class Readable>
void KeepEdits(const Record& built, Record& stored, std::span<const FieldBytes> fields,
               Readable readable) {
    // Both views are taken before anything is copied, so each field is judged by the record as
    // "raw" left it.
    const Json wanted = readable(built);
    const Json got = readable(stored);
    const auto from = std::as_bytes(std::span(&built, 1));
    const auto to = std::as_writable_bytes(std::span(&stored, 1));
    for (const FieldBytes& field : fields) {
        // Equal fields keep the stored bytes and with them the hidden tail. Say "raw" holds "old"
        // from unit 5 of a name that was "Game", and the user typed "Gamers1": laying "raw" over
        // it gives "Gamerold", which differs from the file, so the whole field is copied from
        // built and the old tail is gone.
        if (FieldOf(wanted, field.name) != FieldOf(got, field.name)) {
            std::memcpy(to.data() + field.offset, from.data() + field.offset, field.size);
        }
    }
}

// What "raw" leaves of the readable fields after KeepEdits must be what the
// file says.
void CheckRawKeptReadable(const Json& before, const Json& after, const std::string& path) {
    // The diff is a JSON Patch, a list of operations that is empty when both sides are equal; the
    // first one's path is enough for the message. It has to run after KeepEdits, or every edit
    // that "raw" overlaps would be refused.
    const Json changes = Json::diff(before, after);
    if (!changes.empty()) {
        Refuse(path, "would change " + changes[0]["path"].get<std::string>() +
                         "; remove \"raw\" where the fields it lies in were edited");
    }
}

// The first of "key", "delay_ms" and "shortcut" that is present decides the kind, and CheckObject
// then gets only the names that kind may have. So a step with both a key and a delay is refused
// rather than half read.
engine::MacroStep ParseStep(const Json& value, const std::string& path) {
    if (!value.is_object()) {
        Refuse(path, "a step such as {\"key\": \"A\", \"down\": true} is expected");
    }
    if (const Json* key = Find(value, "key")) {
        CheckObject(value, path, {"key", "down"});
        std::uint8_t vk = 0;
        if (key->is_string()) {
            const auto named = KeyFromName(key->get_ref<const std::string&>());
            if (!named) {
                Refuse(Member(path, "key"),
                       "unknown key name \"" + key->get_ref<const std::string&>() + "\"");
            }
            vk = *named;
        } else {
            // Numbers are taken as well as names because export writes the bare code of a key that
            // has no name.
            vk = static_cast<std::uint8_t>(Unsigned(*key, Member(path, "key"), 0xFF));
        }
        // These codes mean something else in the vk field: the end code would cut the macro short
        // there, and 200, being within 193 to 212, would be read as a shortcut.
        if (vk == engine::kStepEnd || vk == engine::kStepDelay || engine::IsShortcutCode(vk)) {
            Refuse(Member(path, "key"), "not a key code: " + std::to_string(vk));
        }
        const Json* down = Find(value, "down");
        if (down == nullptr || !down->is_boolean()) {
            Refuse(Member(path, "down"), "true (press) or false (release) is expected");
        }
        return {vk, 0, down->get<bool>() ? engine::kKeyDown : engine::kKeyUp};
    }
    if (const Json* delay = Find(value, "delay_ms")) {
        CheckObject(value, path, {"delay_ms"});
        return {engine::kStepDelay, 0, U16(*delay, Member(path, "delay_ms"))};
    }
    if (const Json* shortcut = Find(value, "shortcut")) {
        CheckObject(value, path, {"shortcut"});
        std::uint8_t code = 0;
        if (shortcut->is_string()) {
            const auto named = ShortcutFromName(shortcut->get_ref<const std::string&>());
            if (!named) {
                Refuse(Member(path, "shortcut"),
                       "unknown shortcut \"" + shortcut->get_ref<const std::string&>() + "\"");
            }
            code = *named;
        } else {
            // The upper limit is applied before the narrowing, so the code fits a byte. The lower
            // one is left to IsShortcutCode: 100 gets past Unsigned and is refused there.
            code = static_cast<std::uint8_t>(
                Unsigned(*shortcut, Member(path, "shortcut"), engine::kLastShortcut));
            if (!engine::IsShortcutCode(code)) {
                Refuse(Member(path, "shortcut"), "shortcut codes are 193 to 212");
            }
        }
        return {code, 0, 0};
    }
    // Refuse does not come back, which is why no step is returned here.
    Refuse(path, "a step needs \"key\", \"delay_ms\" or \"shortcut\"");
}

// Writes only the steps given, so the slot must come fresh from ResetSlot, which has zeroed the
// others. A list of exactly kMacroSteps steps is accepted and leaves no room for an end step;
// ReadableSlot then stops at the end of the array.
void ParseMacro(const Json& value, const std::string& path, engine::KeySlot& slot) {
    if (!value.is_array()) {
        Refuse(path, "a list of steps is expected");
    }
    if (value.size() > engine::kMacroSteps) {
        Refuse(path, "too many steps (" + std::to_string(value.size()) + ", at most " +
                         std::to_string(engine::kMacroSteps) + ")");
    }
    for (std::size_t i = 0; i < value.size(); ++i) {
        slot.macro[i] = ParseStep(value[i], Element(path, i));
    }
}

// Bytes beyond those given stay as ResetSlot left them, zero. That is what lets export cut
// trailing zeros.
void ParseReservedText(const Json& value, const std::string& path, engine::KeySlot& slot) {
    const auto bytes =
        value.is_string() ? FromHex(value.get_ref<const std::string&>()) : std::nullopt;
    if (!bytes || bytes->size() > sizeof slot.reservedText) {
        Refuse(path, "up to 520 bytes as hexadecimal digits in pairs are expected");
    }
    std::memcpy(&slot.reservedText, bytes->data(), bytes->size());
}

// "#RRGGBB" as the stored 0x00BBGGRR.
std::uint32_t ParseColour(const Json& value, const std::string& path) {
    // The length is tested first, so that reading the first character and cutting it off are
    // valid, and so that six digits remain, which give the three bytes used below.
    const bool ok = value.is_string() && value.get_ref<const std::string&>().size() == 7 &&
                    value.get_ref<const std::string&>()[0] == '#';
    const auto bytes = ok ? FromHex(value.get_ref<const std::string&>().substr(1)) : std::nullopt;
    if (!bytes) {
        Refuse(path, "a colour such as \"#FF8000\" is expected");
    }
    const auto byte = [&](std::size_t i) { return std::to_integer<std::uint32_t>((*bytes)[i]); };
    // "#FF8000" gives the bytes FF, 80, 00 and so 0xFF | 0x80 << 8 | 0 = 0x000080FF, the reverse
    // of Colour.
    return byte(0) | byte(1) << 8 | byte(2) << 16;
}

// A field a record takes from the file where the file has it: its name and
// how its value is read into the record.
template <class Record>
struct FieldRead {
    std::string_view name;
    // The path passed in already ends with the field's name, ready for an error message. Being a
    // plain function pointer, it takes ParseMacro as well as lambdas without captures.
    void (*read)(const Json& value, const std::string& path, Record& record);
};

// The fields object has, read in the table's order, so that of several
// faults the first in the table is the one reported.
template <class Record, std::size_t N>
void ReadFields(const Json& object, const std::string& path, const FieldRead<Record> (&fields)[N],
                Record& record) {
    // A field the file leaves out is not touched, so the record must already hold its defaults
    // when this is called. Names in the object that the table lacks are passed over here; callers
    // run CheckObject first.
    for (const FieldRead<Record>& field : fields) {
        if (const Json* v = Find(object, field.name)) {
            field.read(*v, Member(path, field.name), record);
        }
    }
}

constexpr FieldRead<engine::ModeLightRecord> kLightReads[] = {
    {"colour", [](auto& v, auto& at, auto& light) { light.colour = ParseColour(v, at); }},
    {"effect", [](auto& v, auto& at, auto& light) { light.effectOn = Flag(v, at); }},
    {"effect_kind",
     [](auto& v, auto& at, auto& light) {
         // The limit spans all 32 bits, so a kind without a name can be given as a number, as
         // export writes it.
         light.effectKind = NamedNumber(v, at, kEffectKindNames, 0xFFFFFFFFu);
     }},
    {"speed_index",
     [](auto& v, auto& at, auto& light) {
         light.speedIndex = static_cast<std::uint32_t>(Unsigned(v, at, kSpeedIndexMax));
     }},
    {"screen_saver_only",
     [](auto& v, auto& at, auto& light) { light.screenSaverOnly = Flag(v, at); }},
    {"reserved1",
     [](auto& v, auto& at, auto& light) { light.reserved1 = HexNumber(v, at, 0xFFFFFFFFu); }},
    {"reserved2",
     [](auto& v, auto& at, auto& light) { light.reserved2 = HexNumber(v, at, 0xFFFFFFFFu); }},
};

// Adding a field takes more than an entry here: BuildSlot's list of allowed names, kSlotFields and
// ReadableSlot need it too, or it is refused, not restored after an edit, or not exported.
constexpr FieldRead<engine::KeySlot> kSlotReads[] = {
    {"action",
     [](auto& v, auto& at, auto& slot) { slot.action = NamedValue(v, at, kActionNames); }},
    {"play",
     [](auto& v, auto& at, auto& slot) { slot.playMode = NamedValue(v, at, kPlayModeNames); }},
    {"repeat_count", [](auto& v, auto& at, auto& slot) { slot.repeatCount = U16(v, at); }},
    {"post_delay_ms", [](auto& v, auto& at, auto& slot) { slot.postDelay = U16(v, at); }},
    {"record_delay",
     [](auto& v, auto& at, auto& slot) { slot.delayMode = NamedValue(v, at, kDelayModeNames); }},
    {"fixed_delay_ms", [](auto& v, auto& at, auto& slot) { slot.fixedDelay = U16(v, at); }},
    {"random_delay_max_ms",
     [](auto& v, auto& at, auto& slot) { slot.randomDelayMax = U16(v, at); }},
    {"program",
     [](auto& v, auto& at, auto& slot) { engine::SetText(slot.programPath, FieldText(v, at)); }},
    {"macro", ParseMacro},
    {"key_index",
     [](auto& v, auto& at, auto& slot) {
         // Replaces the index ResetSlot took from the slot's position, for slots stored with a
         // different one.
         slot.keyIndex = static_cast<std::uint8_t>(Unsigned(v, at, 0xFF));
     }},
    {"reserved_word",
     [](auto& v, auto& at, auto& slot) {
         slot.reserved = static_cast<std::uint16_t>(HexNumber(v, at, kU16Max));
     }},
    {"reserved_text_hex", ParseReservedText},
};

// Expects light to hold the values of NewProfileLighting, which is what export compared with when
// it left fields out.
void ParseLighting(const Json& value, const std::string& path, engine::ModeLightRecord& light) {
    CheckObject(value, path,
                {"colour", "effect", "effect_kind", "speed_index", "screen_saver_only", "reserved1",
                 "reserved2"});
    ReadFields(value, path, kLightReads, light);
}

// Fills one record from its object. "keys" is allowed here but not read, as key assignments live
// in a table of their own that ParseConfiguration builds later.
void ParseProfile(const Json& value, const std::string& path, engine::ProfileRecord& profile) {
    CheckObject(value, path,
                {"name", "slot_value", "linked_program", "switch_lock", "lighting", "keys"});
    // Clears padding and the space after the texts as well. Export compares whole records byte by
    // byte, so any leftover here would show up as a false difference in "raw".
    std::memset(&profile, 0, sizeof profile);
    if (const Json* v = Find(value, "name")) {
        engine::SetText(profile.name, FieldText(*v, Member(path, "name")));
    }
    const Json* slotValue = Find(value, "slot_value");
    // There is no default for this value: it is the name under which the profile's table is stored
    // and found.
    if (slotValue == nullptr) {
        Refuse(Member(path, "slot_value"), "missing (the value that holds the key assignments)");
    }
    const std::u16string slotName = FieldText(*slotValue, Member(path, "slot_value"));
    if (slotName.empty()) {
        Refuse(Member(path, "slot_value"), "must not be empty");
    }
    engine::SetText(profile.slotValueName, slotName);
    if (const Json* v = Find(value, "linked_program")) {
        engine::SetText(profile.linkedProgram, FieldText(*v, Member(path, "linked_program")));
    }
    if (const Json* v = Find(value, "switch_lock")) {
        profile.switchLock = Flag(*v, Member(path, "switch_lock"));
    }
    // Must come before "lighting" is read, since a file may leave out the list or single fields in
    // it.
    for (engine::ModeLightRecord& light : profile.modeLights) {
        light = NewProfileLighting();
    }
    if (const Json* v = Find(value, "lighting")) {
        const std::string at = Member(path, "lighting");
        if (!v->is_array() || v->size() != engine::kModes) {
            Refuse(at, "a list of three modes is expected");
        }
        for (std::uint32_t m = 0; m < engine::kModes; ++m) {
            ParseLighting((*v)[m], Element(at, m), profile.modeLights[m]);
        }
    }
}

// A whole table from the "keys" object; a slot left out is a reset slot.
std::unique_ptr<engine::KeySlotTable> ParseTable(const Json& value, const std::string& path,
                                                 int format) {
    // The mode names here and the key names below are spelled out, so they have to grow with
    // kModes and kKeysPerMode, or the new labels would be refused.
    CheckObject(value, path, {"M1", "M2", "M3"});
    auto table = std::make_unique<engine::KeySlotTable>();
    engine::ResetKeySlots(*table);
    for (std::uint32_t m = 0; m < engine::kModes; ++m) {
        const Json* mode = Find(value, ModeLabel(m));
        if (mode == nullptr) {
            continue;
        }
        const std::string modePath = Member(path, ModeLabel(m));
        CheckObject(*mode, modePath, {"G1", "G2", "G3", "G4", "G5", "G6"});
        for (std::uint32_t k = 0; k < engine::kKeysPerMode; ++k) {
            const Json* slot = Find(*mode, GKeyLabel(k));
            if (slot == nullptr) {
                continue;
            }
            const std::string slotPath = Member(modePath, GKeyLabel(k));
            engine::KeySlot& target = table->slots[m][k];
            // Resets the slot again, this time by the file's format: a slot listed in a format 1
            // file without "reserved_word" gets 0, while one not listed keeps what ResetKeySlots
            // set.
            BuildSlot(*slot, slotPath, k, target, format);
            if (const Json* raw = Find(*slot, "raw")) {
                // This copy has to be taken before "raw" is applied, as it is the only record of
                // what the readable fields said.
                const auto built = std::make_unique<engine::KeySlot>(target);
                ApplyRaw(*raw, Member(slotPath, "raw"),
                         std::as_writable_bytes(std::span(&target, 1)));
                const auto readable = [k](const engine::KeySlot& s) { return ReadableSlot(s, k); };
                KeepEdits(*built, target, kSlotFields, readable);
                CheckRawKeptReadable(readable(*built), readable(target), Member(slotPath, "raw"));
            }
        }
    }
    return table;
}

// The whole block, field by field: the switches, then every used profile's
// texts and switch, then its three lighting records.
void KeepConfigEdits(const engine::ConfigBlock& built, engine::ConfigBlock& stored) {
    // Compared as on or off, so a stored value of 2 kept by "raw" counts as unchanged beside a
    // built 1 and survives.
    const auto switches = [](const engine::ConfigBlock& c) {
        return Json{{"agent_disabled", c.agentDisabled != 0}, {"osd_enabled", c.osdEnabled != 0}};
    };
    KeepEdits(built, stored, kConfigFields, switches);
    // Indexes both blocks by the stored count, so the caller must first make sure that "raw" has
    // not changed it.
    for (std::uint32_t i = 0; i < stored.profileCount; ++i) {
        const std::string at = Element("profiles", i);
        const engine::ProfileRecord& want = built.profiles[i];
        engine::ProfileRecord& got = stored.profiles[i];
        KeepEdits(want, got, kProfileFields, ReadableProfile);
        for (std::uint32_t m = 0; m < engine::kModes; ++m) {
            KeepEdits(want.modeLights[m], got.modeLights[m], kLightFields, ReadableLighting);
        }
        // ReadableProfile includes the lighting, so the loop over the modes has to finish before
        // this check.
        CheckRawKeptReadable(ReadableProfile(want), ReadableProfile(got), "raw");
    }
    CheckRawKeptReadable(switches(built), switches(stored), "raw");
}

}  // namespace

// The values a missing field stands for. Export leaves out fields equal to these, so changing one
// changes the meaning of files already written. The memset also clears padding, which the byte
// comparison in export relies on.
void ResetSlot(engine::KeySlot& slot, std::uint32_t key, int format) {
    std::memset(&slot, 0, sizeof slot);
    slot.keyIndex = static_cast<std::uint8_t>(key);
    slot.playMode = engine::PlayOnce;
    slot.repeatCount = 1;
    slot.postDelay = 50;
    slot.delayMode = engine::DelayFixed;
    // Format 2 leaves this word out when it is 50, while in format 1 a missing word means 0, so
    // the same gap in a file reads differently by format.
    slot.reserved = format == kFirstFormat ? 0 : 50;
    slot.fixedDelay = 50;
    slot.randomDelayMax = 1000;
}

// Gives colour 0xFF, which the file would show as "#FF0000", speed 6, and zero for the other
// fields. As with ResetSlot, files that leave a field out depend on these values.
engine::ModeLightRecord NewProfileLighting() {
    engine::ModeLightRecord light{};
    light.colour = 0xFF;
    light.speedIndex = 6;
    return light;
}

// Accepts "raw" without applying it: ParseTable does that afterwards, once it has a copy of the
// slot built here.
void BuildSlot(const Json& value, const std::string& path, std::uint32_t key, engine::KeySlot& slot,
               int format) {
    CheckObject(value, path,
                {"action", "play", "repeat_count", "post_delay_ms", "record_delay",
                 "fixed_delay_ms", "random_delay_max_ms", "program", "macro", "key_index",
                 "reserved_word", "reserved_text_hex", "raw"});
    ResetSlot(slot, key, format);
    ReadFields(value, path, kSlotReads, slot);
}

// Reads the switches and the profiles only. The format, the current profile and mode, and "raw"
// are allowed at the root but left to ParseConfiguration.
void BuildConfig(const Json& root, engine::ConfigBlock& config) {
    CheckObject(root, "",
                {"format", "agent_disabled", "osd_enabled", "current_profile", "current_mode",
                 "profiles", "raw"});
    // Profile records past the count stay zero, so whatever a stored block holds there reaches the
    // file through "raw".
    std::memset(&config, 0, sizeof config);
    if (const Json* v = Find(root, "agent_disabled")) {
        config.agentDisabled = Flag(*v, "agent_disabled");
    }
    if (const Json* v = Find(root, "osd_enabled")) {
        config.osdEnabled = Flag(*v, "osd_enabled");
    }
    const Json* profiles = Find(root, "profiles");
    if (profiles == nullptr || !profiles->is_array() || profiles->empty()) {
        Refuse("profiles", "a list of at least one profile is expected");
    }
    // Has to precede the loop, which writes into the fixed array config.profiles by index.
    if (profiles->size() > engine::kMaxProfiles) {
        Refuse("profiles", "too many profiles (" + std::to_string(profiles->size()) + ", at most " +
                               std::to_string(engine::kMaxProfiles) + ")");
    }
    config.profileCount = static_cast<std::uint32_t>(profiles->size());
    for (std::uint32_t i = 0; i < config.profileCount; ++i) {
        ParseProfile((*profiles)[i], Element("profiles", i), config.profiles[i]);
    }
}

Configuration ParseConfiguration(const Json& root) {
    if (!root.is_object()) {
        Refuse("", "an object is expected");
    }
    // A file without "format" is read as the current one, so a missing "reserved_word" means 50
    // there.
    int format = kFormat;
    if (const Json* v = Find(root, "format")) {
        if (*v != kFirstFormat && *v != kFormat) {
            Refuse("format", "this tool reads formats 1 and 2");
        }
        format = v->get<int>();
    }
    Configuration c;
    BuildConfig(root, *c.config);
    const Json& profiles = root.at("profiles");
    if (const Json* raw = Find(root, "raw")) {
        const auto built = std::make_unique<engine::ConfigBlock>(*c.config);
        ApplyRaw(*raw, "raw", std::as_writable_bytes(std::span(c.config.get(), 1)));
        // Everything below pairs record i with list entry i, and the loops run to the record's
        // count, so the two must agree.
        if (c.config->profileCount != profiles.size()) {
            Refuse("raw", "changes the number of profiles");
        }
        KeepConfigEdits(*built, *c.config);
    }
    const std::uint32_t count = c.config->profileCount;
    if (const Json* v = Find(root, "current_profile")) {
        // The file counts from 1 and the configuration from 0: with three profiles, 3 is stored as
        // 2, and count is passed as the highest allowed.
        c.currentProfile = Ordinal(*v, "current_profile", count) - 1;
    }
    if (const Json* v = Find(root, "current_mode")) {
        c.currentMode = Ordinal(*v, "current_mode", engine::kModes) - 1;
    }
    // Names as the records hold them once "raw" is applied.
    std::vector<std::u16string> names;
    std::vector<std::u16string> slotValues;
    // Collected for all profiles before any is checked, since a name must differ from the slot
    // values of later profiles too, and from its own.
    for (std::uint32_t i = 0; i < count; ++i) {
        names.emplace_back(engine::TextView(c.config->profiles[i].name).view());
        slotValues.emplace_back(engine::TextView(c.config->profiles[i].slotValueName).view());
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::string at = Element("profiles", i);
        const auto clash = [&](std::u16string_view a) {
            return std::any_of(std::begin(kOtherValues), std::end(kOtherValues),
                               [&](std::u16string_view b) { return SameValueName(a, b); });
        };
        if (clash(slotValues[i])) {
            Refuse(Member(at, "slot_value"), "names one of the agent's own values");
        }
        if (clash(names[i]) ||
            std::any_of(slotValues.begin(), slotValues.end(),
                        [&](const std::u16string& s) { return SameValueName(names[i], s); })) {
            Refuse(Member(at, "name"),
                   "is also the name of a stored value, which the agent would load as a "
                   "profile table");
        }
        const Json* keys = Find(profiles[i], "keys");
        // Without keys no table is added for this profile, which is how an exported null comes
        // back.
        if (keys == nullptr || keys->is_null()) {
            continue;
        }
        auto table = ParseTable(*keys, Member(at, "keys"), format);
        // Searches by comparison, not by the map's own lookup, because "Slot1" and "SLOT1" name
        // the same registry value and must share one table.
        const auto same = std::find_if(c.tables.begin(), c.tables.end(), [&](const auto& entry) {
            return SameValueName(entry.first, slotValues[i]);
        });
        // The first profile's spelling becomes the map key. A later profile with the same slot
        // value may repeat the keys, but its table has to match byte for byte, as only one can be
        // stored.
        if (same == c.tables.end()) {
            c.tables.emplace(slotValues[i], std::move(table));
        } else if (std::memcmp(same->second.get(), table.get(), sizeof *table) != 0) {
            Refuse(Member(at, "keys"),
                   "differs from another profile's keys stored under the same slot value");
        }
    }
    return c;
}

}  // namespace profile_formats
