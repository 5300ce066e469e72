// Property: however large the drive's answer, no command method writes past the buffer its
// caller gave. Every buffer-filling method gets answers of up to 30000 bytes whose length fields
// and texts claim even more, with buffers of several sizes: once as an exact heap allocation
// (AddressSanitizer catches any overrun), once inside guard bytes (checked in every build).
#include <functional>
#include <memory>

#include "commands_scripted.h"

using namespace cmdtest;

namespace {

// Every byte 0x80: TLV and text lengths read as 0x8080, every text character is the Cyrillic
// letter А, which takes two bytes in UTF-8.
Bytes Huge(std::size_t n) {
    return Bytes(n, 0x80);
}

struct Case {
    const char* name;
    // CTest names show the case, not its bytes.
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
    uchar answerCode;
    // Calls the method with `buf` as the caller's buffer (its size is the capacity).
    std::function<short(TLinkor&, std::span<uchar>)> call;
};

std::span<char> AsText(std::span<uchar> b) {
    return {reinterpret_cast<char*>(b.data()), b.size()};
}

ushort Cap(std::span<uchar> b) {
    return static_cast<ushort>(b.size());
}

const uchar kBlock[32] = {};

const Case kCases[] = {
    {"DOKAR_68", 0,
     [](TLinkor& f, std::span<uchar> b) {
         ushort n;
         return f.DOKAR_68(kBlock, b, &n);
     }},
    {"DOKAR_70", 0, [](TLinkor& f, std::span<uchar> b) { return f.DOKAR_70(b); }},
    {"DOKAR_35", 0,
     [](TLinkor& f, std::span<uchar> b) {
         ushort n = Cap(b);
         return f.DOKAR_35(b.data(), &n);
     }},
    {"DOKAR_44_text", 0,
     [](TLinkor& f, std::span<uchar> b) { return f.DOKAR_44(1, 1048, AsText(b)); }},
    {"DOKAR_44_bytes", 0, [](TLinkor& f, std::span<uchar> b) { return f.DOKAR_44(1, 1048, b); }},
    {"DOKAR_46", 0,
     [](TLinkor& f, std::span<uchar> b) {
         ushort n = Cap(b);
         return f.DOKAR_46(b.data(), &n);
     }},
    {"DOKAR_47", 0,
     [](TLinkor& f, std::span<uchar> b) {
         ushort n;
         return f.DOKAR_47(b, &n);
     }},
    {"DOKAR_4A", 0,
     [](TLinkor& f, std::span<uchar> b) {
         ushort n;
         return f.DOKAR_4A(0, 1, b, &n);
     }},
    {"DOKAR_4A_tlv", 0,
     [](TLinkor& f, std::span<uchar> b) {
         auto head = std::make_unique<uchar[]>(32);
         auto tail = std::make_unique<uchar[]>(10);
         ushort n;
         return f.DOKAR_4A(0, 1, head.get(), b, &n, tail.get());
     }},
    {"DOKAR_23", 0, [](TLinkor& f, std::span<uchar> b) { return f.DOKAR_23(0, 512, b); }},
    {"DOKAR_23_header", 0,
     [](TLinkor& f, std::span<uchar> b) {
         auto block15 = std::make_unique<uchar[]>(15);
         ushort n;
         return f.DOKAR_23(0, 512, nullptr, nullptr, nullptr, nullptr, block15.get(), b, &n,
                           nullptr);
     }},
    {"DOKAR_26_success", 0,
     [](TLinkor& f, std::span<uchar> b) {
         ushort n;
         return f.DOKAR_26(kBlock, 4, 0, 0, b, &n);
     }},
    {"DOKAR_26_rejected", 0x20,
     [](TLinkor& f, std::span<uchar> b) {
         ushort n;
         return f.DOKAR_26(kBlock, 4, 0, 0, b, &n);
     }},
    {"DOKAR_26_fields", 0,
     [](TLinkor& f, std::span<uchar> b) {
         ushort n;
         return f.DOKAR_26(1, 2, 3, 4, 5, 6, kBlock, 7, kBlock, 8, kBlock, kBlock, 4, nullptr,
                           nullptr, b, &n);
     }},
    {"DOKAR_BC", 0, [](TLinkor& f, std::span<uchar> b) { return f.DOKAR_BC(0, 512, b); }},
    {"DOKAR_BF", 0x20,
     [](TLinkor& f, std::span<uchar> b) {
         ushort n = Cap(b);
         return f.DOKAR_BF(kBlock, 4, b.data(), n);
     }},
    {"DOKAR_B5", 0,
     [](TLinkor& f, std::span<uchar> b) {
         ushort n = Cap(b);
         return f.DOKAR_B5(b.data(), n);
     }},
    {"DOKAR_B6", 0,
     [](TLinkor& f, std::span<uchar> b) {
         ushort n = Cap(b);
         return f.DOKAR_B6(kBlock, 4, b.data(), n);
     }},
    {"DOKAR_D0", 0,
     [](TLinkor& f, std::span<uchar> b) {
         ushort n = Cap(b);
         return f.DOKAR_D0(TDateTime(45000.0), b.data(), &n);
     }},
    {"DOKAR_D1_rejected", 0x23,
     [](TLinkor& f, std::span<uchar> b) {
         uchar data[4] = {};
         ushort n = 4, first, textLen;
         return f.DOKAR_D1(data, &n, &first, &textLen, AsText(b));
     }},
    {"DOKAR_D1_bytes", 0x24,
     [](TLinkor& f, std::span<uchar> b) {
         ushort n = Cap(b), first, textLen;
         auto text = std::make_unique<char[]>(8);
         return f.DOKAR_D1(b.data(), &n, &first, &textLen, {text.get(), 8});
     }},
    {"DOKAR_D1_hex", 0x24,
     [](TLinkor& f, std::span<uchar> b) {
         auto data = std::make_unique<uchar[]>(64);
         ushort n = 64, first, textLen;
         return f.DOKAR_D1(data.get(), &n, &first, &textLen, AsText(b));
     }},
    {"DOKAR_D1_other", 0x05,
     [](TLinkor& f, std::span<uchar> b) {
         uchar data[4] = {};
         ushort n = 4, first, textLen;
         return f.DOKAR_D1(data, &n, &first, &textLen, AsText(b));
     }},
    {"DOKAR_D5", 0, [](TLinkor& f, std::span<uchar> b) { return f.DOKAR_D5(0, 1024, b); }},
    {"DOKAR_63", 0, [](TLinkor& f, std::span<uchar> b) { return f.DOKAR_63(b.data(), Cap(b), 0); }},
    {"DOKAR_A6", 0, [](TLinkor& f, std::span<uchar> b) { return f.DOKAR_A6(b.data(), Cap(b), 0); }},
    {"DOKAR_83", 0, [](TLinkor& f, std::span<uchar> b) { return f.DOKAR_83(b.data(), Cap(b), 0); }},
    {"DOKAR_6D", 0,
     [](TLinkor& f, std::span<uchar> b) {
         ulong32 a = 0;
         ushort kind, n = Cap(b);
         return f.DOKAR_6D(&a, &kind, b.data(), &n);
     }},
    {"DOKAR_6E", 0,
     [](TLinkor& f, std::span<uchar> b) {
         ulong32 a = 0;
         ushort n = Cap(b);
         return f.DOKAR_6E(&a, b.data(), &n);
     }},
    {"DOKAR_6A", 0,
     [](TLinkor& f, std::span<uchar> b) {
         ushort n;
         return f.DOKAR_6A(1, nullptr, b, &n);
     }},
    {"DOKAR_28", 0,
     [](TLinkor& f, std::span<uchar> b) {
         ushort n = Cap(b);
         return f.DOKAR_28(0, 1, 0, b.data(), &n);
     }},
    {"DOKAR_54", 0,
     [](TLinkor& f, std::span<uchar> b) {
         ushort n = Cap(b);
         return f.DOKAR_54(0, 1, 0, b.data(), &n);
     }},
    {"DOKAR_57", 0,
     [](TLinkor& f, std::span<uchar> b) {
         ushort n = Cap(b);
         return f.DOKAR_57(0, 1, 0, 0, b.data(), &n);
     }},
};

// A text output of exactly the documented size for a field of n characters, on the heap.
struct ExactText {
    explicit ExactText(std::size_t chars)
        : size(Cp866Utf8Capacity(chars)), bytes(std::make_unique<char[]>(size)) {}
    operator std::span<char>() { return {bytes.get(), size}; }
    std::size_t size;
    std::unique_ptr<char[]> bytes;
};

// Methods whose buffers have a fixed documented size: the answer is huge, the buffers exact.
const Case kFixed[] = {
    {"DOKAR_30", 0,
     [](TLinkor& f, std::span<uchar>) {
         ExactText number(16);
         return f.DOKAR_30(0, 0, 0, 0, 0, 0, 0, number, 0);
     }},
    {"DOKAR_33", 0,
     [](TLinkor& f, std::span<uchar>) {
         ExactText version(16);
         return f.DOKAR_33(version, nullptr);
     }},
    {"DOKAR_3F", 0,
     [](TLinkor& f, std::span<uchar>) {
         auto text = std::make_unique<char[]>(65);
         return f.DOKAR_3F(text.get());
     }},
    {"DOKAR_7E", 0,
     [](TLinkor& f, std::span<uchar>) {
         ExactText inn(12), ofd(12), reg(20);
         return f.DOKAR_7E(nullptr, inn, ofd, reg);
     }},
    {"DOKAR_43", 0,
     [](TLinkor& f, std::span<uchar>) {
         ExactText inn(12), kkm(20), ofd(12);
         return f.DOKAR_43(1, nullptr, nullptr, inn, kkm, nullptr, nullptr, nullptr, ofd, nullptr,
                           nullptr, nullptr);
     }},
    {"DOKAR_67", 0,
     [](TLinkor& f, std::span<uchar>) {
         auto buf = std::make_unique<uchar[]>(16);
         return f.DOKAR_67(buf.get());
     }},
    {"DOKAR_41", 0,
     [](TLinkor& f, std::span<uchar>) {
         auto c = std::make_unique<Rep_Confirmation>();
         return f.DOKAR_41(1, c.get(), true);
     }},
};

constexpr std::size_t kSizes[] = {0, 1, 7, 64, 513, 4096};
constexpr std::size_t kGuard = 64;
constexpr uchar kCanary = 0x5A;

class Bounds : public Scripted, public ::testing::WithParamInterface<Case> {
protected:
    void Reply(std::size_t answerSize) {
        script->replies.push_back({GetParam().answerCode, Huge(answerSize)});
        script->replies.push_back({GetParam().answerCode, Huge(answerSize)});  // DOKAR_6D probe
    }
};

TEST_P(Bounds, NeverWritesPastTheCallersBuffer) {
    for (std::size_t answer : {std::size_t{40}, std::size_t{30000}}) {
        for (std::size_t size : kSizes) {
            SCOPED_TRACE(testing::Message() << "answer " << answer << ", buffer " << size);
            // Exact allocation: an overrun is a heap-buffer-overflow under AddressSanitizer.
            script->replies.clear();
            Reply(answer);
            auto exact = std::make_unique<uchar[]>(size == 0 ? 1 : size);
            GetParam().call(fn, {exact.get(), size});

            // Guard bytes: an overrun changes them.
            script->replies.clear();
            Reply(answer);
            Bytes guarded(size + kGuard, kCanary);
            GetParam().call(fn, {guarded.data(), size});
            for (std::size_t i = size; i < guarded.size(); ++i) {
                ASSERT_EQ(guarded[i], kCanary) << "byte " << i - size << " past the buffer";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, Bounds, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

class FixedBounds : public Scripted, public ::testing::WithParamInterface<Case> {};

TEST_P(FixedBounds, HugeAnswersStayInTheDocumentedSizes) {
    script->replies.push_back({GetParam().answerCode, Huge(30000)});
    GetParam().call(fn, {});
}

INSTANTIATE_TEST_SUITE_P(Commands, FixedBounds, ::testing::ValuesIn(kFixed),
                         [](const auto& info) { return std::string(info.param.name); });

// An answer longer than the buffer is reported, not passed off as complete.
TEST_F(Scripted, AnAnswerLongerThanTheBufferIsAnError) {
    script->replies.push_back({0, Huge(600)});
    uchar out[512];
    ushort got = 0;
    EXPECT_EQ(fn.DOKAR_23(0, 512, out, &got), linkor::err::kParam);
    EXPECT_EQ(got, 512);
    script->replies.push_back({0, Huge(512)});
    EXPECT_EQ(fn.DOKAR_23(0, 512, out, &got), 0);
    EXPECT_EQ(got, 512);
}

}  // namespace
