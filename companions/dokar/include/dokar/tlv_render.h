// Readable Russian text of TLV records: one line per field, "[tag] Name: value", structures
// opened into their fields, indented by two blanks per level down to kMaxTlvDepth levels; a
// structure nested deeper is shown as hex with a note. Values in words where the dictionary has
// them ("Приход (1)", "ОСН, УСН доход (3)"), money as roubles and kopecks, FVLN quantities with
// their point, dates; a text keeps its line breaks, its following lines indented; bytes that are
// not text, and unknown tags, are shown as hex; an empty value as "(пусто)". A value longer than
// the format allows is shown with a "(!)" mark; a record whose declared length runs past the
// bytes present is shown as far as it goes and reported.
//
// Reentrant: the functions keep no state beyond their arguments.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "dokar/tlv_dictionary.h"
#include "quillet/types.h"

namespace dokar {

// Levels of nesting shown as fields (the outer record is level 1).
inline constexpr int kMaxTlvDepth = 16;

// Appends the rendering of the TLV records in `data` (one record or a sequence) to `out`, every
// line ending in '\n'. Returns false when the last record was cut short (it is still rendered and
// the shortfall is stated in the text).
bool RenderTlv(std::span<const uchar> data, const TagDictionary& dictionary, std::string& out,
               int depth = 0);

// Receives a rendering piece by piece; every piece is whole lines.
using TextSink = std::function<void(std::string_view)>;

// The same, handed to `sink` in pieces of about 16 KiB as it goes: the memory used does not grow
// with the record.
bool RenderTlv(std::span<const uchar> data, const TagDictionary& dictionary, const TextSink& sink);

// Makes outside text safe to print as one line: every control character from `from` on (line
// ends, terminal escapes) becomes '?'.
void CleanLine(std::string& text, std::size_t from = 0);

// The value of one field as the rendering shows it (no tag, no name): by its kind alone, or with
// the tag's value names and its special forms (the item code).
std::string RenderTlvValue(TagKind kind, std::span<const uchar> value);
std::string RenderTlvValue(const TagInfo& info, std::span<const uchar> value);

}  // namespace dokar
