// Events from the stand-in driver to the agent window: order, bursts beyond
// the semaphore's maximum, and many reconnections without a leak or a loss.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "device/driver_requests.h"
#include "device/ioctl_codes.h"
#include "platform/sim/sim_control.h"
#include "platform/threads.h"
#include "tests/device/driver_fixture.h"

namespace {

using device::kDevicePath;
using std::chrono::milliseconds;

constexpr std::uint32_t kRemoved = 0xFFFD;
constexpr std::uint32_t kAttached = 0xFFFE;
constexpr std::uint32_t kMarkerBase = 0x10000;

std::vector<std::uint32_t> Without(std::vector<std::uint32_t> events, std::uint32_t code) {
    events.erase(std::remove(events.begin(), events.end(), code), events.end());
    return events;
}

std::size_t CountOf(const std::vector<std::uint32_t>& events, std::uint32_t code) {
    return static_cast<std::size_t>(std::count(events.begin(), events.end(), code));
}

class EventFlowTest : public device_test::DriverFixture {
  protected:
    void SettleEvents() {
        agent.pumpUntil([] { return false; }, milliseconds(30));
    }
};

TEST_F(EventFlowTest, ThousandEventBurstArrivesInOrder) {
    std::vector<std::uint32_t> expected;
    // Queued while the device is closed: announced all at once when the
    // semaphore is handed over, far beyond its maximum of 100.
    for (std::uint32_t i = 0; i < 500; ++i) {
        standIn->queueEvent(kMarkerBase + i);
        expected.push_back(kMarkerBase + i);
    }
    ASSERT_EQ(driver->Open(std::u16string(kDevicePath)), 1);
    // The rest while the reader is draining.
    std::thread keyboard([&] {
        for (std::uint32_t i = 500; i < 1000; ++i) {
            standIn->queueEvent(kMarkerBase + i);
        }
    });
    for (std::uint32_t i = 500; i < 1000; ++i) {
        expected.push_back(kMarkerBase + i);
    }
    const bool arrived = agent.pumpUntilEvents(1000, milliseconds(20000));
    keyboard.join();
    ASSERT_TRUE(arrived) << agent.events().size() << " of 1000";
    SettleEvents();
    EXPECT_EQ(agent.events(), expected);
    EXPECT_EQ(standIn->queuedEvents(), 0u);
}

// Notes the priority of the thread that fetches the events.
class PriorityNotingStandIn : public driver_standin::SimStandInDevice {
  public:
    bool ioControl(std::uint32_t code, std::span<const std::byte> in, std::span<std::byte> out,
                   std::uint32_t& bytesReturned) override {
        if (code == device::IOCTL_GET_EVENT) {
            fetchedAt.store(platform::currentThreadPriority());
        }
        return SimStandInDevice::ioControl(code, in, out, bytesReturned);
    }
    std::atomic<platform::ThreadPriority> fetchedAt{platform::ThreadPriority::Normal};
};

class ReaderPriorityTest : public EventFlowTest {
  protected:
    ReaderPriorityTest() { standIn = noting; }
    const std::shared_ptr<PriorityNotingStandIn> noting = std::make_shared<PriorityNotingStandIn>();
};

TEST_F(ReaderPriorityTest, EventsAreFetchedAtTheHighestPriority) {
    ASSERT_EQ(driver->Open(std::u16string(kDevicePath)), 1);
    standIn->queueEvent(kMarkerBase);
    ASSERT_TRUE(agent.pumpUntilEvents(1, milliseconds(5000)));
    EXPECT_EQ(noting->fetchedAt.load(), platform::ThreadPriority::Highest);
}

TEST_F(EventFlowTest, AnEventMeetingAFullQueueWaitsForRoomInsteadOfBeingLost) {
    constexpr std::uint32_t kFiller = platform::msg::kUser + 99;
    std::size_t filled = 0;
    while (platform::postMessage(agent.handle(), kFiller, 0, 0)) {
        ++filled;
    }
    ASSERT_GT(filled, 0u) << "the queue has a quota";
    ASSERT_EQ(driver->Open(std::u16string(kDevicePath)), 1);
    standIn->queueEvent(kMarkerBase);
    // The reader fetches the event and finds no room for it.
    for (int i = 0; i < 5000 && standIn->queuedEvents() != 0; ++i) {
        platform::sleepMs(1);
    }
    ASSERT_EQ(standIn->queuedEvents(), 0u);
    platform::sleepMs(20);
    ASSERT_TRUE(agent.pumpUntil([&] { return CountOf(agent.events(), kMarkerBase) == 1; },
                                milliseconds(5000)))
        << "the event came once the queue had room";
}

TEST_F(EventFlowTest, ThousandUnplugReplugCyclesLoseNothingAndLeakNothing) {
    // Before Vista a console disconnect closes the device and a device
    // change while closed reconnects it.
    platform::sim::setOsVersion(platform::OsVersion{2, 5, 1});
    standIn->setPlugged(true);
    ASSERT_EQ(driver->Open(std::u16string(kDevicePath)), 1);
    device::SendKeyMap(*driver);
    const std::size_t handles = platform::sim::openHandleCount();

    std::vector<std::uint32_t> expected;
    for (std::uint32_t i = 0; i < 1000; ++i) {
        standIn->unplug();
        SessionChange(device::kWtsConsoleDisconnect);
        standIn->queueEvent(kMarkerBase + i);  // fetched after the reconnection
        standIn->plug();
        DeviceChange();
        expected.insert(expected.end(), {kRemoved, kMarkerBase + i});
        agent.pump();
    }
    // Per cycle three attach notices: the driver's, the open's and the
    // reconnection's; one more from the first open.
    ASSERT_TRUE(agent.pumpUntilEvents(5001, milliseconds(20000))) << agent.events().size();
    SettleEvents();
    EXPECT_EQ(Without(agent.events(), kAttached), expected);
    EXPECT_EQ(CountOf(agent.events(), kAttached), 3001u);
    EXPECT_EQ(platform::sim::openHandleCount(), handles);
    EXPECT_EQ(standIn->openHandles(), 1);
    EXPECT_EQ(standIn->queuedEvents(), 0u);
}

TEST_F(EventFlowTest, ThousandLockUnlockCyclesLoseNothingAndLeakNothing) {
    platform::sim::setOsVersion(platform::OsVersion{2, 10, 0});
    standIn->setPlugged(true);
    ASSERT_EQ(driver->Open(std::u16string(kDevicePath)), 1);
    const std::size_t handles = platform::sim::openHandleCount();

    std::vector<std::uint32_t> expected;
    for (std::uint32_t i = 0; i < 1000; ++i) {
        standIn->queueEvent(kMarkerBase + 2 * i);
        SessionChange(device::kWtsSessionLock);
        standIn->queueEvent(kMarkerBase + 2 * i + 1);
        SessionChange(device::kWtsSessionUnlock);
        expected.insert(expected.end(), {kMarkerBase + 2 * i, kMarkerBase + 2 * i + 1});
        agent.pump();
    }
    // Per cycle the open at the lock and the open and end of the
    // reconnection at the unlock report the keyboard; one more at the start.
    ASSERT_TRUE(agent.pumpUntilEvents(5001, milliseconds(20000))) << agent.events().size();
    SettleEvents();
    EXPECT_EQ(Without(agent.events(), kAttached), expected);
    EXPECT_EQ(CountOf(agent.events(), kAttached), 3001u);
    EXPECT_EQ(platform::sim::openHandleCount(), handles);
    EXPECT_EQ(standIn->openHandles(), 1);
}

}  // namespace
