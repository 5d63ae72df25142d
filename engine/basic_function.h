// The built-in shortcuts of macro steps. Each key shortcut is four key
// events 50 ms apart (modifier down, key down, key up, modifier up), 150 ms
// in all with no pause after the last event. Runs on the calling thread and
// blocks it; no state.
#pragma once

#include <cstdint>

#include "engine/pacer.h"
#include "engine/shortcut_code.h"

namespace engine {

inline constexpr std::uint32_t kShortcutPauseMs = 50;

class CBasicFunction {
  public:
    CBasicFunction() = delete;

    static void Cut();
    static void Copy();
    static void Paste();
    static void SelectAll();
    static void Find();
    static void New();
    static void Print();
    static void Save();
    static void CloseWindow();
    static void OpenExplorer();
    static void RunDialog();
    static void ShowDesktop();
};

// Runs the shortcut of code (193..212), its pauses on pacer's schedule so a
// macro's timing stays even across its shortcuts. 201..207 do nothing; 209
// locks the workstation through the system's own function, with no key
// events and no program started. Codes outside 193..212 do nothing.
void RunShortcut(std::uint8_t code, Pacer& pacer);

}  // namespace engine
