// The serial link's frame receiver and TLinkor's answer checks on an arbitrary line: the drive's
// side of the wire is the fuzz input (ACK, NAK, frames whole, cut or lying about their length).
// Input: a mode byte, a type-code seed for reading the answer's fields, then the line bytes.
// TAVREL_FUZZ_RECORD=DIR records the seeds: the virtual drive's answer frames, with the serial
// handshake around them and deliberately damaged (seed_recorder.h).
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "frame.h"
#include "fuzz_link.h"
#include "fuzz_serial_port.h"
#include "linkor/TLinkor.h"
#include "quillet/checksum.h"
#include "seed_recorder.h"

namespace {

TLinkor& Link() {
    return fuzzlink::Link(std::string_view("/dev/fuzz-line"));
}

// A successful exchange left exactly one well-formed frame in the answer buffer.
void CheckAnswer(const TLinkor& link) {
    const uchar* a = link.GetAnswerBlock();
    const std::size_t len = link.GetAnswerLen();
    if (len < linkor::frame::kOverhead || len > 30720) __builtin_trap();
    if (a[0] != 0x04 || std::size_t(a[1] | (a[2] << 8)) + 5 != len) __builtin_trap();
    const ushort crc = CalcCS16(a + 1, static_cast<ushort>(len - 3));
    if ((a[len - 2] | (a[len - 1] << 8)) != crc) __builtin_trap();
}

// Reads fields until the cursor stops moving, with every reader form in turn.
void ReadFields(TLinkor& link, uchar typeSeed) {
    link.AnswerBegin();
    for (int i = 0; i < 48 && link.GetAnswerRest() > 0; ++i) {
        const std::size_t before = link.GetAnswerRest();
        const uchar type = static_cast<uchar>(typeSeed + i * 13);
        ushort len = static_cast<ushort>(i % 9);
        uchar conv = i & 1;
        switch (i % 5) {
            case 0: {
                std::vector<char> text(24);
                link.GetParam(text.data(), text.size(), &conv, type, len);
                break;
            }
            case 1: {
                uchar* raw = nullptr;
                link.GetParam(&raw, 0, &conv, type, len);
                delete[] raw;
                break;
            }
            case 2: {
                double d = 0;
                link.GetParam(d, type, len);
                break;
            }
            case 3: {
                TDateTime t;
                link.GetParam(t, type);
                break;
            }
            default: {
                std::uint64_t v = 0;
                link.GetParam(v, type);
                break;
            }
        }
        if (link.GetAnswerRest() > before) __builtin_trap();  // the cursor only moves on
        if (link.GetAnswerRest() == before) break;
    }
}

using Bytes = std::vector<std::uint8_t>;

Bytes Seed(std::uint8_t mode, std::uint8_t typeSeed, std::initializer_list<std::uint8_t> lead,
           const Bytes& line) {
    Bytes s{mode, typeSeed};
    s.insert(s.end(), lead);
    s.insert(s.end(), line.begin(), line.end());
    return s;
}

void Record(const char* folder) {
    struct Request {
        const char* name;
        std::uint8_t code;
        Bytes data;
    };
    const Request requests[] = {
        {"status", 0x30, {}},
        {"number", 0x31, {}},
        {"version", 0x33, {}},
        {"info", 0x3F, {}},
        {"document", 0x40, {1, 0, 0, 0}},
        {"registration", 0x43, {1}},
        {"operator", 0x20, {}},
        {"unknown", 0xEE, {}},
    };
    const auto drive = fuzzseed::DefaultDrive();
    std::uint8_t typeSeed = 0;
    for (const Request& r : requests) {
        const fnemu::Answer a = drive->engine.Handle(r.code, r.data);
        const Bytes frame = fnemu::EncodeFrame(a.code, a.data);
        const std::string name = r.name;
        fuzzseed::Write(folder, "frame_" + name, Seed(0, typeSeed, {}, frame));
        typeSeed = static_cast<std::uint8_t>(typeSeed + 17);
        if (r.code != 0x30) continue;
        fuzzseed::Write(folder, "ack_frame_" + name, Seed(0, 1, {0x06}, frame));
        fuzzseed::Write(folder, "nak_poll_" + name, Seed(0, 2, {0x15, 0x06}, frame));
        fuzzseed::Write(folder, "answer_only_" + name, Seed(1, 3, {}, frame));
        fuzzseed::Write(folder, "method_" + name, Seed(2, 4, {}, frame));
        Bytes cut(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(frame.size() / 2));
        fuzzseed::Write(folder, "cut_" + name, Seed(0, 5, {}, cut));
        Bytes bad = frame;
        bad.back() ^= 0x5A;
        fuzzseed::Write(folder, "bad_crc_" + name, Seed(0, 6, {}, bad));
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return fuzzseed::RecordIfAsked(Record);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    TLinkor& link = Link();
    fuzzlink::SetLine(std::span(data + 2, size - 2));
    short rc = 0;
    switch (data[0] % 3) {
        case 0:  // a command and its answer
            link.CommandBegin(0x04, 0x30);
            link.CommandFinish();
            rc = link.CommandExec();
            break;
        case 1:  // an answer collected by itself
            rc = link.AnswRead();
            break;
        default: {  // a whole command method over the line
            uchar phase = 0, curDoc = 0, docData = 0, shift = 0, warnings = 0;
            TDateTime when;
            auto number = std::make_unique<char[]>(Cp866Utf8Capacity(16));
            ulong32 doc = 0;
            rc = link.DOKAR_30(0, &phase, &curDoc, &docData, &shift, &warnings, &when,
                               {number.get(), Cp866Utf8Capacity(16)}, &doc);
            return 0;
        }
    }
    if (rc == 0 || (rc >= 0x300 && rc < 0x400)) {
        CheckAnswer(link);
        ReadFields(link, data[1]);
    }
    return 0;
}
