// Writing a profile into the keyboard: the records of each mode as the
// stand-in keyboard reads them, the order of records, waits and progress
// reports, and what happens without a device, a settings key or a fit.
#include "device/profile_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "companions/companion_names.h"
#include "device/device_request.h"
#include "device/macro_device_stream.h"
#include "engine/config_block.h"
#include "engine/key_slot.h"
#include "engine/shortcut_code.h"
#include "engine/text_field.h"
#include "platform/sim/sim_control.h"
#include "platform/threads.h"
#include "tests/device/stand_in_device.h"
#include "tests/engine/slot_builder.h"
#include "tests/support/settings_registry.h"
#include "tools/companion_standins/companion_standins.h"
#include "tools/driver_standin/keyboard_records.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using driver_standin::DirectoryEntry;
using driver_standin::StreamRecord;
using engine_test::Step;
using ModeSlots = std::span<engine::KeySlot, engine::kKeysPerMode>;

constexpr std::uint32_t kProfile = 1;
// Must match the name that SetUp gives to profile kProfile.
const std::u16string kSlotValue = u"slots1";

// Sets action, steps, post delay and play mode together, so that nothing from an earlier use of
// these fields is left over.
void Macro(engine::KeySlot& slot, std::initializer_list<Step> steps, std::uint16_t postDelay = 0,
           std::uint8_t playMode = engine::PlayOnce) {
    slot.action = engine::ActionMacro;
    engine_test::SetSteps(slot, steps);
    slot.postDelay = postDelay;
    slot.playMode = playMode;
}

// A held key is read from the first step; the value beside it stays 0.
void HoldKey(engine::KeySlot& slot, std::uint8_t vk) {
    slot.action = engine::ActionHoldKey;
    engine_test::SetSteps(slot, {{vk, 0}});
}

// Every step a shortcut: 12 bytes each in the keyboard's form.
void Shortcuts(engine::KeySlot& slot, std::size_t count, std::uint16_t postDelay = 0) {
    slot.action = engine::ActionMacro;
    // Runs over the whole slot, not just count steps, so that the rest becomes end steps.
    for (std::size_t i = 0; i < engine::kMacroSteps; ++i) {
        const std::uint8_t vk = i < count ? std::uint8_t{engine::ShortcutCut} : engine::kStepEnd;
        slot.macro[i] = {vk, 0, 0};
    }
    slot.postDelay = postDelay;
}

// Key 0 a 12-byte macro, key 1 holds A, the others nothing.
void ThreeKeyMode(ModeSlots slots) {
    // Press, release, post delay and repeat take three bytes each, which makes 12. The held key
    // adds one byte, so the mode has 13 bytes of data.
    Macro(slots[0], {{65, 1}, {65, 0}}, 50);
    HoldKey(slots[1], 65);
}

// The usual path is to fill slots through Mode(), call StoreTable() and then Write(). The writer
// reads the slots from the stored value, so changes to the table after StoreTable() don't reach
// it.
class ProfileWriterTest : public device_test::StandInDeviceTest {
  protected:
    void SetUp() override {
        StandInDeviceTest::SetUp();
        config->profileCount = 3;
        for (std::uint32_t p = 0; p < 3; ++p) {
            // Gives the profiles the names slots0, slots1 and slots2, so that a wrong profile
            // index leads to a value that was never stored.
            engine::SetText(config->profiles[p].slotValueName,
                            u"slots" + std::u16string(1, static_cast<char16_t>(u'0' + p)));
        }
        // Starts a fresh log of the requested pauses. Tests that write more than once call it
        // again before each write.
        platform::sim::recordSleeps();
    }

    // A view into the table, not a copy. It must be fetched again after the table is replaced.
    ModeSlots Mode(std::uint32_t mode) { return ModeSlots(table->slots[mode]); }

    // Stores the table as its plain memory image, the form in which the value holds the slots.
    void StoreTable() {
        settings_registry::Bytes bytes(sizeof(engine::KeySlotTable));
        std::memcpy(bytes.data(), table.get(), bytes.size());
        settings_registry::Store(kSlotValue, bytes);
    }

    void Write(std::uint64_t profile = kProfile) {
        device::WriteProfileToDevice(driver, *config, profile, devicePlugged);
    }

