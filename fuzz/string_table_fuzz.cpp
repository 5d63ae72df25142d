// String.xml as any bytes → LoadStringTable. A lookup never gives more text
// than the file holds, and loading the same file again gives the same table.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "engine/string_table.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/invariants.h"
#include "platform/sim/sim_control.h"

namespace {

std::filesystem::path g_root;

// Sections and items the agent looks up, and a few more shapes of name.
constexpr std::u16string_view kNames[] = {u"ManageProfile", u"Profile", u"Mode", u"OSD", u"", u"a",
                                          u"Item",          u"Section"};

std::u16string LookupAll() {
    std::u16string all;
    for (const auto section : kNames) {
        for (const auto item : kNames) {
            all += engine::LookupString(section, item);
            all += u'|';
        }
    }
    return all;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // In memory where the system has such a folder: one file write per input.
    const std::filesystem::path shm("/dev/shm");
    const auto base =
        std::filesystem::is_directory(shm) ? shm : std::filesystem::temp_directory_path();
    g_root = base / ("d73-string-table-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(g_root);
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(g_root, ignored);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::sim::reset();
    platform::sim::setDriveRoot(g_root);
    {
        std::ofstream file(g_root / "String.xml", std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    engine::LoadStringTable(u"C:\\String.xml");
    const std::u16string first = LookupAll();
    for (const auto section : kNames) {
        for (const auto item : kNames) {
            fuzz::Check(engine::LookupString(section, item).size() <= size,
                        "a lookup gives more text than the file holds");
        }
    }
    engine::LoadStringTable(u"C:\\String.xml");
    fuzz::Check(LookupAll() == first, "loading the same file twice gives different tables");
    return 0;
}
