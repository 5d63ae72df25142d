/*
 * Answers driver requests from state that the test sets through the other methods, all of it
 * guarded by mutex_. handleRequest records a request, then answers it by its code: fetches take
 * from events_, queries go to answerQuery and sent commands to takeCommandLocked. Queued events
 * and fetches meet in announceLocked, which releases the semaphore until announced_ has caught up
 * with the queue. Methods ending in Locked expect the caller to hold mutex_.
 */
#include "tools/driver_standin/stand_in_driver.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace driver_standin {

namespace {

constexpr std::size_t kCommandOffset = 0;
// The length is the last field of a request: 8200 plus its four bytes makes the 8204 of
// kRequestBytes.
constexpr std::size_t kDataLengthOffset = 8200;
constexpr std::uint8_t kGetLightLevel = 4;
constexpr std::uint8_t kGetStatus = 5;

// Copies instead of casting, as the bytes need not be aligned. It checks no bounds: the caller
// must have made sure that four bytes follow offset.
std::uint32_t ReadU32(std::span<const std::byte> bytes, std::size_t offset) {
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

void WriteU32(std::span<std::byte> bytes, std::uint32_t value) {
    std::memcpy(bytes.data(), &value, sizeof value);
}

}  // namespace

// releaser_ is called with mutex_ held, so it must not call back into the driver. modes_ has its
// full size from the start, which lets a checked mode number index it directly.
StandInDriver::StandInDriver(SemaphoreReleaser releaser)
    : releaser_(std::move(releaser)), modes_(kModeCount) {}

bool StandInDriver::handleRequest(std::uint32_t code, std::span<const std::byte> in,
                                  std::span<std::byte> out, std::uint32_t& bytesReturned) {
    std::unique_lock lock(mutex_);
    // Recorded before it is judged, so refused requests are listed too.
    requests_.push_back({code, {in.begin(), in.end()}});
    bytesReturned = 0;
    switch (code) {
        case kSetEventSemaphore:
            if (in.size() < sizeof(std::uint32_t) || refuseSemaphore_) {
                return false;
            }
            semaphore_ = ReadU32(in, 0);
            // Whatever was announced to an earlier handle may have been
            // swallowed by a reader that found the device closed.
            announced_ = 0;
            announceLocked();
            return true;
        case kDetach:
            semaphore_.reset();
            return true;
        case kGetEvent: {
            if (out.size() < sizeof(std::uint32_t)) {
                return false;
            }
            // A fetch uses up one announcement even if it then finds no event. The min keeps a
            // fetch made without any announcement from wrapping the count below zero.
            announced_ -= std::min<std::size_t>(announced_, 1);
            if (events_.empty() && holdEmptyFetch_) {
                ++pendingFetches_;
                fetchWake_.notify_all();
                // The wait gives up the lock, so events, settings and other requests can change
                // meanwhile; each condition is looked at again after every wake.
                while (events_.empty() && holdEmptyFetch_ && (ignoreCancel_ || !fetchCancelled())) {
                    waitForWake(lock);
                }
                --pendingFetches_;
                // An event that arrived together with the cancellation is still delivered.
                if (fetchCancelled() && events_.empty()) {
                    return false;
                }
            }
            if (events_.empty()) {
                return false;
            }
            WriteU32(out, events_.front());
            bytesReturned = sizeof(std::uint32_t);
            events_.pop_front();
            // Pays an owed release. With three events and a semaphore that holds one count,
            // announced_ is 1; the fetch lowers it to 0, two events remain, and one more release
            // succeeds here.
            announceLocked();
            if (events_.empty()) {
                drained_.notify_all();
            }
            return true;
        }
        case kSetDeviceConfig:
            return true;
        case kSendCommand:
            // The lock has been held since the push, so the last entry is still this request.
            return takeCommandLocked(requests_.back());
        case kQueryCommand:
            return answerQuery(in, out, bytesReturned);
        case kSetKeyMap:
            return in.size() >= kKeyMapBytes;
        case kQueryPlugged:
            if (out.size() < sizeof(std::uint32_t)) {
                return false;
            }
            WriteU32(out, plugged_ ? 1 : 0);
            bytesReturned = sizeof(std::uint32_t);
            return true;
        default:
            return false;
    }
}

bool StandInDriver::answerQuery(std::span<const std::byte> in, std::span<std::byte> out,
                                std::uint32_t& bytesReturned) {
    // The full size is required because the length is read from the request's end.
    if (in.size() < kRequestBytes || queriesFail_) {
        return false;
    }
    std::array<std::byte, 8> reply{};
    const auto command = std::to_integer<std::uint8_t>(in[kCommandOffset]);
    if (command == kGetStatus) {
        ++statusQueries_;
        // The query being answered is already counted: with readyAfter_ at 2, the first two report
        // not ready and the third ready; at 0 the first does.
        const bool ready = readyAfter_ && statusQueries_ > *readyAfter_;
        reply[0] = std::byte{status_};
        reply[1] = std::byte{ready ? std::uint8_t{1} : std::uint8_t{0}};
    } else if (command == kGetLightLevel) {
        reply[1] = std::byte{lightLevel_};
    }
    const std::size_t asked = ReadU32(in, kDataLengthOffset);
    // The shortest of the three wins: 64 bytes asked with room for 16 still gives the 8 of the
    // reply. Commands other than the two above get zeros.
    const std::size_t count = std::min({asked, reply.size(), out.size()});
    std::copy_n(reply.begin(), count, out.begin());
    bytesReturned = static_cast<std::uint32_t>(count);
    return true;
}

bool StandInDriver::takeCommandLocked(const RecordedRequest& request) {
    const std::optional<DeviceCommand> command = ReadSentCommand(request);
    if (!command) {
        return false;
    }
    const std::uint8_t kind = command->command;
    // Other readable commands are accepted without being stored; their mode number is not checked.
    if (kind != kWriteMacroDirectory && kind != kWriteMacroData && kind != kWritePlayKinds) {
        return true;
    }
    if (command->index < 1 || command->index > kModeCount) {
        return false;
    }
    StoredMode& mode = modes_[command->index - 1u];
    if (kind == kWriteMacroDirectory) {
        mode.directory = ReadDirectory(command->data);
        return mode.directory.has_value();
    }
    if (kind == kWritePlayKinds) {
        mode.playKinds = ReadPlayKinds(command->data);
        return mode.playKinds.has_value();
    }
    mode.data = command->data;
    return true;
}

// Counts only releases that succeeded. After announceWithoutEvent the count can be ahead of the
// queue; the next event then causes no release, since the spare one already wakes the reader.
void StandInDriver::announceLocked() {
    while (semaphore_ && announced_ < events_.size()) {
        const Release result = releaser_(*semaphore_);
        if (result == Release::Gone) {
            semaphore_.reset();
            return;
        }
        if (result == Release::Full) {
            return;  // owed; paid after the next fetch
        }
        ++announced_;
    }
}

void StandInDriver::queueLocked(std::uint32_t code) {
    events_.push_back(code);
    wakeLocked();
    announceLocked();
}

bool StandInDriver::announceWithoutEvent() {
    const std::lock_guard lock(mutex_);
    if (!semaphore_ || releaser_(*semaphore_) != Release::Done) {
        return false;
    }
    ++announced_;
    return true;
}

void StandInDriver::setHoldEmptyFetch(bool hold, bool ignoreCancel) {
    const std::lock_guard lock(mutex_);
    holdEmptyFetch_ = hold;
    // ignoreCancel has no effect without hold. The wake lets a fetch already waiting see the new
    // settings.
    ignoreCancel_ = hold && ignoreCancel;
    wakeLocked();
}

std::size_t StandInDriver::pendingFetches() const {
    const std::lock_guard lock(mutex_);
    return pendingFetches_;
}

bool StandInDriver::waitForPendingFetch(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return fetchWake_.wait_for(lock, timeout, [this] { return pendingFetches_ > 0; });
}

void StandInDriver::wakePendingFetches() {
    const std::lock_guard lock(mutex_);
    wakeLocked();
}

void StandInDriver::waitForWake(std::unique_lock<std::mutex>& lock) {
    fetchWake_.wait(lock);
}

void StandInDriver::wakeLocked() {
    // fetchWake_ is shared by held fetches and waitForPendingFetch, so waking just one waiter
    // could pick the wrong one.
    fetchWake_.notify_all();
    wakeWaitingFetches(pendingFetches_);
}

void StandInDriver::queueEvent(std::uint32_t code) {
    const std::lock_guard lock(mutex_);
    queueLocked(code);
}

// State and event change under one lock, so a reader that fetches the event finds plugged_ already
// set.
void StandInDriver::plug() {
    const std::lock_guard lock(mutex_);
    plugged_ = true;
    queueLocked(kKeyboardAttached);
}

void StandInDriver::unplug() {
    const std::lock_guard lock(mutex_);
    plugged_ = false;
    queueLocked(kKeyboardRemoved);
}

void StandInDriver::setPlugged(bool plugged) {
    const std::lock_guard lock(mutex_);
    plugged_ = plugged;
}

bool StandInDriver::plugged() const {
    const std::lock_guard lock(mutex_);
    return plugged_;
}

void StandInDriver::setStatus(std::uint8_t status) {
    const std::lock_guard lock(mutex_);
    status_ = status;
}

void StandInDriver::setReadyAfter(std::optional<unsigned> statusQueries) {
    const std::lock_guard lock(mutex_);
    readyAfter_ = statusQueries;
    // Counting starts afresh, so earlier status queries do not bring readiness closer.
    statusQueries_ = 0;
}

void StandInDriver::setLightLevel(std::uint8_t level) {
    const std::lock_guard lock(mutex_);
    lightLevel_ = level;
}

void StandInDriver::setQueriesFail(bool fail) {
    const std::lock_guard lock(mutex_);
    queriesFail_ = fail;
}

void StandInDriver::setRefuseSemaphore(bool refuse) {
    const std::lock_guard lock(mutex_);
    refuseSemaphore_ = refuse;
}

std::vector<RecordedRequest> StandInDriver::requests() const {
    const std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<RecordedRequest> StandInDriver::commands() const {
    const std::lock_guard lock(mutex_);
    std::vector<RecordedRequest> result;
    std::copy_if(requests_.begin(), requests_.end(), std::back_inserter(result),
                 [](const RecordedRequest& request) { return request.code != kGetEvent; });
    return result;
}

std::vector<StoredMode> StandInDriver::storedModes() const {
    const std::lock_guard lock(mutex_);
    return modes_;
}

void StandInDriver::clearRequests() {
    const std::lock_guard lock(mutex_);
    requests_.clear();
}

std::size_t StandInDriver::queuedEvents() const {
    const std::lock_guard lock(mutex_);
    return events_.size();
}

// Leaves the locking to semaphoreValue, as mutex_ cannot be locked twice by one thread.
bool StandInDriver::hasSemaphore() const {
    return semaphoreValue().has_value();
}

std::optional<std::uint32_t> StandInDriver::semaphoreValue() const {
    const std::lock_guard lock(mutex_);
    return semaphore_;
}

// True at once if the queue is empty, false on timeout. Drained means fetched; the reader may
// still be handling the last event.
bool StandInDriver::waitUntilDrained(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return drained_.wait_for(lock, timeout, [this] { return events_.empty(); });
}

}  // namespace driver_standin
