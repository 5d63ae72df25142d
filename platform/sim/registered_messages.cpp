// RegisterWindowMessage: one number per name, compared case-insensitively.
#include <map>
#include <mutex>

#include "platform/window.h"
#include "sim_state.h"

namespace platform {

namespace {

struct RegisteredMessages {
    std::mutex mutex;
    std::map<std::u16string, std::uint32_t> numbers;
    std::uint32_t next = 0xC000;  // the range Windows gives registered messages
};

RegisteredMessages& registered() {
    static auto* instance = new RegisteredMessages;
    return *instance;
}

}  // namespace

std::uint32_t registerWindowMessage(std::u16string_view name) {
    if (name.empty()) {
        return 0;
    }
    RegisteredMessages& r = registered();
    const std::lock_guard lock(r.mutex);
    const auto [entry, added] = r.numbers.try_emplace(sim::detail::foldCase(name), r.next);
    if (added) {
        if (r.next == 0xFFFF) {
            r.numbers.erase(entry);
            return 0;  // the atom table is full
        }
        ++r.next;
    }
    return entry->second;
}

}  // namespace platform
