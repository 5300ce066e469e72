// When and where a file being kept was made: its modification time (local time, as the store
// keeps date-times) and this machine's host name, the bench that keeps it.
#pragma once

#include <filesystem>

#include "store/store.h"

namespace store::detail {

KeptFile KeptFileOf(const std::filesystem::path& file);

}  // namespace store::detail
