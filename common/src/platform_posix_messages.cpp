#include <libintl.h>

#include <clocale>

#include "platform_messages.h"

namespace quillet::platform {

void BindMessages(const char* domain, const std::filesystem::path& folder) {
    // LC_MESSAGES alone: a Russian LC_NUMERIC would put decimal commas into the formats.
    std::setlocale(LC_MESSAGES, "");
    if (!folder.empty()) bindtextdomain(domain, folder.c_str());
    bind_textdomain_codeset(domain, "UTF-8");
}

const char* TranslateMessage(const char* domain, const char* text) {
    return dgettext(domain, text);
}

}  // namespace quillet::platform
