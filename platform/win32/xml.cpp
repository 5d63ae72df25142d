// String files read with XmlLite into the platform's element tree.
//
// The whole file is read into memory first (after the size check) and parsed
// from a memory stream, with DTDs prohibited. Encodings: UTF-16 when the file
// starts with its byte-order mark, otherwise strict UTF-8 (a declaration
// cannot switch it to another encoding). Whitespace-only text between
// elements is dropped (XmlLite reports it as separate Whitespace nodes);
// text with any other character is kept whole.

#include <algorithm>
#include <climits>
#include <optional>
#include <vector>

#include "platform/xml.h"
#include "xmllite_loader.h"

namespace platform {

namespace {

std::optional<std::vector<BYTE>> readWholeFile(std::u16string_view path, std::size_t maxBytes) {
    const std::wstring name = win32::toWide(path);
    const win32::KernelHandle file(
        win32::nullIfInvalid(::CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)));
    LARGE_INTEGER size{};
    if (!file || ::GetFileSizeEx(file.get(), &size) == FALSE || size.QuadPart < 0 ||
        static_cast<unsigned long long>(size.QuadPart) > maxBytes) {
        return std::nullopt;
    }
    std::vector<BYTE> bytes(static_cast<std::size_t>(size.QuadPart));
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        DWORD got = 0;
        const std::size_t want = std::min<std::size_t>(bytes.size() - filled, 1u << 20);
        if (::ReadFile(file.get(), bytes.data() + filled, static_cast<DWORD>(want), &got,
                       nullptr) == FALSE ||
            got == 0) {
            return std::nullopt;  // shrunk or unreadable while we read it
        }
        filled += got;
    }
    return bytes;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isUtf8(const std::vector<BYTE>& bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const unsigned lead = bytes[i];
        std::size_t extra = 0;
        unsigned min = 0;
        unsigned code = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1, min = 0x80, code = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2, min = 0x800, code = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3, min = 0x10000, code = lead & 0x07;
        } else {
            return false;
        }
        if (bytes.size() - i <= extra) {
            return false;
        }
        for (std::size_t k = 1; k <= extra; ++k) {
            const unsigned next = bytes[i + k];
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (next & 0x3F);
        }
        if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

// The encoding to parse with, or null when the bytes are in none we accept.
const wchar_t* encodingOf(const std::vector<BYTE>& bytes) {
    const bool utf16Mark = bytes.size() >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) ||
                                                 (bytes[0] == 0xFE && bytes[1] == 0xFF));
    if (utf16Mark) {
        return bytes.size() % 2 == 0 ? L"utf-16" : nullptr;
    }
    return isUtf8(bytes) ? L"utf-8" : nullptr;
}

std::u16string currentValue(IXmlReader& reader) {
    const WCHAR* value = nullptr;
    UINT length = 0;
    if (FAILED(reader.GetValue(&value, &length)) || value == nullptr) {
        return {};
    }
    return win32::fromWide(value, length);
}

std::u16string currentName(IXmlReader& reader) {
    const WCHAR* name = nullptr;
    UINT length = 0;
    if (FAILED(reader.GetQualifiedName(&name, &length)) || name == nullptr) {
        return {};
    }
    return win32::fromWide(name, length);
}

std::optional<XmlElement> buildTree(IXmlReader& reader, std::size_t inputBytes) {
    std::optional<XmlElement> root;
    // Open elements, innermost last. A parent's children vector only grows
    // while none of its descendants is open, so these pointers stay valid.
    std::vector<XmlElement*> open;
    XmlNodeType type = XmlNodeType_None;
    HRESULT status = S_OK;
    // Every node consumes input, so there are fewer nodes than bytes. More
    // means the reader no longer advances: Wine's XmlLite repeats the last
    // text node forever at a truncated end.
    std::size_t nodesLeft = inputBytes + 1;
    while ((status = reader.Read(&type)) == S_OK) {
        if (nodesLeft-- == 0) {
            return std::nullopt;
        }
        switch (type) {
            case XmlNodeType_Element: {
                if (open.size() >= kXmlMaxDepth) {
                    return std::nullopt;
                }
                // Must be asked before anything moves to the attributes.
                const bool empty = reader.IsEmptyElement() != FALSE;
                XmlElement element;
                element.name = currentName(reader);
                XmlElement* added = nullptr;
                if (open.empty()) {
                    if (root) {
                        return std::nullopt;
                    }
                    root = std::move(element);
                    added = &*root;
                } else {
                    added = &open.back()->children.emplace_back(std::move(element));
                }
                if (!empty) {
                    open.push_back(added);
                }
                break;
            }
            case XmlNodeType_EndElement:
                if (open.empty()) {
                    return std::nullopt;
                }
                open.pop_back();
                break;
            case XmlNodeType_Text:
            case XmlNodeType_CDATA:
                if (!open.empty()) {
                    open.back()->text += currentValue(reader);
                }
                break;
            default:
                break;  // whitespace, comments, processing instructions, declaration
        }
    }
    if (status != S_FALSE || !open.empty()) {
        return std::nullopt;  // a parse error, or the end came inside an element
    }
    return root;
}

}  // namespace

std::optional<XmlElement> loadXmlFile(std::u16string_view path, std::size_t maxFileBytes) {
    const std::optional<std::vector<BYTE>> bytes = readWholeFile(path, maxFileBytes);
    const wchar_t* encoding = bytes ? encodingOf(*bytes) : nullptr;
    if (encoding == nullptr || bytes->size() > UINT_MAX) {
        return std::nullopt;
    }
    // Declared first, destroyed last: the objects below are released before
    // their libraries are unloaded.
    const win32::XmlLite lite = win32::loadXmlLite();
    if (!lite.usable()) {
        return std::nullopt;
    }
    win32::ComPtr<IStream> stream;
    *stream.put() = lite.createMemStream(bytes->data(), static_cast<UINT>(bytes->size()));
    win32::ComPtr<IXmlReaderInput> input;
    win32::ComPtr<IXmlReader> reader;
    if (!stream ||
        FAILED(lite.createInputWithEncoding(stream.get(), nullptr, encoding, FALSE, nullptr,
                                            input.put())) ||
        FAILED(lite.createReader(__uuidof(IXmlReader), reinterpret_cast<void**>(reader.put()),
                                 nullptr)) ||
        FAILED(reader->SetProperty(XmlReaderProperty_DtdProcessing, DtdProcessing_Prohibit)) ||
        FAILED(reader->SetInput(input.get()))) {
        return std::nullopt;
    }
    return buildTree(*reader.get(), bytes->size());
}

}  // namespace platform
