// Speed of the checksum on every frame, of decoding a status answer and of the date conversions.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "quillet/checksum.h"
#include "quillet/datetime.h"
#include "quillet/params.h"

namespace {

std::vector<uchar> Pattern(std::size_t n) {
    std::vector<uchar> data(n);
    for (std::size_t i = 0; i < n; ++i) data[i] = static_cast<uchar>(i * 31 + 7);
    return data;
}

void BM_CalcCS16(benchmark::State& state) {
    const auto data = Pattern(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(CalcCS16(data.data(), static_cast<ushort>(data.size())));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CalcCS16)->Arg(36)->Arg(1024)->Arg(30720);

void BM_CRC16BitByBit(benchmark::State& state) {
    const auto data = Pattern(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(
            CRC16_ccitt_29B1(data.data(), static_cast<ulong32>(data.size()), 0xFFFF));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CRC16BitByBit)->Arg(1024);

// The answer to command 0x30 as the drive sends it: 5 status bytes, FNDateTime, the drive's
// number as 16 characters of text, the number of the last document.
std::vector<uchar> StatusAnswer() {
    std::vector<uchar> data = {0x03, 0x00, 0x00, 0x01, 0x08, 21, 5, 19, 12, 34};
    const std::string number = "9999078900012345";
    data.insert(data.end(), number.begin(), number.end());
    data.insert(data.end(), {0xD2, 0x04, 0x00, 0x00});
    std::vector<uchar> frame = {0x04, static_cast<uchar>(data.size() + 1), 0x00, 0x00};
    frame.insert(frame.end(), data.begin(), data.end());
    const ushort crc = CalcCS16(frame.data() + 1, static_cast<ushort>(frame.size() - 1));
    frame.push_back(static_cast<uchar>(crc));
    frame.push_back(static_cast<uchar>(crc >> 8));
    return frame;
}

void BM_ReadStatusAnswer(benchmark::State& state) {
    auto frame = StatusAnswer();
    const ushort len = static_cast<ushort>(frame.size());
    for (auto _ : state) {
        uchar* cursor = frame.data() + 4;
        ulong32 bytes[5];
        for (ulong32& b : bytes) _GetParam(frame.data(), len, &cursor, b, 32);
        TDateTime when;
        _GetParam(frame.data(), len, &cursor, when, 51);
        uchar number[17];
        ushort size = 16;
        uchar oem = 1;
        _GetParam(frame.data(), len, &cursor, number, sizeof number, &oem, 1, size, 10);
        ulong32 doc = 0;
        _GetParam(frame.data(), len, &cursor, doc, 49);
        benchmark::DoNotOptimize(bytes);
        benchmark::DoNotOptimize(when);
        benchmark::DoNotOptimize(number);
        benchmark::DoNotOptimize(doc);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReadStatusAnswer);

void BM_DateTimeToBezant(benchmark::State& state) {
    TDateTime t;
    quillet::TryEncodeDateTime({2021, 5, 19, 12, 34, 56, 0}, t);
    FNDateTime rec{};
    for (auto _ : state) {
        DateTimeToBezant(&rec, t);
        benchmark::DoNotOptimize(rec);
    }
}
BENCHMARK(BM_DateTimeToBezant);

void BM_BezantToDateTime(benchmark::State& state) {
    const FNDateTime rec{21, 5, 19, 12, 34};
    TDateTime t;
    for (auto _ : state) {
        BezantToDateTime(t, &rec);
        benchmark::DoNotOptimize(t);
    }
}
BENCHMARK(BM_BezantToDateTime);

void BM_BezantToDateTimeStr(benchmark::State& state) {
    const NKMDateTime rec{0x21, 0x05, 0x19, 0x12, 0x34, 0x56};
    char text[kBezantTextSize];
    for (auto _ : state) {
        BezantToDateTimeStr(text, sizeof text, &rec);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_BezantToDateTimeStr);

void BM_UnixRoundTrip(benchmark::State& state) {
    ulong32 s = 1621425600;
    for (auto _ : state) {
        s = UNIXdtToLong(LongToUNIXdt(s)) + 1;
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_UnixRoundTrip);

}  // namespace
