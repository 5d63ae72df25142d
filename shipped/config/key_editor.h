// The key editor: a modal window over the main one that edits a copy of
// one key slot; OK hands the copy back.
#pragma once

#include "engine/key_slot.h"
#include "shipped/config/win_ui.h"

namespace key_editor {

// True when the player pressed OK; slot then holds the edits.
bool Edit(HWND owner, const wchar_t* title, engine::KeySlot& slot);

}  // namespace key_editor