    // Each request as a line: sent commands with their parameters, status
    // queries as "ready?".
    std::vector<std::string> Transcript() const {
        // A directory for the first mode reads "16 v0 i1 n95": command 16, value 0, index 1, 95
        // bytes of data.
        std::vector<std::string> lines;
        for (const auto& request : standIn->commands()) {
            if (request.code == driver_standin::kQueryCommand) {
                lines.push_back("ready?");
            } else if (const auto command = driver_standin::ReadSentCommand(request)) {
                lines.push_back(std::to_string(command->command) + " v" +
                                std::to_string(command->value) + " i" +
                                std::to_string(command->index) + " n" +
                                std::to_string(command->data.size()));
            } else {
                // Keeps a request of unknown form in its place, so that it breaks the comparison
                // instead of vanishing.
                lines.push_back("other");
            }
        }
        return lines;
    }

    std::unique_ptr<engine::ConfigBlock> config = std::make_unique<engine::ConfigBlock>();
    std::unique_ptr<engine::KeySlotTable> table = std::make_unique<engine::KeySlotTable>();
    std::int32_t devicePlugged = 1;
};

std::vector<std::pair<platform::WParam, platform::LParam>> Progress(
    const companion_standins::StandinWindow& program) {
    std::vector<std::pair<platform::WParam, platform::LParam>> reports;
    for (const auto& m : program.received(companions::WM_CONFIG_PROGRESS)) {
        reports.emplace_back(m.wParam, m.lParam);
    }
    return reports;
}

// The ten reports of a complete write, in tenths, each with 1 as the second parameter.
const std::vector<std::pair<platform::WParam, platform::LParam>> kFullProgress{
    {10, 1}, {20, 1}, {30, 1}, {40, 1}, {50, 1}, {60, 1}, {70, 1}, {80, 1}, {90, 1}, {100, 1}};

// One mode's slots and what the three records sent for it must contain. Each directory entry gives
// a key's kind, its offset in the data and its length.
struct ModeCase {
    const char* name;
    std::function<void(ModeSlots)> fill;
    bool stored;  // false: the key exists, the value does not
    std::array<DirectoryEntry, 6> entries;
    Bytes data;
    std::uint32_t dataPauseMs;
    std::array<std::uint8_t, 6> playKinds;
};

// In the first case the held key begins at offset 12, right behind the 12-byte macro. In the
// second, empty macros keep kind 0x20 with length 0, and the one after the held key has offset 1.
// A launch key has an empty entry but still sends its play kind. Toggle gives 3, while-held 2,
// once and repeat-count 1, and the unknown mode 7 gives 0.
const std::vector<ModeCase> kModeCases{
    {"ThreeKeyMode",
     ThreeKeyMode,
     true,
     {{{0x20, 0, 12}, {0x10, 12, 1}, {}, {}, {}, {}}},
     {0x84, 0x04, 0x01, 0x84, 0x04, 0x00, 0x87, 0x00, 0x32, 0x86, 0x00, 0x01, 0x04},
     13,
     {1, 1, 1, 1, 1, 1}},
    {"LaunchKeyAndEmptyMacros",
     [](ModeSlots slots) {
         slots[0].action = engine::ActionLaunch;
         slots[0].playMode = engine::PlayToggle;
         Macro(slots[1], {}, 50, engine::PlayWhileHeld);
         Macro(slots[2], {{201, 1}, {207, 0}}, 50);
         HoldKey(slots[3], 65);
         Macro(slots[4], {}, 0, engine::PlayRepeatCount);
         slots[5].playMode = 7;
     },
     true,
     {{{}, {0x20, 0, 0}, {0x20, 0, 0}, {0x10, 0, 1}, {0x20, 1, 0}, {}}},
     {0x04},
     1,
     {3, 2, 1, 1, 1, 0}},
    {"MissingValueReadsAsZero", [](ModeSlots) {}, false, {}, {}, 0, {1, 1, 1, 1, 1, 1}},
};

