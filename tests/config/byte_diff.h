// The bytes an edit changed, as {offset, new bytes} runs, so a case states
// exactly what an edit must leave and nothing else may differ.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

namespace byte_diff {

using Runs = std::map<std::size_t, std::vector<std::uint8_t>>;

template <class Record>
Runs Changed(const Record& before, const Record& after) {
    const auto* a = reinterpret_cast<const std::uint8_t*>(&before);
    const auto* b = reinterpret_cast<const std::uint8_t*>(&after);
    Runs runs;
    std::size_t start = 0;
    bool open = false;
    for (std::size_t i = 0; i < sizeof(Record); ++i) {
        if (a[i] != b[i]) {
            if (!open) {
                start = i;
                open = true;
            }
            runs[start].push_back(b[i]);
        } else {
            open = false;
        }
    }
    return runs;
}

}  // namespace byte_diff
