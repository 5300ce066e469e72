// The cash-register models offered by the save dialog: "KKMReg.txt" beside the program, one
// model a line, lines beginning with ';' are comments.
#pragma once

#include <string>
#include <vector>

namespace tavrel::documents {

inline constexpr const char* kModelListFile = "KKMReg.txt";

// The models of the file in their order (UTF-8; a trailing CR is dropped, as are comment and
// empty lines). Empty when the file is missing, unreadable or larger than 1 MiB.
std::vector<std::string> LoadModelList(const std::string& fileName);

}  // namespace tavrel::documents
