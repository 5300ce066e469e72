// Documents as JSON Lines (one object a line: the drive, number, type and its name, date-time in
// ISO 8601, fiscal sign, total and the TLV tree with tag numbers, names, kinds and typed values).
// Shared by the store's export and by `parse --json`, so both write the same lines.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "dokar/tlv_dictionary.h"
#include "quillet/types.h"
#include "sorrel/file_reader.h"

namespace store {

// "2026-12-16T10:18:05" (the register's local time, no zone).
std::string IsoDateTime(std::int64_t seconds);

// One JSON line (ending in '\n') for the document `record` of drive `fn`.
void AppendDocumentJson(std::string& out, std::string_view fn,
                        const sorrel::reader::DocumentFacts& facts, std::span<const uchar> record,
                        const dokar::TagDictionary& dictionary);

// The same line without the TLV tree (a search's machine-readable rows).
void AppendDocumentSummaryJson(std::string& out, std::string_view fn,
                               const sorrel::reader::DocumentFacts& facts,
                               const dokar::TagDictionary& dictionary);

// `text` as a JSON string, quotes included.
void AppendJsonString(std::string& out, std::string_view text);

// The name of a document type ("Кассовый чек"), empty when unknown.
std::string DocumentTypeName(ushort type, const dokar::TagDictionary& dictionary);

}  // namespace store
