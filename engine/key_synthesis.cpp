#include "engine/key_synthesis.h"

#include <array>
#include <bitset>
#include <mutex>

#include "platform/input.h"
#include "platform/threads.h"

namespace engine {

namespace {

struct FixedScan {
    std::uint8_t vk;
    std::uint16_t scan;
};

// Keys whose scan code must not depend on the layout: the keypad digits
// would otherwise come out as navigation keys under some layouts, and the
// left/right modifiers and Windows keys need their own codes. Right Shift
// (161) deliberately carries the extended flag although it is no E0 key.
constexpr std::array<FixedScan, 24> kFixedScans{{
    {91, 0x15B}, {92, 0x15C},  {96, 0x52},  {97, 0x4F},   {98, 0x50},   {99, 0x51},
    {100, 0x4B}, {101, 0x4C},  {102, 0x4D}, {103, 0x47},  {104, 0x48},  {105, 0x49},
    {106, 0x37}, {107, 0x4E},  {109, 0x4A}, {110, 0x53},  {111, 0x135}, {144, 0x145},
    {160, 0x2A}, {161, 0x136}, {162, 0x1D}, {163, 0x11D}, {164, 0x38},  {165, 0x138},
}};

// Cancel, Print Screen and Applications are E0 keys that the layout maps
// without saying so.
constexpr bool NeedsExtendedFlag(std::uint8_t vk) {
    return vk == 3 || vk == 44 || vk == 93;
}

// The keys the agent holds down in Windows. One lock around the event and
// its record, so that EndKeySynthesis cannot miss a key-down being sent on
// the other thread. Never destroyed: a worker still playing while the
// process tears down its statics must not find the lock gone.
struct KeysDown {
    std::mutex mutex;
    std::bitset<256> down;
    std::array<platform::ThreadId, 256> pressedBy{};  // the thread of each key's last press
    bool ended = false;
};

KeysDown& TheKeysDown() {
    static auto* const keys = new KeysDown;
    return *keys;
}

void SendKeyEvent(std::uint8_t vk, bool down) {
    const std::uint16_t scan = VirtualKeyToScan(vk);
    std::uint32_t flags = 0;
    if ((scan & kScanExtended) != 0) {
        flags |= platform::kKeyEventExtendedKey;
    }
    if (!down) {
        flags |= platform::kKeyEventKeyUp;
    }
    platform::keybdEvent(vk, static_cast<std::uint8_t>(scan & 0xFF), flags);
}

}  // namespace

std::uint16_t VirtualKeyToScan(std::uint8_t vk) {
    for (const FixedScan& fixed : kFixedScans) {
        if (fixed.vk == vk) {
            return fixed.scan;
        }
    }
    const auto scan =
        static_cast<std::uint16_t>(platform::mapVirtualKey(vk, platform::kMapVkToVsc));
    if (scan == 0) {
        return 0;
    }
    return NeedsExtendedFlag(vk) ? static_cast<std::uint16_t>(scan | kScanExtended) : scan;
}

void SendKey(std::uint8_t vk, bool down) {
    KeysDown& keys = TheKeysDown();
    const std::lock_guard lock(keys.mutex);
    if (down && keys.ended) {
        return;
    }
    SendKeyEvent(vk, down);
    keys.down.set(vk, down);
    if (down) {
        keys.pressedBy[vk] = platform::currentThreadId();
    }
}

namespace {

template <class Pred>
void ReleaseKeysDownWhere(Pred pressedBy) {
    KeysDown& keys = TheKeysDown();
    const std::lock_guard lock(keys.mutex);
    for (std::size_t vk = 0; vk < keys.down.size(); ++vk) {
        if (keys.down.test(vk) && pressedBy(keys.pressedBy[vk])) {
            SendKeyEvent(static_cast<std::uint8_t>(vk), false);
            keys.down.reset(vk);
        }
    }
}

}  // namespace

void ReleaseKeysDown() {
    ReleaseKeysDownWhere([](platform::ThreadId) { return true; });
}

void ReleaseKeysPressedHere() {
    const platform::ThreadId self = platform::currentThreadId();
    ReleaseKeysDownWhere([self](platform::ThreadId thread) { return thread == self; });
}

void EndKeySynthesis() {
    {
        KeysDown& keys = TheKeysDown();
        const std::lock_guard lock(keys.mutex);
        keys.ended = true;
    }
    ReleaseKeysDown();
}

void BeginKeySynthesis() {
    KeysDown& keys = TheKeysDown();
    const std::lock_guard lock(keys.mutex);
    keys.ended = false;
}

bool AgentHoldsKey(std::uint8_t vk) {
    KeysDown& keys = TheKeysDown();
    const std::lock_guard lock(keys.mutex);
    return keys.down.test(vk);
}

}  // namespace engine
