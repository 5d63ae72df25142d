// The screen as a person sees it, saved as a BMP file.
#pragma once

#include <string>

namespace companion_programs {

// False when the screen cannot be read or the file not written.
bool SaveScreenshot(const std::wstring& path);

// The screen saved as name among the artefacts. Asked for by
// D73_ARTEFACT_DIR (under an X server), it must succeed; otherwise it is
// attempted only, since Wine's null graphics driver has no screen to read.
void SaveArtefactScreenshot(const std::wstring& name);

}  // namespace companion_programs
