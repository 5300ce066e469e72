// The diagnostic test: a fixed sequence of questions to the drive whose answers fill the test
// report and whose failures become bits of the result code (tavrel/verdicts.h). A failed
// question never stops the test: its element is left out and the sequence goes on.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <vector>

#include "dokar/TDokar.h"
#include "linkor/TLinkor.h"
#include "quillet/types.h"
#include "tavrel/connect.h"
#include "tavrel/progress.h"
#include "tavrel/report_document.h"
#include "tavrel/report_summary.h"
#include "tavrel/verdicts.h"

namespace tavrel {

// The request block of the firmware check (command 0x68). The drive answers with a digest of it
// that the report carries; the same block every time makes reports of one drive comparable.
inline constexpr std::array<std::uint8_t, 32> kFirmwareCheckBlock = {
    0x54, 0x41, 0x56, 0x52, 0x45, 0x4C, 0x2D, 0x46, 0x4E, 0x2D, 0x43, 0x48, 0x45, 0x43, 0x4B, 0x00,
    0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};

// Nominal number of progress steps of one test.
inline constexpr int kDiagnosticSteps = 29;

struct DiagnosticOptions {
    // Pause before the status queries: the drive settles after the firmware queries.
    std::chrono::milliseconds statusPause{50};
    Sleeper sleep = SleepFor;
};

struct DiagnosticResult {
    bool answered = false;  // false: no drive declared, or no answer to the version query
    ulong32 resultCode = 0;
    ArcState arcState = ArcState::NotDone;
    MemoryPages freePages;  // read when the drive flags its memory as nearly full
};

// Runs the test on `connection` and writes the whole report (header from `header`, the
// sections, the closing values) into `document`. With header.fnPresent false no command is sent.
DiagnosticResult RunDiagnosticTest(TDokar& connection, Progress& progress,
                                   const ReportHeader& header, ReportDocument& document,
                                   const DiagnosticOptions& options = {});

// ---- Steps of the test, usable on their own -------------------------------------------------

// The oldest message waiting for the fiscal data operator.
struct OfdMessage {
    std::vector<std::uint8_t> data;
    ulong32 firstDocNum = 0;
    TDateTime firstDocTime;
    ushort count = 0;
};
// 0 message read; 1 nothing waiting, or the drive has no exchange status; -1 failure.
int ReadOfdMessage(TLinkor& fn, OfdMessage& out);

// Document `docNum` in TLV form: type and length (16-bit little-endian each), then its data.
// Without data only its header is asked for. 0 read (a read that breaks off keeps what came,
// the rest zero); 1 the drive does not support the query; -1 failure.
int ReadTlvDocument(TLinkor& fn, ulong32 docNum, bool withData, std::vector<std::uint8_t>& out);

// Reads documents max(last - window, 1) .. last, one progress step each, up to the first failure.
// True when none failed.
bool ProbeDocuments(TLinkor& fn, Progress& progress, ulong32 last, ulong32 window);
// Reads the operator receipts of documents first, first - 1, ... down to but excluding
// max(first - count, 0), one progress step each, up to the first failure. True when none failed.
bool ProbeReceipts(TLinkor& fn, Progress& progress, ulong32 first, ulong32 count);

}  // namespace tavrel
