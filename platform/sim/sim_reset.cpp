// reset() and openHandleCount(): the simulation as a whole.
#include <algorithm>

#include "file_paths.h"
#include "kernel_objects.h"
#include "platform/sim/sim_control.h"
#include "sim_state.h"

namespace platform::sim {

// Takes the simulation back to its starting state by calling the areas' resets in turn, totals the
// handles they still hold, and folds ASCII case for their name lookups. No lock spans the reset
// calls, so another thread can meet some areas already reset and others not yet.
void reset() {
    detail::resetRegistry();
    detail::resetInput();
    detail::resetLaunch();
    detail::resetSystem();
    detail::resetDesktop();
    detail::resetWindows();
    detail::resetRandom();
    detail::resetDevices();
    detail::resetFilePaths();
    detail::resetTicks();
    detail::resetSyncObjects();
}

std::size_t openHandleCount() {
    return detail::kernelHandleCount() + detail::openRegistryKeyCount() +
           detail::loadedLibraryCount();
}

}  // namespace platform::sim

namespace platform::sim::detail {

std::u16string foldCase(std::u16string_view text) {
    std::u16string folded(text);
    std::transform(folded.begin(), folded.end(), folded.begin(), [](char16_t c) {
        return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
    });
    return folded;
}

bool equalNoCase(std::u16string_view a, std::u16string_view b) {
    // Folding maps one unit to one unit, so unequal lengths settle it without copying either
    // string.
    return a.size() == b.size() && foldCase(a) == foldCase(b);
}

}  // namespace platform::sim::detail