TEST_F(ProfileWriterTest, ModeRecordsByBytesAndByMeaning) {
    OpenDevice();
    for (std::size_t i = 0; i < kModeCases.size(); ++i) {
        const ModeCase& c = kModeCases[i];
        SCOPED_TRACE(c.name);
        // Puts the cases into different modes, so that the index sent with each record is checked
        // for more than one mode.
        const auto mode = static_cast<std::uint32_t>(i % engine::kModes);
        // Starts from empty slots; the previous case's keys would otherwise still be in its mode.
        table = std::make_unique<engine::KeySlotTable>();
        c.fill(Mode(mode));
        StoreTable();
        // The table is stored in both cases, so the settings key exists; the second name just has
        // no value under it.
        engine::SetText(config->profiles[kProfile].slotValueName,
                        c.stored ? kSlotValue : u"neverStored");
        standIn->clearRequests();
        platform::sim::recordSleeps();

        // The directory tells where each key's bytes lie, so it goes first, then the data, then
        // the play kinds.
        device::SendMacroDirectory(driver, *config, kProfile, mode);
        device::SendMacroData(driver, *config, kProfile, mode);
        device::SendPlayKinds(driver, *config, kProfile, mode);

        const auto sent = SentCommands();
        // A mode without data sends no data record at all, not an empty one.
        ASSERT_EQ(sent.size(), c.data.empty() ? 2u : 3u);
        for (const auto& command : sent) {
            EXPECT_EQ(command.value, 0);
            EXPECT_EQ(command.index, mode + 1);
        }
        const auto& directory = sent.front();
        EXPECT_EQ(directory.command, 16);
        // Five header bytes and 18 entries of five bytes: 5 + 18 * 5 = 95. The space is the same
        // however few keys are used.
        ASSERT_EQ(directory.data.size(), 95u);
        const auto total = static_cast<std::uint8_t>(c.data.size());
        // 0x00 0x5F is the record's own length of 95, and the last two bytes hold the data length,
        // both high byte first. The totals here are at most 13, so the high byte is 0.
        EXPECT_EQ(Bytes(directory.data.begin(), directory.data.begin() + 5),
                  (Bytes{6, 0, 0x5F, 0, total}));
        const auto read = driver_standin::ReadDirectory(directory.data);
        ASSERT_TRUE(read);
        // The record has room for 18 entries, but a mode has six keys; the other twelve must be
        // zero.
        for (std::size_t e = 0; e < 18; ++e) {
            EXPECT_EQ(read->entries[e], e < 6 ? c.entries[e] : DirectoryEntry{}) << "entry " << e;
        }
        if (!c.data.empty()) {
            EXPECT_EQ(sent[1].command, 18);
            EXPECT_EQ(sent[1].data, c.data);
        }
        const auto& kinds = sent.back();
        EXPECT_EQ(kinds.command, 22);
        // One leading byte and 18 pairs make 37. The first six pairs hold 0xD0 plus the key number
        // and the play kind; the rest stay zero.
        Bytes expectedKinds(37, 0);
        expectedKinds[0] = 6;
        for (std::size_t k = 0; k < 6; ++k) {
            expectedKinds[1 + 2 * k] = static_cast<std::uint8_t>(0xD0 + k);
            expectedKinds[2 + 2 * k] = c.playKinds[k];
        }
        EXPECT_EQ(kinds.data, expectedKinds);

        // 50 ms follow the directory and the play kinds, while the pause after the data grows with
        // its length. Without data that pause is gone as well.
        const std::vector<std::uint32_t> pauses =
            c.data.empty() ? std::vector<std::uint32_t>{50, 50}
                           : std::vector<std::uint32_t>{50, c.dataPauseMs, 50};
        EXPECT_EQ(platform::sim::sleepLog().askedMs, pauses);
        for (const auto& key : standIn->storedModes()[mode].keys()) {
            EXPECT_TRUE(key.insideData);
            EXPECT_TRUE(key.wholeRecords);
        }
    }
}

// Toggle shows up in the play kind alone: the stream still ends with a repeat of 1. Keys without
// an action have kind 0x00 but play kind 1, which is what a zeroed play mode gives.
TEST_F(ProfileWriterTest, TheKeyboardHoldsTheThreeKeyModeAsMeant) {
    OpenDevice();
    ThreeKeyMode(Mode(1));
    table->slots[1][0].playMode = engine::PlayToggle;
    StoreTable();
    Write();
    const auto keys = standIn->storedModes()[1].keys();
    ASSERT_EQ(keys.size(), 6u);
    EXPECT_EQ(keys[0].kind, 0x20);
    EXPECT_EQ(keys[0].playKind, 3);
    EXPECT_EQ(keys[0].records,
              (std::vector{StreamRecord::Key(0x04, true), StreamRecord::Key(0x04, false),
                           StreamRecord::Delay(50), StreamRecord::Repeat(1)}));
    EXPECT_EQ(keys[1].kind, 0x10);
    EXPECT_EQ(keys[1].heldUsage, 0x04);
    for (std::size_t k = 2; k < 6; ++k) {
        EXPECT_EQ(keys[k].kind, 0x00);
        EXPECT_EQ(keys[k].playKind, 1);
    }
}

