// What each area of the simulation contributes to reset() and to
// openHandleCount().
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::sim::detail {

void resetRegistry();
void resetInput();
void resetLaunch();
void resetSystem();
void resetDesktop();
void resetWindows();
void resetRandom();
void resetDevices();
void resetTicks();

std::size_t openRegistryKeyCount();
std::size_t loadedLibraryCount();

// ASCII case folding, as the registry, window classes and registered message
// names compare (the names this system uses are ASCII).
std::u16string foldCase(std::u16string_view text);
bool equalNoCase(std::u16string_view a, std::u16string_view b);

}  // namespace platform::sim::detail
