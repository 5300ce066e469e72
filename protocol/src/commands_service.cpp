// Service, memory and data-block commands: line speed, memory statistics, raw memory pages, log
// areas and the multi-step data-block transfers.
#include <array>

#include "commands_exec.h"

using namespace linkor;
using namespace linkor::cmd;

namespace {

// Selectors of the memory-statistics command 0x64.
constexpr uchar kStartPages = 0x66;
constexpr uchar kArchiveMemory = 0x01;
constexpr uchar kOperatorMemory = 0x02;

// The statistics request, also the probe of 2-byte log addresses.
short Statistics(TLinkor& fn, uchar selector, auto&& decode) {
    return Run(fn, {0x64, 3, 1}, {Byte(fn.GetServiceByte()), Byte(selector)}, decode);
}

// The dwords of a statistics answer after its leading byte, into `outs` in order (null: dropped);
// `pages`: byte addresses turned into 256-byte page numbers.
template <std::size_t N>
short StatisticsInto(TLinkor& fn, uchar selector, const std::array<ulong32*, N>& outs, bool pages) {
    return Statistics(fn, selector, [&](Answer& a) {
        a.Byte(nullptr);
        for (ulong32* out : outs) {
            ulong32 v = 0;
            a.Dword(&v);
            Put(out, pages ? v >> 8 : v);
        }
    });
}

// A raw memory read: `buf` is prefilled with 0xFF, then receives up to `len` page bytes. The
// exchange's code is the result, also when the page bytes could not be decoded.
short ReadMemory(TLinkor& fn, uchar code, uchar readTimeout, uchar* buf, ushort len,
                 ulong32 address) {
    const ushort cap = buf != nullptr ? len : 0;
    Prefill(buf, cap, 0xFF);
    const short rc = Exchange(fn, {code, readTimeout, 1}, {Dword(address)});
    if (rc == 0) {
        Answer a(fn);
        a.Bytes(buf, cap);
    }
    return rc;
}

// The multi-step block transfers 0x28, 0x54 and 0x57 (which adds `selector` in step 0).
short BlockTransfer(TLinkor& fn, uchar code, ulong32 T, uchar step, const uchar* selector,
                    ushort offset, uchar* out, ushort* len) {
    const Cmd cmd{code, Seconds(T), 1};
    switch (step) {
        case 0: {
            auto total = [&](Answer& a) { a.Word(len); };
            if (selector != nullptr) return Run(fn, cmd, {Byte(step), Byte(*selector)}, total);
            return Run(fn, cmd, {Byte(step)}, total);
        }
        case 1: {
            const ushort block = len != nullptr ? *len : 0;
            const ushort cap = out != nullptr ? block : 0;
            return Run(fn, cmd, {Byte(step), Word(offset), Word(block)}, [&](Answer& a) {
                Put(len, a.Rest({out, cap}));
            });
        }
        case 2:
        case 3:
            return Run(fn, cmd, {Byte(step)});
        default:
            return fn.GetMistrel();  // no such step: nothing is sent
    }
}

// 0x52, 0x53, 0x55: the step, and in step 1 the data.
short SendBlock(TLinkor& fn, uchar code, ulong32 T, uchar step, const uchar* data, ushort len) {
    const Cmd cmd{code, Seconds(T), 1};
    if (step == 1) return Run(fn, cmd, {Byte(step), Bytes(data, len)});
    return Run(fn, cmd, {Byte(step)});
}

}  // namespace

// ---- Line speed and memory statistics ---------------------------------------------------------

short TLinkor::DOKAR_AB(ulong32 baud) {
    return Run(*this, {0xAB, 1, 1}, {Dword(baud)});
}

short TLinkor::DOKAR_GetSatrtPages(ulong32* first, ulong32* second, ulong32* third, ulong32* fourth,
                                   ulong32* fifth) {
    return StatisticsInto<5>(*this, kStartPages, {first, second, third, fourth, fifth}, true);
}

short TLinkor::DOKAR_GetConstLastPage(ulong32* lastPage) {
    return StatisticsInto<4>(*this, kArchiveMemory, {lastPage, nullptr, nullptr, nullptr}, true);
}

short TLinkor::DOKAR_GetConstFreePages(ulong32* freePages) {
    return StatisticsInto<4>(*this, kArchiveMemory, {nullptr, nullptr, freePages, nullptr}, false);
}

short TLinkor::DOKAR_GetOFDFreePages(ulong32* freePages) {
    return StatisticsInto<6>(*this, kOperatorMemory,
                             {nullptr, nullptr, nullptr, nullptr, nullptr, freePages}, false);
}

// ---- Memory and log areas ---------------------------------------------------------------------

short TLinkor::DOKAR_63(uchar* buf, ushort len, ulong32 address) {
    return ReadMemory(*this, 0x63, 2, buf, len, address);
}

short TLinkor::DOKAR_A6(uchar* buf, ushort len, ulong32 address) {
    return ReadMemory(*this, 0xA6, 2, buf, len, address);
}

