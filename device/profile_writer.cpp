/*
 * Writes one profile's macros to the keyboard from the slot table in the settings, not from slots
 * held in memory. Each sender reads that table again, picks one mode, builds its record, sends it
 * and sleeps. WriteProfileToDevice runs the senders for every mode with the keyboard in standalone
 * key mode, waits for the device after each one, reports progress to the configuration program,
 * and finally sets the key mode that the configuration asks for.
 */
#include "device/profile_writer.h"

#include <cstring>
#include <memory>
#include <span>

#include "companions/config_program.h"
#include "device/device_mode_image.h"
#include "device/device_request.h"
#include "device/driver_requests.h"
#include "engine/hid_key_table.h"
#include "engine/key_slot.h"
#include "engine/settings_key.h"
#include "engine/text_field.h"
#include "platform/threads.h"

namespace device {

namespace {

constexpr std::uint32_t kFirstReadyPauseMs = 200;
constexpr std::uint32_t kReadyPauseMs = 100;

// The profile's slot table as stored now: a missing or short value reads as
// zero bytes. Nothing when the settings key cannot be opened.
std::unique_ptr<engine::KeySlotTable> ReadStoredSlots(const engine::ConfigBlock& config,
                                                      std::uint32_t profile) {
    const engine::ProfileRecord* record = engine::ProfileAt(config, profile);
    if (record == nullptr) {
        return nullptr;
    }
    const engine::SettingsKey key = engine::SettingsKey::Open();
    if (!key) {
        return nullptr;
    }
    auto table = std::make_unique<engine::KeySlotTable>();  // zeroed
    key.ReadRecord(engine::TextView(record->slotValueName).view(), *table);
    return table;
}

// The slots of one mode of the stored table, or nothing to send.
template <class Fn>
void WithStoredMode(const engine::ConfigBlock& config, std::uint32_t profile, std::uint32_t mode,
                    Fn&& fn) {
    // Checked before mode is used as an index into the slots. When the mode, profile or settings
    // key is unusable, fn is not called, so the sender's pause is skipped too.
    if (!engine::IsValidMode(mode)) {
        return;
    }
    const std::unique_ptr<engine::KeySlotTable> table = ReadStoredSlots(config, profile);
    if (table) {
        // The table is freed when this function returns, so fn must finish with the slots before
        // then.
        fn(ModeSlots(table->slots[mode]));
    }
}

// The device counts modes from 1, so mode 0 goes out as index 1. The copy takes all of data, which
// must therefore fit in request.data.
DeviceRequest ModeRecord(std::uint8_t command, std::uint32_t mode,
                         std::span<const std::uint8_t> data) {
    DeviceRequest request;
    request.command = command;
    request.index = static_cast<std::uint16_t>(mode + 1);
    std::memcpy(request.data.data(), data.data(), data.size());
    request.dataLength = static_cast<std::uint32_t>(data.size());
    return request;
}

// A view of the record's own memory, not a copy: the record must outlive the span.
template <class Record>
std::span<const std::uint8_t> RecordBytes(const Record& record) {
    return {reinterpret_cast<const std::uint8_t*>(&record), sizeof record};
}

// (length x 500) / 512 + 1 ms.
std::uint32_t DataPauseMs(std::size_t length) {
    // Multiplying first keeps the precision of the integer division, and the 1 keeps the pause
    // above zero: 1 byte gives 1 ms, 100 bytes 98 ms, 512 bytes 501 ms.
    return static_cast<std::uint32_t>(length * 500 / 512 + 1);
}

}  // namespace

void SendMacroDirectory(const CUSBDriver& driver, const engine::ConfigBlock& config,
                        std::uint32_t profile, std::uint32_t mode) {
    WithStoredMode(config, profile, mode, [&](ModeSlots slots) {
        // Builds the whole layout but sends only its directory. SendMacroData builds it again for
        // the data, so both must use the same slots and keyboard layout for the two to match.
        const MacroLayout layout = BuildMacroLayout(slots, engine::ForegroundKeyboardLayout());
        SendDeviceRequest(
            driver, ModeRecord(CMD_WRITE_MACRO_DIRECTORY, mode, RecordBytes(layout.directory)));
        platform::sleepMs(kCommandPauseMs);
    });
}

void SendMacroData(const CUSBDriver& driver, const engine::ConfigBlock& config,
                   std::uint32_t profile, std::uint32_t mode) {
    WithStoredMode(config, profile, mode, [&](ModeSlots slots) {
        const MacroLayout layout = BuildMacroLayout(slots, engine::ForegroundKeyboardLayout());
        // A mode without macro data sends nothing and takes no pause.
        if (layout.data.empty()) {
            return;
        }
        SendDeviceRequest(driver, ModeRecord(CMD_WRITE_MACRO_DATA, mode, layout.data));
        platform::sleepMs(DataPauseMs(layout.data.size()));
    });
}

void SendPlayKinds(const CUSBDriver& driver, const engine::ConfigBlock& config,
                   std::uint32_t profile, std::uint32_t mode) {
    WithStoredMode(config, profile, mode, [&](ModeSlots slots) {
        const PlayKindTable kinds = BuildPlayKinds(slots);
        SendDeviceRequest(driver, ModeRecord(CMD_WRITE_PLAY_KINDS, mode, RecordBytes(kinds)));
        platform::sleepMs(kCommandPauseMs);
    });
}

void WriteProfileToDevice(CUSBDriver& driver, const engine::ConfigBlock& config,
                          std::uint64_t profileIndex, const std::int32_t& devicePlugged) {
    // Compared at 64 bits before the cast below, so an index such as 0x100000000 is refused
    // instead of turning into profile 0.
    if (profileIndex >= engine::ClampedProfileCount(config)) {
        return;
    }
    const auto profile = static_cast<std::uint32_t>(profileIndex);
    // This also replaces m_lastKeyMode, so standalone is the remembered mode until the last
    // SendKeyMode below.
    SendKeyMode(driver, KEY_MODE_STANDALONE);
    WaitDeviceReady(driver, kFirstReadyPauseMs, devicePlugged);
    using Sender =
        void (*)(const CUSBDriver&, const engine::ConfigBlock&, std::uint32_t, std::uint32_t);
    constexpr Sender kRecords[] = {&SendMacroDirectory, &SendMacroData, &SendPlayKinds};
    std::uint32_t percent = 0;
    for (std::uint32_t mode = 0; mode < engine::kModes; ++mode) {
        for (const Sender send : kRecords) {
            send(driver, config, profile, mode);
            // Each mode adds 30, whether or not its senders had anything to send: the second
            // mode's macro data brings the total to 50. The final 100 is sent separately after the
            // loop.
            percent += 10;
            companions::SendConfigProgress(percent, profile);
            // The result is ignored: after a timeout the next record is sent all the same.
            WaitDeviceReady(driver, kReadyPauseMs, devicePlugged);
        }
    }
    SendKeyMode(driver, config.agentDisabled != 0 ? KEY_MODE_STANDALONE : KEY_MODE_AGENT);
    companions::SendConfigProgress(100, profile);
}

}  // namespace device
