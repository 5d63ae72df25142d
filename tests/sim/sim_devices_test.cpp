// Devices served in-process, and the counting of open handles.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/device.h"
#include "platform/registry.h"
#include "platform/sim/sim_control.h"
#include "platform/threads.h"

namespace {

namespace sim = platform::sim;
using platform::Handle;

// Exercises the simulation's devices through the same platform calls the program uses: opening by
// name, requests, closing and the count of open handles. This device reverses each request into
// the reply and has switches to refuse an open or claim too many bytes. The fixture registers it
// after a reset and keeps a shared pointer, so a test can change its behaviour and read its
// counters while handles are open. GatedDevice further down holds requests back, which lets the
// threaded tests observe what waits and what passes.
class EchoDevice final : public sim::Device {
  public:
    bool opens = true;
    std::uint32_t claimExtra = 0;  // reports more bytes than it was given room for
    std::atomic<int> closes{0};
    std::uint32_t lastCode = 0;

    bool open() override { return opens; }
    bool ioControl(std::uint32_t code, std::span<const std::byte> in, std::span<std::byte> out,
                   std::uint32_t& bytesReturned) override {
        lastCode = code;
        // Answers the request reversed, as much of it as fits.
        const std::size_t n = std::min(in.size(), out.size());
        // The loop reads the input while it writes the output, so it gives a true reversal only if
        // the two do not overlap.
        for (std::size_t i = 0; i < n; ++i) {
            out[i] = in[in.size() - 1 - i];
        }
        bytesReturned = static_cast<std::uint32_t>(n) + claimExtra;
        // The one code that fails, and it does so after the reply and its length have been filled
        // in.
        return code != 0xDEAD;
    }
    void closed() override { ++closes; }
};

class SimDevices : public testing::Test {
  protected:
    void SetUp() override {
        sim::reset();
        // Taken after the reset and before a test opens anything, so the tests check the
        // difference and not an absolute count.
        baseline_ = sim::openHandleCount();
        sim::registerDevice(u"\\\\.\\SIMDEV", device_);
    }
    void TearDown() override { sim::reset(); }

