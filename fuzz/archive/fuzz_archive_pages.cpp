// Raw archive memory from bytes: the record decoder on the input itself, then the page reader
// moved to a document through the index table and read to the end, over memory made of the
// input. Input: byte 0 = pages per read (4 when odd, else 1), bytes 1-4 = the first document
// (little-endian), then archive memory from the index page (0x1B0) on; the records start at
// page 0x200 (byte 20480 of the memory); memory past the input reads erased (0xFF).
// The seeds are memory read from the virtual drive (tavrel-cli emulate) with command 0x63.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "archive_pages.h"

namespace {

constexpr std::uint32_t kIndexPage = 0x1B0, kStartPage = 0x200;

class InputMemory final : public sorrel::PageSource {
public:
    explicit InputMemory(std::span<const uchar> bytes) : bytes_(bytes) {}
    short ReadPages(std::uint32_t page, std::span<uchar> out) override {
        std::fill(out.begin(), out.end(), uchar(0xFF));
        if (page < kIndexPage) return 0x0303;  // below the archive area: the drive refuses
        const std::uint64_t from = std::uint64_t(page - kIndexPage) * 256;
        if (from >= bytes_.size()) return 0;
        const std::size_t n = std::min<std::size_t>(out.size(), bytes_.size() - std::size_t(from));
        std::copy_n(bytes_.begin() + std::ptrdiff_t(from), n, out.begin());
        return 0;
    }

private:
    std::span<const uchar> bytes_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const uchar> input(data, size);
    sorrel::RawDocument doc;
    std::size_t length = 0;
    sorrel::DecodeRecord(input, doc, length);
    if (length > size) __builtin_trap();

    if (size < 5) return 0;
    const unsigned pagesPerRead = (data[0] & 1) ? 4 : 1;
    const std::uint32_t first = std::uint32_t(data[1]) | std::uint32_t(data[2]) << 8 |
                                std::uint32_t(data[3]) << 16 | std::uint32_t(data[4]) << 24;
    InputMemory memory(input.subspan(5));
    sorrel::TMyArchive reader(memory, kStartPage, kIndexPage, pagesPerRead);
    if (reader.SeekTo(first) != 0) return 0;
    // Every record is at least two bytes long and memory past the input is erased: the reader
    // reaches the end; the bound only keeps a slow input from timing out.
    for (int i = 0; i < 100000 && reader.Next(doc) == 0; ++i) {
    }
    return 0;
}
