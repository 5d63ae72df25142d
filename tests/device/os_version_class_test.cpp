/*
 * Turns a platform id with major and minor version into one small class number and checks the
 * result row by row. Each row is tried twice: passed directly to ClassifyOsVersion, then set in
 * the simulation and fetched through OsVersionClass. Combinations without a class of their own and
 * a failed query both give 0.
 */
#include "device/os_version_class.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/sim/sim_control.h"

namespace {

struct Case {
    std::optional<platform::OsVersion> version;
    int expected;
};

TEST(OsVersionClass, Table) {
    // The platform id is compared as well: 4.0 is class 1 under id 1 and 0 under id 2. Under id 1
    // the minor version divides at 90, with 89 still in class 1.
    const Case cases[] = {
        {platform::OsVersion{2, 5, 0}, 3},                                       // 2000
        {platform::OsVersion{2, 5, 1}, 4},                                       // XP
        {platform::OsVersion{2, 5, 2}, 4},                                       // 2003
        {platform::OsVersion{2, 6, 0}, 5},                                       // Vista
        {platform::OsVersion{2, 6, 1}, 6},                                       // 7
        {platform::OsVersion{2, 6, 3}, 6},                                       // 8.1
        {platform::OsVersion{2, 10, 0}, 6},                                      // 10
        {platform::OsVersion{2, 4, 0}, 0},                                       // NT 4
        {platform::OsVersion{1, 4, 0}, 1},                                       // 95
        {platform::OsVersion{1, 4, 89}, 1}, {platform::OsVersion{1, 4, 90}, 2},  // Me
        {platform::OsVersion{1, 5, 0}, 0},  {platform::OsVersion{0, 6, 1}, 0},   // Win32s
        {platform::OsVersion{3, 10, 0}, 0}, {std::nullopt, 0},                   // the call failed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version ? std::to_string(c.version->platformId) + " " +
                                     std::to_string(c.version->major) + "." +
                                     std::to_string(c.version->minor)
                               : "failed");
        EXPECT_EQ(device::ClassifyOsVersion(c.version), c.expected);
        platform::sim::setOsVersion(c.version);
        EXPECT_EQ(device::OsVersionClass(), c.expected);
    }
    // No fixture cleans up here, so the last version set would otherwise stay in the simulation.
    platform::sim::reset();
}

}  // namespace
