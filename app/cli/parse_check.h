// What `parse` does before it renders a file: a file that is no archive or notification file at
// all (shorter than a header, a report's XML, an image) is refused with the reason; a damaged one
// (its CRC does not match, its last record is cut short) is named on stderr and still rendered,
// as the archive library renders it.
#pragma once

#include <optional>
#include <string>

#include "sorrel/file_reader.h"

namespace tavrel::cli {

// The kind of `source` when it is to be rendered (after any warning on stderr); nothing when it
// is refused (the reason is on stderr).
std::optional<sorrel::reader::Kind> CheckParseSource(const std::string& source);

}  // namespace tavrel::cli
