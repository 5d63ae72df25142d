/*
 * Turns a fuzz input into calls on an agent session. PlayEvents cuts the input into fixed-size
 * events, OpOf maps the first byte to an operation, and Play spends the next three bytes, a, b and
 * c, as its arguments, handing control messages, config edits and session changes to their own
 * functions. Arguments are mostly reduced by modulo or masks, so that nearly any bytes make a
 * usable event, while some ranges are left wide on purpose-built raw operations. State carries
 * over from event to event in the session, so their order matters.
 */
#include "fuzz/agent_events.h"

#include <iterator>
#include <optional>
#include <utility>

#include "agent/agent_messages.h"
#include "device/device_events.h"
#include "device/usb_driver.h"
#include "engine/key_slot.h"
#include "engine/text_field.h"
#include "fuzz/slot_maker.h"
#include "platform/messages.h"
#include "platform/window.h"

namespace fuzz {

namespace {

// Needs enumerators numbered from 0 without gaps and a Count from 1 to 255. With a Count of 12,
// byte 14 gives enumerator 2. Count itself is never returned, so the Count cases in the switches
// below do nothing.
template <class Enum>
Enum Pick(std::uint8_t value) {
    return static_cast<Enum>(value % static_cast<std::uint8_t>(Enum::Count));
}

std::uint32_t Word(std::uint8_t low, std::uint8_t high) {
    return low | (std::uint32_t{high} << 8);
}

// Low byte first, 24 bits in all: 1, 2, 3 give 0x030201.
std::uint32_t Code(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
    return Word(a, b) | (std::uint32_t{c} << 16);
}

void Control(AgentSession& session, std::uint8_t a, std::uint8_t b, std::uint8_t c) {
    // The top bit of c picks the delivery for every control message, so a case that also uses c as
    // data shares that bit with it.
    const bool post = (c & 0x80) != 0;
    switch (Pick<ControlMessage>(a)) {
        case ControlMessage::SelectMode:
            // b % 6 also yields 3 to 5, above the highest mode index of 2, so that modes which do
            // not exist are tried as well.
            session.Send(agent::WM_SELECT_MODE, b % 6, c & 1, post);
            break;
        case ControlMessage::SelectRecordKey:
            session.Send(agent::WM_SELECT_RECORD_KEY, b % 8, 0, post);
            break;
        case ControlMessage::StopRepeat:
            session.Send(agent::WM_STOP_REPEAT, 0, 0, post);
            break;
        case ControlMessage::Reload:
            session.Send(agent::WM_RELOAD_PROFILES, b & 1, 0, post);
            break;
        case ControlMessage::ApplyLighting:
            session.Send(agent::WM_APPLY_LIGHTING, b & 1, 0, post);
            break;
        case ControlMessage::ReopenDevice:
            session.Send(agent::WM_REOPEN_DEVICE, 0, 0, post);
            break;
        case ControlMessage::WriteProfile:
            session.Send(agent::WM_WRITE_PROFILE_TO_DEVICE, b % 4, 0, post);
            break;
        case ControlMessage::Query: {
            constexpr std::uint32_t kQueries[] = {agent::WM_QUERY_RECORDING,
                                                  agent::WM_QUERY_LIGHT_LEVEL,
                                                  agent::WM_QUERY_DEVICE_STATUS};
            session.Send(kQueries[b % 3], 0, 0, post);
            break;
        }
        case ControlMessage::ConfigWord:
            // c is the high byte here, so words from 0x8000 up are the posted ones and lower words
            // are not.
            session.Send(agent::WM_SET_CONFIG_WORD, Word(b, c), 0, post);
            break;
        case ControlMessage::ConfigByte:
            session.Send(agent::WM_SET_CONFIG_BYTE, b, 0, post);
            break;
        case ControlMessage::Timer:
            session.Send(platform::msg::kTimer,
                         b & 1 ? agent::LIGHTING_TIMER_ID : agent::FOREGROUND_TIMER_ID, 0, post);
            break;
        case ControlMessage::Uninstall:
            // The number of a registered message is given out by the system at run time, so it is
            // looked up by name.
            session.Send(platform::registerWindowMessage(agent::kUninstallMessageName), 0, 0, post);
            break;
        case ControlMessage::Count:
            break;
    }
}

void EditConfigValue(AgentSession& session, std::uint8_t a, std::uint8_t b, std::uint8_t c) {
    engine::ConfigBlock& config = session.Config();
    switch (Pick<ConfigEdit>(a)) {
        case ConfigEdit::SwitchOff:
            config.agentDisabled = b & 1;
            break;
        case ConfigEdit::Display:
            config.osdEnabled = b & 1;
            break;
        case ConfigEdit::LinkGame:
            engine::SetText(config.profiles[1].linkedProgram, b & 1 ? kGameProgram : u"");
            break;
        case ConfigEdit::SwitchLock:
            config.profiles[b % kSessionProfiles].switchLock = c & 1;
            break;
        case ConfigEdit::Lighting: {
            // One byte picks both profile and mode: b = 7 gives mode index 7 / 3 = 2. The fields
            // of the light share c as well: 0xD3 gives effectOn 1, effectKind 1, speedIndex 13 %
            // 11 = 2 and screenSaverOnly 1, and its bit 0x40 also sets the last argument of
            // StoreAndReload below.
            engine::ModeLightRecord& light =
                config.profiles[b % kSessionProfiles].modeLights[b / 3 % engine::kModes];
            light.effectOn = c & 1;
            light.effectKind = (c >> 1) & 7;
            light.speedIndex = (c >> 4) % 11;
            light.screenSaverOnly = c >> 7;
            break;
        }
        case ConfigEdit::CurrentProfile:
            // b is not reduced, so an index without a profile can be stored too; the loader
            // refuses such an index and keeps the previous one.
            session.SetStoredCurrentProfile(b);
            break;
        case ConfigEdit::Count:
            break;
    }
    // The edits above change only the session's config; this call comes after the switch so that
    // each of them is stored and reloaded in the same way.
    session.StoreAndReload(std::nullopt, true, (c & 0x40) != 0);
}

void SessionChange(AgentSession& session, SessionEvent event) {
    switch (event) {
        case SessionEvent::Lock:
            session.Send(platform::msg::kWtsSessionChange, device::kWtsSessionLock, 1, true);
            break;
        case SessionEvent::Unlock:
            session.Send(platform::msg::kWtsSessionChange, device::kWtsSessionUnlock, 1, true);
            break;
        case SessionEvent::ConsoleDisconnect:
            session.Send(platform::msg::kWtsSessionChange, device::kWtsConsoleDisconnect, 1, true);
            break;
        case SessionEvent::Resume:
            session.Send(platform::msg::kPowerBroadcast, platform::msg::kPowerResumeSuspend, 0,
                         false);
            break;
        case SessionEvent::Count:
            break;
    }
}

void Play(AgentSession& session, Op op, std::uint8_t a, std::uint8_t b, std::uint8_t c) {
    switch (op) {
        case Op::PressGKey:
            session.PressGKey(a % engine::kKeysPerMode);
            break;
        case Op::ReleaseGKey:
            session.ReleaseGKey(a % engine::kKeysPerMode);
            break;
        case Op::ModeKey:
            // Relies on the mode event codes being consecutive from kEventMode1.
            session.DeviceEvent(device::kEventMode1 + a % engine::kModes);
            break;
        case Op::RecordKey:
            session.DeviceEvent(a & 1 ? device::kEventRecordEnd : device::kEventRecordStart);
            break;
        case Op::TypedKey:
            session.TypedKey(a, (b & 1) != 0);
            break;
        case Op::Wait:
            // Masking b bounds the wait at 0x0FFF, or 4095, so that one event cannot take up much
            // of a run.
            session.Wait(Word(a, b & 0x0F));
            break;
        case Op::Plug:
            session.SetPlugged((a & 1) != 0);
            break;
        case Op::Control:
            Control(session, a, b, c);
            break;
        case Op::Foreground:
            session.BringToForeground(Pick<Foreground>(a));
            if (b & 1) {
                session.Send(platform::msg::kTimer, agent::FOREGROUND_TIMER_ID, 0, false);
            }
            break;
        case Op::EditSlot: {
            const std::uint32_t key = a % engine::kKeysPerMode;
            // a is split as 6 keys by 3 modes, 18 slots to a profile. For a = 40 the key is 40 % 6
            // = 4, the mode argument is 40 / 6 = 6, not reduced here, and the profile is 40 / 18 =
            // 2 before its modulo.
            const std::uint32_t profile = a / 18u % kSessionProfiles;
            MakeSlot(session.Slot(profile, a / 6u, key), key, Pick<SlotKind>(b), c);
            session.StoreAndReload(profile, (b & 0x80) == 0, false);
            break;
        }
        case Op::EditConfig:
            EditConfigValue(session, a, b, c);
            break;
        case Op::ReaderEvent:
            session.ReaderEvent(Code(a, b, c));
            break;
        case Op::RawDeviceEvent:
            // The top bit of c becomes the release bit and is masked out of the code, which leaves
            // codes of up to 0x7FFFFF.
            session.DeviceEvent(Code(a, b, c & 0x7F) | (c & 0x80 ? device::kEventReleaseBit : 0));
            break;
        case Op::RawMessage:
            // The modulo keeps the number between kUser and 0xFFFF, so system messages below kUser
            // are not sent from here. With kUser at 0x400 the divisor is 0xFC00, and the word
            // 0xFC01 gives kUser + 1.
            session.Send(platform::msg::kUser + Word(a, b) % (0x10000 - platform::msg::kUser), c, 0,
                         false);
            break;
        case Op::Restart:
            session.Restart();
            break;
        case Op::Session:
            SessionChange(session, Pick<SessionEvent>(a));
            break;
        case Op::Count:
            break;
    }
}

}  // namespace

Op OpOf(std::uint8_t code) {
    // What a player does most often comes up most often; a restart one time
    // in 32.
    static constexpr Op kOps[32] = {
        Op::PressGKey,   Op::PressGKey,   Op::PressGKey,   Op::PressGKey,      Op::PressGKey,
        Op::ReleaseGKey, Op::ReleaseGKey, Op::ReleaseGKey, Op::ReleaseGKey,    Op::Wait,
        Op::Wait,        Op::Wait,        Op::Wait,        Op::ModeKey,        Op::ModeKey,
        Op::RecordKey,   Op::TypedKey,    Op::TypedKey,    Op::TypedKey,       Op::Plug,
        Op::Control,     Op::Control,     Op::Control,     Op::Foreground,     Op::EditSlot,
        Op::EditSlot,    Op::EditConfig,  Op::ReaderEvent, Op::RawDeviceEvent, Op::RawMessage,
        Op::Restart,     Op::Session,
    };
    // Only the low five bits count: 62 and 30 both give Restart. Moving an entry of the table
    // changes what inputs already in a corpus do.
    return kOps[code % std::size(kOps)];
}

void PlayEvents(AgentSession& session, std::span<const std::uint8_t> events) {
    // One restart an input, wherever it falls; later ones are skipped. A
    // restart starts and ends two threads, which under the sanitizers costs
    // as much as all the rest of an input, and every further restart counts
    // the start-up's code once more: after an hour a sixth of the corpus
    // held 2 to 32 restarts, an input made 1.4 on average, and the target
    // ran at half its speed. A second restart would only end an agent
    // started within the same input.
    bool restarted = false;
    // Bytes at the end that do not fill an event are ignored. kEventBytes must be at least 4, as
    // the body reads up to at + 3.
    for (std::size_t at = 0; at + kEventBytes <= events.size(); at += kEventBytes) {
        const Op op = OpOf(events[at]);
        // The exchange runs only for a Restart, thanks to the short-circuit: the first one gets
        // false back and is played, later ones get true and are skipped.
        if (op == Op::Restart && std::exchange(restarted, true)) {
            continue;
        }
        Play(session, op, events[at + 1], events[at + 2], events[at + 3]);
    }
}

}  // namespace fuzz
