// The driver connection: opening, closing, reconnection after device and
// session changes, and the end of the event reader.
#include "device/usb_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "device/driver_requests.h"
#include "device/ioctl_codes.h"
#include "platform/threads.h"
#include "tests/device/driver_fixture.h"

namespace {

using namespace device;
using device_test::Codes;
using std::chrono::milliseconds;

// Drives the driver connection against simulated devices and checks the order of the requests they
// receive, the events that reach the agent window and the number of open handles. Opening asks
// whether the keyboard is plugged and hands over a semaphore; releasing it wakes a reader, which
// fetches the event and passes it to the agent window. Reconnection after a device or session
// change also sends the key map and the remembered key mode. The last tests hold a fetch in
// progress to show how stopping, closing and reopening deal with a busy reader.
constexpr std::uint32_t kAttached = 0xFFFE;

// A request that is too short makes at() throw, which fails the test instead of reading past the
// end.
std::uint8_t Byte(const driver_standin::RecordedRequest& request, std::size_t offset) {
    return std::to_integer<std::uint8_t>(request.in.at(offset));
}

class UsbDriverTest : public device_test::DriverFixture {
  protected:
    // Lets every event already on its way arrive.
    void SettleEvents() {
        // The predicate is never true, so this pumps for the full 30 ms. Tests use it to show that
        // nothing more comes as well as to collect what did.
        agent.pumpUntil([] { return false; }, milliseconds(30));
    }
};

TEST_F(UsbDriverTest, OpenOfMissingPathFailsQuietly) {
    const std::size_t handles = platform::sim::openHandleCount();
    EXPECT_EQ(driver->Open(u"\\\\.\\NoSuchDevice"), 0);
    EXPECT_EQ(driver->DeviceHandle(), platform::Handle::Null);
    // The name is kept even though the open failed.
    EXPECT_EQ(driver->m_deviceName, u"\\\\.\\NoSuchDevice");
    SettleEvents();
    EXPECT_TRUE(agent.events().empty());
    EXPECT_EQ(platform::sim::openHandleCount(), handles);
}

TEST_F(UsbDriverTest, OpenReportsAttachedKeyboardBeforeHandingOverTheSemaphore) {
    struct Case {
        const char* name;
        bool plugged;
        bool refuseSemaphore;
        int result;
        std::size_t attachedPosts;
    };
    const Case cases[] = {
        {"Attached", true, false, 1, 1},
        {"NotAttached", false, false, 1, 0},
        // The notice is out before the driver refuses, and stays out.
        {"AttachedButSemaphoreRefused", true, true, 0, 1},
        {"NotAttachedSemaphoreRefused", false, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        driver->Close();
        SettleEvents();
        // Events pile up over the cases, so each one expects the count from before it plus its own
        // posts.
        const std::size_t eventsBefore = agent.events().size();
        standIn->clearRequests();
        standIn->setPlugged(c.plugged);
        standIn->setRefuseSemaphore(c.refuseSemaphore);

        EXPECT_EQ(driver->Open(std::u16string(kDevicePath)), c.result);
        SettleEvents();
        EXPECT_EQ(agent.events(),
                  std::vector<std::uint32_t>(eventsBefore + c.attachedPosts, kAttached));
        const auto sent = standIn->commands();
        // Both requests go out in every case: an unplugged keyboard does not keep the semaphore
        // from being offered.
        EXPECT_EQ(Codes(sent), (std::vector{IOCTL_QUERY_PLUGGED, IOCTL_SET_EVENT_SEMAPHORE}));
        ASSERT_EQ(sent.back().in.size(), 4u);
        // The semaphore travels as a 4-byte handle value.
        std::uint32_t semaphoreValue = 0;
        std::memcpy(&semaphoreValue, sent.back().in.data(), 4);
        EXPECT_NE(platform::sim::handleFromValue(semaphoreValue), platform::Handle::Null);
        EXPECT_EQ(driver->DeviceHandle() != platform::Handle::Null, c.result == 1);
        // The result serves as the handle count too: a refused semaphore must leave no device
        // handle open.
        EXPECT_EQ(standIn->openHandles(), c.result);
    }
    standIn->setRefuseSemaphore(false);
}

TEST_F(UsbDriverTest, OpenWhileHeldReleasesTheHeldHandleFirst) {
    ASSERT_EQ(driver->Open(std::u16string(kDevicePath)), 1);
    const std::size_t handles = platform::sim::openHandleCount();
    standIn->clearRequests();
    ASSERT_EQ(driver->Open(std::u16string(kDevicePath)), 1);
    // The old handle is detached before the new open asks anything. The equal handle count below
    // shows that reopening leaks none.
    EXPECT_EQ(Codes(standIn->commands()),
              (std::vector{IOCTL_DETACH, IOCTL_QUERY_PLUGGED, IOCTL_SET_EVENT_SEMAPHORE}));
    EXPECT_EQ(standIn->openHandles(), 1);
    EXPECT_EQ(platform::sim::openHandleCount(), handles);
}

TEST_F(UsbDriverTest, CloseDetachesThenCloses) {
    ASSERT_EQ(driver->Open(std::u16string(kDevicePath)), 1);
    standIn->clearRequests();
    EXPECT_EQ(driver->Close(), 1);
    EXPECT_EQ(Codes(standIn->commands()), std::vector{IOCTL_DETACH});
    EXPECT_EQ(driver->DeviceHandle(), platform::Handle::Null);
    EXPECT_EQ(standIn->openHandles(), 0);
    EXPECT_FALSE(standIn->hasSemaphore());
}

TEST_F(UsbDriverTest, DeviceChangeReconnectsOnlyWhenClosed) {
    standIn->setPlugged(true);
    ASSERT_EQ(driver->Open(std::u16string(kDevicePath)), 1);
    // Gives the driver something to send again on reconnection. Mode 1 differs from the initial
    // 48, so falling back to the initial mode would show.
    SendKeyMap(*driver);
    SendKeyMode(*driver, 1);
    SettleEvents();
    standIn->clearRequests();

    // The connection is still open, so the change is answered with 1 but sends nothing.
    EXPECT_EQ(DeviceChange(), 1);
    EXPECT_TRUE(standIn->commands().empty());

    driver->Close();
    // Drops the detach that Close has just sent, leaving only the reconnection in the log.
    standIn->clearRequests();
    const std::size_t eventsBefore = agent.events().size();
    EXPECT_EQ(DeviceChange(), 1);
    const auto sent = standIn->commands();
    ASSERT_EQ(Codes(sent),
              (std::vector{IOCTL_QUERY_PLUGGED, IOCTL_SET_EVENT_SEMAPHORE, IOCTL_SET_DEVICE_CONFIG,
                           IOCTL_SET_KEY_MAP, IOCTL_SEND_COMMAND, IOCTL_QUERY_PLUGGED}));
    EXPECT_EQ(sent[2].in, std::vector<std::byte>(52));
    const KeyMapRequest keyMap = MakeKeyMapRequest();
    const auto keyMapBytes = keyMap.bytes();
    EXPECT_EQ(sent[3].in, std::vector<std::byte>(keyMapBytes.begin(), keyMapBytes.end()));
    EXPECT_EQ(Byte(sent[4], 0), CMD_SET_KEY_MODE);
    EXPECT_EQ(Byte(sent[4], 2), 1);
    EXPECT_EQ(Byte(sent[4], 3), 0);
    SettleEvents();
    // One from the open, one at the end of the reconnection.
    EXPECT_EQ(agent.events(), (std::vector<std::uint32_t>(eventsBefore + 2, kAttached)));
}

TEST_F(UsbDriverTest, DeviceChangeWithDriverGoneStaysClosed) {
    standIn->setOpenable(false);
    // The result is 1 here as well, so it does not tell whether the device could be opened.
    EXPECT_EQ(DeviceChange(), 1);
    EXPECT_EQ(driver->DeviceHandle(), platform::Handle::Null);
    EXPECT_TRUE(standIn->commands().empty());
    SettleEvents();
    EXPECT_TRUE(agent.events().empty());
}

TEST_F(UsbDriverTest, SessionChanges) {
    // A full reconnection is a reopen followed by the device configuration, key map, key mode and
    // a second plugged query.
    const std::vector<std::uint32_t> reconnection{
        IOCTL_QUERY_PLUGGED, IOCTL_SET_EVENT_SEMAPHORE, IOCTL_SET_DEVICE_CONFIG,
        IOCTL_SET_KEY_MAP,   IOCTL_SEND_COMMAND,        IOCTL_QUERY_PLUGGED};
    const std::vector<std::uint32_t> reopen{IOCTL_QUERY_PLUGGED, IOCTL_SET_EVENT_SEMAPHORE};
    auto concat = [](std::vector<std::vector<std::uint32_t>> parts) {
        std::vector<std::uint32_t> all;
        for (const auto& part : parts) {
            all.insert(all.end(), part.begin(), part.end());
        }
        return all;
    };
    // Platform id, major and minor version; platform 2 is the NT family.
    const platform::OsVersion xp{2, 5, 1};
    const platform::OsVersion vista{2, 6, 0};
    const platform::OsVersion win10{2, 10, 0};

    struct Case {
        const char* name;
        platform::OsVersion os;
        std::vector<std::uint32_t> states;
        std::vector<std::uint32_t> expected;
    };
    // The states are Windows session codes: 1 is console connect, 2 console disconnect, 7 lock and
    // 8 unlock. On XP, 2 only closes and 1 reconnects, so {2, 1} gives a single detach, while {1}
    // alone has to detach the open handle first. On Vista a lock closes and reopens at once, and
    // the unlock then closes again and runs the full reconnection, hence two detaches.
    const std::vector<Case> cases{
        {"XpConsoleDisconnectConnect", xp, {2, 1}, concat({{IOCTL_DETACH}, reconnection})},
        {"XpConsoleConnectWhileOpen", xp, {1}, concat({{IOCTL_DETACH}, reconnection})},
        {"XpLockUnlockDoNothing", xp, {7, 8}, {}},
        {"VistaLockUnlock",
         vista,
         {7, 8},
         concat({{IOCTL_DETACH}, reopen, {IOCTL_DETACH}, reconnection})},
        {"Win10LockReopensWithoutKeyMapOrMode", win10, {7}, concat({{IOCTL_DETACH}, reopen})},
        {"Win10ConsoleDisconnect", win10, {2}, concat({{IOCTL_DETACH}, reopen})},
        {"Win10OtherStatesDoNothing", win10, {3, 4, 5, 6, 9}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::sim::setOsVersion(c.os);
        // The previous case leaves the driver open, so from the second case on this sends a detach
        // too; clearing the log below removes it.
        ASSERT_EQ(driver->Open(std::u16string(kDevicePath)), 1);
        SendKeyMap(*driver);
        SendKeyMode(*driver, 1);
        standIn->clearRequests();

        for (const std::uint32_t state : c.states) {
            SessionChange(state);
        }
        const auto sent = standIn->commands();
        EXPECT_EQ(Codes(sent), c.expected);
        // A full reconnection ends with a plugged query, a bare reopen with the semaphore. After a
        // reconnection the key mode is therefore the last request but one, and the size check
        // keeps that index in range.
        if (sent.size() > 1 && sent.back().code == IOCTL_QUERY_PLUGGED) {
            const auto& keyMode = sent[sent.size() - 2];
            ASSERT_EQ(keyMode.code, IOCTL_SEND_COMMAND);
            EXPECT_EQ(Byte(keyMode, 0), CMD_SET_KEY_MODE);
            EXPECT_EQ(Byte(keyMode, 2), 1) << "the remembered key mode, not the initial 48";
        }
        EXPECT_EQ(standIn->openHandles(), 1);
    }
}

TEST_F(UsbDriverTest, SessionNoticesFollowTheWindow) {
    const platform::WindowHandle window = driver->GetSafeHwnd();
    ASSERT_TRUE(platform::isWindow(window));
    EXPECT_FALSE(platform::isWindowVisible(window));
    EXPECT_TRUE(platform::sim::sessionNotificationRegistered(window));
    driver->Stop();
    EXPECT_FALSE(platform::isWindow(window));
    EXPECT_FALSE(platform::sim::sessionNotificationRegistered(window));
}

TEST_F(UsbDriverTest, StopWhileTheReaderWaits) {
    standIn->setPlugged(true);
    ASSERT_EQ(driver->Open(std::u16string(kDevicePath)), 1);
    standIn->queueEvent(0xD0);
    ASSERT_TRUE(agent.pumpUntilEvents(2, milliseconds(2000)));
    // The queue has to be empty, so that Stop meets a reader waiting for its semaphore and not one
    // with events still to fetch.
    ASSERT_TRUE(standIn->waitUntilDrained(milliseconds(2000)));

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(driver->Stop(), 1);
    // The idle reader has to be woken; the limit catches a Stop that sits out a long wait instead.
    EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(400));
    // Semaphore and reader thread are closed; only the device is left.
    EXPECT_EQ(platform::sim::openHandleCount(), handlesBefore + 1);

    standIn->queueEvent(0xD1);  // nobody listens any more
    SettleEvents();
    EXPECT_EQ(agent.events(), (std::vector<std::uint32_t>{kAttached, 0xD0}));
    // The event is still queued, which shows that it was not even fetched, rather than fetched and
    // then dropped.
    EXPECT_EQ(standIn->queuedEvents(), 1u);
}

// A driver whose event fetch blocks until the test opens the gate.
class GatedDevice final : public platform::sim::Device {
  public:
    bool ioControl(std::uint32_t code, std::span<const std::byte> in, std::span<std::byte> out,
                   std::uint32_t& bytesReturned) override {
        if (code == IOCTL_SET_EVENT_SEMAPHORE) {
            // Kept so that a test can release the semaphore itself and start a fetch when it
            // chooses.
            std::uint32_t value = 0;
            std::memcpy(&value, in.data(), 4);
            semaphore.store(value);
            return true;
        }
        if (code != IOCTL_GET_EVENT) {
            // Other requests fail, the plugged query among them, so Open posts no attached notice
            // and the tests see only 0xD5.
            return false;
        }
        // The wait gives up the mutex while it blocks, so a test can read inFetch and closed() can
        // run in the middle of a fetch. Once open is true it stays so, and later fetches return at
        // once.
        std::unique_lock lock(mutex);
        inFetch = true;
        changed.notify_all();
        changed.wait(lock, [this] { return open; });
        inFetch = false;
        const std::uint32_t event = 0xD5;
        std::memcpy(out.data(), &event, 4);
        bytesReturned = 4;
        return true;
    }
    // A handle closed while a fetch runs on it: the reader would go on
    // with a value that may already name another object.
    void closed() override {
        const std::lock_guard lock(mutex);
        closedDuringFetch = closedDuringFetch || inFetch;
    }

    std::atomic<std::uint32_t> semaphore{0};
    std::mutex mutex;
    std::condition_variable changed;
    bool inFetch = false;
    bool open = false;
    bool closedDuringFetch = false;
};

TEST_F(UsbDriverTest, StopWaitsForAFetchInProgress) {
    auto gated = std::make_shared<GatedDevice>();
    platform::sim::registerDevice(u"\\\\.\\Gated", gated);
    ASSERT_EQ(driver->Open(u"\\\\.\\Gated"), 1);
    // Plays the driver's part: the release wakes the reader, which then blocks in the fetch.
    ASSERT_TRUE(platform::releaseSemaphore(platform::sim::handleFromValue(gated->semaphore)));
    {
        // Stop must not be called before the fetch has begun, or there would be nothing for it to
        // wait for.
        std::unique_lock lock(gated->mutex);
        ASSERT_TRUE(
            gated->changed.wait_for(lock, milliseconds(2000), [&] { return gated->inFetch; }));
    }
    std::atomic<bool> gateOpened{false};
    std::thread opener([&] {
        platform::sleepMs(300);
        // Set before the gate opens, so a Stop that waited for the fetch is certain to find it
        // true.
        gateOpened.store(true);
        const std::lock_guard lock(gated->mutex);
        gated->open = true;
        gated->changed.notify_all();
    });
    driver->Stop();
    // Checked before the join, after which it would be true in any case.
    EXPECT_TRUE(gateOpened.load()) << "Stop returned while the reader was still fetching";
    opener.join();
    // The event fetched during Stop still reaches the agent window.
    SettleEvents();
    EXPECT_EQ(agent.events(), std::vector<std::uint32_t>{0xD5});
    driver->Close();
    platform::sim::unregisterDevice(u"\\\\.\\Gated");
}

// The agent closes or reopens the device (a session lock, WM_REOPEN_DEVICE)
// while the reader waits in a fetch: the handle goes only once the fetch is
// over, and the event fetched still arrives.
TEST_F(UsbDriverTest, CloseOrReopenWaitsForAFetchInProgress) {
    for (const bool reopen : {false, true}) {
        SCOPED_TRACE(reopen ? "reopen" : "close");
        auto gated = std::make_shared<GatedDevice>();
        platform::sim::registerDevice(u"\\\\.\\Gated", gated);
        ASSERT_EQ(driver->Open(u"\\\\.\\Gated"), 1);
        // Both rounds post to the same agent window, so only events past this count belong to the
        // current one.
        const std::size_t eventsBefore = agent.events().size();
        ASSERT_TRUE(platform::releaseSemaphore(platform::sim::handleFromValue(gated->semaphore)));
        {
            std::unique_lock lock(gated->mutex);
            ASSERT_TRUE(
                gated->changed.wait_for(lock, milliseconds(2000), [&] { return gated->inFetch; }));
        }
        std::atomic<bool> done{false};
        // The window thread's part, on a thread of its own so that this one
        // can open the gate.
        std::thread windowThread([&] {
            driver->Close();
            if (reopen) {
                driver->Open(u"\\\\.\\Gated");
            }
            done = true;
        });
        // Gives the window thread time to get into Close. The gate is still shut, so a Close that
        // waits for the fetch cannot have finished.
        platform::sleepMs(100);
        EXPECT_FALSE(done.load()) << "done while the reader was still fetching";
        {
            const std::lock_guard lock(gated->mutex);
            gated->open = true;
            gated->changed.notify_all();
        }
        windowThread.join();
        {
            const std::lock_guard lock(gated->mutex);
            EXPECT_FALSE(gated->closedDuringFetch) << "the handle was closed under the reader";
        }
        SettleEvents();
        const auto& events = agent.events();
        EXPECT_EQ(std::vector<std::uint32_t>(
                      events.begin() + static_cast<std::ptrdiff_t>(eventsBefore), events.end()),
                  std::vector<std::uint32_t>{0xD5});
        // Closes the reopened handle; in the other round the driver is closed already.
        driver->Close();
        platform::sim::unregisterDevice(u"\\\\.\\Gated");
    }
}

std::size_t Fetches(const driver_standin::StandInDriver& standIn) {
    const auto sent = Codes(standIn.requests());
    return static_cast<std::size_t>(std::count(sent.begin(), sent.end(), IOCTL_GET_EVENT));
}

// A driver that completes an event fetch only when an event comes. Stop's
// own wake-up fetches nothing; a fetch already waiting is cancelled; either
// way Stop returns, the reader has ended and the device is still usable.
TEST_F(UsbDriverTest, StopEndsTheReaderWhenTheDriverHoldsAnEmptyFetch) {
    for (const bool fetchWaiting : {false, true}) {
        SCOPED_TRACE(fetchWaiting ? "a fetch waits" : "no fetch waits");
        // The first round uses the fixture's driver. Each round ends by destroying it, so the
        // second has to build and start a new one.
        if (!driver) {
            driver = std::make_unique<CUSBDriver>();
            driver->Start(agent.handle());
        }
        ASSERT_EQ(driver->Open(std::u16string(kDevicePath)), 1);
        standIn->setHoldEmptyFetch(true);
        if (fetchWaiting) {
            ASSERT_TRUE(standIn->announceWithoutEvent());
            ASSERT_TRUE(standIn->waitForPendingFetch(milliseconds(2000)));
        }
        // Taken once the waiting fetch, if there is one, is under way, so a higher count after
        // Stop means that a new one was made.
        const std::size_t fetchesBefore = Fetches(*standIn);

        EXPECT_EQ(driver->Stop(), 1);
        EXPECT_EQ(standIn->pendingFetches(), 0u);
        EXPECT_EQ(Fetches(*standIn), fetchesBefore) << "fetched after the stop";
        EXPECT_EQ(platform::sim::openHandleCount(), handlesBefore + 1) << "only the device is left";

        // With the log emptied, a lone detach shows that Close still reaches the device and that
        // no late fetch slipped in.
        standIn->clearRequests();
        EXPECT_EQ(driver->Close(), 1);
        EXPECT_EQ(Codes(standIn->requests()), std::vector<std::uint32_t>{IOCTL_DETACH});
        driver.reset();
        standIn->setHoldEmptyFetch(false);
    }
}

}  // namespace
