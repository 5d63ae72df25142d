// The request operations as the driver receives them: codes, byte
// placement, pauses, bookkeeping and the reading of replies.
#include "device/driver_requests.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/ioctl_codes.h"
#include "device/usb_driver.h"
#include "platform/sim/sim_control.h"
#include "tools/driver_standin/sim_stand_in_device.h"

namespace {

using Clock = std::chrono::steady_clock;
using driver_standin::RecordedRequest;
using std::chrono::milliseconds;

std::uint8_t Byte(const RecordedRequest& request, std::size_t offset) {
    return std::to_integer<std::uint8_t>(request.in.at(offset));
}

// Puts the length together from bytes 8200 to 8203, lowest first: 09 00 00 00 gives 9.
std::uint32_t DataLength(const RecordedRequest& request) {
    std::uint32_t length = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        length |= static_cast<std::uint32_t>(Byte(request, 8200 + i)) << (8 * i);
    }
    return length;
}

// Rounds down to whole milliseconds, so 49.9 ms counts as 49 and cannot pass for a pause of 50.
milliseconds Since(Clock::time_point start) {
    return std::chrono::duration_cast<milliseconds>(Clock::now() - start);
}

// The waiting of the readiness wait runs on virtual time: its sleeps return
// at once, and what it waited is the sum of what it asked for.
milliseconds AskedSleeps() {
    milliseconds total{0};
    for (const std::uint32_t ms : platform::sim::sleepLog().askedMs) {
        total += milliseconds(ms);
    }
    return total;
}

class DriverRequestsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::sim::reset();
        // Only registers the device. Tests start without a handle and call OpenDevice when they
        // need one, which lets them check both states.
        platform::sim::registerDevice(device::kDevicePath, standIn);
    }
    void TearDown() override {
        platform::sim::recordSleeps();  // this thread sleeps in real time again
        platform::sim::unregisterDevice(device::kDevicePath);
    }

    void OpenDevice() {
        ASSERT_EQ(driver.Open(device::kDevicePath), 1);
        // Drops whatever opening the device sent, so that the tests count just their own requests.
        standIn->clearRequests();
    }

    std::shared_ptr<driver_standin::SimStandInDevice> standIn =
        std::make_shared<driver_standin::SimStandInDevice>();
    device::CUSBDriver driver;
};

// Nine different non-zero values, so that a shifted, swapped or missing byte is noticed.
constexpr std::array<std::byte, 9> kStep{std::byte{1}, std::byte{2}, std::byte{3},
                                         std::byte{4}, std::byte{5}, std::byte{6},
                                         std::byte{7}, std::byte{8}, std::byte{9}};

struct CommandCase {
    const char* name;
    std::function<void(device::CUSBDriver&)> operation;
    std::uint8_t command;
    std::array<std::uint8_t, 4> valueAndIndex;  // request bytes 2 to 5
    std::uint32_t dataLength;
    std::uint32_t pauseMs;
};

