/*
 * Copies the primary screen into a memory bitmap, reads it back as 24-bit rows and writes these
 * behind the two BMP headers. The artefact variant picks the path and decides whether a failure
 * fails the running test.
 */
#include "screenshot.h"

#include <filesystem>
#include <fstream>
#include <vector>

#include <gtest/gtest.h>

#include "program_run.h"
#include "unique.h"

namespace companion_programs {

bool SaveScreenshot(const std::wstring& path) {
    const int width = ::GetSystemMetrics(SM_CXSCREEN);
    const int height = ::GetSystemMetrics(SM_CYSCREEN);
    if (width <= 0 || height <= 0) {
        return false;
    }
    const HDC screen = ::GetDC(nullptr);
    if (screen == nullptr) {
        return false;
    }
    const HDC memory = ::CreateCompatibleDC(screen);
    const HBITMAP bitmap = ::CreateCompatibleBitmap(screen, width, height);
    // Kept so that it can be selected back before GetDIBits, which requires that the bitmap is not
    // selected into a device context.
    const HGDIOBJ previous = ::SelectObject(memory, bitmap);
    const bool copied = ::BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY) != FALSE;
    ::SelectObject(memory, previous);

    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = height;  // bottom-up, as a BMP file stores it
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    // Rows of a DIB are padded to a multiple of four bytes: a width of 1366 needs 4098 bytes and
    // gets (4098 + 3) / 4 * 4 = 4100.
    const DWORD stride = ((static_cast<DWORD>(width) * 3 + 3) / 4) * 4;
    std::vector<char> pixels(static_cast<std::size_t>(stride) * static_cast<std::size_t>(height));
    // The bare header can stand in for a BITMAPINFO because 24-bit pixels have no colour table to
    // be filled in behind it.
    const bool read =
        copied && ::GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), pixels.data(),
                              reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS) != 0;
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
    if (!read) {
        return false;
    }
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;  // "BM"
    file.bfOffBits = sizeof file + sizeof header;
    file.bfSize = file.bfOffBits + static_cast<DWORD>(pixels.size());
    std::ofstream out(std::filesystem::path(path), std::ios::binary);
    out.write(reinterpret_cast<const char*>(&file), sizeof file);
    out.write(reinterpret_cast<const char*>(&header), sizeof header);
    out.write(pixels.data(), static_cast<std::streamsize>(pixels.size()));
    return static_cast<bool>(out);
}

void SaveArtefactScreenshot(const std::wstring& name) {
    // With no buffer the call returns the size needed, terminator included, so a set variable
    // gives more than 0.
    const bool asked = ::GetEnvironmentVariableW(L"D73_ARTEFACT_DIR", nullptr, 0) > 0;
    const bool saved = SaveScreenshot(ArtefactPath(name));
    if (asked) {
        EXPECT_TRUE(saved) << "no screenshot";
    }
}

}  // namespace companion_programs
