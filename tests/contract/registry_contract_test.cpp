// The registry's key and value rules, as the logic relies on them.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "case_names.h"
#include "platform/registry.h"

namespace {

using platform::RegistryKey;
using platform::RegStatus;
using platform::RegType;
namespace access = platform::reg_access;

// Every case works below its own key, so that runs on a real registry (where
// keys outlive the test) never see each other's values.
std::u16string testKey(std::u16string_view leaf) {
    // The leaf may hold separators of its own, so one case can own a small tree. The path has no
    // root name because RegistryKey takes it relative to HKEY_CURRENT_USER.
    return std::u16string(u"Software\\D73PlatformContract\\") + std::u16string(leaf);
}

// An int does not convert to std::byte by itself, hence the cast. Values should stay within 0 to
// 255, since higher bits would be cut off.
std::vector<std::byte> bytes(std::initializer_list<int> values) {
    std::vector<std::byte> out;
    for (const int v : values) {
        out.push_back(static_cast<std::byte>(v));
    }
    return out;
}

// No case may ever create NeverCreated: on a real registry it would stay there, and the first open
// would succeed in later runs.
TEST(RegistryContract, OpeningAMissingKeyFailsAndCreateMakesIt) {
    RegStatus status = RegStatus::Success;
    // status starts as Success, so finding FileNotFound afterwards proves that the failed open
    // wrote it.
    EXPECT_FALSE(RegistryKey::open(testKey(u"NeverCreated\\Below"), access::kRead, &status));
    EXPECT_EQ(status, RegStatus::FileNotFound);

    const auto created =
        RegistryKey::create(testKey(u"Created\\Nested"), access::kReadWrite, &status);
    ASSERT_TRUE(created);
    EXPECT_EQ(status, RegStatus::Success);
    // The path is case-insensitive, and create made the parent on the way.
    EXPECT_TRUE(RegistryKey::open(testKey(u"CREATED\\nested"), access::kRead));
    EXPECT_TRUE(RegistryKey::open(testKey(u"Created"), access::kRead));
    EXPECT_TRUE(RegistryKey::open(u"", access::kRead)) << "HKEY_CURRENT_USER itself";
}

TEST(RegistryContract, ValuesReadBackWithTheirType) {
    const auto key = RegistryKey::create(testKey(u"Typed"), access::kReadWrite);
    ASSERT_TRUE(key);
    const std::uint32_t dword = 0x11223344u;
    std::array<std::byte, 4> dwordBytes{};
    // The value travels as raw bytes in the machine's own order, and the query below writes
    // straight back into a std::uint32_t, so the comparison holds whatever that order is.
    std::memcpy(dwordBytes.data(), &dword, sizeof dword);
    const auto binary = bytes({1, 2, 3, 4, 5, 6, 7});
    ASSERT_EQ(key.set(u"number", RegType::Dword, dwordBytes), RegStatus::Success);
    ASSERT_EQ(key.set(u"blob", RegType::Binary, binary), RegStatus::Success);

    std::uint32_t readDword = 0;
    // Stored as number and asked for as NUMBER: value names ignore case just as paths do.
    const auto dwordResult = key.query(u"NUMBER", std::as_writable_bytes(std::span(&readDword, 1)));
    EXPECT_EQ(dwordResult.status, RegStatus::Success);
    EXPECT_EQ(dwordResult.type, RegType::Dword);
    EXPECT_EQ(dwordResult.size, 4u);
    EXPECT_EQ(readDword, dword);

    // The buffer must have its full size before the query, which fills the span it is given and
    // cannot grow the vector.
    std::vector<std::byte> readBinary(binary.size());
    const auto binaryResult = key.query(u"blob", readBinary);
    EXPECT_EQ(binaryResult.status, RegStatus::Success);
    EXPECT_EQ(binaryResult.type, RegType::Binary);
    EXPECT_EQ(binaryResult.size, binary.size());
    EXPECT_EQ(readBinary, binary);

    // A second set replaces the value, type and size together.
    ASSERT_EQ(key.set(u"blob", RegType::Dword, dwordBytes), RegStatus::Success);
    // An empty buffer asks for type and size without copying. The blob goes from 7 binary bytes to
    // a 4-byte Dword, so a leftover of the old value would show in either field.
    const auto replaced = key.query(u"blob", {});
    EXPECT_EQ(replaced.type, RegType::Dword);
    EXPECT_EQ(replaced.size, 4u);
}

// bytesCopied is how many leading bytes of the buffer must match the stored value; the bytes after
// them must be untouched.
struct BufferCase {
    const char* name;
    std::size_t bufferSize;
    RegStatus status;
    std::size_t bytesCopied;
};

class RegistryBufferRules : public testing::TestWithParam<BufferCase> {};

// All rows store the same six bytes under the same key and differ only in the buffer. With 5 bytes
// the answer is MoreData and nothing is copied, not even the part that would fit; with 10, six are
// copied and four keep the fill.
TEST_P(RegistryBufferRules, CopyOnlyWhatFitsWholly) {
    const BufferCase& c = GetParam();
    const auto key = RegistryKey::create(testKey(u"Buffers"), access::kReadWrite);
    ASSERT_TRUE(key);
    const auto stored = bytes({0x10, 0x20, 0x30, 0x40, 0x50, 0x60});
    ASSERT_EQ(key.set(u"value", RegType::Binary, stored), RegStatus::Success);

    // The fill differs from every stored byte, so a stray write cannot pass for an untouched byte.
    constexpr std::byte kFill{0xEE};
    std::vector<std::byte> buffer(c.bufferSize, kFill);
    const auto result = key.query(u"value", buffer);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.type, RegType::Binary);
    EXPECT_EQ(result.size, stored.size()) << "the stored size, also when it did not fit";
    for (std::size_t i = 0; i < buffer.size(); ++i) {
        // The comparison also guards the index: in the 10-byte row, positions 6 to 9 take kFill
        // and never reach past the end of stored.
        const std::byte expected = i < c.bytesCopied ? stored[i] : kFill;
        EXPECT_EQ(buffer[i], expected) << "byte " << i;
    }
}