// Each row gives the command byte, the four bytes of value and index, the data length and the
// pause. Words are stored low byte first: 0x12345 is cut to 0x2345 and sent as 45 23. The config
// byte keeps the low 8 bits of 0x1FF and puts them in the high byte of the value, giving 00 FF,
// and speed 3 becomes 00 03 in the same way. The light effect goes into the index instead.
// SendKeyModeOnce takes its pause from the caller, here 200.
const std::vector<CommandCase> kCommandCases{
    {"KeyModeAgent", [](auto& d) { device::SendKeyMode(d, 48); }, 2, {0x30, 0, 0, 0}, 0, 50},
    {"KeyModeKeepsLow16Bits",
     [](auto& d) { device::SendKeyMode(d, 0x12345); },
     2,
     {0x45, 0x23, 0, 0},
     0,
     50},
    {"KeyModeOnceRecordEnd",
     [](auto& d) { device::SendKeyModeOnce(d, 64, 200); },
     2,
     {0x40, 0, 0, 0},
     0,
     200},
    {"ConfigWord",
     [](auto& d) { device::SendConfigWord(d, 0xBEEF); },
     10,
     {0xEF, 0xBE, 0, 0},
     0,
     50},
    {"Mode", [](auto& d) { device::SendMode(d, 3); }, 20, {3, 0, 0, 0}, 0, 50},
    {"ConfigByteHighByteOnly",
     [](auto& d) { device::SendConfigByte(d, 0x1FF); },
     48,
     {0x00, 0xFF, 0, 0},
     0,
     50},
    {"LightEffectInIndex",
     [](auto& d) { device::SendLightEffect(d, 2); },
     49,
     {0, 0, 0x02, 0x00},
     0,
     50},
    {"EffectSpeedHighByte",
     [](auto& d) { device::SendEffectSpeed(d, 3); },
     50,
     {0x00, 0x03, 0, 0},
     0,
     50},
    {"ColourCycleStep",
     [](auto& d) { device::SendColourCycleStep(d, kStep); },
     52,
     {0, 0, 0, 0},
     9,
     50},
};

TEST_F(DriverRequestsTest, EachCommandPlacesItsBytesAndPauses) {
    OpenDevice();
    for (const CommandCase& c : kCommandCases) {
        SCOPED_TRACE(c.name);
        // Leaves the command of this case as the only one recorded, which the size check below
        // relies on.
        standIn->clearRequests();
        const auto start = Clock::now();
        c.operation(driver);
        const milliseconds took = Since(start);

        const auto sent = standIn->commands();
        ASSERT_EQ(sent.size(), 1u);
        const RecordedRequest& request = sent[0];
        EXPECT_EQ(request.code, 0x222414u);
        ASSERT_EQ(request.in.size(), 8204u);
        EXPECT_EQ(Byte(request, 0), c.command);
        EXPECT_EQ(Byte(request, 1), 0);
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(Byte(request, 2 + i), c.valueAndIndex[i]) << "request byte " << 2 + i;
        }
        EXPECT_EQ(DataLength(request), c.dataLength);
        // Checks the whole data area: the first dataLength bytes must match kStep and the rest
        // must be zero. Only the colour cycle row carries data, so one array serves all rows. The
        // ASSERT ends the test at the first wrong byte instead of reporting thousands.
        for (std::size_t i = 0; i < 8194; ++i) {
            const std::uint8_t expected =
                i < c.dataLength ? std::to_integer<std::uint8_t>(kStep[i]) : 0;
            ASSERT_EQ(Byte(request, 6 + i), expected) << "data byte " << i;
        }
        EXPECT_GE(took, milliseconds(c.pauseMs));
        // The lower bound is the rule under test. The extra 500 ms leave room for a busy machine.
        EXPECT_LT(took, milliseconds(c.pauseMs + 500));
    }
}

// The device is registered but not opened, so each operation runs without a handle. Its pause must
// stay the same, and the check after the loop covers all cases at once.
TEST_F(DriverRequestsTest, WithoutHandleEveryCommandStillPausesAndSendsNothing) {
    for (const CommandCase& c : kCommandCases) {
        SCOPED_TRACE(c.name);
        const auto start = Clock::now();
        c.operation(driver);
        EXPECT_GE(Since(start), milliseconds(c.pauseMs));
    }
    EXPECT_TRUE(standIn->requests().empty());
}

TEST_F(DriverRequestsTest, KeyModeIsRememberedWithoutHandleButNotByKeyModeOnce) {
    EXPECT_EQ(driver.m_lastKeyMode, 48);
    // The mode starts at 48, so a different one is sent first to show that the call stores it even
    // without a handle. It is then set back to 48, so that the 32 given to SendKeyModeOnce would
    // be seen if it were kept.
    device::SendKeyMode(driver, 1);
    EXPECT_EQ(driver.m_lastKeyMode, 1);
    device::SendKeyMode(driver, 48);
    EXPECT_EQ(driver.m_lastKeyMode, 48);
    device::SendKeyModeOnce(driver, 32, 50);
    EXPECT_EQ(driver.m_lastKeyMode, 48);
    EXPECT_TRUE(standIn->requests().empty());
}

