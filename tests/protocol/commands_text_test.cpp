// Every text output of the command set keeps every character of its field: the drive's code page
// 866 text grows when it becomes UTF-8 (two bytes a letter, three a box-drawing sign), and no
// output may lose the second half of a Cyrillic text. Each command's answer comes from a
// scripted drive on a pseudo-terminal, with its text fields filled from the whole upper half of
// code page 866 (letters, Ё ё, box drawing, symbols), a field-full at a time.
#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "commands_scripted.h"
#include "linkor/TLinkor.h"
#include "pty_peer.h"
#include "quillet/codepage.h"

namespace {

using cmdtest::Bytes;
using linkor_test::PtyPeer;
using Texts = std::vector<std::string>;

// Answer pieces.
const Bytes kDateTime = {24, 3, 15, 10, 30};  // FNDateTime
Bytes Zeros(std::size_t n) {
    return Bytes(n, 0);
}
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

template <std::size_t N>
std::string Out(const char (&text)[N]) {
    return std::string(text);
}

// The document record that command 0x40 or 0x50 decodes for document 1.
RepPtr Summary(TLinkor& fn, uchar command) {
    RepPtr rec;
    if (command == 0x50)
        fn.DOKAR_50(1, nullptr, &rec, nullptr, true);
    else
        fn.DOKAR_40(1, nullptr, &rec, true);
    return rec;
}

// The taxpayer and register numbers of a record (and the operator's, for registrations).
template <class R>
Texts Parties(const RepPtr& rec) {
    const R* r = RepAs<R>(rec.get());
    if (r == nullptr) return {};
    if constexpr (std::is_base_of_v<Rep_01, R>)
        return {Out(r->INN), Out(r->KKMNum), Out(r->INNOFD)};
    else
        return {Out(r->INN), Out(r->KKMNum)};
}

struct TextCase {
    const char* name;
    std::vector<std::size_t> widths;  // the text fields, in answer order
    // The answer data around the fields (code page 866, one per width).
    std::function<Bytes(const std::vector<Bytes>& fields)> answer;
    std::function<Texts(TLinkor&)> run;  // the decoded text outputs, in the same order
    uchar answerCode = 0;
};

// A method whose only text output is one field of 16 characters between `before` and `after`.
using OneText = std::function<void(TLinkor&, std::span<char>)>;
TextCase Text16(const char* name, Bytes before, Bytes after, OneText call) {
    return {name,
            {16},
            [=](const auto& f) {
                return Cat({before, f[0], after});
            },
            [=](TLinkor& fn) {
                char text[Cp866Utf8Capacity(16)] = {};
                call(fn, text);
                return Texts{Out(text)};
            }};
}

const TextCase kCases[] = {
    Text16("DOKAR_30 drive number", Cat({Zeros(5), kDateTime}), Zeros(4),
           [](TLinkor& fn, std::span<char> t) {
               fn.DOKAR_30(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, t, nullptr);
           }),
    Text16("DOKAR_31 drive number", {}, {},
           [](TLinkor& fn, std::span<char> t) { fn.DOKAR_31(0, t); }),
    Text16("DOKAR_33 version", {}, Zeros(1),
           [](TLinkor& fn, std::span<char> t) { fn.DOKAR_33(t, nullptr); }),
    Text16("GetSoftVersion", {}, Zeros(1),
           [](TLinkor& fn, std::span<char> t) { fn.GetSoftVersion(t); }),
    Text16("DOKAR_6C version", {}, Zeros(2),
           [](TLinkor& fn, std::span<char> t) { fn.DOKAR_6C(t, nullptr, nullptr); }),
    Text16("DOKAR_79 drive number", {}, {}, [](TLinkor& fn, std::span<char> t) { fn.DOKAR_79(t); }),
    {"DOKAR_7E taxpayer numbers and register number",
     {12, 12, 20},
     [](const auto& f) {
         return Cat({kDateTime, f[0], f[1], f[2]});
     },
     [](TLinkor& fn) {
         char inn[Cp866Utf8Capacity(12)] = {}, ofdInn[Cp866Utf8Capacity(12)] = {};
         char regNumber[Cp866Utf8Capacity(20)] = {};
         fn.DOKAR_7E(nullptr, inn, ofdInn, regNumber);
         return Texts{Out(inn), Out(ofdInn), Out(regNumber)};
     }},
    {"DOKAR_43 registration, long layout",
     {12, 20, 12},
     [](const auto& f) {
         return Cat({kDateTime, f[0], f[1], Zeros(3), f[2], Zeros(8)});
     },
     [](TLinkor& fn) {
         char inn[Cp866Utf8Capacity(12)] = {}, innOfd[Cp866Utf8Capacity(12)] = {};
         char kkmNum[Cp866Utf8Capacity(20)] = {};
         fn.DOKAR_43(0, nullptr, nullptr, inn, kkmNum, nullptr, nullptr, nullptr, innOfd, nullptr,
                     nullptr, nullptr);
         return Texts{Out(inn), Out(kkmNum), Out(innOfd)};
     }},
    {"DOKAR_40 Rep_01, long layout",
     {12, 20, 12},
     [](const auto& f) {
         return Cat({{1, 0}, kDateTime, Zeros(8), f[0], f[1], Zeros(3), f[2]});
     },
     [](TLinkor& fn) { return Parties<Rep_01>(Summary(fn, 0x40)); }},
    {"DOKAR_40 Rep_11, long layout",
     {12, 20, 12},
     [](const auto& f) {
         return Cat({{11, 0}, kDateTime, Zeros(8), f[0], f[1], Zeros(3), f[2], Zeros(4)});
     },
     [](TLinkor& fn) { return Parties<Rep_11>(Summary(fn, 0x40)); }},
    {"DOKAR_40 Rep_06",
     {12, 20},
     [](const auto& f) {
         return Cat({{6, 0}, kDateTime, Zeros(8), f[0], f[1]});
     },
     [](TLinkor& fn) { return Parties<Rep_06>(Summary(fn, 0x40)); }},
    {"DOKAR_50 Rep_07",
     {12, 20},
     [](const auto& f) {
         return Cat({{0, 7, 0}, kDateTime, Zeros(8), f[0], f[1]});
     },
     [](TLinkor& fn) { return Parties<Rep_07>(Summary(fn, 0x50)); }},
    {"DOKAR_50 extended receipt text",
     {16},
     [](const auto& f) {
         // storage 1, with text, type 3; date-time, number, sign, operation, sum, 12 bytes and
         // eleven further sums before the text.
         return Cat(
             {{1, 1, 3}, kDateTime, Zeros(8), Zeros(1), Zeros(5), Zeros(12), Zeros(11 * 5), f[0]});
     },
     [](TLinkor& fn) {
         const RepPtr rec = Summary(fn, 0x50);
         const auto* r = RepAs<Rep_03_04_31_41>(rec.get());
         return r ? Texts{Out(r->Text)} : Texts{};
     }},
    {"DOKAR_44 tag as text",
     {64},
     [](const auto& f) {
         return Cat({{0x18, 0x04, 64, 0}, f[0]});
     },
     [](TLinkor& fn) {
         char text[Cp866Utf8Capacity(64)] = {};
         fn.DOKAR_44(1, 1048, text);
         return Texts{Out(text)};
     }},
    {"DOKAR_D1 rejection text",
     {40},
     [](const auto& f) {
         return Cat({{1, 0, 40, 0}, f[0]});
     },
     [](TLinkor& fn) {
         uchar data[4] = {};
         ushort len = sizeof data;
         char text[Cp866Utf8Capacity(40)] = {};
         fn.DOKAR_D1(data, &len, nullptr, nullptr, text);
         return Texts{Out(text)};
     },
     0x23},
};

// The upper half of code page 866, from `from` on, `n` characters, round the end.
Bytes UpperHalf(std::size_t from, std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<uchar>(0x80 + (from + i) % 0x80);
    return b;
}

TEST(CommandTexts, EveryTextOutputKeepsEveryCharacterOfCodePage866) {
    for (const TextCase& c : kCases) {
        std::size_t narrowest = 0x80;
        for (std::size_t w : c.widths) narrowest = std::min(narrowest, w);
        // Rounds until the narrowest field has seen the whole upper half.
        std::vector<std::vector<Bytes>> rounds;
        for (std::size_t from = 0; from < 0x80; from += narrowest) {
            std::vector<Bytes> fields;
            for (std::size_t w : c.widths) fields.push_back(UpperHalf(from, w));
            rounds.push_back(std::move(fields));
        }
        PtyPeer peer;
        const FNOpts opts = cmdtest::SerialOptions();
        TLinkor fn(nullptr, &opts, 0, peer.Path());
        ASSERT_EQ(fn.GetMistrel(), 0) << c.name;
        peer.Start([&](PtyPeer& p) {
            for (const auto& fields : rounds) {
                if (p.ReadUnit().empty()) return;
                p.Write(PtyPeer::Frame(c.answerCode, c.answer(fields)));
            }
        });
        for (const auto& fields : rounds) {
            const Texts got = c.run(fn);
            ASSERT_EQ(got.size(), fields.size()) << c.name;
            for (std::size_t i = 0; i < fields.size(); ++i) {
                const std::string sent(fields[i].begin(), fields[i].end());
                EXPECT_EQ(Utf8ToCp866(got[i]), sent) << c.name << ", field " << i;
                EXPECT_EQ(got[i], Cp866ToUtf8(sent)) << c.name << ", field " << i;
            }
        }
        peer.Join();
    }
}

}  // namespace
