#include "xmllite_loader.h"

#include <string>

namespace platform::win32 {

namespace {

// GetProcAddress gives a generic function pointer; void (*)() is the type
// that may be cast to any other without the compiler objecting.
template <class Fn>
Fn procAs(HMODULE module, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(::GetProcAddress(module, name)));
}

XmlLite load() {
    XmlLite lite;
    // From the system directory only: a copy planted beside the executable
    // or in the current directory must never be picked up.
    wchar_t system[MAX_PATH] = {};
    const UINT length = ::GetSystemDirectoryW(system, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return lite;
    }
    const std::wstring path = std::wstring(system, length) + L"\\xmllite.dll";
    lite.module.reset(::LoadLibraryW(path.c_str()));
    if (!lite.module) {
        return lite;
    }
    lite.createReader = procAs<XmlLite::CreateReaderFn>(lite.module.get(), "CreateXmlReader");
    lite.createInputWithEncoding =
        procAs<XmlLite::CreateInputFn>(lite.module.get(), "CreateXmlReaderInputWithEncodingName");
    return lite;
}

}  // namespace

const XmlLite* xmlLite() {
    static const XmlLite lite = load();
    return lite.createReader != nullptr && lite.createInputWithEncoding != nullptr ? &lite
                                                                                   : nullptr;
}

}  // namespace platform::win32
