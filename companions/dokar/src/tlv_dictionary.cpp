#include "dokar/tlv_dictionary.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>

#include "dokar/tlv_format.h"
#include "quillet/data_files.h"
#include "quillet/files.h"
#include "tlv_builtin_install.h"
#include "tlv_platform.h"
#include "tlv_xml.h"

namespace dokar {

namespace {

constexpr std::string_view kKindNames[] = {"integer", "string",    "vln",        "unixtime",
                                           "bytes",   "structure", "fiscalsign", "byte",
                                           "fvln",    "enum",      "bitmask"};

// The words of the first data files, still read.
struct KindAlias {
    std::string_view name;
    TagKind kind;
};
constexpr KindAlias kKindAliases[] = {{"text", TagKind::Text},
                                      {"amount", TagKind::Amount},
                                      {"datetime", TagKind::DateTime},
                                      {"nested", TagKind::Nested}};

// Decimal or 0x… hexadecimal, at most `limit`.
bool ParseNumber(std::string_view text, std::uint64_t limit, std::uint64_t& value) {
    int base = 10;
    if (text.starts_with("0x") || text.starts_with("0X")) {
        text.remove_prefix(2);
        base = 16;
    }
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty() && value <= limit;
}

// Whether the versions ("1.05 1.1 1.2") name `version`.
bool HasVersion(std::string_view versions, std::string_view version) {
    for (std::size_t at = versions.find(version); at != std::string_view::npos;
         at = versions.find(version, at + 1)) {
        const std::size_t end = at + version.size();
        if ((at == 0 || versions[at - 1] == ' ') && (end == versions.size() || versions[end] == ' '))
            return true;
    }
    return false;
}

bool SharesVersion(std::string_view a, std::string_view b) {
    for (std::size_t at = 0; at < a.size();) {
        std::size_t end = a.find(' ', at);
        if (end == std::string_view::npos) end = a.size();
        if (end > at && HasVersion(b, a.substr(at, end - at))) return true;
        at = end + 1;
    }
    return false;
}

// The entries of a data file as tags; nullopt (with the reason in `error`) when one is wrong.
// `known` answers the values="…" references to tags that are not in the file.
std::optional<TagDictionary::Entries> Convert(const platform::InstallData& data,
                                              const TagDictionary& known,
                                              const std::string& source, std::string* error) {
    auto fail = [&](const platform::InstallTag& entry, std::string_view what) {
        if (error != nullptr)
            *error = "Файл " + source + ": неверное описание тега " + entry.where +
                     (what.empty() ? "" : " (" + std::string(what) + ")");
        return std::nullopt;
    };
    std::vector<TagInfo> added;  // in the order of the file
    std::map<ushort, std::size_t> byNumber;  // the current meanings in `added`
    for (const auto& entry : data.tags) {
        TagInfo info;
        std::uint64_t number = 0, length = 0;
        auto kind = TagKindFromName(entry.kind);
        if (!ParseNumber(entry.number, 0xFFFF, number) || !kind || !entry.name)
            return fail(entry, "");
        if (!entry.length.empty() && !ParseNumber(entry.length, 0xFFFF, length))
            return fail(entry, "length");
        const bool earlier = entry.earlier == "yes";
        // An earlier meaning says for which versions it holds.
        if ((!earlier && !entry.earlier.empty()) || (earlier && entry.ffd.empty()))
            return fail(entry, "earlier");
        info.tag = ushort(number);
        info.kind = *kind;
        info.name = *entry.name;
        info.maxLength = std::size_t(length);
        info.versions = entry.ffd;
        for (const auto& value : entry.values) {
            TagValue v;
            if (!ParseNumber(value.code, UINT64_MAX, v.code) || !value.name)
                return fail(entry, "value");
            v.name = *value.name;
            info.values.push_back(std::move(v));
        }
        std::sort(info.values.begin(), info.values.end(),
                  [](const TagValue& a, const TagValue& b) { return a.code < b.code; });
        // What the entry leaves out stays as the dictionary knows it: renaming a tag keeps its
        // longest value, versions and value names.
        if (const TagInfo* before = known.Find(info.tag); before != nullptr && !earlier) {
            if (entry.length.empty()) info.maxLength = before->maxLength;
            if (entry.ffd.empty()) info.versions = before->versions;
            if (entry.values.empty() && entry.valuesOf.empty() && info.kind == before->kind)
                info.values = before->values;
        }
        if (!earlier) byNumber[info.tag] = added.size();
        added.push_back(std::move(info));
    }
    // Shared value names, from the file first, then from what is known already.
    for (std::size_t i = 0; i < added.size(); ++i) {
        const std::string& of = data.tags[i].valuesOf;
        if (of.empty()) continue;
        std::uint64_t number = 0;
        if (!ParseNumber(of, 0xFFFF, number)) return fail(data.tags[i], "values");
        const auto inFile = byNumber.find(ushort(number));
        const TagInfo* source =
            inFile != byNumber.end() ? &added[inFile->second] : known.Find(ushort(number));
        if (source == nullptr || source->values.empty()) return fail(data.tags[i], "values");
        added[i].values = source->values;
    }
    TagDictionary::Entries entries;
    for (std::size_t i = 0; i < added.size(); ++i) {
        if (data.tags[i].earlier.empty()) {
            entries.tags.push_back(std::move(added[i]));
            continue;
        }
        // An earlier meaning of a number that has no current one would never be shown.
        if (!byNumber.contains(added[i].tag) && known.Find(added[i].tag) == nullptr)
            return fail(data.tags[i], "earlier");
        entries.earlier.push_back(std::move(added[i]));
    }
    return entries;
}

// The built-in table: the shipped data file, read once.
struct BuiltIn {
    TagDictionary::Entries entries;
    std::string edition;
};

const BuiltIn& BuiltInTable() {
    static const BuiltIn table = [] {
        BuiltIn b;
        platform::InstallData data;
        std::string detail;
        const std::string_view text(reinterpret_cast<const char*>(builtin::kInstallXml),
                                    sizeof builtin::kInstallXml);
        // The file is checked by the build's tests; a broken one leaves the table empty.
        if (platform::ReadInstallText(text, data, detail) != platform::InstallRead::Ok) return b;
        const TagDictionary none(nullptr);
        if (auto entries = Convert(data, none, "(встроенный)", nullptr))
            b.entries = std::move(*entries);
        b.edition = data.edition;
        return b;
    }();
    return table;
}

}  // namespace

const TagValue* TagInfo::Value(std::uint64_t code) const {
    auto it = std::lower_bound(values.begin(), values.end(), code,
                               [](const TagValue& v, std::uint64_t c) { return v.code < c; });
    return it != values.end() && it->code == code ? &*it : nullptr;
}

std::string_view TagKindName(TagKind kind) {
    return kKindNames[std::size_t(kind)];
}

std::optional<TagKind> TagKindFromName(std::string_view name) {
    for (std::size_t i = 0; i < std::size(kKindNames); ++i)
        if (kKindNames[i] == name) return TagKind(i);
    for (const auto& alias : kKindAliases)
        if (alias.name == name) return alias.kind;
    return std::nullopt;
}

TagDictionary::TagDictionary() {
    const BuiltIn& table = BuiltInTable();
    tags_.reserve(table.entries.tags.size());
    Take(table.entries);
    edition_ = table.edition;
}

TagDictionary::TagDictionary(std::nullptr_t) {
    Reindex();
}

// Rendering looks up every field: a direct table makes that one step.
void TagDictionary::Reindex() {
    index_.assign(0x10000, 0);
    for (std::size_t i = 0; i < tags_.size(); ++i) index_[tags_[i].tag] = std::uint16_t(i + 1);
}

namespace {
void Label(TagInfo& info) {
    info.label = "[" + std::to_string(info.tag) + "] " + info.name;
}
}  // namespace

void TagDictionary::Put(TagInfo info) {
    Label(info);
    auto it = std::lower_bound(tags_.begin(), tags_.end(), info.tag,
                               [](const TagInfo& t, ushort tag) { return t.tag < tag; });
    if (it == tags_.end() || it->tag != info.tag) {
        tags_.insert(it, std::move(info));
        return;
    }
    // The earlier meanings stay for the versions that the new entry does not take.
    for (TagInfo& old : it->earlier)
        if (!SharesVersion(old.versions, info.versions)) info.earlier.push_back(std::move(old));
    *it = std::move(info);
}

void TagDictionary::Take(Entries entries) {
    for (auto& info : entries.tags) Put(std::move(info));
    Reindex();
    // The file's earlier meanings of a number replace those known before.
    std::map<ushort, std::vector<TagInfo>> earlier;
    for (auto& info : entries.earlier) {
        Label(info);
        earlier[info.tag].push_back(std::move(info));
    }
    for (auto& [tag, meanings] : earlier) tags_[index_[tag] - 1].earlier = std::move(meanings);
}

const TagInfo* TagDictionary::Find(ushort tag) const {
    std::uint16_t at = index_[tag];
    return at != 0 ? &tags_[at - 1] : nullptr;
}

const TagInfo* TagDictionary::Find(ushort tag, std::string_view version) const {
    const TagInfo* info = Find(tag);
    if (info == nullptr || version.empty()) return info;
    for (const TagInfo& old : info->earlier)
        if (HasVersion(old.versions, version)) return &old;
    return info;
}

std::string_view TagDictionary::DocumentVersion(ushort type, std::span<const uchar> fields) const {
    // Tag 1209 numbers the versions as tag 1189 names them.
    static constexpr std::string_view kVersions[] = {"", "1.0", "1.05", "1.1", "1.2"};
    constexpr ushort kVersionTag = 1209;
    while (fields.size() >= kTlvHeadSize) {
        const ushort tag = LoadLE16(fields.data());
        const std::size_t length = LoadLE16(fields.data() + 2);
        if (length > fields.size() - kTlvHeadSize) break;
        if (tag == kVersionTag && length == 1)
            return fields[kTlvHeadSize] < std::size(kVersions) ? kVersions[fields[kTlvHeadSize]]
                                                               : std::string_view();
        fields = fields.subspan(kTlvHeadSize + length);
    }
    // Documents are numbered below the fields (1000 on): a structure field is no document.
    constexpr ushort kFirstField = 1000;
    const TagInfo* info = type < kFirstField ? Find(type) : nullptr;
    return info != nullptr && HasVersion(info->versions, "1.0") ? kVersions[1] : std::string_view();
}

bool TagDictionary::LoadFile(const std::filesystem::path& file, std::string* error) {
    auto fail = [&](std::string text) {
        if (error != nullptr) *error = std::move(text);
        return false;
    };
    const std::string name = PathToUtf8(file);
    platform::InstallData data;
    std::string detail;
    switch (platform::ReadInstallTags(file, data, detail)) {
        case platform::InstallRead::Unreadable:
            return fail("Файл " + name + " не прочитан: " + detail);
        case platform::InstallRead::NoRoot:
            return fail("Файл " + name + ": нет корневого элемента FN_install");
        case platform::InstallRead::Ok:
            break;
    }
    // Checked whole before anything is taken, so a bad file changes nothing.
    auto entries = Convert(data, *this, name, error);
    if (!entries) return false;
    Take(std::move(*entries));
    if (!data.edition.empty()) edition_ = data.edition;
    return true;
}

std::optional<std::filesystem::path> FindInstallFile() {
    std::error_code ec;
    const std::filesystem::path here = std::filesystem::current_path(ec);
    return quillet::FindDataFile(kInstallFileName,
                                 {ec ? std::filesystem::path{} : here, quillet::LibraryFolder()});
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
