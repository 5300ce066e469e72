/*
 * Carries out the exchange of command and answer frames with a drive served in memory. CommandExec
 * does a whole exchange: it writes the command, works through the drive's ACK and NAK bytes, asks
 * again with ENQ where needed and reads the answer. CommandSend and AnswRead are the two halves of
 * it for a caller that does other things in between, and they do no asking of their own. Once a
 * start byte is in answer[0], both reading paths end in ReadFrameRest. Each public call returns
 * through Fail, success included, so errCode_ holds the outcome of the latest call.
 */
#include "memory_link.h"

#include <chrono>

namespace tavrel::cli {
namespace {

namespace err = linkor::err;
namespace frame = linkor::frame;
using Clock = fnemu::MemoryPort::Clock;

// Zero would make a deadline that has passed already, so it counts as one second.
std::chrono::seconds Patience(uchar seconds) {
    return std::chrono::seconds(seconds != 0 ? seconds : 1);
}

}  // namespace

MemoryLink::MemoryLink(fnemu::MemoryPort& port, uchar readTimeout)
    : port_(port), readTimeout_(readTimeout) {}

// The deadline is set anew for each Read, so the timeout limits the silence between bytes and not
// the whole transfer: with 2 s, a drive that sends a piece every second is read to the end. A Read
// that brings nothing ends the wait, and the bytes already received stay in `buf`.
bool MemoryLink::ReadEachByteInTime(uchar* buf, std::size_t n, uchar timeout) {
    for (std::size_t got = 0; got < n;) {
        const std::size_t k =
            port_.Read(std::span(buf + got, n - got), Clock::now() + Patience(timeout));
        if (k == 0) return false;
        got += k;
    }
    return true;
}

// The caller has put the start byte in answer[0] and made sure that `answer` holds at least
// kOverhead bytes; without that the subtraction in the length check would wrap around. On success
// `len` is the size of the whole frame, not of its data.
short MemoryLink::ReadFrameRest(std::span<uchar> answer, uchar& code, ushort& len,
                                uchar timeout) {
    if (!ReadEachByteInTime(answer.data() + 1, 2, timeout)) return Fail(err::kAnswerBroken);
    // The length comes low byte first: 0x05 0x01 is 5 + 256 = 261. It counts the code byte and the
    // data, and the two CRC bytes come on top of it.
    const std::size_t body = static_cast<std::size_t>(answer[1] | (answer[2] << 8));
    // Checked before the body is read, because the length comes from the drive and decides how far
    // the next read writes into `answer`.
    if (body > frame::kMaxAnswerLen || body > answer.size() - frame::kOverhead)
        return Fail(err::kAnswerBroken);
    if (!ReadEachByteInTime(answer.data() + 3, body + 2, timeout)) return Fail(err::kAnswerBroken);
    code = answer[3];
    len = static_cast<ushort>(body + frame::kOverhead);
    return Fail(err::kOk);
}

// Each round sends the command or ENQ and looks at the first byte that comes back. The command
// itself goes out at most once, in the first round; later rounds only ask for its answer, so a
// busy drive does not carry it out twice.
short MemoryLink::CommandExec(uchar readTimeout, uchar /*writeTimeout*/, uchar& code,
                              ushort& len, std::span<const uchar> command,
                              std::span<uchar> answer) {
    if (answer.size() < frame::kOverhead) return Fail(err::kAnswerBroken);
    const uchar timeout = readTimeout != 0 ? readTimeout : readTimeout_;
    // An answer-only exchange starts by asking; a drive that keeps answering ACK or NAK gets
    // the read timeout to produce its answer.
    bool poll = command.empty() || command[0] == 0;
    const Clock::time_point giveUp = Clock::now() + Patience(timeout);
    static constexpr uchar kEnq[] = {frame::kEnq};
    for (;;) {
        // Drops what an earlier exchange left unread, which would otherwise be taken for the reply
        // to this write.
        port_.Purge();
        port_.Write(poll ? std::span<const uchar>(kEnq) : command);
        // After an ACK to the command the next byte may already start the answer. If none comes in
        // time, the round is treated like a NAK, and the next one asks with ENQ instead of
        // failing.
        if (!ReadEachByteInTime(answer.data(), 1, timeout)) return Fail(err::kTimeout);
        // Accepted: the answer follows, or the drive needs asking for it.
        if (answer[0] == frame::kAck && !poll && !ReadEachByteInTime(answer.data(), 1, timeout))
            answer[0] = frame::kNak;
        if (answer[0] == frame::kStart) return ReadFrameRest(answer, code, len, timeout);
        if (answer[0] != frame::kAck && answer[0] != frame::kNak) return Fail(err::kAnswerStart);
        // Tested at the end of a round, so a round begun just before the deadline is still
        // finished.
        if (Clock::now() > giveUp) return Fail(err::kTimeout);
        poll = true;
    }
}

short MemoryLink::CommandSend(uchar /*timeoutSel*/, std::span<const uchar> command) {
    port_.Purge();
    port_.Write(command);
    return Fail(err::kOk);
}

// Takes the answer to an earlier CommandSend. The port is not purged here, since the answer may be
// waiting in it already.
short MemoryLink::AnswRead(uchar /*timeoutSel*/, uchar& code, ushort& len,
                           std::span<uchar> answer) {
    if (answer.size() < frame::kOverhead) return Fail(err::kAnswerBroken);
    if (!ReadEachByteInTime(answer.data(), 1, readTimeout_)) return Fail(err::kTimeout);
    if (answer[0] != frame::kStart) return Fail(err::kAnswerStart);
    return ReadFrameRest(answer, code, len, readTimeout_);
}

}  // namespace tavrel::cli
