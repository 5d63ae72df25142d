/*
 * Turns a seed and a count into a list of inputs for the agent window, drawn up in full before any
 * is fed to it. One generator, passed by reference, supplies the source, message and parameters of
 * each input in turn. Each draw therefore depends on those before it, and adding, dropping or
 * reordering one changes the rest of the mix for the same seed.
 */
#include "storm_mix.h"

#include <array>
#include <random>

#include "agent/agent_messages.h"
#include "device/device_events.h"
#include "engine/key_slot.h"

namespace storm {

namespace {

constexpr std::uint8_t kCtrl = 0x11;
constexpr std::uint8_t kCancel = 0x03;  // Break with Ctrl held

class Draw {
  public:
    explicit Draw(std::uint32_t seed) : engine_(seed) {}
    // The bound is exclusive and must be at least 1: with 0, bound - 1 wraps and the draw covers
    // all 32-bit values. The standard leaves the distribution's algorithm open, so another library
    // may give another mix for the same seed.
    std::uint32_t below(std::uint32_t bound) {
        return std::uniform_int_distribution<std::uint32_t>(0, bound - 1)(engine_);
    }
    std::uint32_t any() { return static_cast<std::uint32_t>(engine_()); }

  private:
    std::mt19937 engine_;
};

// Mostly G-keys pressed and released, now and then a mode key, the record
// keys, the backlight keys, the keyboard leaving and coming back, or a code
// no keyboard sends.
std::uint32_t DeviceCode(Draw& draw) {
    const std::uint32_t pick = draw.below(100);
    // Drawn before the case is known, so it uses up generator output even when no G-key follows.
    const std::uint32_t key = draw.below(engine::kKeysPerMode);
    if (pick < 70) {
        const std::uint32_t press = device::kEventGKeyFirst + key;
        // Press and release are drawn independently, so a release may come without its press and a
        // press may repeat.
        return draw.below(2) == 0 ? press : press | device::kEventReleaseBit;
    }
    if (pick < 80) {
        return device::kEventMode1 + draw.below(engine::kModes);
    }
    if (pick < 86) {
        return draw.below(2) == 0 ? device::kEventRecordStart : device::kEventRecordEnd;
    }
    if (pick < 92) {
        return device::kEventBacklight0 + draw.below(4);
    }
    if (pick < 95) {
        return draw.below(2) == 0 ? device::kEventDeviceRemoved : device::kEventDeviceAttached;
    }
    return draw.any();
}

Input HookKey(Draw& draw) {
    static constexpr std::array<std::uint8_t, 6> kKeys{0x41, 0x42, 0x5A, kCtrl, kCancel, 0x0D};
    const std::uint32_t pick = draw.below(10);
    const std::uint8_t vk =
        pick < 9 ? kKeys[draw.below(kKeys.size())] : static_cast<std::uint8_t>(draw.below(256));
    // 0x80 marks a release, 0 a press.
    const platform::LParam flags = draw.below(2) == 0 ? 0 : 0x80;
    return Input{Source::Hook, agent::WM_HOOK_KEY_EVENT, vk, flags};
}

Input Control(Draw& draw) {
    const std::uint32_t pick = draw.below(1000);
    // One in 1000 of the 15 percent that are control messages: about 0.15 expected in a mix of
    // 1000 inputs.
    if (pick == 0) {
        // Slow on purpose (the keyboard takes its time over a profile), so rare.
        return Input{Source::Post, agent::WM_WRITE_PROFILE_TO_DEVICE, draw.below(3), 0};
    }
    if (pick < 50) {
        // Any number the window might see from a confused sender, with any
        // parameters; the messages that end the agent are below kUser.
        return Input{draw.below(2) == 0 ? Source::Post : Source::Send,
                     platform::msg::kUser + draw.below(0x600), draw.any(),
                     static_cast<platform::LParam>(draw.any())};
    }
    struct Choice {
        std::uint32_t message;
        // Exclusive, so a bound of 1 always gives wParam 0.
        std::uint32_t wParamBound;
        bool sent;
    };
    static constexpr std::array<Choice, 12> kChoices{{
        {agent::WM_RELOAD_PROFILES, 2, false},
        {agent::WM_SELECT_MODE, 6, false},
        {agent::WM_QUERY_RECORDING, 1, true},
        {agent::WM_SET_CONFIG_WORD, 0x10000, false},
        {agent::WM_QUERY_LIGHT_LEVEL, 1, true},
        {agent::WM_QUERY_DEVICE_STATUS, 1, true},
        {agent::WM_SET_CONFIG_BYTE, 256, false},
        {agent::WM_SELECT_RECORD_KEY, 8, false},
        {agent::WM_STOP_REPEAT, 1, false},
        {agent::WM_APPLY_LIGHTING, 2, false},
        {agent::WM_REOPEN_DEVICE, 1, false},
        {agent::WM_STOP_REPEAT, 1, true},
    }};
    const Choice& choice = kChoices[draw.below(kChoices.size())];
    // Braces evaluate their initializers left to right, which fixes the order of the two draws.
    return Input{choice.sent ? Source::Send : Source::Post, choice.message,
                 draw.below(choice.wParamBound), static_cast<platform::LParam>(draw.below(2))};
}

}  // namespace

std::vector<Input> MakeMix(std::uint32_t seed, std::size_t count) {
    Draw draw(seed);
    std::vector<Input> mix;
    mix.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t pick = draw.below(100);
        // Of 100 picks, 0 to 54 give a device event, 55 to 84 a hook key and 85 to 99 a control
        // message.
        if (pick < 55) {
            mix.push_back(Input{Source::Device, DeviceCode(draw), 0, 0});
        } else if (pick < 85) {
            mix.push_back(HookKey(draw));
        } else {
            mix.push_back(Control(draw));
        }
    }
    return mix;
}

}  // namespace storm
