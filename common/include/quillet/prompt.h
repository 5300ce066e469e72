// Replaceable prompt for the few modal questions and warnings that library code raises
// (a corrected date, an out-of-range command parameter). The GUI installs a handler that
// shows a message box, the CLI prints to stderr, tests record what was asked.
#pragma once

#include <functional>
#include <string>

namespace quillet {

enum class PromptIcon { Information, Warning, Exclamation, Question, Error };
enum class PromptButtons { Ok, YesNo };
enum class PromptAnswer { Ok, Yes, No };

struct PromptRequest {
    std::string caption;  // UTF-8
    std::string text;     // UTF-8
    PromptIcon icon = PromptIcon::Warning;
    PromptButtons buttons = PromptButtons::Ok;
};

using PromptHandler = std::function<PromptAnswer(const PromptRequest&)>;

// Caption of the warnings raised by the libraries.
inline constexpr const char* kLibraryWarningCaption = "В Н И М А Н И Е";

// Installs the process-wide handler; an empty handler restores the default, which writes
// "caption: text" to stderr and answers Ok (or No for a question). Thread-safe.
void SetPromptHandler(PromptHandler handler);

// Asks the current handler; blocks the calling thread until it answers. Thread-safe.
PromptAnswer Prompt(const PromptRequest& request);

}  // namespace quillet
