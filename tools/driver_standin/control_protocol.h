// How another process drives the stand-in driver inside a test build of the
// agent: WM_COPYDATA messages to the stand-in's control window, dwData the
// command, the data its argument. The answer is 1 when the command was done.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "tools/driver_standin/stand_in_driver.h"

namespace driver_standin {

inline constexpr char16_t kControlWindowTitle[] = u"D73DriverStandInControl";
inline constexpr char16_t kStandInDevicePath[] = u"\\\\.\\QVLD73";

enum class ControlCommand : std::uintptr_t {
    QueueEvent = 1,     // data: u32 event code
    Plug = 2,           // queues 0xFFFE
    Unplug = 3,         // queues 0xFFFD
    SetReady = 4,       // data: u8, 1 ready at once, 0 never ready
    SetLightLevel = 5,  // data: u8
    ReadRequests = 6,   // answered by a WM_COPYDATA to the sender (wParam) with the records
    ClearRequests = 7,
    HoldEmptyFetch = 8,         // data: u8, 1 a fetch finding no event waits for one, 0 fails,
                                // 2 waits as 1 and ignores CancelSynchronousIo
    WaitForPendingFetch = 9,    // answered 1 once a fetch is being held, 0 after 4 s
    SetOpenable = 10,           // data: u8, 0 the device cannot be opened (Windows stand-in only)
    AnnounceWithoutEvent = 11,  // one semaphore release with no event queued
    DropKeyboardHook = 12,      // the hook library's hook removed as Windows removes it
                                // (needs the library's test build beside the agent)
};

// A G-key release is its press code with bit 31 set.
inline constexpr std::uint32_t kReleaseBit = 0x80000000u;

// The recorded requests without the event fetches, each as u32 code,
// u32 length and its input bytes.
inline std::vector<std::byte> EncodeRequests(const std::vector<RecordedRequest>& requests) {
    std::vector<std::byte> out;
    for (const RecordedRequest& request : requests) {
        const std::uint32_t header[2] = {request.code,
                                         static_cast<std::uint32_t>(request.in.size())};
        const auto* headerBytes = reinterpret_cast<const std::byte*>(header);
        out.insert(out.end(), headerBytes, headerBytes + sizeof header);
        out.insert(out.end(), request.in.begin(), request.in.end());
    }
    return out;
}

// nullopt when the bytes are not a whole list of records.
inline std::optional<std::vector<RecordedRequest>> DecodeRequests(std::span<const std::byte> in) {
    std::vector<RecordedRequest> requests;
    std::size_t at = 0;
    while (at < in.size()) {
        std::uint32_t header[2] = {};
        if (in.size() - at < sizeof header) {
            return std::nullopt;
        }
        std::memcpy(header, in.data() + at, sizeof header);
        at += sizeof header;
        if (in.size() - at < header[1]) {
            return std::nullopt;
        }
        requests.push_back({header[0],
                            {in.begin() + static_cast<std::ptrdiff_t>(at),
                             in.begin() + static_cast<std::ptrdiff_t>(at + header[1])}});
        at += header[1];
    }
    return requests;
}

}  // namespace driver_standin