    std::shared_ptr<EchoDevice> device_ = std::make_shared<EchoDevice>();
    std::size_t baseline_ = 0;
};

TEST_F(SimDevices, RequestsReachTheDeviceAndRepliesStayInBounds) {
    const auto handle = platform::openDevice(u"\\\\.\\simdev");  // names are case-insensitive
    ASSERT_TRUE(handle);
    const std::array<std::byte, 4> request{std::byte{1}, std::byte{2}, std::byte{3}, std::byte{4}};
    std::array<std::byte, 4> reply{};
    std::uint32_t returned = 0;
    ASSERT_TRUE(platform::deviceIoControl(handle.get(), 0x222400, request, reply, &returned));
    EXPECT_EQ(device_->lastCode, 0x222400u);
    EXPECT_EQ(returned, 4u);
    EXPECT_EQ(reply[0], std::byte{4});
    EXPECT_EQ(reply[3], std::byte{1});

    // A device that claims more than the buffer holds is cut to the buffer.
    device_->claimExtra = 100;
    ASSERT_TRUE(platform::deviceIoControl(handle.get(), 0x222404, request, reply, &returned));
    // The device reports 4 + 100 = 104 bytes, and the caller is told 4, the size of its buffer.
    EXPECT_EQ(returned, reply.size());

    EXPECT_FALSE(platform::deviceIoControl(handle.get(), 0xDEAD, request, reply, &returned));
}

TEST_F(SimDevices, InAndOutMayBeTheSameMemory) {
    const auto handle = platform::openDevice(u"\\\\.\\SIMDEV");
    ASSERT_TRUE(handle);
    std::array<std::byte, 3> buffer{std::byte{7}, std::byte{8}, std::byte{9}};
    // Reversing 7, 8, 9 directly in place would give 9, 8, 9, since the first byte is overwritten
    // before it is read. The expected 9, 8, 7 needs a request kept apart from the reply. The call
    // also leaves out the returned count, which is optional.
    ASSERT_TRUE(platform::deviceIoControl(handle.get(), 1, buffer, buffer));
    const std::array<std::byte, 3> reversed{std::byte{9}, std::byte{8}, std::byte{7}};
    EXPECT_EQ(buffer, reversed) << "the device read the request before its reply overwrote it";
}

TEST_F(SimDevices, OpeningFailsForAMissingOrRefusingDevice) {
    EXPECT_FALSE(platform::openDevice(u"\\\\.\\NOSUCH"));
    device_->opens = false;
    EXPECT_FALSE(platform::openDevice(u"\\\\.\\SIMDEV"));
    sim::unregisterDevice(u"\\\\.\\SIMDEV");
    // The device would accept again, so the next failure can only come from the missing
    // registration.
    device_->opens = true;
    EXPECT_FALSE(platform::openDevice(u"\\\\.\\SIMDEV"));
    // Neither a refused nor an unknown name may leave a handle counted.
    EXPECT_EQ(sim::openHandleCount(), baseline_);
}

TEST_F(SimDevices, HandleValuesLeadBackToOpenHandlesOnly) {
    auto handle = platform::openDevice(u"\\\\.\\SIMDEV");
    ASSERT_TRUE(handle);
    // The number resolves to its handle only while that handle is open; after the close it gives
    // Null, as 0 does.
    const std::uint32_t value = platform::handleValue(handle.get());
    EXPECT_NE(value, 0u);
    EXPECT_EQ(sim::handleFromValue(value), handle.get());
    EXPECT_EQ(device_->closes, 0);
    handle.reset();
    EXPECT_EQ(device_->closes, 1) << "the device hears of the close";
    EXPECT_EQ(sim::handleFromValue(value), Handle::Null);
    EXPECT_EQ(sim::handleFromValue(0), Handle::Null);
}

TEST_F(SimDevices, EveryKindOfHandleCountsUntilClosed) {
    {
        auto device = platform::openDevice(u"\\\\.\\SIMDEV");
        auto semaphore = platform::createSemaphore(0, 1);
        auto mutex = platform::createNamedMutex(u"SimCountedMutex");
        auto key =
            platform::RegistryKey::create(u"Software\\SimCount", platform::reg_access::kRead);
        // Registering makes the library loadable but adds no handle; only loadLibrary below does.
        sim::registerLibrary(u"C:\\lib\\counted.dll", {});
        auto library = platform::loadLibrary(u"C:\\lib\\counted.dll");
        auto thread = platform::createThread([](void*) -> std::uint32_t { return 0; }, nullptr, 0);
        ASSERT_TRUE(device && semaphore && mutex.handle && key && library && thread.handle);
        // Six owners are alive here: device, semaphore, mutex, registry key, library and thread. A
        // new kind added to this block has to raise the number.
        EXPECT_EQ(sim::openHandleCount(), baseline_ + 6);
        // The thread has ended before the scope closes its handle along with the other five.
        platform::waitForSingleObject(thread.handle.get(), 5000);
    }
    EXPECT_EQ(sim::openHandleCount(), baseline_) << "no handle outlives its owner";
    platform::closeHandle(Handle::Null);  // closing nothing does nothing
    EXPECT_EQ(sim::openHandleCount(), baseline_);
}

// Holds every request with code kHeld until released; counts what arrives.
class GatedDevice final : public sim::Device {
  public:
    static constexpr std::uint32_t kHeld = 1;
    std::atomic<int> arrived{0};
    // True means that held requests stay inside the device; setting it to false lets them finish.
    std::atomic<bool> open_{true};

    bool ioControl(std::uint32_t code, std::span<const std::byte>, std::span<std::byte>,
                   std::uint32_t& bytesReturned) override {
        // Counted before the hold, so a test can tell that a request has reached the device while
        // it is still pending.
        ++arrived;
        while (code == kHeld && open_.load()) {
            platform::sleepMs(1);
        }
        bytesReturned = 0;
        return true;
    }
};

// Shared between the test and the thread that issues the request, so it has to outlive that
// thread. The handle is borrowed, and done is atomic because the test polls it.
struct Request {
    Handle handle;
    std::uint32_t code;
    std::atomic<bool> done{false};
};

std::uint32_t IssueRequest(void* p) {
    auto& r = *static_cast<Request*>(p);
    platform::deviceIoControl(r.handle, r.code, {}, {});
    // Set once the call has returned, whatever its result, so a false value means the request is
    // still waiting or running.
    r.done = true;
    return 0;
}

// Gives up after 5000 pauses of a millisecond. The condition is asked once more at the end, so one
// that comes true during the last pause still counts.
bool WaitUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 5000 && !done(); ++i) {
        platform::sleepMs(1);
    }
    return done();
}

