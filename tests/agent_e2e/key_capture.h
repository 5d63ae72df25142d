// Every key event on the desktop, as a low-level keyboard hook of this
// process sees it: whose it is comes from the event's extra-info word.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

namespace agent_e2e {

struct SeenKey {
    std::uint32_t vk = 0;
    bool up = false;
    bool fromAgent = false;  // tagged as the agent's own synthesis
    bool operator==(const SeenKey&) const = default;
};

void PrintTo(const SeenKey& key, std::ostream* out);

using SeenKeys = std::vector<SeenKey>;

// One at a time per process: the hook procedure has no context of its own.
class KeyCapture {
  public:
    KeyCapture();
    ~KeyCapture();
    KeyCapture(const KeyCapture&) = delete;
    KeyCapture& operator=(const KeyCapture&) = delete;

    bool hooked() const;
    SeenKeys seen() const;
    void clear();
    // Waits until done(seen keys) holds or the timeout passes; whether it held.
    bool waitUntil(const std::function<bool(const SeenKeys&)>& done,
                   std::chrono::milliseconds timeout) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace agent_e2e