TEST_F(DriverRequestsTest, KeyMapIsStoredWithoutHandleAndSentWithOne) {
    const auto expected = device::MakeKeyMapRequest();
    device::SendKeyMap(driver);
    EXPECT_TRUE(standIn->requests().empty());
    // The map is built and kept in the driver object even though nothing could be sent.
    EXPECT_EQ(std::memcmp(&driver.m_keyMap, &expected, sizeof expected), 0);

    OpenDevice();
    device::SendKeyMap(driver);
    const auto sent = standIn->commands();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].code, 0x222424u);
    const auto bytes = expected.bytes();
    // The request's input is exactly the image of the structure, with nothing before or after it.
    EXPECT_EQ(sent[0].in, std::vector<std::byte>(bytes.begin(), bytes.end()));
}

TEST_F(DriverRequestsTest, DeviceStatus) {
    struct Case {
        std::uint8_t answered;
        std::uint8_t expected;
    };
    OpenDevice();
    // 16 reads as 0, but 17 stays 17, so the high bits are not simply masked off: a mask would
    // turn 17 into 1.
    for (const Case c : {Case{0, 0}, Case{16, 0}, Case{7, 7}, Case{1, 1}, Case{17, 17}}) {
        SCOPED_TRACE(static_cast<int>(c.answered));
        standIn->setStatus(c.answered);
        EXPECT_EQ(device::QueryDeviceStatus(driver), c.expected);
    }
    const auto sent = standIn->commands().back();
    EXPECT_EQ(sent.code, 0x222418u);
    EXPECT_EQ(Byte(sent, 0), 5);
    EXPECT_EQ(DataLength(sent), 2u);

    // A non-zero status is set first, so the 0 that follows can only come from the failed query.
    standIn->setStatus(7);
    standIn->setQueriesFail(true);
    EXPECT_EQ(device::QueryDeviceStatus(driver), 0);
    driver.Close();
    // Queries work again here, so this time the 0 comes from the closed handle.
    standIn->setQueriesFail(false);
    EXPECT_EQ(device::QueryDeviceStatus(driver), 0);
}

TEST_F(DriverRequestsTest, LightLevel) {
    OpenDevice();
    standIn->setLightLevel(3);
    EXPECT_EQ(device::QueryLightLevel(driver), 3);
    const auto sent = standIn->commands().back();
    EXPECT_EQ(sent.code, 0x222418u);
    EXPECT_EQ(Byte(sent, 0), 4);
    EXPECT_EQ(DataLength(sent), 8u);

    // The level stays at 3 from here on, so both zeros below stand for a query that gave no answer
    // and not for a level of 0.
    standIn->setQueriesFail(true);
    EXPECT_EQ(device::QueryLightLevel(driver), 0);
    standIn->setQueriesFail(false);
    driver.Close();
    EXPECT_EQ(device::QueryLightLevel(driver), 0);
}

TEST_F(DriverRequestsTest, Plugged) {
    EXPECT_FALSE(device::QueryPlugged(driver));  // no handle
    OpenDevice();
    EXPECT_FALSE(device::QueryPlugged(driver));
    standIn->setPlugged(true);
    EXPECT_TRUE(device::QueryPlugged(driver));
}

// A driver that fills the whole reply buffer but reports one byte returned.
class OverwritingDevice final : public platform::sim::Device {
  public:
    bool ioControl(std::uint32_t code, std::span<const std::byte>, std::span<std::byte> out,
                   std::uint32_t& bytesReturned) override {
        // Accepted without touching the reply, so that Open succeeds with this device too.
        if (code == device::IOCTL_SET_EVENT_SEMAPHORE) {
            return true;
        }
        std::fill(out.begin(), out.end(), std::byte{1});
        bytesReturned = 1;
        return true;
    }
};

