// A file's documents belong to the drive its header names: documents filed under the header's
// drive while their own tags name another would be found under the wrong drive for good.
#pragma once

#include <string>

#include "sorrel/file_reader.h"

namespace store::detail {

// Why the document does not belong to the file's header (its drive number, tag 1041, or its
// register's registration number, tag 1037, names another); empty when it does or does not say.
std::string Disagreement(const sorrel::reader::Header& header,
                         const sorrel::reader::DocumentFacts& facts);

}  // namespace store::detail
