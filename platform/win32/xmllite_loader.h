// XmlLite ships with Windows, but mingw-w64 has no import library for it;
// the memory stream it reads from comes from shlwapi. The agent reads its
// string file once at start, so both are loaded for a parse and unloaded
// after it rather than kept for the life of the process.
#pragma once

#include "unique.h"

#include <objidl.h>
#include <xmllite.h>

namespace platform::win32 {

struct XmlLite {
    using CreateReaderFn = HRESULT(WINAPI*)(REFIID, void**, IMalloc*);
    using CreateInputFn = HRESULT(WINAPI*)(IUnknown*, IMalloc*, LPCWSTR, BOOL, LPCWSTR,
                                           IXmlReaderInput**);
    using CreateMemStreamFn = IStream*(WINAPI*)(const BYTE*, UINT);

    // Every object made with these must be released before this is destroyed.
    Module xmllite;
    Module shlwapi;
    CreateReaderFn createReader = nullptr;
    CreateInputFn createInputWithEncoding = nullptr;
    CreateMemStreamFn createMemStream = nullptr;

    bool usable() const {
        return createReader != nullptr && createInputWithEncoding != nullptr &&
               createMemStream != nullptr;
    }
};

// The libraries loaded, or not usable() when one of them or an export is missing.
XmlLite loadXmlLite();

}  // namespace platform::win32
