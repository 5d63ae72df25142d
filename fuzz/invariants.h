// What must hold after any input, checked inside the fuzz targets: a broken
// invariant aborts with its reason, which libFuzzer reports as a finding.
#pragma once

#include <cstddef>
#include <string_view>

namespace driver_standin {
class StandInDriver;
}

namespace fuzz {

[[noreturn]] void Fail(std::string_view what);
inline void Check(bool holds, std::string_view what) {
    if (!holds) {
        Fail(what);
    }
}

// Every key the simulation saw pressed by the agent was released later.
void CheckNoKeyLeftDown();

// Every request the stand-in driver got is a whole record whose data
// length fits its data field, and every directory entry the keyboard holds
// lies inside the macro data written with it, in whole records.
void CheckDeviceRequests(const driver_standin::StandInDriver& driver);

// Every value written to the settings key since clearRegistryWrites has
// exactly the size of the record it holds.
void CheckRegistryWrites();

}  // namespace fuzz
