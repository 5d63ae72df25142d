// The agent target's input: a sequence of 4-byte events [op, a, b, c] (the
// op drawn from its first byte by OpOf), each something a player, the
// keyboard, Windows or the configuration program does. Whole events keep libFuzzer's mutations
// meaningful, and the small grammar reaches deep states (a recording with its target and typed
// keys, a hold handed over to a second hold, a profile switched by the foreground program while a
// macro plays) without luck. Raw events keep every code and message number in reach.
// fuzz/make_seeds.py writes inputs in this format.
#pragma once

#include <cstdint>
#include <span>

#include "fuzz/agent_session.h"

namespace fuzz {

inline constexpr std::size_t kEventBytes = 4;

enum class Op : std::uint8_t {
    PressGKey,       // a: key
    ReleaseGKey,     // a: key
    ModeKey,         // a: mode
    RecordKey,       // a & 1: MR's start (0) or end (1) code
    TypedKey,        // a: virtual key, b & 1: release
    Wait,            // a | (b & 15) << 8: ms on the simulated clock
    Plug,            // a & 1: plugged
    Control,         // a: which message (ControlMessage), b and c: its parameters
    Foreground,      // a: Foreground; b & 1: the check runs at once
    EditSlot,        // a: profile, mode and key; b: SlotKind; c: its parameter
    EditConfig,      // a: which setting (ConfigEdit); b and c: its values
    ReaderEvent,     // a | b << 8 | c << 16: an event code through the driver
    RawDeviceEvent,  // a | b << 8 | c << 16, c's top bit the release bit
    RawMessage,      // WM_USER + (a | b << 8): wParam c, sent
    Restart,         // the agent ends and starts again (once an input)
    Session,         // a: SessionEvent
    Count,
};

enum class ControlMessage : std::uint8_t {
    SelectMode,       // b % 6: mode (4: recording), c & 1: end the recording
    SelectRecordKey,  // b % 8
    StopRepeat,
    Reload,         // b & 1: show the display
    ApplyLighting,  // b & 1: all
    ReopenDevice,
    WriteProfile,  // b % 4: profile
    Query,         // b % 3: recording, light level, device status
    ConfigWord,    // b | c << 8
    ConfigByte,    // b
    Timer,         // b & 1: lighting, else the foreground check
    Uninstall,
    Count,
};

enum class ConfigEdit : std::uint8_t {
    SwitchOff,       // b & 1
    Display,         // b & 1
    LinkGame,        // b & 1: profile "two" linked to the game or to nothing
    SwitchLock,      // b % 3: profile, c & 1
    Lighting,        // b % 3: profile, b / 3 % 3: mode; c: on, kind, speed, screen saver
    CurrentProfile,  // b: the stored value, read at the next reload
    Count,
};

enum class SessionEvent : std::uint8_t { Lock, Unlock, ConsoleDisconnect, Resume, Count };

// The op an event's first byte stands for.
Op OpOf(std::uint8_t code);

// Plays the events on the session, in order; a trailing part shorter than
// an event is ignored.
void PlayEvents(AgentSession& session, std::span<const std::uint8_t> events);

}  // namespace fuzz
