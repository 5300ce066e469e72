// The diagnostic test's main sequence. Every command's failure is a result-code bit; the report
// element that would have held the answer is left out.
#include "tavrel/diagnostic.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "linkor/errors.h"
#include "quillet/text.h"
#include "tavrel/report_values.h"

namespace tavrel {

namespace {

constexpr short kNoAnswerByte = linkor::err::kTimeout;         // 0x20D
constexpr short kAnswered01 = linkor::err::kDriveBase + 0x01;  // 0x301
constexpr short kAnswered04 = linkor::err::kDriveBase + 0x04;  // 0x304
// Section number that TransportFailure looks for; it separates a broken exchange from a drive that
// answered with a refusal code.
constexpr ushort kTransportSection = 0x0200;
// Counts all calls, the first one included.
constexpr int kVersionTries = 5;
constexpr ushort kTagDriveNumber = 1041, kTagOfdInn = 1017, kTagUserName = 1048;
constexpr ulong32 kMinFreePages = 128, kMinOfdFreePages = 64;
// kProbeLimit caps how far the probes go from the first unsent document; kProbeWindow is how far
// back from the highest number ProbeDocuments starts.
constexpr ulong32 kProbeLimit = 10, kProbeWindow = 20;
constexpr ushort kAreaBuffer = 512;

// Copies up to the first NUL, so the buffer must hold one. The callers zero their buffers
// beforehand, and one left untouched by a query gives an empty string.
std::string Text(const char* buffer) {
    return std::string(buffer);
}

// What the test knows as it goes; the header's held values are written at the end.
struct TestState {
    // Takes the command interface out of the connection once; both must stay alive for the whole
    // run.
    TestState(TDokar& c, Progress& p, ReportDocument& d, const DiagnosticOptions& o)
        : connection(c), fn(*c.GetFN()), progress(p), doc(d), options(o) {}

    // References to the caller's objects: nothing here is owned.
    TDokar& connection;
    TLinkor& fn;
    Progress& progress;
    ReportDocument& doc;
    const DiagnosticOptions& options;

    // Bits are only ORed in, so a later step cannot clear an earlier finding.
    ulong32 code = 0;
    ArcState arcState = ArcState::NotDone;
    // Filled by StepMemoryCheck alone, and only for the areas it had to ask about.
    MemoryPages freePages;
    // ffdCurrent is the version settled in StepCurrentState. ffdWorking starts equal to it and is
    // handed by pointer to the archive reads; StepRegistrations compares the two at the end.
    uchar ffdCurrent = 0, ffdOfDrive = 1, ffdWorking = 0;

    // Status answers.
    uchar phase = 0, curDoc = 0, docData = 0, shiftState = 0, warnings = 0;
    TDateTime dateTime;
    std::string number30, number31;
    ulong32 lastDoc = 0;
    ushort shiftNumber = 0, receiptNumber = 0;
    TDateTime validTo;
    uchar regsLeft = 0, regsDone = 0;
    ulong32 lastRegDocNum = 0;  // document number of the last registration read

    // Values collected for Finish. StepIdentity and the registrations write first; StepCryptoData
    // only fills what is still empty.
    ReportOutcome held;

    // Bit 0x2 when the last command was answered with code 04.
    void Check04(short rc) {
        if (rc == kAnswered04) code |= result::kCryptoAnswered04;
    }
    // Looks at the error object, not at a return code, so it must be asked before the next command
    // is sent.
    bool TransportFailure() const { return fn.ErrorObj.InSect(kTransportSection); }

