/*
 * Loads the two libraries and looks up the three entry points a parse needs; the returned value
 * owns both modules.
 */
#include "xmllite_loader.h"

#include "system_library.h"

namespace platform::win32 {

XmlLite loadXmlLite() {
    XmlLite lite;
    lite.xmllite = loadSystemLibrary(L"xmllite.dll");
    lite.shlwapi = loadSystemLibrary(L"shlwapi.dll");
    // If just one library loaded, it is freed when the caller drops the result.
    if (!lite.xmllite || !lite.shlwapi) {
        return lite;
    }
    lite.createReader = procAs<XmlLite::CreateReaderFn>(lite.xmllite.get(), "CreateXmlReader");
    lite.createInputWithEncoding =
        procAs<XmlLite::CreateInputFn>(lite.xmllite.get(), "CreateXmlReaderInputWithEncodingName");
    lite.createMemStream =
        procAs<XmlLite::CreateMemStreamFn>(lite.shlwapi.get(), "SHCreateMemStream");
    return lite;
}

}  // namespace platform::win32
