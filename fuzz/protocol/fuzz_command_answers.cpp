// Every answer-reading command method of TLinkor on a scripted link whose answers are the fuzz
// input. Input: the method, the caller's buffer size, then the answers, each as code, 16-bit
// little-endian length and data (the last one takes what is left). Outputs are exact heap
// allocations, so that a write past any of them is caught.
// TAVREL_FUZZ_RECORD=DIR records one seed per method from the virtual drive (seed_recorder.h).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "fuzz_link.h"
#include "linkor/TLinkor.h"
#include "quillet/checksum.h"
#include "seed_recorder.h"

namespace {

using Bytes = std::vector<uchar>;

struct Reply {
    uchar code = 0;
    Bytes data;
};

// Answers each exchange with the next scripted reply as a well-formed frame; a link error once
// the script is used up. When recording, the virtual drive answers and its replies are kept.
class ScriptedLink : public TLinkTransport {
public:
    std::deque<Reply> replies;
    fnemu::DriveEngine* drive = nullptr;
    std::vector<Reply> recorded;

    short CommandExec(uchar, uchar, uchar& code, ushort& len, std::span<const uchar> frame,
                      std::span<uchar> answer) override {
        if (drive != nullptr && frame.size() >= 6) {
            const fnemu::Answer a = drive->Handle(frame[3], frame.subspan(4, frame.size() - 6));
            recorded.push_back({a.code, a.data});
            replies.push_back(recorded.back());
        }
        if (replies.empty()) return static_cast<short>(errCode_ = linkor::err::kTimeout);
        Reply r = std::move(replies.front());
        replies.pop_front();
        const std::size_t body = std::min<std::size_t>(r.data.size(), answer.size() - 6);
        answer[0] = 0x04;
        answer[1] = static_cast<uchar>((body + 1) & 0xFF);
        answer[2] = static_cast<uchar>((body + 1) >> 8);
        answer[3] = r.code;
        if (body != 0) std::memcpy(answer.data() + 4, r.data.data(), body);
        const ushort crc = CalcCS16(answer.data() + 1, static_cast<ushort>(body + 3));
        answer[4 + body] = static_cast<uchar>(crc & 0xFF);
        answer[5 + body] = static_cast<uchar>(crc >> 8);
        code = r.code;
        len = static_cast<ushort>(body + 6);
        return static_cast<short>(errCode_ = 0);
    }
    short CommandSend(uchar, std::span<const uchar>) override { return errCode_ = 0; }
    short AnswRead(uchar, uchar&, ushort&, std::span<uchar>) override {
        return static_cast<short>(errCode_ = linkor::err::kTimeout);
    }
};

ScriptedLink* g_link = nullptr;

TLinkor& Link() {
    static TLinkor& link = []() -> TLinkor& {
        auto transport = std::make_unique<ScriptedLink>();
        g_link = transport.get();
        return fuzzlink::Link(std::unique_ptr<TLinkTransport>(std::move(transport)));
    }();
    return link;
}

template <typename T>
std::unique_ptr<T[]> Exact(std::size_t n) {
    return std::make_unique<T[]>(n == 0 ? 1 : n);
}

using Call = std::function<void(TLinkor&, std::span<uchar>)>;
const uchar kBlock[32] = {};

std::span<char> AsText(std::span<uchar> b) {
    return {reinterpret_cast<char*>(b.data()), b.size()};
}
ushort Cap(std::span<uchar> b) {
    return static_cast<ushort>(std::min<std::size_t>(b.size(), 0xFFFF));
}

const Call kCalls[] = {
    [](TLinkor& f, std::span<uchar> n) {
        uchar a, b, c, d, e;
        TDateTime t;
        ulong32 doc;
        f.DOKAR_30(0, &a, &b, &c, &d, &e, &t, AsText(n), &doc);
    },
    [](TLinkor& f, std::span<uchar> b) { f.DOKAR_31(0, AsText(b)); },
    [](TLinkor& f, std::span<uchar>) {
        TDateTime t;
        uchar a, b;
        f.DOKAR_32(&t, &a, &b);
    },
    [](TLinkor& f, std::span<uchar> b) {
        uchar k;
        f.DOKAR_33(AsText(b), &k);
    },
    [](TLinkor& f, std::span<uchar>) {
        uchar a, b;
        f.DOKAR_3A(&a, &b);
    },
    [](TLinkor& f, std::span<uchar>) { f.DOKAR_3F(Exact<char>(65).get()); },
    [](TLinkor& f, std::span<uchar> v) {
        uchar a, b;
        f.DOKAR_6C(AsText(v), &a, &b);
    },
    [](TLinkor& f, std::span<uchar> b) {
        ushort n;
        f.DOKAR_68(kBlock, b, &n);
    },
    [](TLinkor& f, std::span<uchar>) {
        uchar a;
        ushort b, c;
        f.DOKAR_10(&a, &b, &c);
        f.DOKAR_71(&a, &b, &c);
    },
    [](TLinkor& f, std::span<uchar> b) { f.DOKAR_79(AsText(b)); },
    [](TLinkor& f, std::span<uchar>) {
        ulong32 a, b;
        ushort s;
        uchar st;
        f.DOKAR_7A(&a, &b);
        f.DOKAR_7B(&s, &st);
    },
    [](TLinkor& f, std::span<uchar> b) {
        TDateTime t;
        auto inn = Exact<char>(Cp866Utf8Capacity(12));
        f.DOKAR_7E(&t, AsText(b), {inn.get(), Cp866Utf8Capacity(12)}, AsText(b));
    },
    [](TLinkor& f, std::span<uchar>) {
        ulong32 a, b, c, d;
        f.DOKAR_6F(&a, &b, &c, &d);
        TDateTime t;
        f.DOKAR_66(&t);
    },
    [](TLinkor& f, std::span<uchar> b) {
        ushort n = Cap(b);
        f.DOKAR_35(b.data(), &n);
    },
    [](TLinkor& f, std::span<uchar> b) {
        ushort n;
        f.DOKAR_70(b, &n);
    },
    [](TLinkor& f, std::span<uchar>) {
        uchar v;
        RepPtr r;
        f.DOKAR_40(1, &v, &r, true);
    },
    [](TLinkor& f, std::span<uchar>) {
        uchar v, s;
        RepPtr r;
        f.DOKAR_50(1, &v, &r, &s, true);
    },
    [](TLinkor& f, std::span<uchar>) {
        auto c = std::make_unique<Rep_Confirmation>();
        f.DOKAR_41(1, c.get(), true);
    },
    [](TLinkor& f, std::span<uchar> b) {
        uchar v, s, m, me;
        TDateTime t;
        ulong32 r, d, fp;
        auto kkm = Exact<char>(Cp866Utf8Capacity(20));
        f.DOKAR_43(0, &v, &t, AsText(b), {kkm.get(), Cp866Utf8Capacity(20)}, &s, &m, &me, AsText(b),
                   &r, &d, &fp);
    },
    [](TLinkor& f, std::span<uchar> b) { f.DOKAR_44(0, 1048, AsText(b)); },
    [](TLinkor& f, std::span<uchar> b) {
        ushort n;
        f.DOKAR_44(0, 1048, b, &n);
    },
    [](TLinkor& f, std::span<uchar> b) {
        ushort t, l, n = Cap(b);
        f.DOKAR_45(1, &t, &l);
        f.DOKAR_46(b.data(), &n);
    },
    [](TLinkor& f, std::span<uchar> b) {
        ushort n;
        f.DOKAR_47(b, &n);
    },
    [](TLinkor& f, std::span<uchar> b) {
        std::vector<uchar> v;
        ushort n = Cap(b);
        f.DOKAR_48(1, &v, &n);
        ushort out;
        f.DOKAR_49(0, 1, &out);
    },
    [](TLinkor& f, std::span<uchar> b) {
        ushort n;
        f.DOKAR_4A(0, 1, b, &n);
    },
    [](TLinkor& f, std::span<uchar> b) {
        auto head = Exact<uchar>(32);
        auto tail = Exact<uchar>(10);
        ushort n;
        f.DOKAR_4A(0, 1, head.get(), b, &n, tail.get());
    },
    [](TLinkor& f, std::span<uchar>) {
        uchar e, r;
        ushort c, l;
        ulong32 d;
        TDateTime t;
        f.DOKAR_20(&e, &r, &c, &d, &t);
        f.DOKAR_22(&l);
        f.DOKAR_BB(&l);
    },
    [](TLinkor& f, std::span<uchar> b) {
        ushort n;
        f.DOKAR_23(0, Cap(b), b, &n);
    },
    [](TLinkor& f, std::span<uchar> b) {
        uchar k;
        ulong32 x, y, z, w;
        auto block15 = Exact<uchar>(15);
        ushort n;
        f.DOKAR_23(0, 512, &k, &x, &y, &z, block15.get(), b, &n, &w);
    },
    [](TLinkor& f, std::span<uchar> b) {
        uchar e, s;
        ushort n;
        f.DOKAR_26(kBlock, 4, &e, &s, b, &n);
    },
    [](TLinkor& f, std::span<uchar>) {
        uchar s, fl;
        ushort c;
        ulong32 n;
        TDateTime t;
        f.DOKAR_BA(&s, &c, &n, &t, &fl);
    },
    [](TLinkor& f, std::span<uchar> b) {
        ushort n;
        f.DOKAR_BC(0, Cap(b), b, &n);
    },
    [](TLinkor& f, std::span<uchar> b) {
        ushort n = Cap(b);
        f.DOKAR_BF(kBlock, 4, b.data(), n);
    },
    [](TLinkor& f, std::span<uchar> b) {
        ushort n = Cap(b);
        f.DOKAR_B5(b.data(), n);
    },
    [](TLinkor& f, std::span<uchar> b) {
        ushort n = Cap(b);
        f.DOKAR_B6(kBlock, 4, b.data(), n);
    },
    [](TLinkor& f, std::span<uchar> b) {
        ushort n = Cap(b);
        f.DOKAR_D0(TDateTime(45000.0), b.data(), &n);
    },
    [](TLinkor& f, std::span<uchar> b) {
        auto data = Exact<uchar>(64);
        ushort n = 64, first, textLen;
        f.DOKAR_D1(data.get(), &n, &first, &textLen, AsText(b));
    },
    [](TLinkor& f, std::span<uchar>) {
        ushort a, b;
        ulong32 x, y;
        f.DOKAR_D3(0, &a, &x, &b, &y);
        f.DOKAR_D4(0, &a, &x);
        f.DOKAR_D6_Stat(&x, &a);
    },
    [](TLinkor& f, std::span<uchar> b) {
        ushort n;
        f.DOKAR_D5(0, Cap(b), b, &n);
    },
    [](TLinkor& f, std::span<uchar>) {
        ulong32 a, b, c, d, e;
        f.DOKAR_GetSatrtPages(&a, &b, &c, &d, &e);
        f.DOKAR_GetConstLastPage(&a);
        f.DOKAR_GetConstFreePages(&a);
        f.DOKAR_GetOFDFreePages(&a);
    },
    [](TLinkor& f, std::span<uchar> b) { f.DOKAR_63(b.data(), Cap(b), 0); },
    [](TLinkor& f, std::span<uchar> b) { f.DOKAR_A6(b.data(), Cap(b), 0); },
    [](TLinkor& f, std::span<uchar> b) { f.DOKAR_83(b.data(), Cap(b), 0); },
    [](TLinkor& f, std::span<uchar> b) {
        ulong32 a = 0;
        ushort k, n = Cap(b);
        f.DOKAR_6D(&a, &k, b.data(), &n);
    },
    [](TLinkor& f, std::span<uchar> b) {
        ulong32 a = 0;
        ushort n = Cap(b);
        f.DOKAR_6E(&a, b.data(), &n);
    },
    [](TLinkor& f, std::span<uchar> b) {
        f.DOKAR_67(Exact<uchar>(16).get());
        ushort n;
        uchar out;
        f.DOKAR_6A(1, &out, b, &n);
    },
    [](TLinkor& f, std::span<uchar> b) {
        ushort n = 0;
        f.DOKAR_28(0, 0, 0, nullptr, &n);
        n = Cap(b);
        f.DOKAR_28(0, 1, 0, b.data(), &n);
    },
    [](TLinkor& f, std::span<uchar> b) {
        ushort n = Cap(b);
        f.DOKAR_54(0, 1, 0, b.data(), &n);
    },
    [](TLinkor& f, std::span<uchar> b) {
        ushort n = Cap(b);
        f.DOKAR_57(0, 1, 0, 0, b.data(), &n);
    },
};

constexpr std::size_t kSizes[] = {0, 1, 16, 64, 512, 4096};
constexpr uchar kLargestSize = 5;

// One seed per method: its index, the largest buffer, and the drive's answers as they came.
void Record(const char* folder) {
    TLinkor& link = Link();
    for (std::size_t i = 0; i < std::size(kCalls); ++i) {
        const auto drive = fuzzseed::DefaultDrive();
        g_link->drive = &drive->engine;
        g_link->recorded.clear();
        std::vector<uchar> buffer(kSizes[kLargestSize]);
        kCalls[i](link, buffer);
        std::vector<std::uint8_t> seed{static_cast<std::uint8_t>(i), kLargestSize};
        for (const Reply& r : g_link->recorded) {
            seed.push_back(r.code);
            seed.push_back(static_cast<std::uint8_t>(r.data.size() & 0xFF));
            seed.push_back(static_cast<std::uint8_t>(r.data.size() >> 8));
            seed.insert(seed.end(), r.data.begin(), r.data.end());
        }
        fuzzseed::Write(folder, "method_" + std::to_string(i), seed);
    }
    g_link->drive = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return fuzzseed::RecordIfAsked(Record);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    TLinkor& link = Link();
    const Call& call = kCalls[data[0] % std::size(kCalls)];
    const std::size_t capacity = kSizes[data[1] % std::size(kSizes)];
    g_link->replies.clear();
    std::span<const std::uint8_t> rest(data + 2, size - 2);
    while (!rest.empty()) {
        Reply r;
        r.code = rest[0];
        std::size_t n = rest.size() >= 3 ? std::size_t(rest[1] | (rest[2] << 8)) : 0;
        rest = rest.subspan(std::min<std::size_t>(3, rest.size()));
        n = std::min(n, rest.size());
        r.data.assign(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(n));
        rest = rest.subspan(n);
        g_link->replies.push_back(std::move(r));
    }
    auto buffer = Exact<uchar>(capacity);
    call(link, {buffer.get(), capacity});
    return 0;
}
