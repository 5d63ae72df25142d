// Recorded requests as readable text: each as its code, length and bytes
// (up to the last nonzero one), followed by what the keyboard reads in it
// for the commands it knows. Macro data is split into keys by the last
// directory printed for the same mode.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "tools/driver_standin/keyboard_records.h"
#include "tools/driver_standin/stand_in_driver.h"

namespace driver_standin {

class RequestPrinter {
  public:
    std::vector<std::string> Lines(const RecordedRequest& request);

  private:
    void Describe(const DeviceCommand& command, std::vector<std::string>& lines);
    std::array<std::optional<MacroDirectory>, kModeCount> directories_;
};

}  // namespace driver_standin
