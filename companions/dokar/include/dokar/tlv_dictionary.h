// The fiscal-data tag dictionary: tag number, Russian name, value kind, longest value, format
// versions and the names of enumeration values and bits of every tag that the TLV rendering
// knows. The built-in table is the shipped data file "FN_install.xml" itself, built into the
// library; a copy of the file found at run time may add the tags of a newer format (or rename
// known ones) without a new release:
//
//   <FN_install>
//     <tags edition="…">
//       <tag number="1054" kind="enum" length="1" ffd="1.05 1.1 1.2" name="Признак расчета">
//         <value code="1" name="Приход"/>
//       </tag>
//       <tag number="1062" kind="bitmask" length="1" ffd="1.2" name="…" values="1055"/>
//     </tags>
//   </FN_install>
//
// kind is one of byte, integer, vln, fvln, unixtime, string, bytes, structure, enum, bitmask,
// fiscalsign (the older words text, amount, datetime, nested are read too); length, ffd, values
// (the number of a tag whose value names are shared) and the <value> children are optional.
//
// A number that the format gave another meaning in older versions has, besides its entry, an
// entry with earlier="yes" and the ffd versions of that meaning (written before the entry, so
// that readers which know no earlier meanings keep the current one):
//
//       <tag number="1011" kind="vln" length="8" ffd="1.0" earlier="yes" name="…"/>
//       <tag number="1011" kind="byte" length="1" ffd="1.05 1.1 1.2" name="Часовая зона"/>
//
// Thread safety: a dictionary is not changed after loading; const use from any thread is safe.
// DefaultTagDictionary is initialised once, thread-safely.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quillet/types.h"

namespace dokar {

enum class TagKind : uchar {
    Integer,   // unsigned little-endian, up to 8 bytes
    Text,      // code page 866 ("string")
    Amount,    // VLN: unsigned little-endian count of kopecks
    DateTime,  // UnixTime: 32-bit seconds since 1970-01-01 00:00, local time of the register
    Bytes,     // shown as hex
    Nested,    // a structure: a sequence of TLV records
    // Fiscal sign: 4 bytes little-endian as our records store it, or the drive's own 6 bytes
    // with the sign big-endian in the last four.
    FiscalSign,
    Byte,         // one unsigned byte
    Fvln,         // FVLN: a byte with the digits after the point, then an unsigned number
    Enumeration,  // an unsigned number naming one value
    Bitmask,      // an unsigned number whose bits each name a value
};

// One named value of an enumeration, or one bit (its mask) of a bitmask.
struct TagValue {
    std::uint64_t code = 0;
    std::string name;  // UTF-8
};

struct TagInfo {
    ushort tag = 0;
    TagKind kind = TagKind::Bytes;
    std::string name;           // UTF-8
    std::string label;          // "[tag] name" as the rendering shows it; filled by the dictionary
    std::size_t maxLength = 0;  // the most value bytes the format allows; 0 when not stated
    std::string versions;       // the format versions that have the tag ("1.05 1.1 1.2")
    std::vector<TagValue> values;  // sorted by code
    // The meanings the number had in older format versions (each with its versions).
    std::vector<TagInfo> earlier;

    // The name of an enumeration value or of one bit; null when the dictionary has none.
    const TagValue* Value(std::uint64_t code) const;
};

// The name of a kind as the data file spells it, and back.
std::string_view TagKindName(TagKind kind);
std::optional<TagKind> TagKindFromName(std::string_view name);

class TagDictionary {
public:
    // The built-in tags only.
    TagDictionary();
    // No tags at all.
    explicit TagDictionary(std::nullptr_t);

    // Adds the tags of a data file; an entry replaces a known tag of the same number, keeping what
    // it leaves out (longest value, versions, value names of the same kind) and the earlier
    // meanings of versions it does not name; the file's earlier="yes" entries of a number
    // replace its earlier meanings. On failure
    // (file missing or unreadable, not XML, an entry with a bad number, kind, length or value)
    // returns false with a Russian explanation in `error` and keeps the dictionary as it was.
    bool LoadFile(const std::filesystem::path& file, std::string* error = nullptr);

    // Null for a tag the dictionary does not know.
    const TagInfo* Find(ushort tag) const;
    // The meaning of the tag in a document of format `version` ("1.0", "1.05", "1.1", "1.2"):
    // the earlier meaning that names the version, else the current one (also for no version).
    const TagInfo* Find(ushort tag, std::string_view version) const;
    // The format version of a document of type `type` with the fields `fields`: its tag 1209;
    // without one, "1.0" for a document type (below 1000) that FFD 1.0 has (its documents carry
    // no version number); otherwise empty.
    std::string_view DocumentVersion(ushort type, std::span<const uchar> fields) const;
    std::size_t Size() const { return tags_.size(); }
    // Every tag, by number.
    std::span<const TagInfo> Tags() const { return tags_; }
    // The edition of the format's tables that the last loaded file follows.
    const std::string& Edition() const { return edition_; }

    // The tags of a data file, as checked before they are taken.
    struct Entries {
        std::vector<TagInfo> tags;
        std::vector<TagInfo> earlier;  // earlier="yes" entries
    };

private:
    void Take(Entries entries);
    void Put(TagInfo info);
    void Reindex();
    std::vector<TagInfo> tags_;         // sorted by tag
    std::vector<std::uint16_t> index_;  // by tag number: position in tags_ + 1, 0 for none
    std::string edition_;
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