short TLinkor::DOKAR_83(uchar* buf, ushort len, ulong32 address) {
    return ReadMemory(*this, 0x83, 1, buf, len, address);
}

short TLinkor::DOKAR_6D(ulong32* address, ushort* shortAddr, uchar* buf, ushort* len) {
    const ushort cap = (buf != nullptr && len != nullptr) ? *len : 0;
    Prefill(buf, cap, 0xFF);
    Put(shortAddr, ushort{0});
    // A drive that answers the start-pages statistics uses 2-byte log addresses.
    const bool twoByte = Statistics(*this, kStartPages, [](Answer&) {}) == 0;
    if (twoByte) Put(shortAddr, ushort{1});
    auto decode = [&](Answer& a) {
        if (twoByte) {
            ushort word = 0;
            a.Word(&word);
            Put(address, ulong32{word});
        } else {
            a.Dword(address);
        }
        Put(len, a.Bytes(buf, cap));
    };
    const Cmd cmd{0x6D, 5, 1};
    const ulong32 from = address != nullptr ? *address : 0;
    if (from == 0) return Run(*this, cmd, {}, decode);
    return Run(*this, cmd, {twoByte ? Word(from) : Dword(from)}, decode);
}

short TLinkor::DOKAR_6E(ulong32* address, uchar* buf, ushort* len) {
    const ushort cap = (buf != nullptr && len != nullptr) ? *len : 0;
    Prefill(buf, cap, 0xFF);
    auto decode = [&](Answer& a) {
        a.Dword(address);
        Put(len, a.Bytes(buf, cap));
    };
    const Cmd cmd{0x6E, 5, 1};
    const ulong32 from = address != nullptr ? *address : 0;
    if (from == 0) return Run(*this, cmd, {}, decode);
    return Run(*this, cmd, {Dword(from)}, decode);
}

short TLinkor::DOKAR_67(uchar* buf) {
    constexpr ushort kSize = 16;
    Prefill(buf, kSize, 0);
    return Run(*this, {0x67, 1, 1}, {}, [&](Answer& a) { a.Bytes(buf, kSize, pt::kBlock); });
}

short TLinkor::DOKAR_69(uchar mode, uchar* out) {
    const uchar readTimeout = mode != 0 ? 10 : 20;
    return Run(*this, {0x69, readTimeout, 1}, {Byte(mode)}, [&](Answer& a) { a.Byte(out); });
}

short TLinkor::DOKAR_6A(int withZero, uchar* out, std::span<uchar> buf, ushort* len) {
    auto decode = [&](Answer& a) {
        a.Byte(out);
        Put(len, ushort{0});
        Put(len, a.Rest(buf));
    };
    const Cmd cmd{0x6A, 10, 1};
    if (withZero != 0) return Run(*this, cmd, {Byte(0)}, decode);
    return Run(*this, cmd, {}, decode);
}

short TLinkor::DOKAR_60(uchar mode, uchar* out) {
    return Run(*this, {0x60, 45, 1}, {Byte(mode)}, [&](Answer& a) {
        if (mode == 25 && out != nullptr) a.Byte(out);
    });
}

// ---- Multi-step data blocks -------------------------------------------------------------------

short TLinkor::DOKAR_28(ulong32 T, uchar step, ushort offset, uchar* out, ushort* len) {
    return BlockTransfer(*this, 0x28, T, step, nullptr, offset, out, len);
}

short TLinkor::DOKAR_54(ulong32 T, uchar step, ushort offset, uchar* out, ushort* len) {
    return BlockTransfer(*this, 0x54, T, step, nullptr, offset, out, len);
}

short TLinkor::DOKAR_57(ulong32 T, uchar step, uchar selector, ushort offset, uchar* out,
                        ushort* len) {
    return BlockTransfer(*this, 0x57, T, step, &selector, offset, out, len);
}

short TLinkor::DOKAR_51(ulong32 T, uchar* out) {
    return Run(*this, {0x51, Seconds(T), 1}, {}, [&](Answer& a) { a.Byte(out); });
}

short TLinkor::DOKAR_52(ulong32 T, uchar step, const uchar* data, ushort len) {
    return SendBlock(*this, 0x52, T, step, data, len);
}

short TLinkor::DOKAR_53(ulong32 T, uchar step, const uchar* data, ushort len) {
    return SendBlock(*this, 0x53, T, step, data, len);
}

short TLinkor::DOKAR_55(ulong32 T, uchar step, const uchar* data, ushort len) {
    return SendBlock(*this, 0x55, T, step, data, len);
}

short TLinkor::DOKAR_56(ulong32 T, const uchar* second, const uchar* first) {
    const Cmd cmd{0x56, Seconds(T), 1};
    if (first != nullptr) return Run(*this, cmd, {Bytes(first, 8), Bytes(second, 8)});
    return Run(*this, cmd, {Bytes(second, 8)});
}