TEST_F(SimDevices, OneHandleServesOneRequestAtATime) {
    auto gated = std::make_shared<GatedDevice>();
    sim::registerDevice(u"\\\\.\\GATED", gated);
    const auto handle = platform::openDevice(u"\\\\.\\GATED");
    const auto other = platform::openDevice(u"\\\\.\\GATED");
    ASSERT_TRUE(handle && other);

    Request held{handle.get(), GatedDevice::kHeld};
    auto heldThread = platform::createThread(&IssueRequest, &held, 0);
    // The held request must be inside the device before the next is issued, or the second could
    // get in first and nothing would queue.
    ASSERT_TRUE(WaitUntil([&] { return gated->arrived.load() == 1; }));

    Request queued{handle.get(), 2};
    auto queuedThread = platform::createThread(&IssueRequest, &queued, 0);
    Request beside{other.get(), 3};
    auto besideThread = platform::createThread(&IssueRequest, &beside, 0);
    ASSERT_TRUE(WaitUntil([&] { return beside.done.load(); })) << "another handle is not held up";
    // Gives the queued request time to reach the device if its handle did not hold it back.
    platform::sleepMs(30);
    EXPECT_FALSE(queued.done.load()) << "the pending request holds up the next on its handle";
    // The two arrivals are the held request and the one on the other handle; the queued one has
    // not reached the device.
    EXPECT_EQ(gated->arrived.load(), 2);

    gated->open_ = false;
    EXPECT_TRUE(WaitUntil([&] { return queued.done.load(); }));
    EXPECT_EQ(gated->arrived.load(), 3);
    // The threads write into the Request objects on this stack, so they have to end before the
    // test returns.
    for (auto* thread : {&heldThread, &queuedThread, &besideThread}) {
        platform::waitForSingleObject(thread->handle.get(), 5000);
    }
}

// A driver learns that its reader has handed on what it fetched and waits
// for the next event: the reader is back on the semaphore.
TEST_F(SimDevices, ThreadsWaitingOnASemaphoreAreCountedWhileTheyWait) {
    const auto semaphore = platform::createSemaphore(0, 4);
    ASSERT_TRUE(semaphore);
    EXPECT_EQ(sim::threadsWaitingOn(semaphore.get()), 0u);
    struct Reader {
        Handle semaphore;
        std::atomic<int> woken{0};
    } reader{semaphore.get()};
    auto thread = platform::createThread(
        [](void* p) -> std::uint32_t {
            auto& r = *static_cast<Reader*>(p);
            // Two rounds match the two counts released below, so the thread ends by itself.
            for (int i = 0; i < 2; ++i) {
                platform::waitForSingleObject(r.semaphore, platform::kInfinite);
                ++r.woken;
            }
            return 0;
        },
        &reader, 0);
    // Waits until the reader is blocked, so that the release is sure to find it waiting.
    ASSERT_TRUE(WaitUntil([&] { return sim::threadsWaitingOn(semaphore.get()) == 1; }));

    // A count already there is taken without blocking.
    ASSERT_TRUE(platform::releaseSemaphore(semaphore.get(), 2));
    // The thread's end proves that both counts were taken: the first wakes the blocked wait and
    // the second serves the next round.
    ASSERT_EQ(platform::waitForSingleObject(thread.handle.get(), 5000),
              platform::WaitResult::Signaled);
    EXPECT_EQ(reader.woken.load(), 2);
    EXPECT_EQ(sim::threadsWaitingOn(semaphore.get()), 0u);
    // A null handle has no waiters and is answered with zero.
    EXPECT_EQ(sim::threadsWaitingOn(Handle::Null), 0u);
}

}  // namespace