// Size 0 is the exception to MoreData: it succeeds, so a caller can ask for the size, allocate,
// and query again.
INSTANTIATE_TEST_SUITE_P(
    Sizes, RegistryBufferRules,
    testing::Values(BufferCase{"EmptyAsksForTheSize", 0, RegStatus::Success, 0},
                    BufferCase{"OneByteShort", 5, RegStatus::MoreData, 0},
                    BufferCase{"MuchTooSmall", 1, RegStatus::MoreData, 0},
                    BufferCase{"ExactFit", 6, RegStatus::Success, 6},
                    BufferCase{"LargerFillsOnlyItsLength", 10, RegStatus::Success, 6}),
    contract::CaseName());

TEST(RegistryContract, MissingValueIsFileNotFound) {
    const auto key = RegistryKey::create(testKey(u"MissingValue"), access::kReadWrite);
    ASSERT_TRUE(key);
    std::array<std::byte, 8> buffer{};
    EXPECT_EQ(key.query(u"absent", buffer).status, RegStatus::FileNotFound);
    // Asking only for the size must fail as well, or a missing value would look like an empty one.
    EXPECT_EQ(key.query(u"absent", {}).status, RegStatus::FileNotFound);
}

TEST(RegistryContract, AKeyOpenedForReadingCannotBeWritten) {
    ASSERT_TRUE(RegistryKey::create(testKey(u"ReadOnly"), access::kReadWrite));
    const auto key = RegistryKey::open(testKey(u"ReadOnly"), access::kRead);
    ASSERT_TRUE(key);
    const auto data = bytes({1});
    EXPECT_EQ(key.set(u"value", RegType::Binary, data), RegStatus::AccessDenied);
    // Reading is still allowed through this key, and FileNotFound shows that the refused set left
    // no value behind.
    EXPECT_EQ(key.query(u"value", {}).status, RegStatus::FileNotFound);
}

}  // namespace