// Fixes the whole conversation with the keyboard. It starts with key mode 1, sends three records
// per mode with a readiness query after each, and ends with the final key mode.
TEST_F(ProfileWriterTest, RecordsWaitsAndKeyModesInOrder) {
    OpenDevice();
    ThreeKeyMode(Mode(0));
    // A delay and the repeat record, three bytes each, give the 6 bytes of data for the third
    // mode.
    Macro(table->slots[2][3], {{255, 1000}});
    StoreTable();
    for (const std::uint32_t disabled : {0u, 1u}) {
        SCOPED_TRACE(disabled);
        config->agentDisabled = disabled;
        standIn->clearRequests();
        platform::sim::recordSleeps();
        Write();

        // A disabled agent leaves the keyboard in mode 1, the mode used during the write;
        // otherwise it ends in 48.
        const std::string finalMode = disabled != 0 ? "2 v1 i0 n0" : "2 v48 i0 n0";
        // The two queries in a row belong to the second mode, which has no data: the record is
        // left out, but its readiness query stays.
        const std::vector<std::string> expected{
            "2 v1 i0 n0",  "ready?",       "16 v0 i1 n95", "ready?",       "18 v0 i1 n13",
            "ready?",      "22 v0 i1 n37", "ready?",       "16 v0 i2 n95", "ready?",
            "ready?",      "22 v0 i2 n37", "ready?",       "16 v0 i3 n95", "ready?",
            "18 v0 i3 n6", "ready?",       "22 v0 i3 n37", "ready?",       finalMode};
        EXPECT_EQ(Transcript(), expected);
        EXPECT_EQ(driver.m_lastKeyMode, disabled != 0 ? 1 : 48);
        // Mode 2 has no data: no request and no pause.
        EXPECT_EQ(platform::sim::sleepLog().askedMs,
                  (std::vector<std::uint32_t>{50,  200, 50,  100, 13,  100, 50,  100, 50,  100,
                                              100, 50,  100, 50,  100, 6,   100, 50,  100, 50}));
    }
}

// Progress must not disturb the write. The requests are the same with a program that answers, one
// that says it isn't ready and none at all, and a report is answered before the next request goes
// out.
TEST_F(ProfileWriterTest, ProgressIsSentAndAnsweredBeforeTheNextRequest) {
    OpenDevice();
    for (std::uint32_t mode = 0; mode < engine::kModes; ++mode) {
        ThreeKeyMode(Mode(mode));
    }
    StoreTable();
    struct Case {
        const char* name;
        std::optional<platform::LResult> program;  // its answer to the query
        bool reported;
    };
    // Kept from the first case as the pattern for the other two.
    std::vector<std::string> firstTranscript;
    for (const Case c : {Case{"ready", 8, true}, Case{"no program", std::nullopt, false},
                         Case{"not ready", 0, false}}) {
        SCOPED_TRACE(c.name);
        // Declared before the program, so that they outlive it: the arrival callback uses both,
        // and locals are destroyed in reverse order.
        std::mutex seenMutex;
        std::vector<std::pair<std::size_t, std::size_t>> seen;  // requests at arrival, at answer
        std::unique_ptr<companion_standins::StandinWindow> program;
        if (c.program) {
            program = companion_standins::StartConfigProgram(*c.program);
            program->setOnArrival(companions::WM_CONFIG_PROGRESS, [&] {
                // Counted on arrival and again after the wait below. Equal counts show that the
                // writer stood still until the report was handled.
                const std::size_t before = standIn->commands().size();
                // A poster would send its next request meanwhile.
                platform::sleepMs(150);
                const std::lock_guard lock(seenMutex);
                seen.emplace_back(before, standIn->commands().size());
            });
        }
        standIn->clearRequests();
        Write();

        const auto transcript = Transcript();
        if (firstTranscript.empty()) {
            firstTranscript = transcript;
        }
        EXPECT_EQ(transcript, firstTranscript) << "the procedure is the same in every case";
        if (!program) {
            continue;
        }
        // The program is asked before each of the ten reports, not once per write. With the answer
        // 0 the questions go on, but no report follows.
        EXPECT_EQ(program->received(companions::WM_CONFIG_QUERY).size(), 10u);
        EXPECT_EQ(Progress(*program), c.reported ? kFullProgress : decltype(kFullProgress){});
        const std::lock_guard lock(seenMutex);
        // Right after each record: the key mode and a query come first, then
        // every record follows the previous one's readiness query.
        const std::vector<std::size_t> expected{3, 5, 7, 9, 11, 13, 15, 17, 19, 21};
        std::vector<std::size_t> arrivals;
        for (const auto& [before, after] : seen) {
            EXPECT_EQ(before, after);
            arrivals.push_back(before);
        }
        EXPECT_EQ(arrivals, c.reported ? expected : std::vector<std::size_t>{});
    }
}

