// The multi-command reads of the diagnostic test: the operator message, a document in TLV form,
// and the probes of the archive's last documents and operator receipts.
#include <algorithm>
#include <cstdint>
#include <new>

#include "linkor/errors.h"
#include "tavrel/diagnostic.h"

namespace tavrel {

namespace {

constexpr short kUnknownCommand = linkor::err::kDriveBase + 0x01;
constexpr std::size_t kMaxData = linkor::frame::kAnswerBufSize;  // 30720
constexpr ushort kMessageBlock = 512;
constexpr ushort kMaxDocType = 41;

bool Allocate(std::vector<std::uint8_t>& data, std::size_t size) {
    try {
        data.assign(size, 0);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// The message of the open reading session in blocks of 512 bytes.
int ReadMessageBlocks(TLinkor& fn, ushort length, std::vector<std::uint8_t>& data) {
    if (length > kMaxData || !Allocate(data, length)) return -1;
    for (ushort offset = 0; offset < length;) {
        const ushort block = std::min<ushort>(kMessageBlock, length - offset);
        if (fn.DOKAR_23(offset, block, std::span(data).subspan(offset, block)) != 0) return -1;
        offset += block;
    }
    return 0;
}

}  // namespace

int ReadOfdMessage(TLinkor& fn, OfdMessage& out) {
    out = OfdMessage{};
    uchar exchangeState = 0, readState = 0;
    const short rc =
        fn.DOKAR_20(&exchangeState, &readState, &out.count, &out.firstDocNum, &out.firstDocTime);
    if (rc == kUnknownCommand) return 1;
    if (rc != 0) return -1;
    if (out.count == 0) return 1;

    fn.DOKAR_21(0);
    fn.DOKAR_24();
    if (fn.DOKAR_21(1) != 0) return -1;
    ushort length = 0;
    if (fn.DOKAR_22(&length) != 0) return -1;
    const int result = ReadMessageBlocks(fn, length, out.data);
    fn.DOKAR_25();  // ends the reading session also after a failed block
    if (result != 0) out.data.clear();
    return result;
}

int ReadTlvDocument(TLinkor& fn, ulong32 docNum, bool withData, std::vector<std::uint8_t>& out) {
    out.clear();
    ushort type = 0, length = 0;
    const short rc = fn.DOKAR_45(docNum, &type, &length);
    if (rc == kUnknownCommand) return 1;
    if (rc != 0) return -1;
    if (!withData) return 0;
    if (type < 1 || type > kMaxDocType || length < 1 || length > kMaxData) return -1;
    if (!Allocate(out, std::size_t(length) + 4)) return -1;
    out[0] = std::uint8_t(type & 0xFF);
    out[1] = std::uint8_t(type >> 8);
    out[2] = std::uint8_t(length & 0xFF);
    out[3] = std::uint8_t(length >> 8);
    // A read that fails or delivers nothing ends the loop; what came so far is kept.
    for (ushort done = 0; done < length;) {
        ushort got = length - done;
        if (fn.DOKAR_46(out.data() + 4 + done, &got) != 0 || got == 0) break;
        done += std::min<ushort>(got, length - done);
    }
    return 0;
}

bool ProbeDocuments(TLinkor& fn, Progress& progress, ulong32 last, ulong32 window) {
    const ulong32 start = last > window ? std::max<ulong32>(last - window, 1) : 1;
    for (std::uint64_t n = start; n <= last; ++n) {
        progress.Advance();
        if (fn.DOKAR_40(ulong32(n), nullptr, nullptr, false) != 0) return false;
    }
    return true;
}

bool ProbeReceipts(TLinkor& fn, Progress& progress, ulong32 first, ulong32 count) {
    const ulong32 stop = first > count ? first - count : 0;  // excluded
    for (ulong32 n = first; n > stop; --n) {
        progress.Advance();
        if (fn.DOKAR_41(n, nullptr, false) != 0) return false;
    }
    return true;
}

}  // namespace tavrel
