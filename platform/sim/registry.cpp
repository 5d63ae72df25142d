// An in-memory HKEY_CURRENT_USER with Windows' buffer-size rules.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/backend.h"
#include "platform/registry.h"
#include "platform/sim/sim_control.h"
#include "sim_state.h"

namespace platform {

namespace {

constexpr std::uint32_t kQueryValue = 0x0001;  // KEY_QUERY_VALUE
constexpr std::uint32_t kSetValue = 0x0002;    // KEY_SET_VALUE
constexpr std::byte kScribble{0xCD};

struct StoredValue {
    RegType type = RegType::None;
    std::vector<std::byte> data;
};

struct KeyNode {
    std::map<std::u16string, StoredValue> values;  // by case-folded name
};

struct OpenKey {
    std::shared_ptr<KeyNode> node;
    std::uint32_t access = 0;
};

struct Registry {
    std::mutex mutex;
    // Keys by their case-folded path below HKCU ("software\\a\\b"); the
    // root itself is "".
    std::map<std::u16string, std::shared_ptr<KeyNode>> keys;
    std::unordered_map<std::uintptr_t, OpenKey> open;
    std::uintptr_t nextKey = 0x1000;
    bool scribbleTooSmall = false;
    std::vector<sim::RegistryWrite> writes;
    // The buffers of values a reset dropped, for values written after it:
    // a fuzz run empties and refills the registry with large records before
    // every input, and fresh pages for each would be most of its time.
    std::vector<std::vector<std::byte>> spare;
};

constexpr std::size_t kSpareBuffers = 16;

Registry& registry() {
    static auto* instance = new Registry;
    return *instance;
}

// "Software\\\\A\\" → "software\\a": case folded, empty components
// dropped. One string: keys are opened many times a second.
std::u16string normalPath(std::u16string_view path) {
    std::u16string normal = sim::detail::foldCase(path);
    std::size_t kept = 0;
    for (const char16_t c : normal) {
        if (c != u'\\' || (kept != 0 && normal[kept - 1] != u'\\')) {
            normal[kept++] = c;
        }
    }
    if (kept != 0 && normal[kept - 1] == u'\\') {
        --kept;
    }
    normal.resize(kept);
    return normal;
}

KeyHandle addOpenKey(Registry& r, std::shared_ptr<KeyNode> node, std::uint32_t access) {
    const std::uintptr_t value = r.nextKey;
    r.nextKey += 4;
    r.open.emplace(value, OpenKey{std::move(node), access});
    return static_cast<KeyHandle>(value);
}

void setStatus(RegStatus* status, RegStatus value) {
    if (status != nullptr) {
        *status = value;
    }
}

}  // namespace

RegistryKey RegistryKey::open(std::u16string_view path, std::uint32_t access, RegStatus* status) {
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    const std::u16string normal = normalPath(path);
    if (normal.empty()) {
        // HKEY_CURRENT_USER itself always exists.
        auto& root = r.keys[std::u16string()];
        if (!root) {
            root = std::make_shared<KeyNode>();
        }
    }
    const auto found = r.keys.find(normal);
    if (found == r.keys.end()) {
        setStatus(status, RegStatus::FileNotFound);
        return {};
    }
    setStatus(status, RegStatus::Success);
    return RegistryKey(addOpenKey(r, found->second, access));
}

RegistryKey RegistryKey::create(std::u16string_view path, std::uint32_t access, RegStatus* status) {
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    const std::u16string normal = normalPath(path);
    std::shared_ptr<KeyNode> node;
    // RegCreateKeyEx makes every missing key on the way: the root, the path
    // up to each separator, and the whole.
    for (std::size_t end = 0;; end = std::min(normal.find(u'\\', end + 1), normal.size())) {
        auto& slot = r.keys[normal.substr(0, end)];
        if (!slot) {
            slot = std::make_shared<KeyNode>();
        }
        node = slot;
        if (end == normal.size()) {
            break;
        }
    }
    setStatus(status, RegStatus::Success);
    return RegistryKey(addOpenKey(r, std::move(node), access));
}

RegistryKey::QueryResult RegistryKey::query(std::u16string_view name,
                                            std::span<std::byte> buffer) const {
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    QueryResult result;
    const auto key = r.open.find(static_cast<std::uintptr_t>(key_));
    if (key == r.open.end()) {
        result.status = RegStatus::InvalidParameter;  // ERROR_INVALID_HANDLE
        return result;
    }
    if ((key->second.access & kQueryValue) == 0) {
        result.status = RegStatus::AccessDenied;
        return result;
    }
    const auto value = key->second.node->values.find(sim::detail::foldCase(name));
    if (value == key->second.node->values.end()) {
        result.status = RegStatus::FileNotFound;
        return result;
    }
    const std::vector<std::byte>& data = value->second.data;
    result.type = value->second.type;
    result.size = static_cast<std::uint32_t>(data.size());
    if (buffer.empty()) {
        result.status = RegStatus::Success;  // a size query
    } else if (buffer.size() < data.size()) {
        result.status = RegStatus::MoreData;
        if (r.scribbleTooSmall) {
            std::fill(buffer.begin(), buffer.end(), kScribble);
        }
    } else {
        if (!data.empty()) {
            std::memcpy(buffer.data(), data.data(), data.size());
        }
        result.status = RegStatus::Success;
    }
    return result;
}

RegStatus RegistryKey::set(std::u16string_view name, RegType type,
                           std::span<const std::byte> data) const {
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    const auto key = r.open.find(static_cast<std::uintptr_t>(key_));
    if (key == r.open.end()) {
        return RegStatus::InvalidParameter;
    }
    if ((key->second.access & kSetValue) == 0) {
        return RegStatus::AccessDenied;
    }
    // Over the old bytes where they fit: large records are written again
    // and again, and fresh pages for each would be most of a fuzz run.
    StoredValue& stored = key->second.node->values[sim::detail::foldCase(name)];
    stored.type = type;
    if (stored.data.capacity() < data.size()) {
        const auto fits = std::find_if(r.spare.begin(), r.spare.end(), [&](const auto& buffer) {
            return buffer.capacity() >= data.size();
        });
        if (fits != r.spare.end()) {
            stored.data = std::move(*fits);
            r.spare.erase(fits);
        }
    }
    stored.data.assign(data.begin(), data.end());
    r.writes.push_back(
        sim::RegistryWrite{std::u16string(name), static_cast<std::uint32_t>(type), data.size()});
    return RegStatus::Success;
}

void closeRegistryKey(KeyHandle key) noexcept {
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    r.open.erase(static_cast<std::uintptr_t>(key));
}

}  // namespace platform

namespace platform::sim {

std::vector<RegistryWrite> registryWrites() {
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    return r.writes;
}

void clearRegistryWrites() {
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    r.writes.clear();
}

void clearRegistry() {
    detail::resetRegistry();
}

void scribbleTooSmallBuffers(bool scribble) {
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    r.scribbleTooSmall = scribble;
}

}  // namespace platform::sim

namespace platform::sim::detail {

void resetRegistry() {
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    // Keys still open keep their (now detached) contents, as a key deleted
    // under an open handle does.
    for (auto& [path, node] : r.keys) {
        if (node.use_count() != 1) {
            continue;
        }
        for (auto& [name, value] : node->values) {
            if (r.spare.size() < kSpareBuffers && value.data.capacity() > 0) {
                r.spare.push_back(std::move(value.data));
            }
        }
    }
    r.keys.clear();
    r.scribbleTooSmall = false;
    r.writes.clear();
}

std::size_t openRegistryKeyCount() {
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    return r.open.size();
}

}  // namespace platform::sim::detail