// The driver is never opened here. The write still runs through its full sequence, so the
// configuration program sees its progress reach 100, and the last key mode is noted as 48 although
// no request went out.
TEST_F(ProfileWriterTest, WithoutDeviceOnlyPausesWaitsAndProgressRemain) {
    ThreeKeyMode(Mode(0));
    StoreTable();
    devicePlugged = 0;  // a device that is not there is not polled
    const auto program = companion_standins::StartConfigProgram();
    Write();
    EXPECT_TRUE(standIn->requests().empty());
    EXPECT_EQ(Progress(*program), kFullProgress);
    EXPECT_EQ(driver.m_lastKeyMode, 48);
    // The 13 shows that the slots are still read and converted: the pause is taken from the data's
    // length even though nothing is sent. The two modes without data have no such pause.
    EXPECT_EQ(platform::sim::sleepLog().askedMs,
              (std::vector<std::uint32_t>{50, 200, 50, 100, 13, 100, 50, 100, 50, 100, 100, 50, 100,
                                          50, 100, 100, 50, 100, 50}));
}

// Nothing is stored, so there is no settings key to read. This differs from a missing value under
// an existing key, which reads as zero and still sends its records.
TEST_F(ProfileWriterTest, WithoutSettingsKeyNoRecordIsSent) {
    OpenDevice();
    const auto program = companion_standins::StartConfigProgram();
    Write();
    // One query follows the opening key mode and nine stand where the records would have been.
    EXPECT_EQ(Transcript(), (std::vector<std::string>{
                                "2 v1 i0 n0", "ready?", "ready?", "ready?", "ready?", "ready?",
                                "ready?", "ready?", "ready?", "ready?", "ready?", "2 v48 i0 n0"}));
    EXPECT_EQ(Progress(*program), kFullProgress);
    // The nine waits of 100 stay, while the pauses that belong to the records are gone with them.
    EXPECT_EQ(
        platform::sim::sleepLog().askedMs,
        (std::vector<std::uint32_t>{50, 200, 100, 100, 100, 100, 100, 100, 100, 100, 100, 50}));
}

