// A scripted drive link for the command-set tests: it records every frame a TLinkor sends with
// the timeouts it was sent with, and answers with frames the test queued (any size, any code,
// a broken CRC or a transport error), so that decoding and bounds can be checked byte by byte.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "linkor/TLinkor.h"
#include "quillet/checksum.h"

namespace cmdtest {

using Bytes = std::vector<uchar>;

struct Sent {
    uchar code = 0;
    Bytes data;
    uchar readTimeout = 0;
    uchar writeTimeout = 0;
};

struct Reply {
    uchar code = 0;
    Bytes data;
    ushort transportError = 0;  // nonzero: the link fails with this code, no frame
    bool badCrc = false;
};

struct Script {
    std::deque<Reply> replies;  // empty: answer code 0 without data
    std::vector<Sent> sent;
};

inline Bytes Frame(uchar code, const Bytes& data, bool badCrc = false) {
    Bytes f(data.size() + 4);
    f[0] = 0x04;
    f[3] = code;
    std::copy(data.begin(), data.end(), f.begin() + 4);
    const auto len = static_cast<ushort>(data.size() + 1);
    f[1] = static_cast<uchar>(len & 0xFF);
    f[2] = static_cast<uchar>(len >> 8);
    ushort crc = CalcCS16(f.data() + 1, static_cast<ushort>(f.size() - 1));
    if (badCrc) crc ^= 0x5555;
    f.push_back(static_cast<uchar>(crc & 0xFF));
    f.push_back(static_cast<uchar>(crc >> 8));
    return f;
}

class ScriptedLink : public TLinkTransport {
public:
    explicit ScriptedLink(std::shared_ptr<Script> script) : script_(std::move(script)) {}

    short CommandExec(uchar readTimeout, uchar writeTimeout, uchar& code, ushort& len,
                      std::span<const uchar> frame, std::span<uchar> answer) override {
        Sent s;
        s.code = frame.size() > 3 ? frame[3] : 0;
        if (frame.size() >= 6) s.data.assign(frame.begin() + 4, frame.end() - 2);
        s.readTimeout = readTimeout;
        s.writeTimeout = writeTimeout;
        script_->sent.push_back(std::move(s));
        Reply r;
        if (!script_->replies.empty()) {
            r = std::move(script_->replies.front());
            script_->replies.pop_front();
        }
        errCode_ = r.transportError;
        if (errCode_ != 0) return static_cast<short>(errCode_);
        const Bytes f = Frame(r.code, r.data, r.badCrc);
        EXPECT_LE(f.size(), answer.size()) << "scripted answer larger than the answer buffer";
        const std::size_t n = std::min(f.size(), answer.size());
        std::memcpy(answer.data(), f.data(), n);
        code = r.code;
        len = static_cast<ushort>(n);
        return 0;
    }
    short CommandSend(uchar, std::span<const uchar>) override { return errCode_ = 0; }
    short AnswRead(uchar, uchar&, ushort&, std::span<uchar>) override { return errCode_ = 0; }

private:
    std::shared_ptr<Script> script_;
};

inline FNOpts SerialOptions() {
    FNOpts o{};
    o.IntfKind = 1;
    o.ReadTimeout = 5;
    o.WriteTimeout = 1;
    o.BaudRate = 115200;
    return o;
}

// A TLinkor on a scripted link.
class Scripted : public ::testing::Test {
protected:
    Scripted()
        : script(std::make_shared<Script>()),
          opts(SerialOptions()),
          fn(nullptr, &opts, 0, std::make_unique<ScriptedLink>(script)) {}

    void Answer(Bytes data, uchar code = 0) { script->replies.push_back({code, std::move(data)}); }
    void Fail(ushort transportError) { script->replies.push_back({0, {}, transportError}); }
    void BadCrc(Bytes data) { script->replies.push_back({0, std::move(data), 0, true}); }
    const Sent& Last() const { return script->sent.back(); }

    std::shared_ptr<Script> script;
    FNOpts opts;
    TLinkor fn;
};

// Field builders for answers.
inline void Le(Bytes& b, std::uint64_t v, int width) {
    for (int i = 0; i < width; ++i) b.push_back(static_cast<uchar>(v >> (8 * i)));
}
inline void Be(Bytes& b, std::uint64_t v, int width) {
    for (int i = width - 1; i >= 0; --i) b.push_back(static_cast<uchar>(v >> (8 * i)));
}
// A text field of `width` bytes (code page 866 bytes given as they are), padded with zeros.
inline void Text(Bytes& b, const std::string& s, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) b.push_back(i < s.size() ? uchar(s[i]) : 0);
}
// FNDateTime: year - 2000, month, day, hour, minute.
inline void FnDateTime(Bytes& b, int y, int mo, int d, int h, int mi) {
    b.insert(b.end(), {uchar(y - 2000), uchar(mo), uchar(d), uchar(h), uchar(mi)});
}
inline Bytes Fill(std::size_t n, uchar start = 0) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<uchar>(start + i);
    return b;
}

}  // namespace cmdtest
