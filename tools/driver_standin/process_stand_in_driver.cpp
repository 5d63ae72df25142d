/*
 * Serves device requests inside the agent's process, with waiting fetches parked in a pipe read
 * and an optional transcript on disk. serve runs a request through the base class and then logs
 * it. A fetch without an event sleeps in waitForWake until wakeWaitingFetches writes it a byte or
 * its read is cancelled. The cancellation is remembered per thread, for fetchCancelled and the
 * transcript.
 */
#include "tools/driver_standin/process_stand_in_driver.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "coarse_timers.h"

namespace driver_standin {

namespace {

// Set when the calling thread's held fetch was cancelled; cleared as each
// request starts.
thread_local bool t_fetchCancelled = false;

// Set before main, so that every thread makes its timer so.
const bool g_coarseTimers = [] {
    const char* coarse = std::getenv("D73_STANDIN_COARSE_TIMERS");
    const bool on = coarse != nullptr && std::string_view(coarse) == "1";
    platform::win32::useCoarseTimersOnly(on);
    return on;
}();

}  // namespace

ProcessStandInDriver::ProcessStandInDriver(SemaphoreReleaser releaser)
    : StandInDriver(std::move(releaser)) {
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    // If the pipe cannot be made, both handles stay empty and waitForWake falls back to the base
    // class.
    if (::CreatePipe(&read, &write, nullptr, 0)) {
        wakeRead_.reset(read);
        wakeWrite_.reset(write);
    }
    if (const char* unopenable = std::getenv("D73_STANDIN_UNOPENABLE")) {
        openable_.store(std::string_view(unopenable) != "1");
    }
    if (const char* path = std::getenv("D73_STANDIN_TRANSCRIPT"); path != nullptr && *path) {
        transcript_.reset(std::fopen(path, "a"));
    }
}

bool ProcessStandInDriver::serve(std::uint32_t code, std::span<const std::byte> in,
                                 std::span<std::byte> out, std::uint32_t& bytesReturned) {
    // Without this reset, an earlier cancelled fetch on the same thread would make this request
    // look cancelled.
    t_fetchCancelled = false;
    const bool ok = handleRequest(code, in, out, bytesReturned);
    writeTranscript(code, in, ok, out, bytesReturned);
    return ok;
}

bool ProcessStandInDriver::fetchCancelled() const {
    return t_fetchCancelled;
}

void ProcessStandInDriver::waitForWake(std::unique_lock<std::mutex>& lock) {
    if (!wakeRead_) {
        StandInDriver::waitForWake(lock);
        return;
    }
    // The read can block for long, so the lock is released to let other threads queue events and
    // write the wake byte.
    lock.unlock();
    char wake = 0;
    DWORD read = 0;
    const bool woken = ::ReadFile(wakeRead_.get(), &wake, 1, &read, nullptr) != 0;
    // Taken before relocking, which could overwrite the thread's last error.
    const DWORD error = woken ? ERROR_SUCCESS : ::GetLastError();
    lock.lock();
    if (woken && read == 1) {
        --wakesInPipe_;
    } else if (error == ERROR_OPERATION_ABORTED) {
        t_fetchCancelled = true;
    }
}

void ProcessStandInDriver::wakeWaitingFetches(std::size_t waiting) {
    // Tops the pipe up to one byte per waiting fetch: with three waiting and one byte unread, two
    // are written.
    while (wakeWrite_ && wakesInPipe_ < waiting) {
        const char wake = 1;
        DWORD written = 0;
        if (!::WriteFile(wakeWrite_.get(), &wake, 1, &written, nullptr) || written != 1) {
            return;
        }
        ++wakesInPipe_;
    }
}

void ProcessStandInDriver::writeTranscript(std::uint32_t code, std::span<const std::byte> in,
                                           bool ok, std::span<const std::byte> out,
                                           std::uint32_t returned) {
    if (!transcript_) {
        return;
    }
    // Keeps the lines of one request together when several threads are served.
    const std::lock_guard lock(transcriptLock_);
    for (const std::string& line : printer_.Lines({code, {in.begin(), in.end()}})) {
        std::fprintf(transcript_.get(), "%s\n", line.c_str());
    }
    if (code == kGetEvent) {
        if (ok && returned >= sizeof(std::uint32_t) && out.size() >= sizeof(std::uint32_t)) {
            std::uint32_t event = 0;
            std::memcpy(&event, out.data(), sizeof event);
            std::fprintf(transcript_.get(), "  event 0x%X\n", static_cast<unsigned>(event));
        } else {
            std::fprintf(transcript_.get(), "  %s\n", t_fetchCancelled ? "cancelled" : "no event");
        }
    }
    // The agent may end at any moment after this request.
    std::fflush(transcript_.get());
}

}  // namespace driver_standin
