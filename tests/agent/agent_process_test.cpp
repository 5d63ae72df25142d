// The agent application on the simulation: one hidden window per session,
// a second instance that ends at once, and an end through WM_CLOSE.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "agent/agent_messages.h"
#include "agent/halvo_hid_app.h"
#include "device/device_request.h"
#include "device/ioctl_codes.h"
#include "device/usb_driver.h"
#include "engine/agent_state.h"
#include "platform/registry.h"
#include "platform/sim/sim_control.h"
#include "platform/threads.h"
#include "platform/window.h"
#include "tools/driver_standin/sim_stand_in_device.h"

namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kNullMessage = 0;  // WM_NULL

platform::WindowHandle agentWindow() {
    return platform::findWindow(std::nullopt, agent::kAgentWindowTitle);
}

platform::WindowHandle waitForAgentWindow() {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < deadline) {
        if (const auto window = agentWindow(); window != platform::WindowHandle::None) {
            // The window exists while its creation still runs; a sent message
            // is answered only once the agent's message loop has started.
            platform::sendMessage(window, kNullMessage, 0, 0);
            return window;
        }
        std::this_thread::sleep_for(5ms);
    }
    return platform::WindowHandle::None;
}

// Runs an application's whole life on its own thread, as a process's main
// thread would.
class RunningAgent {
  public:
    RunningAgent() : exitCode_(std::async(std::launch::async, [this] { return app_.Execute(); })) {}
    ~RunningAgent() {
        if (exitCode_.valid() && exitCode_.wait_for(0s) != std::future_status::ready) {
            platform::postMessage(agentWindow(), platform::msg::kClose, 0, 0);
            exitCode_.wait();
        }
        // The window's destruction ends the worker; one that outlasted the
        // agent's bounded wait is waited for, so that the next test starts
        // without it.
        if (app_.m_pDlg && app_.m_pDlg->m_hWorkerThread) {
            platform::waitForSingleObject(app_.m_pDlg->m_hWorkerThread.get(), platform::kInfinite);
        }
    }
    RunningAgent(const RunningAgent&) = delete;
    RunningAgent& operator=(const RunningAgent&) = delete;

    std::future<int>& exitCode() { return exitCode_; }
    agent::CHalvoHidApp& app() { return app_; }

  private:
    device::CUSBDriver driver_;
    agent::CHalvoHidApp app_{driver_};
    std::future<int> exitCode_;
};

class AgentProcessTest : public ::testing::Test {
  protected:
    void SetUp() override { platform::sim::reset(); }
};

TEST_F(AgentProcessTest, RunsOneHiddenWindowUntilItIsClosed) {
    RunningAgent agent;
    const platform::WindowHandle window = waitForAgentWindow();
    ASSERT_NE(window, platform::WindowHandle::None);
    EXPECT_FALSE(platform::isWindowVisible(window));
    EXPECT_EQ(agent.exitCode().wait_for(100ms), std::future_status::timeout);

    // Nobody handles this message: the system's default answer comes back.
    EXPECT_EQ(platform::sendMessage(window, platform::msg::kUser + 500, 1, 2), 0);

    platform::postMessage(window, platform::msg::kClose, 0, 0);
    ASSERT_EQ(agent.exitCode().wait_for(5s), std::future_status::ready);
    EXPECT_EQ(agent.exitCode().get(), 0);
    EXPECT_FALSE(platform::isWindow(window));
    EXPECT_EQ(agentWindow(), platform::WindowHandle::None);
}

// A request of the agent as the test compares it: the code, and for a
// device command its command byte and 16-bit value.
struct Request {
    std::uint32_t code;
    int command = -1;
    int value = -1;
    bool operator==(const Request&) const = default;
};

std::vector<Request> requestsOf(const driver_standin::StandInDriver& driver) {
    std::vector<Request> out;
    for (const auto& r : driver.requests()) {
        if (r.code == device::IOCTL_GET_EVENT) {
            continue;  // the event reader's own fetches, which Stop may cause
        }
        Request request{r.code};
        if (r.code == device::IOCTL_SEND_COMMAND && r.in.size() >= 4) {
            request.command = std::to_integer<int>(r.in[0]);
            request.value = std::to_integer<int>(r.in[2]) | (std::to_integer<int>(r.in[3]) << 8);
        }
        out.push_back(request);
    }
    return out;
}

