/*
 * Converts names between UTF-8 and filesystem paths, moves whole files as bytes, and picks the
 * directory for backups. Reading and writing use binary mode, so line ends and encodings pass
 * through unchanged. Failures come back as nullopt or false, and the wording of the message is
 * left to the caller.
 */
#include "shipped/d73ctl/file_access.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#ifdef _WIN32
#include <windows.h>
#endif

namespace d73ctl {

std::filesystem::path PathFromUtf8(std::string_view name) {
    // The char8_t string makes path decode the name as UTF-8; a plain char string would be taken
    // in the system's narrow encoding.
    return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

std::string PathToUtf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::optional<std::string> ReadInput(const std::string& name, std::istream& in) {
    std::ostringstream contents;
    if (name == "-") {
        contents << in.rdbuf();
        return contents.str();
    }
    std::ifstream stream(PathFromUtf8(name), std::ios::binary);
    if (!stream) {
        return std::nullopt;
    }
    contents << stream.rdbuf();
    if (stream.bad()) {
        return std::nullopt;
    }
    return contents.str();
}

bool WriteWholeFile(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    // If opening failed, this write does nothing and the stream stays failed. The single check
    // after close() therefore covers opening, writing and the final flush.
    stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    stream.close();
    return !stream.fail();
}

std::filesystem::path BackupDirectory() {
#ifdef _WIN32
    // The wide environment: the ANSI one would mangle a user name in
    // another script.
    std::wstring local(MAX_PATH, L'\0');
    DWORD length =
        GetEnvironmentVariableW(L"LOCALAPPDATA", local.data(), static_cast<DWORD>(local.size()));
    // A buffer that is too small yields the needed size including the terminator, a success the
    // length without it. For 300 the second call returns 299, which passes the test below.
    if (length >= local.size()) {
        local.resize(length);
        length = GetEnvironmentVariableW(L"LOCALAPPDATA", local.data(),
                                         static_cast<DWORD>(local.size()));
    }
    if (length > 0 && length < local.size()) {
        local.resize(length);
        return std::filesystem::path(local) / "D73" / "Backups";
    }
    return std::filesystem::temp_directory_path() / "D73 Backups";
#else
    // A variable that is set but empty counts as unset.
    if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && *state != 0) {
        return std::filesystem::path(state) / "d73ctl" / "backups";
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != 0) {
        return std::filesystem::path(home) / ".local" / "state" / "d73ctl" / "backups";
    }
    return std::filesystem::temp_directory_path() / "d73ctl-backups";
#endif
}

}  // namespace d73ctl
