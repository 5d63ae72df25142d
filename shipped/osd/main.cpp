// OSD.exe: the on-screen display the agent sends its short texts to.
#include <windows.h>

#include <memory>

#include "shipped/osd/osd_window.h"
#include "shipped/win_window/single_instance.h"

namespace {

// One display per session: the agent may start the program several times
// while the first is still coming up.
constexpr wchar_t kInstanceMutex[] = L"Local\\QuorvelOSDMain.Instance";

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    return win_window::RunSingleInstance(kInstanceMutex, [instance] {
        auto window = std::make_unique<osd::OsdWindow>();
        return window->create(instance) ? std::move(window) : nullptr;
    });
}
