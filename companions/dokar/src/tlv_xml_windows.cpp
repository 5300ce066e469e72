// Windows: FN_install.xml through XmlLite, the pull reader that Windows ships (xmllite.dll,
// loaded at run time: the cross compiler has no import library for it). It reads the same
// entries as pugixml does on Linux; a document type declaration is refused rather than expanded.
#include <windows.h>  // first: the other headers need its types

#include <shlwapi.h>
#include <xmllite.h>

#include <cstdint>
#include <string>

#include "quillet/codepage.h"
#include "quillet/windows_text.h"
#include "tlv_xml.h"

namespace dokar::platform {

namespace {

using CreateXmlReaderFn = HRESULT(WINAPI*)(REFIID, void**, IMalloc*);

template <class T>
struct ComPtr {
    T* p = nullptr;
    ~ComPtr() {
        if (p) p->Release();
    }
};

std::string HresultText(HRESULT hr) {
    return quillet::windows::ErrorText(static_cast<unsigned long>(hr));
}

CreateXmlReaderFn ReaderFactory() {
    // Loaded once and kept for the life of the process.
    static const CreateXmlReaderFn factory = [] {
        HMODULE lib = LoadLibraryW(L"xmllite.dll");
        return lib ? reinterpret_cast<CreateXmlReaderFn>(
                         reinterpret_cast<void*>(GetProcAddress(lib, "CreateXmlReader")))
                   : nullptr;
    }();
    return factory;
}

std::optional<std::string> Attribute(IXmlReader* reader, const wchar_t* name) {
    if (reader->MoveToAttributeByName(name, nullptr) != S_OK) return std::nullopt;
    const wchar_t* value = nullptr;
    UINT length = 0;
    std::optional<std::string> text;
    if (SUCCEEDED(reader->GetValue(&value, &length)))
        text = quillet::windows::Narrow(std::wstring_view(value, length));
    reader->MoveToElement();
    return text;
}

}  // namespace

namespace {

InstallRead ReadStream(HRESULT hr, IStream* stream, InstallData& data, std::string& detail) {
    const CreateXmlReaderFn create = ReaderFactory();
    if (!create) {
        detail = "нет xmllite.dll";
        return InstallRead::Unreadable;
    }
    ComPtr<IXmlReader> reader;
    if (SUCCEEDED(hr))
        hr = create(__uuidof(IXmlReader), reinterpret_cast<void**>(&reader.p), nullptr);
    if (SUCCEEDED(hr))
        hr = reader.p->SetProperty(XmlReaderProperty_DtdProcessing, DtdProcessing_Prohibit);
    if (SUCCEEDED(hr)) hr = reader.p->SetInput(stream);
    if (FAILED(hr)) {
        detail = HresultText(hr);
        return InstallRead::Unreadable;
    }

    // Depth 0 is the root, 1 its children, 2 the entries of the first <tags>, 3 their values.
    bool rootSeen = false, rootIsInstall = false, inFirstTags = false, tagsSeen = false;
    bool inTag = false;
    InstallData found;
    XmlNodeType type{};
    while ((hr = reader.p->Read(&type)) == S_OK) {
        if (type != XmlNodeType_Element) continue;
        UINT depth = 0;
        const wchar_t* local = nullptr;
        reader.p->GetDepth(&depth);
        reader.p->GetLocalName(&local, nullptr);
        const std::wstring_view name = local ? local : L"";
        if (depth == 0) {
            rootSeen = true;
            rootIsInstall = name == L"FN_install";
        } else if (depth == 1) {
            inFirstTags = !tagsSeen && name == L"tags";
            if (inFirstTags) found.edition = Attribute(reader.p, L"edition").value_or("");
            tagsSeen = tagsSeen || name == L"tags";
            inTag = false;
        } else if (depth == 2) {
            inTag = inFirstTags && rootIsInstall && name == L"tag";
            if (!inTag) continue;
            InstallTag tag;
            tag.number = Attribute(reader.p, L"number").value_or("");
            tag.kind = Attribute(reader.p, L"kind").value_or("");
            tag.name = Attribute(reader.p, L"name");
            tag.length = Attribute(reader.p, L"length").value_or("");
            tag.ffd = Attribute(reader.p, L"ffd").value_or("");
            tag.valuesOf = Attribute(reader.p, L"values").value_or("");
            tag.earlier = Attribute(reader.p, L"earlier").value_or("");
            UINT line = 0;
            reader.p->GetLineNumber(&line);
            tag.where = "в строке " + std::to_string(line);
            found.tags.push_back(std::move(tag));
        } else if (depth == 3 && inTag && name == L"value") {
            found.tags.back().values.push_back(
                {Attribute(reader.p, L"code").value_or(""), Attribute(reader.p, L"name")});
        }
    }
    if (FAILED(hr)) {
        UINT line = 0;
        reader.p->GetLineNumber(&line);
        detail = HresultText(hr) + " (строка " + std::to_string(line) + ")";
        return InstallRead::Unreadable;
    }
    if (!rootSeen) {
        detail = "нет элементов";
        return InstallRead::Unreadable;
    }
    if (!rootIsInstall) return InstallRead::NoRoot;
    data.edition = std::move(found.edition);
    for (auto& tag : found.tags) data.tags.push_back(std::move(tag));
    return InstallRead::Ok;
}

// XmlLite is handed the text in ASCII, every other character as a character reference: Wine's
// XmlLite, which runs our Windows tests, garbles a UTF-8 character that straddles two of its
// reads. The names and values of the file are the only places such characters stand.
InstallRead ReadUtf8(std::string_view text, InstallData& data, std::string& detail) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::string ascii;
    ascii.reserve(text.size() * 2);
    for (std::size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ascii += text[i++];
            continue;
        }
        char32_t cp = DecodeUtf8(text, i);
        if (cp == kInvalidUtf8) cp = 0xFFFD;
        ascii += "&#" + std::to_string(std::uint32_t(cp)) + ';';
    }
    ComPtr<IStream> stream;
    stream.p = SHCreateMemStream(reinterpret_cast<const BYTE*>(ascii.data()), UINT(ascii.size()));
    return ReadStream(stream.p != nullptr ? S_OK : E_OUTOFMEMORY, stream.p, data, detail);
}

}  // namespace

InstallRead ReadInstallTags(const std::filesystem::path& file, InstallData& data,
                            std::string& detail) {
    ComPtr<IStream> stream;
    HRESULT hr = SHCreateStreamOnFileEx(file.c_str(), STGM_READ | STGM_SHARE_DENY_NONE,
                                        FILE_ATTRIBUTE_NORMAL, FALSE, nullptr, &stream.p);
    std::string text;
    char block[65536];
    ULONG got = 0;
    while (SUCCEEDED(hr)) {
        hr = stream.p->Read(block, sizeof block, &got);
        if (FAILED(hr) || got == 0) break;
        text.append(block, got);
    }
    if (FAILED(hr)) {
        detail = HresultText(hr);
        return InstallRead::Unreadable;
    }
    return ReadUtf8(text, data, detail);
}

InstallRead ReadInstallText(std::string_view text, InstallData& data, std::string& detail) {
    return ReadUtf8(text, data, detail);
}

}  // namespace dokar::platform