// Waits up to 5 s until the agent has made count requests besides fetches.
void waitForRequests(const driver_standin::StandInDriver& driver, std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (requestsOf(driver).size() < count && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
}

// What the agent asks of the keyboard at its end: the effect off, the
// keyboard stand-alone, the driver detached.
const std::vector<Request> kEndRequests{
    {device::IOCTL_SEND_COMMAND, device::CMD_SET_LIGHT_EFFECT, 0},
    {device::IOCTL_SEND_COMMAND, device::CMD_SET_KEY_MODE, device::KEY_MODE_STANDALONE},
    {device::IOCTL_DETACH},
};

// The keyboard plugged in, served by a stand-in driver.
class AgentWithKeyboardTest : public AgentProcessTest {
  protected:
    void SetUp() override {
        AgentProcessTest::SetUp();
        driver->setPlugged(true);
        platform::sim::registerDevice(device::kDevicePath, driver);
    }
    void TearDown() override { platform::sim::unregisterDevice(device::kDevicePath); }

    const std::shared_ptr<driver_standin::SimStandInDevice> driver =
        std::make_shared<driver_standin::SimStandInDevice>();
};

std::optional<std::uint32_t> storedDevicePlug() {
    const auto key = platform::RegistryKey::open(u"SOFTWARE\\Quorvel\\GamingDevice\\D73",
                                                 platform::reg_access::kRead);
    std::uint32_t value = 0;
    if (!key || key.query(u"DevicePlug", std::as_writable_bytes(std::span(&value, 1))).status !=
                    platform::RegStatus::Success) {
        return std::nullopt;
    }
    return value;
}

// The settings values the agent reads or writes, as stored now.
std::vector<std::vector<std::byte>> storedSettings() {
    const auto key = platform::RegistryKey::open(u"SOFTWARE\\Quorvel\\GamingDevice\\D73",
                                                 platform::reg_access::kRead);
    std::vector<std::vector<std::byte>> values;
    for (const char16_t* name :
         {u"config", u"currentprofile", u"currentmode", u"DevicePlug", u"1", u"slots0"}) {
        std::vector<std::byte> data(200000);
        const auto read = key ? key.query(name, data) : platform::RegistryKey::QueryResult{};
        data.resize(key && read.status == platform::RegStatus::Success ? read.size : 0);
        values.push_back(std::move(data));
    }
    return values;
}

TEST_F(AgentWithKeyboardTest, SecondInstanceEndsAtOnceAndLeavesTheFirstAlone) {
    RunningAgent first;
    const platform::WindowHandle window = waitForAgentWindow();
    ASSERT_NE(window, platform::WindowHandle::None);
    // The first agent's start, lighting included, is over once its requests
    // stay the same for a while.
    auto requestsBefore = requestsOf(*driver);
    for (int quiet = 0, round = 0; quiet < 30 && round < 1000; ++round) {
        std::this_thread::sleep_for(10ms);
        auto now = requestsOf(*driver);
        quiet = now == requestsBefore ? quiet + 1 : 0;
        requestsBefore = std::move(now);
    }
    const auto settingsBefore = storedSettings();
    // What the second one would change if it went on: the keyboard
    // unplugged, so that a start would record it and send other requests.
    driver->setPlugged(false);

    device::CUSBDriver secondDriver;
    agent::CHalvoHidApp second(secondDriver);
    std::future<int> secondExit = std::async(std::launch::async, [&] { return second.Execute(); });
    ASSERT_EQ(secondExit.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(secondExit.get(), 0);
    EXPECT_EQ(second.m_pDlg, nullptr);
    EXPECT_FALSE(second.m_hMutex);
    EXPECT_EQ(requestsOf(*driver), requestsBefore) << "the second instance used the device";
    EXPECT_EQ(driver->openHandles(), 1) << "the second instance opened the device";
    EXPECT_EQ(storedSettings(), settingsBefore) << "the second instance wrote settings";

    EXPECT_TRUE(platform::isWindow(window));
    EXPECT_EQ(agentWindow(), window);
    EXPECT_EQ(first.exitCode().wait_for(50ms), std::future_status::timeout);
    driver->setPlugged(true);
}

// ExitInstance itself lets the mutex go: a new agent may start as soon as
// the old one's message loop has ended, before its objects are destroyed.
TEST_F(AgentProcessTest, EndingReleasesTheSingleInstanceMutex) {
    RunningAgent agent;
    ASSERT_NE(waitForAgentWindow(), platform::WindowHandle::None);
    platform::postMessage(agentWindow(), platform::msg::kClose, 0, 0);
    ASSERT_EQ(agent.exitCode().wait_for(5s), std::future_status::ready);
    EXPECT_FALSE(agent.app().m_hMutex);
    const platform::CreatedMutex again =
        platform::createNamedMutex(agent::kSingleInstanceMutexName);
    EXPECT_TRUE(again.handle);
    EXPECT_FALSE(again.alreadyExisted);
}

TEST_F(AgentWithKeyboardTest, BringsTheKeyboardUpAtStartAndLeavesItStandAloneAtTheEnd) {
    {
        RunningAgent agent;
        ASSERT_NE(waitForAgentWindow(), platform::WindowHandle::None);
        // The open posts the attach event, which the loop then handles.
        waitForRequests(*driver, 8);
        EXPECT_EQ(driver->openHandles(), 1);
        EXPECT_TRUE(driver->hasSemaphore());
        const std::vector<Request> start{
            {device::IOCTL_QUERY_PLUGGED},
            {device::IOCTL_SET_EVENT_SEMAPHORE},
            {device::IOCTL_SET_KEY_MAP},
            {device::IOCTL_SEND_COMMAND, device::CMD_SET_KEY_MODE, device::KEY_MODE_STANDALONE},
            {device::IOCTL_SEND_COMMAND, device::CMD_SET_KEY_MODE, device::KEY_MODE_AGENT},
            {device::IOCTL_QUERY_PLUGGED},
            {device::IOCTL_QUERY_COMMAND},
            {device::IOCTL_SEND_COMMAND, device::CMD_SET_KEY_MODE, device::KEY_MODE_AGENT},
        };
        EXPECT_EQ(requestsOf(*driver), start);
        EXPECT_EQ(storedDevicePlug(), 1u);

        driver->clearRequests();
        platform::postMessage(agentWindow(), platform::msg::kClose, 0, 0);
        ASSERT_EQ(agent.exitCode().wait_for(5s), std::future_status::ready);
    }
    EXPECT_EQ(driver->openHandles(), 0);
    EXPECT_EQ(requestsOf(*driver), kEndRequests);
}

TEST_F(AgentProcessTest, WithoutTheKeyboardStartsAndEndsQuietly) {
    RunningAgent agent;
    ASSERT_NE(waitForAgentWindow(), platform::WindowHandle::None);
    EXPECT_EQ(storedDevicePlug(), std::nullopt) << "nothing to record without a device";
    platform::postMessage(agentWindow(), platform::msg::kClose, 0, 0);
    ASSERT_EQ(agent.exitCode().wait_for(5s), std::future_status::ready);
}

// A window that cannot be created leaves nothing to end the message loop:
// the process ends at once and lets a later agent start.
TEST_F(AgentProcessTest, AWindowThatFailsToBeCreatedEndsTheProcess) {
    platform::sim::failWindowCreation(std::u16string(agent::kAgentWindowTitle));
    RunningAgent agent;
    ASSERT_EQ(agent.exitCode().wait_for(5s), std::future_status::ready);
    EXPECT_EQ(agent.exitCode().get(), 0);
    EXPECT_EQ(agent.app().m_pMainWnd, nullptr);
    EXPECT_FALSE(agent.app().m_hMutex);
    const platform::CreatedMutex again =
        platform::createNamedMutex(agent::kSingleInstanceMutexName);
    EXPECT_FALSE(again.alreadyExisted);
}

// A driver that holds an empty event fetch until an event comes, with one
// such fetch waiting when the agent is closed: the agent still leaves the
// keyboard stand-alone with the effect off, and ends.
TEST_F(AgentWithKeyboardTest, ClosingEndsWhileTheDriverHoldsAnEmptyFetch) {
    {
        RunningAgent agent;
        ASSERT_NE(waitForAgentWindow(), platform::WindowHandle::None);
        // The attach sequence done: the held fetch would hold it up too.
        waitForRequests(*driver, 8);
        ASSERT_EQ(requestsOf(*driver).size(), 8u);
        driver->setHoldEmptyFetch(true);
        ASSERT_TRUE(driver->announceWithoutEvent());
        ASSERT_TRUE(driver->waitForPendingFetch(5s));

        driver->clearRequests();
        platform::postMessage(agentWindow(), platform::msg::kClose, 0, 0);
        ASSERT_EQ(agent.exitCode().wait_for(10s), std::future_status::ready);
    }
    EXPECT_EQ(driver->pendingFetches(), 0u);
    EXPECT_EQ(driver->openHandles(), 0);
    EXPECT_EQ(requestsOf(*driver), kEndRequests);
}

}  // namespace
