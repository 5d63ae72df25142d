// The byte images the driver reads.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "device/device_request.h"
#include "device/key_map_request.h"

namespace {

// Compares the request structures byte for byte with images written out by hand, so that a change
// in field order, width or padding shows up. The last test covers the opposite direction: a reply
// buffer can be filled freely, but its bytes become readable only up to the reported length.
std::vector<std::uint8_t> ToBytes(std::span<const std::byte> bytes) {
    std::vector<std::uint8_t> result;
    for (const std::byte b : bytes) {
        result.push_back(std::to_integer<std::uint8_t>(b));
    }
    return result;
}

TEST(DeviceRecords, KeyMapRequestImage) {
    // Starts as zeros, and the lines below set nothing past byte 63, so the remaining bytes up to
    // 587 must be zero in the request.
    std::vector<std::uint8_t> expected(588, 0);
    expected[0] = 1;
    expected[4] = 8;
    const std::uint8_t codes[] = {0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9,
                                  0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF, 0xE8, 0xE9, 0xF1, 0xF2,
                                  0xF3, 0xF6, 0xF7, 0xFA, 0xFB, 0xFC, 0xFD, 0x00};
    // Each entry is a 1 followed by a code. The last, i = 27, fills bytes 62 and 63 with 1 and 0.
    for (std::size_t i = 0; i < 28; ++i) {
        expected[8 + 2 * i] = 1;
        expected[9 + 2 * i] = codes[i];
    }
    const device::KeyMapRequest request = device::MakeKeyMapRequest();
    EXPECT_EQ(ToBytes(request.bytes()), expected);
}

TEST(DeviceRecords, DeviceRequestFieldsAreLittleEndianAtTheirOffsets) {
    device::DeviceRequest request;
    request.command = 0x34;
    request.value = 0x1234;
    request.index = 0xABCD;
    request.data[0] = 0x11;
    // The last data byte: data starts at 6, so it lands at 6 + 8193 = 8199, right before the
    // length at 8200.
    request.data[8193] = 0x22;
    request.dataLength = 0x01020304;

    std::vector<std::uint8_t> expected(8204, 0);
    expected[0] = 0x34;
    expected[2] = 0x34;
    expected[3] = 0x12;
    expected[4] = 0xCD;
    expected[5] = 0xAB;
    expected[6] = 0x11;
    expected[8199] = 0x22;
    expected[8200] = 0x04;
    expected[8201] = 0x03;
    expected[8202] = 0x02;
    expected[8203] = 0x01;
    EXPECT_EQ(ToBytes(request.bytes()), expected);
}

TEST(DeviceRecords, ReplyBytesBeyondWhatWasReturnedAreNotRead) {
    device::DeviceReply reply;
    auto buffer = reply.buffer();
    ASSERT_EQ(buffer.size(), 8204u);
    buffer[0] = std::byte{7};
    buffer[1] = std::byte{9};
    // The buffer is already written, but no length has been reported yet.
    EXPECT_EQ(reply.byteAt(0), std::nullopt);
    reply.setReturned(1);
    EXPECT_EQ(reply.byteAt(0), 7);
    EXPECT_EQ(reply.byteAt(1), std::nullopt);
    // The length is cut to 8204, so index 8203 is the last that can be read.
    reply.setReturned(0xFFFFFFFF);  // a driver cannot return more than the buffer
    EXPECT_EQ(reply.byteAt(8203), 0);
    EXPECT_EQ(reply.byteAt(8204), std::nullopt);
}

}  // namespace
