/*
 * Walks a slot's steps once and appends 3-byte records to the fixed buffer of a StreamWriter,
 * whose used part is copied into a vector at the end. The step's vk decides its treatment: end,
 * delay, shortcut with a chord, or plain key. The closing delay and repeat records depend on the
 * steps having produced something first.
 */
#include "device/macro_device_stream.h"

#include <algorithm>
#include <array>
#include <optional>

#include "engine/hid_key_table.h"
#include "engine/macro_step.h"
#include "engine/shortcut_code.h"

namespace device {

namespace {

constexpr std::uint8_t kVkLeftCtrl = 162;
constexpr std::uint8_t kVkLeftAlt = 164;
constexpr std::uint8_t kVkLeftWin = 91;
constexpr std::uint8_t kPress = 1;
constexpr std::uint8_t kRelease = 0;

// The keyboard plays no shortcuts of its own, so each becomes the chord
// that does the same in Windows; locking the workstation becomes Win+L.
struct ShortcutChord {
    std::uint8_t code;
    std::uint8_t modifierVk;
    std::uint8_t keyVk;
};
// A shortcut code without a row here produces no record at all, so a new shortcut needs its chord
// added to reach the keyboard.
constexpr std::array<ShortcutChord, 13> kShortcutChords{{
    {engine::ShortcutCut, kVkLeftCtrl, 'X'},
    {engine::ShortcutCopy, kVkLeftCtrl, 'C'},
    {engine::ShortcutPaste, kVkLeftCtrl, 'V'},
    {engine::ShortcutSelectAll, kVkLeftCtrl, 'A'},
    {engine::ShortcutFind, kVkLeftCtrl, 'F'},
    {engine::ShortcutNew, kVkLeftCtrl, 'N'},
    {engine::ShortcutPrint, kVkLeftCtrl, 'P'},
    {engine::ShortcutSave, kVkLeftCtrl, 'S'},
    {engine::ShortcutCloseWindow, kVkLeftAlt, 115},  // F4
    {engine::ShortcutLockWorkStation, kVkLeftWin, 'L'},
    {engine::ShortcutOpenExplorer, kVkLeftWin, 'E'},
    {engine::ShortcutRunDialog, kVkLeftWin, 'R'},
    {engine::ShortcutShowDesktop, kVkLeftWin, 'D'},
}};

// The pointer leads into the constant table, so it stays valid; null means that vk has no chord.
const ShortcutChord* ChordOf(std::uint8_t vk) {
    const auto found = std::find_if(kShortcutChords.begin(), kShortcutChords.end(),
                                    [vk](const ShortcutChord& chord) { return chord.code == vk; });
    return found != kShortcutChords.end() ? &*found : nullptr;
}

// size_ is both the number of bytes written and the next free position. bytes_ starts
// uninitialised, so nothing past size_ may be read. The cached usages hold for one layout, which
// is why the layout is fixed at construction.
class StreamWriter {
  public:
    explicit StreamWriter(platform::KeyboardLayout layout) : layout_(layout) {}
    void Key(std::uint8_t vk, std::uint8_t state) { Record(DEV_REC_KEY, Usage(vk), state); }
    // High byte first: a delay of 300 ms is 0x012C and becomes the record 87 01 2C.
    void Number(std::uint8_t opcode, std::uint16_t number) {
        Record(opcode, static_cast<std::uint8_t>(number >> 8),
               static_cast<std::uint8_t>(number & 0xFFu));
    }
    bool empty() const { return size_ == 0; }
    DeviceMacroStream stream() const {
        return DeviceMacroStream(bytes_.begin(),
                                 bytes_.begin() + static_cast<std::ptrdiff_t>(size_));
    }

  private:
    // A macro repeats few keys many times, and each translation asks the
    // layout twice: each key is translated once per stream.
    std::uint8_t Usage(std::uint8_t vk) {
        std::optional<std::uint8_t>& usage = usages_[vk];
        // The optional keeps "not translated yet" apart from a usage of 0, so a key that
        // translates to 0 is also looked up only once.
        if (!usage) {
            // Every usage the table knows fits one byte.
            usage = static_cast<std::uint8_t>(engine::VirtualKeyToHidUsage(vk, layout_));
        }
        return *usage;
    }
    // The buffer holds the longest slot; the check only keeps every write inside.
    void Record(std::uint8_t opcode, std::uint8_t first, std::uint8_t second) {
        // size_ never exceeds the buffer size, so the subtraction cannot wrap. A record that does
        // not fit is dropped whole, never cut.
        if (bytes_.size() - size_ < kDeviceRecordBytes) {
            return;
        }
        bytes_[size_++] = opcode;
        bytes_[size_++] = first;
        bytes_[size_++] = second;
    }
    platform::KeyboardLayout layout_;
    std::array<std::optional<std::uint8_t>, 256> usages_{};
    std::array<std::uint8_t, kMaxStreamBytes> bytes_;
    std::size_t size_ = 0;
};

}  // namespace

DeviceMacroStream MacroToDeviceStream(const engine::KeySlot& slot,
                                      platform::KeyboardLayout layout) {
    StreamWriter writer(layout);
    for (const engine::MacroStep& step : slot.macro) {
        const std::uint8_t vk = step.vk;
        if (vk == engine::kStepEnd) {
            break;
        }
        if (vk == engine::kStepDelay) {
            writer.Number(DEV_REC_DELAY, step.value);
        } else if (const ShortcutChord* chord = ChordOf(vk)) {
            // The modifier is pressed first and released last, so it is held for the key's whole
            // stroke. One copy step thus gives four records, 12 bytes: Ctrl down, C down, C up,
            // Ctrl up. The step's value plays no part.
            writer.Key(chord->modifierVk, kPress);
            writer.Key(chord->keyVk, kPress);
            writer.Key(chord->keyVk, kRelease);
            writer.Key(chord->modifierVk, kRelease);
        } else if (!engine::IsShortcutCode(vk)) {
            writer.Key(vk, static_cast<std::uint8_t>(step.value & 0xFFu));
        }
    }
    // Checked before the closing records, which would otherwise make an empty macro look like a
    // stream. A macro of delays alone does count as non-empty.
    if (writer.empty()) {
        return {};
    }
    if (slot.postDelay != 0) {
        writer.Number(DEV_REC_DELAY, slot.postDelay);
    }
    // Only PlayRepeatCount uses the stored count; the other play modes send 1. Pressing and
    // releasing one key with a post-delay of 300 gives four records: press, release, 87 01 2C, 86
    // 00 01.
    writer.Number(DEV_REC_REPEAT,
                  slot.playMode == engine::PlayRepeatCount ? slot.repeatCount : std::uint16_t{1});
    return writer.stream();
}

DeviceMacroStream MacroToDeviceStream(const engine::KeySlot& slot) {
    return MacroToDeviceStream(slot, engine::ForegroundKeyboardLayout());
}

}  // namespace device