// Modes 0 and 1 as long as a slot table can be: no key fits. Mode 2 close
// to the limit: the keys that fit in order are written, the others are
// empty macros, and nothing passes the data field.
TEST_F(ProfileWriterTest, OverLongModesNeverPassTheDataField) {
    OpenDevice();
    for (std::uint32_t mode = 0; mode < 2; ++mode) {
        for (engine::KeySlot& slot : Mode(mode)) {
            // A full slot with a post delay takes 1360 * 12 + 6 = 16326 bytes, more than the data
            // field holds even for a single key.
            Shortcuts(slot, engine::kMacroSteps, 100);
        }
    }
    const ModeSlots last = Mode(2);
    // 600 shortcuts of 12 bytes and the repeat record of three make 7203. This leaves some space,
    // so the following keys show which of them still fit.
    Shortcuts(last[0], 600);                                   // 7203 bytes
    // A key that doesn't fit is passed over and takes no space, so the shorter keys after it still
    // get their turn.
    Shortcuts(last[1], engine::kMacroSteps);                   // 16323: never fits
    Shortcuts(last[2], 80);                                    // 963, up to 8166
    HoldKey(last[3], 65);                                      // 1, up to 8167
    Macro(last[4], {{65, 1}, {65, 0}, {66, 1}, {66, 0}});      // 15, up to 8182
    // The same steps as the key before, but the post delay adds three bytes, and 8182 + 18 = 8200
    // is past the limit.
    Macro(last[5], {{65, 1}, {65, 0}, {66, 1}, {66, 0}}, 20);  // 18: would reach 8200
    StoreTable();
    const auto program = companion_standins::StartConfigProgram();
    Write();

    EXPECT_EQ(Progress(*program), kFullProgress);
    const auto modes = standIn->storedModes();
    // A key that doesn't fit stays a macro, with length 0. Its offset is 0 here because nothing
    // was written before it.
    const DirectoryEntry empty{0x20, 0, 0};
    for (std::uint32_t mode = 0; mode < 2; ++mode) {
        ASSERT_TRUE(modes[mode].directory);
        EXPECT_EQ(modes[mode].directory->totalLength, 0);
        for (std::size_t e = 0; e < 6; ++e) {
            EXPECT_EQ(modes[mode].directory->entries[e], empty) << "mode " << mode << " key " << e;
        }
    }
    ASSERT_TRUE(modes[2].directory);
    EXPECT_EQ(modes[2].directory->totalLength, 8182);
    EXPECT_EQ(modes[2].data.size(), 8182u);
    // A key left out takes the offset where the next one starts: keys 1 and 2 both stand at 7203.
    // The last key's offset equals the total length, with nothing behind it.
    const std::array<DirectoryEntry, 6> expected{{{0x20, 0, 7203},
                                                  {0x20, 7203, 0},
                                                  {0x20, 7203, 963},
                                                  {0x10, 8166, 1},
                                                  {0x20, 8167, 15},
                                                  {0x20, 8182, 0}}};
    const auto keys = modes[2].keys();
    for (std::size_t e = 0; e < 6; ++e) {
        SCOPED_TRACE(e);
        EXPECT_EQ(modes[2].directory->entries[e], expected[e]);
        EXPECT_TRUE(keys[e].insideData);
        EXPECT_TRUE(keys[e].wholeRecords);
    }
    // Whole streams: each written key ends with its repeat record.
    for (const std::size_t e : {0u, 2u, 4u}) {
        EXPECT_EQ(keys[e].records.back(), StreamRecord::Repeat(1)) << "key " << e;
    }
    // Four key records per shortcut and one repeat record, so 2401 in all.
    EXPECT_EQ(keys[0].records.size(), 600u * 4 + 1);
    EXPECT_EQ(keys[3].heldUsage, 0x04);
    // Only mode 2 sent data, paused for its length.
    const auto pauses = platform::sim::sleepLog().askedMs;
    // The pauses fit length * 1000 / 1024, rounded up: 8182 bytes give 7991 ms, just as 13 bytes
    // give 13.
    EXPECT_EQ(std::count(pauses.begin(), pauses.end(), 7991u), 1);
}

// A refused index must stop the write before its first visible act: no request, no message to the
// program, no pause and no change of key mode.
TEST_F(ProfileWriterTest, ProfileIndexOutsideTheProfilesWritesNothing) {
    OpenDevice();
    ThreeKeyMode(Mode(0));
    StoreTable();
    struct Case {
        std::uint32_t profileCount;
        std::uint64_t index;
        bool writes;
    };
    const auto program = companion_standins::StartConfigProgram();
    // With a count of 200 the index 150 is still refused, so the count in the block can't widen
    // the range. 0x100000001 would become the valid index 1 if it were cut to 32 bits. Profile 0
    // is written even when the count is 0.
    for (const Case c :
         {Case{3, 3, false}, Case{3, 99, false}, Case{100, 100, false}, Case{200, 150, false},
          Case{3, 0x100000001ull, false}, Case{0, 1, false}, Case{0, 0, true}}) {
        SCOPED_TRACE(c.index);
        config->profileCount = c.profileCount;
        standIn->clearRequests();
        program->clear();
        platform::sim::recordSleeps();
        // Neither 1 nor 48, the two modes a write sets, so that any write would show here.
        driver.m_lastKeyMode = 32;
        Write(c.index);
        if (c.writes) {
            EXPECT_FALSE(standIn->commands().empty());
            EXPECT_EQ(program->received(companions::WM_CONFIG_PROGRESS).size(), 10u);
            continue;
        }
        EXPECT_TRUE(standIn->commands().empty());
        // No message of any kind, which includes the query that comes before a report.
        EXPECT_TRUE(program->received().empty());
        EXPECT_TRUE(platform::sim::sleepLog().askedMs.empty());
        EXPECT_EQ(driver.m_lastKeyMode, 32);
    }
}

}  // namespace
