// OSD.exe: the on-screen display the agent sends its short texts to.
#include <windows.h>

#include "shipped/osd/osd_window.h"
#include "unique.h"

namespace {

// One display per session: the agent may start the program several times
// while the first is still coming up.
constexpr wchar_t kInstanceMutex[] = L"Local\\QuorvelOSDMain.Instance";

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    const platform::win32::KernelHandle mutex(::CreateMutexW(nullptr, FALSE, kInstanceMutex));
    if (!mutex || ::GetLastError() == ERROR_ALREADY_EXISTS) {
        return 0;
    }
    osd::OsdWindow window;
    if (!window.create(instance)) {
        return 1;
    }
    MSG message{};
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}
