// Drives the six answer readers with random buffers, cursors, sizes and type codes. The first
// bytes choose the reader and its arguments; the rest is the answer buffer, copied into an
// allocation of exactly its length so that any read beyond it is caught.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "quillet/params.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kHeader = 7;
    if (size < kHeader) return 0;
    const uchar reader = data[0] % 8;
    const uchar type = data[1];
    ushort fieldSize = static_cast<ushort>(data[2] | (data[3] << 8));
    const std::size_t cursorOffset = data[4];
    const uchar oemFlag = data[5] & 1;
    const std::size_t capacity = data[6];
    std::vector<uchar> buf(data + kHeader, data + size);
    if (buf.size() > 0xFFFF) buf.resize(0xFFFF);
    const ushort len = static_cast<ushort>(buf.size());
    uchar* start = buf.data();
    uchar* cursor = start + (cursorOffset <= buf.size() ? cursorOffset : buf.size());
    uchar oem = oemFlag;
    int result = 0;
    switch (reader) {
        case 0: {  // text, bounded by an exact allocation
            std::vector<uchar> out(capacity);
            result = _GetParam(start, len, &cursor, out.data(), out.size(), &oem, type, fieldSize,
                               2 + data[2] % 40);
            break;
        }
        case 1: {  // raw, allocated by the reader
            uchar* out = nullptr;
            result = _GetParam(start, len, &cursor, &out, &oem, type, fieldSize, 10);
            delete[] out;
            break;
        }
        case 2: {  // raw into the caller's buffer of a known capacity
            std::vector<uchar> mine(capacity + 1);
            uchar* out = mine.data();
            result = _GetParam(start, len, &cursor, &out, capacity + 1, &oem, type, fieldSize, 0);
            break;
        }
        case 3: {
            double d = 0;
            result = _GetParam(start, len, &cursor, d, type, fieldSize);
            break;
        }
        case 4: {
            TDateTime t;
            result = _GetParam(start, len, &cursor, t, type);
            break;
        }
        case 5: {
            ulong32 u = 0;
            result = _GetParam(start, len, &cursor, u, type);
            break;
        }
        case 6: {
            std::uint64_t w = 0;
            result = _GetParam(start, len, &cursor, w, type);
            break;
        }
        default: {  // a whole walk: read fields until the cursor stops moving
            for (int i = 0; i < 64; ++i) {
                uchar* before = cursor;
                std::vector<uchar> out(capacity);
                ushort s = 0;
                _GetParam(start, len, &cursor, out.data(), out.size(), &oem,
                          static_cast<uchar>(type + i * 7), s, 10);
                if (cursor == before) break;
            }
            break;
        }
    }
    // The cursor never leaves the buffer and the result is one of the two codes.
    if (cursor < start || cursor > start + buf.size()) __builtin_trap();
    if (result != 0 && result != kParamError) __builtin_trap();
    return 0;
}
