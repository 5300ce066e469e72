#include "quillet/formats.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

namespace {

TEST(FormatNames, BothWays) {
    const struct {
        int code;
        const char* name;
    } table[] = {{0, "Все"}, {1, "1.0"}, {3, "1.1"}, {4, "1.2"}};
    for (const auto& row : table) {
        EXPECT_EQ(getFFDName(row.code), row.name);
        EXPECT_EQ(getFFD(row.name), row.code);
    }
    for (const int code : {2, 5, -1}) EXPECT_EQ(getFFDName(code), "") << code;
    for (const char* name : {"1.05", "", "все", "1.1 ", "2"}) EXPECT_EQ(getFFD(name), -1) << name;
}

// A marking-code file in a temporary file: prefix "NN;" then a 6-character code per line.
class MarkingCodes : public ::testing::Test {
protected:
    void Open(const std::string& content) {
        if (file_ != nullptr) std::fclose(file_);
        file_ = std::tmpfile();
        ASSERT_NE(file_, nullptr);
        std::fputs(content.c_str(), file_);
        size_ = static_cast<int>(content.size());
        std::rewind(file_);
    }
    void TearDown() override {
        if (file_ != nullptr) std::fclose(file_);
    }
    std::string Get(int selector, int& codeLength, bool lineMode = true) {
        return GetMСode(file_, lineMode, false, 3, selector, codeLength, size_);
    }

    std::FILE* file_ = nullptr;
    int size_ = 0;
};

const char kCrLf[] = "01;AAAAAA\r\n02;BBBBBB\r\n03;CCCCCC\r\n";
const char kLf[] = "01;AAAAAA\n02;BBBBBB\n03;CCCCCC\n";

TEST_F(MarkingCodes, LearnsTheCodeLengthAndReadsNumberedLines) {
    for (const char* content : {kCrLf, kLf}) {
        Open(content);
        int length = 0;
        EXPECT_EQ(Get(2, length), "CCCCCC");
        EXPECT_EQ(length, 6);  // without the prefix and the line end
        EXPECT_EQ(Get(0, length), "AAAAAA");
        EXPECT_EQ(Get(1, length), "BBBBBB");
        EXPECT_EQ(length, 6);            // stays stable
        EXPECT_EQ(Get(3, length), "0");  // beyond the last line
    }
}

TEST_F(MarkingCodes, NextLineStartsOverAfterTheLast) {
    Open(kCrLf);
    int length = 0;
    EXPECT_EQ(Get(-1, length), "AAAAAA");
    EXPECT_EQ(Get(-1, length), "BBBBBB");
    EXPECT_EQ(Get(-1, length), "CCCCCC");
    EXPECT_EQ(Get(-1, length), "AAAAAA");
}

TEST_F(MarkingCodes, RandomLineIsOneOfTheCodes) {
    Open(kLf);
    int length = 0;
    std::set<std::string> seen;
    for (int i = 0; i < 60; ++i) seen.insert(Get(-2, length));
    EXPECT_EQ(seen, (std::set<std::string>{"AAAAAA", "BBBBBB", "CCCCCC"}));
}

TEST_F(MarkingCodes, GivenLengthTakesThatManyCharacters) {
    Open(kLf);
    int length = 4;
    EXPECT_EQ(Get(1, length), "BBBB");
    EXPECT_EQ(length, 4);
}

TEST_F(MarkingCodes, WithoutLineModeTheLengthMustBeGiven) {
    Open("01;AAAAAA\n02;BBBBBB\n");
    int length = 0;
    EXPECT_EQ(Get(0, length, false), "0");
    EXPECT_EQ(length, 0);
    EXPECT_EQ(std::ftell(file_), 0);  // the file was not touched
    length = 9;                       // records of prefix + code, located at k * (length + 1)
    EXPECT_EQ(GetMСode(file_, false, false, 0, 1, length, size_), "02;BBBBBB");
}

TEST_F(MarkingCodes, NoFileOrNoCodes) {
    int length = 0;
    EXPECT_EQ(GetMСode(nullptr, true, false, 3, 0, length, 0), "0");
    Open("");
    EXPECT_EQ(Get(0, length), "0");
    Open("01;\n");
    EXPECT_EQ(Get(0, length), "0");  // lines hold no code after the prefix
}

}  // namespace