    bool StepVersionQuery();
    void Firmware(short versionRc, const char* version, uchar firmwareType);
    short StepStatusQueries();
    void StepIdentity();
    void StepCurrentState();
    void StepMemoryCheck();
    void StepLastDocument();
    void StepRegistrations();
    bool StepRegistration(unsigned i, RegistrationRecord& rec);
    void StepCryptoData();
    void StepOperatorMessage();
    void StepMemoryAreas();
};

// Step: the version query, asked again while no answer byte arrives.
bool TestState::StepVersionQuery() {
    char version[Cp866Utf8Capacity(16)] = {};
    uchar firmwareType = 15;
    short rc = 0;
    // Only the missing answer byte leads to another try; any other code ends the loop at once. An
    // answer at the third call leaves calls at 3 and sets the slow-start warning below, one at the
    // second call does not.
    int calls = 0;
    do {
        rc = fn.DOKAR_33(version, &firmwareType);
        ++calls;
    } while (rc == kNoAnswerByte && calls < kVersionTries);
    // A refusal from the drive still proves that the link works, so only a transport failure ends
    // the test here. Other codes go on to Firmware, which checks for code 04.
    if (rc != 0 && TransportFailure()) {
        code |= result::kNoLink;
        arcState = ArcState::Failed;
        return false;
    }
    if (calls > 2) code |= result::kWarnSlowStart;
    Firmware(rc, version, firmwareType);
    return true;
}

void TestState::Firmware(short versionRc, const char* version, uchar firmwareType) {
    Check04(versionRc);
    char layoutText[Cp866Utf8Capacity(16)] = {};
    uchar first = 15, second = 0;
    Check04(fn.DOKAR_6C(layoutText, &first, &second));

    // The firmware digest's answer is stored, never judged.
    std::array<std::uint8_t, 1 + 256> crc{};
    // Stays 0 when the digest query delivers nothing; the document then gets the leading byte
    // alone.
    ushort answerLen = 0;
    fn.DOKAR_68(kFirmwareCheckBlock.data(), std::span(crc).subspan(1), &answerLen);
    // Byte 0 carries the second value of DOKAR_6C and the digest follows from byte 1, hence the
    // length plus one: an answer of 32 bytes is stored as 33.
    crc[0] = second;

    std::string text = Text(version);
    ::strch(text);
    ::trim(text);
    doc.AddFirmware({text, std::span(crc).first(std::size_t(answerLen) + 1), firmwareType});
}

// The four status queries; their codes ORed.
short TestState::StepStatusQueries() {
    // The wait goes through the options' sleeper, so the caller decides how it is carried out.
    options.sleep(options.statusPause);
    char number[Cp866Utf8Capacity(16)] = {};
    short rc = fn.DOKAR_30(0, &phase, &curDoc, &docData, &shiftState, &warnings, &dateTime, number,
                           &lastDoc);
    Check04(rc);
    // ORing keeps a lone refusal readable: 0 | 0x301 | 0 is 0x301. Different codes merge into
    // another value, 0x301 | 0x304 = 0x305, which RunDiagnosticTest does not accept.
    short status = rc;
    number30 = Text(number);

    // shiftState is passed a second time, so a value delivered here replaces the one from
    // DOKAR_30.
    rc = connection.GetLastSessParam(&shiftState, &shiftNumber, &receiptNumber);
    Check04(rc);
    status |= rc;
    rc = fn.DOKAR_32(&validTo, &regsLeft, &regsDone);
    Check04(rc);
    status |= rc;
    char number2[Cp866Utf8Capacity(16)] = {};
    rc = fn.DOKAR_31(0, number2);
    Check04(rc);
    status |= rc;
    number31 = Text(number2);

    ::trim(number30);
    // A blank number is looked up in the tags of registration 1. This query is not part of the
    // returned status and sets no bit when it fails.
    if (number30.empty()) {
        char tlvNumber[32] = {};
        if (fn.DOKAR_44(1, kTagDriveNumber, std::span(tlvNumber)) == 0) number30 = Text(tlvNumber);
    }
    return status;
}

void TestState::StepIdentity() {
    // Both numbers get the same cleaning before the comparison, so padding alone cannot make them
    // differ. One empty and one filled number do count as a disagreement.
    number30 = CleanText(number30);
    number31 = CleanText(number31);
    if (number30 != number31) code |= result::kInvalidState;
    // The answer of DOKAR_31 wins. If both are empty, StepCryptoData may still supply the number.
    held.fnFctNum = number31.empty() ? number30 : number31;
    doc.SetLivePhase(phase);
}

void TestState::StepCurrentState() {
    // The guess that stands if DOKAR_3A leaves the value alone: 1 once a registration was made,
    // otherwise 0.
    if (regsDone != 0) ffdCurrent = 1;
    fn.DOKAR_3A(&ffdCurrent, &ffdOfDrive);  // an older drive does not know it: keep the guess
    ffdWorking = ffdCurrent;
    tavrel::CurrentState st;
    st.ffdOfDrive = ffdOfDrive;
    st.ffdCurrent = ffdCurrent;
    st.lifePhase = phase;
    st.curDoc = curDoc;
    st.docData = docData;
    st.sessState = shiftState;
    st.flags = warnings;
    st.dateTime = dateTime;
    st.fnNum = number30;
    st.docNum = lastDoc;
    st.recNum = receiptNumber;
    st.sessNum = shiftNumber;
    doc.AddCurrentState(st);
}

// The drive warns that its memory is nearly full: the page counts must confirm it.
void TestState::StepMemoryCheck() {
    if ((warnings & kFlagMemoryFull) == 0) return;
    ulong32 pages = 0;
    if (fn.DOKAR_GetConstFreePages(&pages) != 0) {
        code |= result::kOther;
        return;
    }
    freePages.archive = pages;
    // With 100 archive pages the warning is set and the operator area is not asked. With 200
    // archive pages the operator area decides: 50 pages give the warning, 64 give kOther, because
    // the counts do not bear out the drive's flag.
    if (pages < kMinFreePages) {
        code |= result::kWarnMemoryNearlyFull;
    } else if (fn.DOKAR_GetOFDFreePages(&pages) != 0) {
        code |= result::kOther;
    } else {
        freePages.operatorArea = pages;
        code |= pages < kMinOfdFreePages ? result::kWarnMemoryNearlyFull : result::kOther;
    }
}

// Copies the fields common to all records, then those of each kind that RepAs recognises. The
// tests are independent, so a record that fits several kinds collects the fields of each; the rest
// keep their defaults.
tavrel::LastDocument FromRecord(const RepHeader& rep) {
    tavrel::LastDocument d;
    d.type = rep.DocType;
    d.confirmSign = rep.ConfirmSign;
    d.dateTime = rep.DateTime;
    d.docNum = rep.DocNum;
    d.fiscalSign = rep.FP;
    if (const auto* r = RepAs<Rep_01>(&rep)) {
        d.inn = Text(r->INN);
        d.kkmNum = Text(r->KKMNum);
        d.nalogSign = r->NalogSign;
        d.mode = r->Mode;
    }
    if (const auto* r = RepAs<Rep_11>(&rep)) d.reason = r->Reason;
    if (const auto* r = RepAs<Rep_06>(&rep)) {
        d.inn = Text(r->INN);
        d.kkmNum = Text(r->KKMNum);
    }
    if (const auto* r = RepAs<Rep_02_05>(&rep)) d.sessNum = r->SessNum;
    if (const auto* r = RepAs<Rep_03_04_31_41>(&rep)) d.sum = r->Sum;
    if (const auto* r = RepAs<Rep_21>(&rep)) {
        d.uncnfDocCount = r->UncnfDocCount;
        d.uncnfDocDate = r->UncnfDocDate;
    }
    return d;
}

// Reads the last document twice, as a parsed record and as raw bytes. Only the first read decides
// arcState. With no documents both reads are skipped, arcState stays NotDone, and progress still
// advances twice.
void TestState::StepLastDocument() {
    if (lastDoc != 0) {
        RepPtr record;
        if (fn.DOKAR_40(lastDoc, &ffdWorking, &record, true) != 0) {
            code |= result::kConstantArea;
            arcState = ArcState::Failed;
        } else if (record) {
            doc.AddLastDocument(FromRecord(*record));
            arcState = ArcState::Succeeded;
        }
    }
    progress.Advance();
    if (lastDoc != 0) {
        std::vector<uchar> data;
        ushort len = 0;
        const short rc = fn.DOKAR_48(lastDoc, &data, &len);
        // Code 01 is accepted without a mark and merely leaves the raw data out of the report.
        if (rc != 0 && rc != kAnswered01) code |= result::kConstantArea;
        if (rc == 0 && len != 0)
            doc.AddFullDocData(std::span(data).first(std::min<std::size_t>(len, data.size())));
    }
    progress.Advance();
}

// Registration i: its report and two of its tags. False (nothing held) when a read fails.
bool TestState::StepRegistration(unsigned i, RegistrationRecord& rec) {
    char inn[Cp866Utf8Capacity(12)] = {}, kkmNum[Cp866Utf8Capacity(20)] = {},
         innOfdUnused[Cp866Utf8Capacity(12)] = {};
    uchar modeExt = 0;
    ulong32 reason = 0;
    const uchar reg = static_cast<uchar>(i);
    if (fn.DOKAR_43(reg, &ffdWorking, &rec.dateTime, inn, kkmNum, &rec.nalogSign, &rec.mode,
                    &modeExt, innOfdUnused, &reason, &rec.docNum, &rec.fiscalSign) != 0)
        return false;
    char innOfd[16] = {};
    if (fn.DOKAR_44(reg, kTagOfdInn, std::span(innOfd)) != 0) return false;
    char userName[Cp866Utf8Capacity(256)] = {};
    if (fn.DOKAR_44(reg, kTagUserName, std::span(userName)) != 0) return false;
    RepPtr record;
    // The record's content is not used; the registration counts only if its document can be read
    // from the archive.
    if (fn.DOKAR_40(rec.docNum, &ffdWorking, &record, true) != 0 || !record) return false;

    // Nothing in held changes until all four reads have succeeded. The user name and kkmNum then
    // come from the latest good registration, while the INN keeps the first non-empty value.
    rec.innOfd = CleanText(innOfd);
    rec.inn = CleanText(inn);
    rec.kkmNum = MaskText(kkmNum);
    rec.reason = reason;
    held.orgUserName = TrimText(userName);
    held.kkmNum = rec.kkmNum;
    if (held.orgUserInn.empty()) held.orgUserInn = rec.inn;
    return true;
}

void TestState::StepRegistrations() {
    doc.AddRegistrationHistory(validTo, regsDone, regsLeft);
    // Failed registrations are skipped, so a count spans from one record written to the next one
    // written, whatever lies between.
    unsigned earlier = 0;  // the record written last, 0 = none
    ulong32 earlierDocNum = 0;
    for (unsigned i = 1; i <= regsDone; ++i) {
        RegistrationRecord rec;
        if (!StepRegistration(i, rec)) {
            code |= result::kConstantArea;
            continue;
        }
        lastRegDocNum = rec.docNum;
        // Documents between one registration and the next (the last counts to the last
        // document).
        if (i == 1) rec.docCount = lastDoc;
        // Example with lastDoc 100 and registrations in documents 1 and 41: the first is written
        // with 100, the second with 100 - 41 = 59. The first is then corrected to 41 - 1 - 1 = 39,
        // the documents 2 to 40.
        if (i > 1 && i == regsDone) rec.docCount = lastDoc - rec.docNum;
        doc.AddRegistration(i, rec);
        if (i > 1 && earlier != 0)
            doc.SetRegistrationDocCount(earlier, rec.docNum - earlierDocNum - 1);
        earlier = i;
        earlierDocNum = rec.docNum;
    }
    // The archive reads were given ffdWorking by pointer; a difference now means that they changed
    // the version.
    if (ffdWorking != ffdCurrent) code |= result::kOther;
}

void TestState::StepCryptoData() {
    progress.Advance();
    tavrel::CryptoData c;
    // Returns true for every nonzero code, so the caller leaves that field empty. A transport
    // failure sets 0x4, a tolerated 01 sets nothing, and any other code sets 0x2, not just 04. The
    // command runs as the argument, so TransportFailure sees its error state.
    auto failed = [&](short rc, bool tolerate01 = false) {
        if (rc == 0) return false;
        if (TransportFailure())
            code |= result::kCryptoLink;
        else if (!(tolerate01 && rc == kAnswered01))
            code |= result::kCryptoAnswered04;
        return true;
    };

    char number[Cp866Utf8Capacity(16)] = {};
    if (!failed(fn.DOKAR_79(number))) {
        c.fnNum = CleanText(number);
        if (held.fnFctNum.empty()) held.fnFctNum = *c.fnNum;
    }
    ulong32 docNum = 0, unused = 0;
    if (!failed(fn.DOKAR_7A(&docNum, &unused), true)) c.docNum = docNum;
    ushort shiftNumber = 0;
    uchar shiftSt = 0;
    if (!failed(fn.DOKAR_7B(&shiftNumber, &shiftSt)))
        c.shift = tavrel::CryptoData::Shift{shiftNumber, shiftSt};
    TDateTime regTime;
    char inn[Cp866Utf8Capacity(12)] = {}, innOfd[Cp866Utf8Capacity(12)] = {},
         regNumber[Cp866Utf8Capacity(20)] = {};
    if (!failed(fn.DOKAR_7E(&regTime, inn, innOfd, regNumber))) {
        tavrel::CryptoData::Registration r{regTime, CleanText(innOfd), CleanText(inn),
                                           CleanText(regNumber)};
        if (held.orgUserInn.empty()) held.orgUserInn = r.inn;
        if (held.kkmNum.empty()) held.kkmNum = r.kkmNum;
        c.registration = std::move(r);
    }
    // Written even when every query failed; the fields without an answer stay empty.
    doc.AddCryptoData(c);
}

void TestState::StepOperatorMessage() {
    OfdMessage message;
    // 0 means a message was read, 1 that there is none or the command is unknown, negative that a
    // read failed. Only a failure sets a bit.
    const int read = ReadOfdMessage(fn, message);
    if (read < 0) code |= result::kArchiveMissingDoc;
    if (read == 0) {
        doc.AddOperatorMessage(
            {message.firstDocNum, message.firstDocTime, message.count, message.data});
        const ulong32 first = message.firstDocNum;
        // Up to ten documents beyond the first unsent one. With first 100 and lastDoc 500, n is 10
        // and ProbeDocuments covers 90 to 110; with lastDoc 105 it covers 85 to 105.
        const ulong32 n = std::min<ulong32>(lastDoc - first, kProbeLimit);
        if (!ProbeDocuments(fn, progress, first + n, kProbeWindow))
            code |= result::kArchiveMissingDoc;
        // Receipts are probed downwards from the document before the first unsent one, back to the
        // last registration at most. With first 100 and that registration at 95, m is 5 and
        // receipts 99 to 95 are read.
        const ulong32 m = std::min<ulong32>(first - lastRegDocNum, kProbeLimit);
        if (!ProbeReceipts(fn, progress, first - 1, m)) code |= result::kReceiptQueue;
    }
    // Also runs when the message itself was missing or failed, as long as a first document number
    // came back.
    const ulong32 first = message.firstDocNum;
    if (first != 0) {
        std::vector<std::uint8_t> tlv;
        const int rc = ReadTlvDocument(fn, first, true, tlv);
        if (rc < 0) code |= result::kArchiveMissingDoc;
        if (rc == 0) doc.AddTlvDocument(tlv);
        // Without data this only checks that the next document is there. The call clears tlv, so
        // the first document has to be added before it.
        if (first < lastDoc && ReadTlvDocument(fn, first + 1, false, tlv) < 0)
            code |= result::kArchiveMissingDoc;
    }
}

// The log area, the save area and the last internal errors. Each read gets the whole buffer:
// a short log area must not cut the other two.
void TestState::StepMemoryAreas() {
    std::array<uchar, kAreaBuffer> buf;
    progress.Advance();
    ulong32 page = 0;
    ushort pageKind = 0, len = kAreaBuffer;
    // Filled anew before each read, so bytes the drive does not deliver show as 0xFF and not as
    // leftovers of the previous area.
    buf.fill(0xFF);
    if (fn.DOKAR_6D(&page, &pageKind, buf.data(), &len) == 0)
        doc.AddLogArea(pageKind, page,
                       std::span(buf).first(std::min<std::size_t>(len, buf.size())));

    progress.Advance();
    // Both values were changed by the log read and must be reset before the next command takes
    // them.
    page = 0;
    len = kAreaBuffer;
    buf.fill(0xFF);
    if (fn.DOKAR_6E(&page, buf.data(), &len) == 0)
        doc.AddSaveArea(page, std::span(buf).first(std::min<std::size_t>(len, buf.size())));

    progress.Advance();
    len = kAreaBuffer;
    buf.fill(0xFF);
    if (fn.DOKAR_35(buf.data(), &len) == 0)
        doc.AddLastErrors(std::span(buf).first(std::min<std::size_t>(len, buf.size())));
    progress.Advance();
}

}  // namespace

// Runs the steps in a fixed order, since later ones use what earlier ones stored: lastDoc,
// regsDone, ffdWorking, lastRegDocNum. Begin comes first and Finish last on every path, so a drive
// without an answer still gets a complete document.
DiagnosticResult RunDiagnosticTest(TDokar& connection, Progress& progress,
                                   const ReportHeader& header, ReportDocument& document,
                                   const DiagnosticOptions& options) {
    TestState t(connection, progress, document, options);
    progress.Start(kDiagnosticSteps);
    document.Begin(header);
    progress.Advance();

    // Without a drive present no command is sent: the code stays 0 and arcState NotDone.
    bool answered = header.fnPresent && t.StepVersionQuery();
    if (answered) {
        const short status = t.StepStatusQueries();
        // Codes 01 and 04 are answers from a working drive, so the detailed steps still run. With
        // any other status only the operator message and the memory areas are read.
        if (status == 0 || status == kAnswered01 || status == kAnswered04) {
            t.StepIdentity();
            t.StepCurrentState();
            t.StepMemoryCheck();
            t.StepLastDocument();
            t.StepRegistrations();
            if (t.phase > 1) t.StepCryptoData();
        }
        // Depends on the phase alone, not on the status; phase stays 0 if DOKAR_30 delivered none.
        if (t.phase > 1) t.StepOperatorMessage();
        t.StepMemoryAreas();
    } else {
        // Brings the progress to its end, as the steps that would have advanced it are skipped.
        progress.Complete();
    }

    t.held.resultCode = t.code;
    t.held.arcState = t.arcState;
    document.Finish(t.held);
    return {answered, t.code, t.arcState, t.freePages};
}

}  // namespace tavrel
