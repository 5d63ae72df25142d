// A stand-in for the keyboard's kernel driver: the driver side of the
// request protocol, with a keyboard that tests plug, unplug and press.
//
// Events: every queued event is announced by one release of the semaphore
// the agent handed over, and IOCTL_GET_EVENT hands out one queued event per
// call, oldest first. When the semaphore already holds its maximum count
// (or no semaphore is set) the event stays queued and its release is owed;
// owed releases are paid after each fetch, which has just taken a count,
// and all queued events are announced again whenever a semaphore is handed
// over. So no event is ever lost or reordered; at worst the reader wakes
// once more than needed and its fetch finds the queue empty, which fails.
//
// Commands whose data length passes the request's data field are refused.
// The profile-writing records are kept per mode as the keyboard's memory
// would keep them; a malformed one (wrong length, mode outside 1 to 3) is
// refused.
//
// Every request is recorded with its code and input bytes. Thread-safe: the
// agent's window thread, its event reader and the test all call in.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "tools/driver_standin/keyboard_records.h"

namespace driver_standin {

// The driver's own codes.
inline constexpr std::uint32_t kSetEventSemaphore = 0x222400;
inline constexpr std::uint32_t kDetach = 0x222404;
inline constexpr std::uint32_t kGetEvent = 0x222408;
inline constexpr std::uint32_t kSetDeviceConfig = 0x22240C;
inline constexpr std::uint32_t kSendCommand = 0x222414;
inline constexpr std::uint32_t kQueryCommand = 0x222418;
inline constexpr std::uint32_t kSetKeyMap = 0x222424;
inline constexpr std::uint32_t kQueryPlugged = 0x222428;

inline constexpr std::size_t kRequestBytes = 8204;
inline constexpr std::size_t kKeyMapBytes = 588;
inline constexpr std::uint32_t kKeyboardRemoved = 0xFFFD;
inline constexpr std::uint32_t kKeyboardAttached = 0xFFFE;

struct RecordedRequest {
    std::uint32_t code = 0;
    std::vector<std::byte> in;
};

// How releasing the agent's semaphore went.
enum class Release { Done, Full, Gone };
// Releases the semaphore known to the driver by its 4-byte value.
using SemaphoreReleaser = std::function<Release(std::uint32_t semaphoreValue)>;

class StandInDriver {
  public:
    explicit StandInDriver(SemaphoreReleaser releaser);
    StandInDriver(const StandInDriver&) = delete;
    StandInDriver& operator=(const StandInDriver&) = delete;
    virtual ~StandInDriver() = default;

    // --- The driver side ---
    bool handleRequest(std::uint32_t code, std::span<const std::byte> in, std::span<std::byte> out,
                       std::uint32_t& bytesReturned);

    // --- The keyboard ---
    void queueEvent(std::uint32_t code);
    // Attaches the keyboard and reports it (0xFFFE); unplug reports 0xFFFD.
    void plug();
    void unplug();
    // One release of the semaphore with no event queued, as when the
    // driver's queue was emptied after its events had been announced (the
    // keyboard unplugged). False when no release could be made.
    bool announceWithoutEvent();
    // The attached state without an event, as found at start.
    void setPlugged(bool plugged);
    bool plugged() const;

    // --- Answers ---
    void setStatus(std::uint8_t status);
    // Ready after this many status queries (0: at once); nullopt: never.
    void setReadyAfter(std::optional<unsigned> statusQueries);
    void setLightLevel(std::uint8_t level);
    void setQueriesFail(bool fail);
    void setRefuseSemaphore(bool refuse);
    // A fetch that finds no event waits for one instead of failing, as a
    // driver that completes event requests only when an event comes; it
    // ends early when the request is cancelled or the option is turned off.
    // With ignoreCancel, as a driver that ignores CancelSynchronousIo, it
    // ends only when an event comes or the option is turned off.
    void setHoldEmptyFetch(bool hold, bool ignoreCancel = false);

    // --- Observation ---
    std::vector<RecordedRequest> requests() const;
    // The requests without the event fetches, which depend on timing.
    std::vector<RecordedRequest> commands() const;
    void clearRequests();
    std::size_t queuedEvents() const;
    // Fetches waiting for an event (with setHoldEmptyFetch).
    std::size_t pendingFetches() const;
    bool waitForPendingFetch(std::chrono::milliseconds timeout) const;
    bool hasSemaphore() const;
    // The value of the semaphore the reader gave, while it holds one.
    std::optional<std::uint32_t> semaphoreValue() const;
    // Waits until every queued event has been fetched.
    bool waitUntilDrained(std::chrono::milliseconds timeout) const;
    // The profile records held for modes 1 to 3 (index 0 to 2).
    std::vector<StoredMode> storedModes() const;
    // The requests and the profile records in place, under the driver's
    // lock: a check after every fuzz input would otherwise copy records of
    // 8 KB by the dozen. The visitor must not call back into the driver.
    template <class Visit>
    void visitRequests(Visit&& visit) const {
        const std::lock_guard lock(mutex_);
        for (const RecordedRequest& request : requests_) {
            visit(request);
        }
    }
    template <class Visit>
    void visitStoredModes(Visit&& visit) const {
        const std::lock_guard lock(mutex_);
        for (const StoredMode& mode : modes_) {
            visit(mode);
        }
    }

  protected:
    // Whether the fetch being served on the calling thread was cancelled by
    // its requester; the platform's device I/O says.
    virtual bool fetchCancelled() const { return false; }
    // Makes a waiting fetch look at fetchCancelled() again.
    void wakePendingFetches();
    // How a held fetch waits for something to change, the lock held on entry
    // and on return; spurious returns are fine. A driver whose fetch must be
    // cancellable by its requester waits in something the system cancels.
    virtual void waitForWake(std::unique_lock<std::mutex>& lock);
    // Called, under the lock, whenever a held fetch should look again.
    virtual void wakeWaitingFetches(std::size_t /*waiting*/) {}

  private:
    void queueLocked(std::uint32_t code);
    void wakeLocked();
    void announceLocked();
    bool answerQuery(std::span<const std::byte> in, std::span<std::byte> out,
                     std::uint32_t& bytesReturned);
    bool takeCommandLocked(const RecordedRequest& request);

    SemaphoreReleaser releaser_;
    mutable std::mutex mutex_;
    mutable std::condition_variable drained_;
    mutable std::condition_variable fetchWake_;
    bool holdEmptyFetch_ = false;
    bool ignoreCancel_ = false;
    std::size_t pendingFetches_ = 0;
    std::deque<std::uint32_t> events_;
    std::optional<std::uint32_t> semaphore_;
    // Releases made that no fetch has taken yet.
    std::size_t announced_ = 0;
    bool plugged_ = false;
    std::uint8_t status_ = 0;
    std::optional<unsigned> readyAfter_ = 0;
    unsigned statusQueries_ = 0;
    std::uint8_t lightLevel_ = 0;
    bool queriesFail_ = false;
    bool refuseSemaphore_ = false;
    std::vector<RecordedRequest> requests_;
    std::vector<StoredMode> modes_;
};

}  // namespace driver_standin