TEST_F(DriverRequestsTest, ReplyIsReadOnlyAsFarAsTheDriverReturnedIt) {
    platform::sim::registerDevice(u"\\\\.\\Short", std::make_shared<OverwritingDevice>());
    ASSERT_EQ(driver.Open(u"\\\\.\\Short"), 1);
    // The buffer is full of ones, so a 0 here shows that bytes past the one returned were not
    // used. The status below reads 1, as its byte was returned.
    EXPECT_EQ(device::QueryLightLevel(driver), 0);
    EXPECT_EQ(device::QueryDeviceStatus(driver), 1);
    EXPECT_FALSE(device::QueryPlugged(driver));  // one byte is no plug reply
    const std::int32_t plugged = 1;
    platform::sim::recordSleeps(platform::sim::SleepTime::Skipped);
    device::WaitDeviceReady(driver, 0, plugged);  // byte 1 never returned: never ready
    // The pause passed in is 0, so the whole time comes from polling: 51 queries at 100 ms each
    // make 5100 ms.
    EXPECT_GE(AskedSleeps(), milliseconds(5100));
    driver.Close();
    platform::sim::unregisterDevice(u"\\\\.\\Short");
}

struct ReadyCase {
    const char* name;
    bool open;
    std::int32_t plugged;
    // How many queries are answered as not ready before the first ready one: 0 is ready at once, 3
    // at the fourth query, and no value means it does not become ready.
    std::optional<unsigned> readyAfter;
    std::uint32_t pauseMs;
    std::size_t expectedQueries;
    milliseconds atLeast;
    milliseconds atMost;
};

// The lower bounds are the pause plus the polling time: ready at the fourth query means 100 + 3 *
// 100 = 400 ms. Without a handle the wait still lasts its full time, although no query reaches the
// device.
TEST_F(DriverRequestsTest, WaitDeviceReady) {
    const std::vector<ReadyCase> cases{
        {"NotPluggedOnlyPauses", true, 0, std::nullopt, 100, 0, milliseconds(100),
         milliseconds(300)},
        {"ReadyAtOnce", true, 1, 0, 100, 1, milliseconds(100), milliseconds(300)},
        {"ReadyAtFourthQuery", true, 1, 3, 100, 4, milliseconds(400), milliseconds(700)},
        {"NeverReady", true, 1, std::nullopt, 200, 51, milliseconds(5200), milliseconds(7000)},
        {"NoHandleWaitsTheWholeTime", false, 1, 0, 100, 0, milliseconds(5100), milliseconds(7000)},
    };
    for (const ReadyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Opens or closes only as the case needs, whatever state the previous one left, so the
        // cases can be reordered.
        if (c.open && driver.DeviceHandle() == platform::Handle::Null) {
            OpenDevice();
        } else if (!c.open) {
            driver.Close();
        }
        standIn->clearRequests();
        standIn->setReadyAfter(c.readyAfter);
        // Called again for each case, because AskedSleeps adds up the whole log and the upper
        // bounds hold only for the sleeps of one wait.
        platform::sim::recordSleeps(platform::sim::SleepTime::Skipped);
        // True is expected in every case, even when the device does not become ready, so the
        // result does not tell a caller that it is.
        EXPECT_TRUE(device::WaitDeviceReady(driver, c.pauseMs, c.plugged));
        const milliseconds took = AskedSleeps();
        EXPECT_GE(took, c.atLeast);
        EXPECT_LE(took, c.atMost);
        const auto sent = standIn->commands();
        EXPECT_EQ(sent.size(), c.expectedQueries);
        for (const auto& request : sent) {
            // Each poll looks like the status query: the same code, command 5 and a length of 2.
            EXPECT_EQ(request.code, 0x222418u);
            EXPECT_EQ(Byte(request, 0), 5);
            EXPECT_EQ(DataLength(request), 2u);
        }
    }
}

}  // namespace
