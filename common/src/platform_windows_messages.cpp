#include "platform_messages.h"

// No message catalogue on Windows yet: the texts stay English.
namespace quillet::platform {

void BindMessages(const char*, const std::filesystem::path&) {}

const char* TranslateMessage(const char*, const char* text) {
    return text;
}

}  // namespace quillet::platform
