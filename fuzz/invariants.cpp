#include "fuzz/invariants.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "agent/settings.h"
#include "engine/config_block.h"
#include "engine/key_slot.h"
#include "engine/macro_step.h"
#include "engine/profile_loader.h"
#include "platform/sim/sim_control.h"
#include "tools/driver_standin/stand_in_driver.h"

namespace fuzz {

namespace {

constexpr std::uint32_t kKeyUpFlag = 0x2;  // KEYEVENTF_KEYUP
constexpr std::uint32_t kRegDword = 4;
constexpr std::uint32_t kRegBinary = 3;

// Serves the failure messages only: a unit outside ASCII becomes one '?', so the text keeps its
// length.
std::string Narrow(std::u16string_view text) {
    std::string narrow;
    for (const char16_t c : text) {
        narrow += c < 0x80 ? static_cast<char>(c) : '?';
    }
    return narrow;
}

// Registry value names ignore case, so "Config" and "config" must count as one name. Just A to Z
// are folded; other units must match exactly.
bool IsNamed(std::u16string_view name, std::u16string_view expected) {
    if (name.size() != expected.size()) {
        return false;
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto fold = [](char16_t c) {
            return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
        };
        if (fold(name[i]) != fold(expected[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

void Fail(std::string_view what) {
    // A string_view need not end in a null, so its length goes along as the precision, which
    // printf takes as an int.
    std::fprintf(stderr, "invariant broken: %.*s\n", static_cast<int>(what.size()), what.data());
    std::abort();
}

void CheckNoKeyLeftDown() {
    std::array<bool, 256> down{};
    for (const auto& event : platform::sim::keyEvents()) {
        // The last event for a key decides: down, down, up ends as released, and an up without a
        // down is no failure. Only the key-up bit is tested, so other flags do not matter.
        down[event.vk] = (event.flags & kKeyUpFlag) == 0;
    }
    for (std::size_t vk = 0; vk < down.size(); ++vk) {
        if (down[vk]) {
            Fail("a synthesised key is left down: vk " + std::to_string(vk));
        }
    }
}

void CheckDeviceRequests(const driver_standin::StandInDriver& driver) {
    driver.visitRequests([](const driver_standin::RecordedRequest& request) {
        if (request.code == driver_standin::kSendCommand ||
            request.code == driver_standin::kQueryCommand) {
            Check(request.in.size() == driver_standin::kRequestBytes,
                  "a command request is not one whole record");
        }
        if (request.code == driver_standin::kSendCommand) {
            // The size check above has already aborted on a short record, so a whole one is read
            // here.
            Check(driver_standin::ReadSentCommand(request).has_value(),
                  "a command's data length passes its data field");
        }
        if (request.code == driver_standin::kSetKeyMap) {
            Check(request.in.size() == driver_standin::kKeyMapBytes,
                  "a key map request is not one whole record");
        }
    });
    driver.visitStoredModes([](const driver_standin::StoredMode& mode) {
        // A directory of no data is written alone: the keyboard keeps the
        // bytes of an earlier write, to which no entry points.
        if (mode.directory && mode.directory->totalLength != 0) {
            Check(mode.directory->totalLength == mode.data.size(),
                  "the directory's total length is not the data's");
        }
        for (const auto& key : mode.keys()) {
            Check(key.insideData, "a directory entry points outside the data sent");
            Check(key.wholeRecords, "a macro's bytes are not whole records");
        }
    });
}

void CheckRegistryWrites() {
    for (const auto& write : platform::sim::registryWrites()) {
        // Slot tables are the default because their value names are not fixed. The fixed names are
        // tried before the type, so a config value written as a DWORD fails instead of passing as
        // four bytes.
        std::size_t expected = sizeof(engine::KeySlotTable);  // a profile's slot value
        std::uint32_t type = kRegBinary;
        if (IsNamed(write.name, engine::kConfigValue)) {
            expected = sizeof(engine::ConfigBlock);
        } else if (IsNamed(write.name, agent::kBackLightValue)) {
            expected = sizeof(agent::BackLightBlock);
        } else if (IsNamed(write.name, agent::kRecordEventsValue)) {
            expected = sizeof(engine::MacroSteps);
        } else if (write.type == kRegDword) {
            expected = sizeof(std::uint32_t);
            type = kRegDword;
        }
        // The messages are made only for a failure: this runs after every input.
        if (write.type != type) {
            Fail("value " + Narrow(write.name) + " written with an unexpected type");
        }
        if (write.size != expected) {
            Fail("value " + Narrow(write.name) + " written with " + std::to_string(write.size) +
                 " bytes, its record has " + std::to_string(expected));
        }
    }
}

}  // namespace fuzz
