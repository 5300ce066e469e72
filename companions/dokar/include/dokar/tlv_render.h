// Readable Russian text of TLV records: one line per field, "[tag] Name: value", nested
// structures indented by two blanks per level. Unknown tags are shown as hex; a record whose
// declared length runs past the bytes present is shown as far as it goes and reported.
//
// Reentrant: the functions keep no state beyond their arguments.
#pragma once

#include <span>
#include <string>

#include "dokar/tlv_dictionary.h"
#include "quillet/types.h"

namespace dokar {

// Appends the rendering of the TLV records in `data` (one record or a sequence) to `out`, every
// line ending in '\n'. Returns false when the last record was cut short (it is still rendered and
// the shortfall is stated in the text).
bool RenderTlv(std::span<const uchar> data, const TagDictionary& dictionary, std::string& out,
               int depth = 0);

// Makes outside text safe to print as one line: every control character from `from` on (line
// ends, terminal escapes) becomes '?'.
void CleanLine(std::string& text, std::size_t from = 0);

// The value of one field as the rendering shows it (no tag, no name).
std::string RenderTlvValue(TagKind kind, std::span<const uchar> value);

}  // namespace dokar
