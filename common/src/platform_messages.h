// The message catalogue of the system, behind one small interface (one file per OS).
#pragma once

#include <filesystem>

namespace quillet::platform {

// Takes the language of messages from the environment and reads the domain's catalogues from
// `folder` (its LANG/LC_MESSAGES/DOMAIN.mo files), as UTF-8.
void BindMessages(const char* domain, const std::filesystem::path& folder);
const char* TranslateMessage(const char* domain, const char* text);

}  // namespace quillet::platform
