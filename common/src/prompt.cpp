#include "quillet/prompt.h"

#include <cstdio>
#include <mutex>

namespace quillet {
namespace {

std::mutex g_mutex;
PromptHandler g_handler;

PromptAnswer DefaultPrompt(const PromptRequest& request) {
    std::fprintf(stderr, "%s: %s\n", request.caption.c_str(), request.text.c_str());
    return request.buttons == PromptButtons::YesNo ? PromptAnswer::No : PromptAnswer::Ok;
}

}  // namespace

void SetPromptHandler(PromptHandler handler) {
    std::lock_guard lock(g_mutex);
    g_handler = std::move(handler);
}

PromptAnswer Prompt(const PromptRequest& request) {
    PromptHandler handler;
    {
        std::lock_guard lock(g_mutex);
        handler = g_handler;
    }
    // Called outside the lock: a handler may block for as long as the user takes.
    return handler ? handler(request) : DefaultPrompt(request);
}

}  // namespace quillet
