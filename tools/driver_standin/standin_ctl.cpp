// d73standin_ctl: drives the stand-in driver inside a running test build of
// the agent (D73HidStandIn.exe).
//
//   d73standin_ctl press 0xD0      G-key press (any event code)
//   d73standin_ctl release 0xD0    its release (bit 31 set)
//   d73standin_ctl event 0xF1      any event code as it is
//   d73standin_ctl plug | unplug
//   d73standin_ctl ready 1|0       status queries report ready / never ready
//   d73standin_ctl light 0..3      backlight level the driver reports
//   d73standin_ctl hold 1|0        a fetch finding no event waits for one /
//                                  fails at once
//   d73standin_ctl requests        prints the recorded requests, each as its
//                                  bytes and, indented below, what the
//                                  keyboard reads in it
//   d73standin_ctl clear           forgets the recorded requests
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/window.h"
#include "tools/driver_standin/control_protocol.h"
#include "tools/driver_standin/request_text.h"

namespace {

using driver_standin::ControlCommand;

// Receives the answer to ReadRequests while the request is being sent.
class ReplyWindow final : public platform::WindowHandler {
  public:
    platform::LResult handleMessage(platform::WindowHandle window, std::uint32_t message,
                                    platform::WParam wParam, platform::LParam lParam) override {
        if (message == platform::msg::kCopyData) {
            const platform::CopyData reply = platform::copyDataFromLParam(lParam);
            records.assign(reply.data.begin(), reply.data.end());
            return 1;
        }
        return platform::defaultWindowProc(window, message, wParam, lParam);
    }
    std::vector<std::byte> records;
};

// False unless text is a whole number that fits 32 bits (decimal or 0x hex).
bool ParseNumber(const char* text, std::uint32_t& number) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 0);
    if (end == text || *end != '\0' || value > 0xFFFFFFFFul) {
        return false;
    }
    number = static_cast<std::uint32_t>(value);
    return true;
}

int Usage() {
    std::fputs(
        "usage: d73standin_ctl press|release|event CODE | plug | unplug | ready 0|1 |"
        " light N | hold 0|1 | requests | clear\n",
        stderr);
    return 2;
}

bool Send(platform::WindowHandle to, platform::WindowHandle from, ControlCommand command,
          std::span<const std::byte> data) {
    return platform::sendCopyData(to, from, static_cast<std::uintptr_t>(command), data, 5000) ==
           std::optional<platform::LResult>(1);
}

int PrintRequests(platform::WindowHandle target) {
    ReplyWindow reply;
    platform::WindowSpec params;
    params.title = u"d73standin_ctl";
    const platform::WindowHandle own = platform::createWindow(params, reply);
    const bool sent = Send(target, own, ControlCommand::ReadRequests, {});
    platform::destroyWindow(own);
    const auto requests = driver_standin::DecodeRequests(reply.records);
    if (!sent || !requests) {
        std::fputs("no answer from the stand-in\n", stderr);
        return 1;
    }
    driver_standin::RequestPrinter printer;
    for (const auto& request : *requests) {
        for (const std::string& line : printer.Lines(request)) {
            std::printf("%s\n", line.c_str());
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return Usage();
    }
    const std::string verb = argv[1];
    const platform::WindowHandle target =
        platform::findWindow(std::nullopt, driver_standin::kControlWindowTitle);
    if (target == platform::WindowHandle::None) {
        std::fputs("the stand-in is not running\n", stderr);
        return 1;
    }
    std::uint32_t argument = 0;
    const bool hasArgument = argc > 2 && ParseNumber(argv[2], argument);
    auto bytesOf = [](const auto& value) { return std::as_bytes(std::span(&value, 1)); };
    bool done = false;
    if (verb == "press" || verb == "release" || verb == "event") {
        if (!hasArgument) {
            return Usage();
        }
        const std::uint32_t code =
            verb == "release" ? (argument | driver_standin::kReleaseBit) : argument;
        done =
            Send(target, platform::WindowHandle::None, ControlCommand::QueueEvent, bytesOf(code));
    } else if (verb == "plug" || verb == "unplug") {
        done = Send(target, platform::WindowHandle::None,
                    verb == "plug" ? ControlCommand::Plug : ControlCommand::Unplug, {});
    } else if (verb == "ready" || verb == "light" || verb == "hold") {
        if (!hasArgument || argument > 0xFF) {
            return Usage();
        }
        const auto value = static_cast<std::uint8_t>(argument);
        const ControlCommand command = verb == "ready"   ? ControlCommand::SetReady
                                       : verb == "light" ? ControlCommand::SetLightLevel
                                                         : ControlCommand::HoldEmptyFetch;
        done = Send(target, platform::WindowHandle::None, command, bytesOf(value));
    } else if (verb == "clear") {
        done = Send(target, platform::WindowHandle::None, ControlCommand::ClearRequests, {});
    } else if (verb == "requests") {
        return PrintRequests(target);
    } else {
        return Usage();
    }
    if (!done) {
        std::fputs("the stand-in refused the command\n", stderr);
        return 1;
    }
    return 0;
}
