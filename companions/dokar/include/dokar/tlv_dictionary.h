// The fiscal-data tag dictionary: tag number, Russian name and value kind of every tag that the
// TLV rendering knows. The built-in table covers the documents that archives hold; the data file
// "FN_install.xml" may add the tags of a newer format (or rename built-in ones) without a new
// release:
//
//   <FN_install>
//     <tags>
//       <tag number="2106" kind="integer" name="Результат проверки сведений о товаре"/>
//     </tags>
//   </FN_install>
//
// kind is one of integer, text, amount, datetime, bytes, nested, fiscalsign.
//
// Thread safety: a dictionary is not changed after loading; const use from any thread is safe.
// DefaultTagDictionary is initialised once, thread-safely.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillet/types.h"

namespace dokar {

enum class TagKind : uchar {
    Integer,   // unsigned little-endian, up to 8 bytes
    Text,      // code page 866
    Amount,    // unsigned little-endian count of kopecks
    DateTime,  // 32-bit seconds since 1970-01-01 00:00, local time of the register
    Bytes,     // shown as hex
    Nested,    // a sequence of TLV records
    // Fiscal sign: 4 bytes little-endian as our records store it, or the drive's own 6 bytes
    // with the sign big-endian in the last four.
    FiscalSign,
};

struct TagInfo {
    ushort tag = 0;
    TagKind kind = TagKind::Bytes;
    std::string name;   // UTF-8
    std::string label;  // "[tag] name" as the rendering shows it; filled by the dictionary
};

// The name of a kind as the data file spells it, and back.
std::string_view TagKindName(TagKind kind);
std::optional<TagKind> TagKindFromName(std::string_view name);

class TagDictionary {
public:
    // The built-in tags only.
    TagDictionary();

    // Adds the tags of a data file; an entry replaces a known tag of the same number. On failure
    // (file missing or unreadable, not XML, an entry with a bad number or kind) returns false with
    // a Russian explanation in `error` and keeps the dictionary as it was.
    bool LoadFile(const std::filesystem::path& file, std::string* error = nullptr);

    // Null for a tag the dictionary does not know.
    const TagInfo* Find(ushort tag) const;
    std::size_t Size() const { return tags_.size(); }

private:
    void Put(TagInfo info);
    void Reindex();
    std::vector<TagInfo> tags_;         // sorted by tag
    std::vector<std::uint16_t> index_;  // by tag number: position in tags_ + 1, 0 for none
};

// Name of the data file.
inline constexpr const char* kInstallFileName = "FN_install.xml";

// Where the data file is: the current folder first, then the folder of the libraries, then the
// installed data folder (quillet::FindDataFile). Empty when it is in none.
std::optional<std::filesystem::path> FindInstallFile();

// Built-in tags plus the data file found by FindInstallFile (when it loads), read once per process.
const TagDictionary& DefaultTagDictionary();

// Built-in tags plus the given data file, loaded once per path and kept for the life of the
// process; the default dictionary for an empty path. Thread-safe.
const TagDictionary& TagDictionaryFor(const std::string& dataPath);

}  // namespace dokar
