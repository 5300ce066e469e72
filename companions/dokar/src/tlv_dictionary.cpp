#include "dokar/tlv_dictionary.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>

#include "quillet/data_files.h"
#include "quillet/files.h"
#include "tlv_builtin_tags.h"
#include "tlv_platform.h"
#include "tlv_xml.h"

namespace dokar {

namespace {

constexpr std::string_view kKindNames[] = {"integer", "text",   "amount",    "datetime",
                                           "bytes",   "nested", "fiscalsign"};

bool ParseTagNumber(std::string_view text, ushort& tag) {
    unsigned value = 0;
    int base = 10;
    if (text.starts_with("0x") || text.starts_with("0X")) {
        text.remove_prefix(2);
        base = 16;
    }
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty() || value > 0xFFFF)
        return false;
    tag = ushort(value);
    return true;
}

}  // namespace

std::string_view TagKindName(TagKind kind) {
    return kKindNames[std::size_t(kind)];
}

std::optional<TagKind> TagKindFromName(std::string_view name) {
    for (std::size_t i = 0; i < std::size(kKindNames); ++i)
        if (kKindNames[i] == name) return TagKind(i);
    return std::nullopt;
}

TagDictionary::TagDictionary() {
    tags_.reserve(std::size(builtin::kTags));
    for (const auto& row : builtin::kTags) Put({row.tag, row.kind, row.name, {}});
    Reindex();
}

// Rendering looks up every field: a direct table makes that one step.
void TagDictionary::Reindex() {
    index_.assign(0x10000, 0);
    for (std::size_t i = 0; i < tags_.size(); ++i) index_[tags_[i].tag] = std::uint16_t(i + 1);
}

void TagDictionary::Put(TagInfo info) {
    info.label = "[" + std::to_string(info.tag) + "] " + info.name;
    auto it = std::lower_bound(tags_.begin(), tags_.end(), info.tag,
                               [](const TagInfo& t, ushort tag) { return t.tag < tag; });
    if (it != tags_.end() && it->tag == info.tag)
        *it = std::move(info);
    else
        tags_.insert(it, std::move(info));
}

const TagInfo* TagDictionary::Find(ushort tag) const {
    std::uint16_t at = index_[tag];
    return at != 0 ? &tags_[at - 1] : nullptr;
}

bool TagDictionary::LoadFile(const std::filesystem::path& file, std::string* error) {
    auto fail = [&](std::string text) {
        if (error != nullptr) *error = std::move(text);
        return false;
    };
    const std::string name = PathToUtf8(file);
    std::vector<platform::InstallTag> entries;
    std::string detail;
    switch (platform::ReadInstallTags(file, entries, detail)) {
        case platform::InstallRead::Unreadable:
            return fail("Файл " + name + " не прочитан: " + detail);
        case platform::InstallRead::NoRoot:
            return fail("Файл " + name + ": нет корневого элемента FN_install");
        case platform::InstallRead::Ok:
            break;
    }

    // Checked whole before anything is taken, so a bad file changes nothing.
    std::vector<TagInfo> added;
    for (auto& entry : entries) {
        TagInfo info;
        auto parsedKind = TagKindFromName(entry.kind);
        if (!ParseTagNumber(entry.number, info.tag) || !parsedKind || !entry.name)
            return fail("Файл " + name + ": неверное описание тега " + entry.where);
        info.kind = *parsedKind;
        info.name = std::move(*entry.name);
        added.push_back(std::move(info));
    }
    for (auto& info : added) Put(std::move(info));
    Reindex();
    return true;
}

std::optional<std::filesystem::path> FindInstallFile() {
    std::error_code ec;
    const std::filesystem::path here = std::filesystem::current_path(ec);
    return quillet::FindDataFile(kInstallFileName, {ec ? std::filesystem::path{} : here,
                                                    quillet::LibraryFolder()});
}

const TagDictionary& DefaultTagDictionary() {
    static const TagDictionary dictionary = [] {
        TagDictionary d;
        if (auto file = FindInstallFile()) d.LoadFile(*file);
        return d;
    }();
    return dictionary;
}

const TagDictionary& TagDictionaryFor(const std::string& dataPath) {
    if (dataPath.empty()) return DefaultTagDictionary();
    // Asked once per record while rendering: remember the last answer of this thread (the
    // dictionaries live as long as the process).
    thread_local std::string lastPath;
    thread_local const TagDictionary* last = nullptr;
    if (last != nullptr && lastPath == dataPath) return *last;
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<TagDictionary>> loaded;
    std::lock_guard lock(mutex);
    auto& slot = loaded[dataPath];
    if (!slot) {
        slot = std::make_unique<TagDictionary>();
        slot->LoadFile(PathFromUtf8(dataPath));
    }
    lastPath = dataPath;
    last = slot.get();
    return *slot;
}

}  // namespace dokar
