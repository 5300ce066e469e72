// TDokar's TLV rendering and the closure-record filler on arbitrary records: nested lengths that
// lie, unknown tags, texts in any bytes. The input is copied into an exact allocation.
// TAVREL_FUZZ_RECORD=DIR writes the seeds instead: document records as the archive writes them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "archive_fixture.h"
#include "dokar/TDokar.h"
#include "linkor/reports.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* folder = std::getenv("TAVREL_FUZZ_RECORD")) {
        // Shift opening, two receipts, shift closing: every record kind the test archive holds.
        for (ulong32 n = 1; n <= 4; ++n) {
            sorrel::testing::WriteAll(std::string(folder) + "/document_" + std::to_string(n),
                                      sorrel::testing::Document(n));
        }
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const TDokar dokar(nullptr, TAVREL_SOURCE_DIR "/companions/dokar/data/FN_install.xml",
                              "FNProtocol", nullptr, true, 0x04E40409);
    const std::vector<uchar> record(data, data + size);
    std::vector<std::string> memo;
    dokar.ParseTLV(record.data(), record.size(), nullptr, &memo);
    for (const std::string& line : memo) {
        if (line.find('\n') != std::string::npos) __builtin_trap();  // one line per entry
    }
    if (size <= 0xFFFF) {
        RepPtr closure = MakeRep<Rep_06>(6);
        dokar.MakeTLV_CLOSE(record.data(), static_cast<ushort>(size), closure.get());
    }
    return 0;
}
