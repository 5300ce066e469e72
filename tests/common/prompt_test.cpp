#include "quillet/prompt.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(Prompt, InstalledHandlerSeesTheRequestAndAnswers) {
    std::vector<quillet::PromptRequest> seen;
    quillet::SetPromptHandler([&](const quillet::PromptRequest& r) {
        seen.push_back(r);
        return quillet::PromptAnswer::Yes;
    });
    auto answer = quillet::Prompt({quillet::kLibraryWarningCaption, "текст",
                                   quillet::PromptIcon::Question, quillet::PromptButtons::YesNo});
    quillet::SetPromptHandler({});
    EXPECT_EQ(answer, quillet::PromptAnswer::Yes);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].caption, "В Н И М А Н И Е");
    EXPECT_EQ(seen[0].text, "текст");
}

TEST(Prompt, DefaultHandlerDeclinesQuestions) {
    quillet::SetPromptHandler({});
    EXPECT_EQ(quillet::Prompt({"c", "t", quillet::PromptIcon::Question, quillet::PromptButtons::YesNo}),
              quillet::PromptAnswer::No);
    EXPECT_EQ(quillet::Prompt({"c", "t"}), quillet::PromptAnswer::Ok);
}

}  // namespace
