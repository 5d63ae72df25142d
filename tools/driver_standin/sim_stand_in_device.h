// The stand-in driver as a device of the simulation backend, found by
// openDevice under the path it is registered with.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/sim/sim_control.h"
#include "tools/driver_standin/stand_in_driver.h"

namespace driver_standin {

class SimStandInDevice : public platform::sim::Device, public StandInDriver {
  public:
    SimStandInDevice();

    // False makes the next opens fail, as when the driver is not loaded.
    void setOpenable(bool openable) { openable_.store(openable); }
    // Handles opened and not yet closed.
    int openHandles() const { return openHandles_.load(); }
    // Whether a reader waits on the semaphore it gave: every event it
    // fetched before has been handed on. A fetched event is not yet a
    // posted one.
    bool readerWaits() const;

    bool open() override;
    bool ioControl(std::uint32_t code, std::span<const std::byte> in, std::span<std::byte> out,
                   std::uint32_t& bytesReturned) override;
    void closed() override;
    void cancelIo() override { wakePendingFetches(); }

  protected:
    bool fetchCancelled() const override { return platform::sim::ioCancelled(); }

  private:
    std::atomic<bool> openable_{true};
    std::atomic<int> openHandles_{0};
};

}  // namespace driver_standin
