// The stand-in driver of a test build of the agent on Windows. A held event
// fetch waits in a synchronous pipe read, so that the agent's
// CancelSynchronousIo on its reader thread ends it exactly as it would end
// the real driver's request. When D73_STANDIN_TRANSCRIPT names a file, every
// request is appended to it as it completes (fetches with their outcome),
// so that a test can read what the agent asked for after it has ended. When
// D73_STANDIN_UNOPENABLE is 1 the device cannot be opened, as when the
// driver is not loaded, until the control window allows it. When
// D73_STANDIN_COARSE_TIMERS is 1 the whole process's timers are ordinary
// ones, as on Windows before 10 1803.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <span>

#include "tools/driver_standin/request_text.h"
#include "tools/driver_standin/stand_in_driver.h"
#include "unique.h"

namespace driver_standin {

class ProcessStandInDriver final : public StandInDriver {
  public:
    explicit ProcessStandInDriver(SemaphoreReleaser releaser);

    // The driver side as the device I/O calls it: handleRequest, then the
    // transcript line.
    bool serve(std::uint32_t code, std::span<const std::byte> in, std::span<std::byte> out,
               std::uint32_t& bytesReturned);

    bool openable() const { return openable_.load(); }
    void setOpenable(bool openable) { openable_.store(openable); }

  protected:
    bool fetchCancelled() const override;
    void waitForWake(std::unique_lock<std::mutex>& lock) override;
    void wakeWaitingFetches(std::size_t waiting) override;

  private:
    void writeTranscript(std::uint32_t code, std::span<const std::byte> in, bool ok,
                         std::span<const std::byte> out, std::uint32_t returned);

    std::atomic<bool> openable_{true};
    platform::win32::KernelHandle wakeRead_;
    platform::win32::KernelHandle wakeWrite_;
    // Wake bytes written and not yet read: never more than the fetches
    // waiting, so the pipe never fills.
    std::size_t wakesInPipe_ = 0;

    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::mutex transcriptLock_;
    std::unique_ptr<std::FILE, FileCloser> transcript_;
    RequestPrinter printer_;
};

}  // namespace driver_standin
