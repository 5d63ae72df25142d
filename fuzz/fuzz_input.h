// Reads a fuzz input front to back as little-endian numbers and byte runs;
// past the end every read gives zeros, so any input is a valid one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace fuzz {

class FuzzInput {
  public:
    explicit FuzzInput(std::span<const std::uint8_t> data) : data_(data) {}

    bool empty() const { return at_ >= data_.size(); }

    std::uint8_t U8() { return at_ < data_.size() ? data_[at_++] : 0; }
    std::uint16_t U16() {
        const auto low = U8();
        return static_cast<std::uint16_t>(low | (U8() << 8));
    }
    std::uint32_t U24() {
        const std::uint32_t low = U16();
        return low | (static_cast<std::uint32_t>(U8()) << 16);
    }
    std::uint32_t U32() {
        const std::uint32_t low = U16();
        return low | (static_cast<std::uint32_t>(U16()) << 16);
    }
    // Up to count bytes: fewer when the input ends first.
    std::span<const std::uint8_t> Bytes(std::size_t count) {
        const std::size_t n = count < data_.size() - at_ ? count : data_.size() - at_;
        const auto bytes = data_.subspan(at_, n);
        at_ += n;
        return bytes;
    }
    // A UTF-16 text of up to 255 units, its length first.
    std::u16string Text() {
        std::u16string text(U8(), u'\0');
        for (char16_t& c : text) {
            c = static_cast<char16_t>(U16());
        }
        return text;
    }
    // A byte image of any size up to maxSize: zeros, then patches of
    // {offset:3, count:1, bytes} until a patch count of 0. Reaches any byte
    // of a large record from a short input. Made in image, whose storage a
    // caller keeps from input to input: fresh large blocks cost page faults.
    void Image(std::size_t maxSize, std::vector<std::byte>& image) {
        image.assign(U24() % (maxSize + 1), std::byte{0});
        Patch(image);
    }
    // Applies such patches to target; offsets wrap at its size.
    void Patch(std::span<std::byte> target) {
        for (;;) {
            const std::uint32_t offset = U24();
            const std::size_t count = U8();
            if (count == 0 || empty()) {
                return;
            }
            const auto bytes = Bytes(count);
            if (target.empty()) {
                continue;
            }
            const std::size_t start = offset % target.size();
            for (std::size_t i = 0; i < bytes.size() && start + i < target.size(); ++i) {
                target[start + i] = static_cast<std::byte>(bytes[i]);
            }
        }
    }

  private:
    std::span<const std::uint8_t> data_;
    std::size_t at_ = 0;
};

}  // namespace fuzz
