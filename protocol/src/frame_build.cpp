#include "linkor/frame_build.h"

#include <algorithm>

#include "quillet/checksum.h"

namespace linkor::frame {

std::vector<uchar> Build(uchar code, std::span<const uchar> data) {
    const std::size_t len = data.size() + 1;
    // Sized once and filled in place (g++ 12 misreads an insert after an initializer list as an
    // out-of-bounds copy).
    std::vector<uchar> f(len + 5);
    f[0] = 0x04;
    f[1] = uchar(len & 0xFF);
    f[2] = uchar(len >> 8);
    f[3] = code;
    std::copy(data.begin(), data.end(), f.begin() + 4);
    const ushort crc = CalcCS16(f.data() + 1, static_cast<ushort>(len + 2));
    f[len + 3] = uchar(crc & 0xFF);
    f[len + 4] = uchar(crc >> 8);
    return f;
}

}  // namespace linkor::frame
