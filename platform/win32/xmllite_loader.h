// XmlLite ships with Windows, but mingw-w64 has no import library for it:
// the two entry points are looked up in the system's xmllite.dll once.
#pragma once

#include "unique.h"

#include <objidl.h>
#include <xmllite.h>

namespace platform::win32 {

struct XmlLite {
    using CreateReaderFn = HRESULT(WINAPI*)(REFIID, void**, IMalloc*);
    using CreateInputFn = HRESULT(WINAPI*)(IUnknown*, IMalloc*, LPCWSTR, BOOL, LPCWSTR,
                                           IXmlReaderInput**);
    Module module;
    CreateReaderFn createReader = nullptr;
    CreateInputFn createInputWithEncoding = nullptr;
};

// The loaded library, or null when xmllite.dll or its exports are missing.
const XmlLite* xmlLite();

}  // namespace platform::win32
