#include "save_arc_thread.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <span>
#include <thread>

#include "quillet/files.h"
#include "archive_file.h"
#include "archive_pages.h"
#include "workers.h"

namespace sorrel {
namespace {

constexpr short kTransportLimit = 768;  // codes below: the link failed, nothing more can be read
constexpr ushort kTagOfdInn = 1017, kTagFormatVersion = 1189, kTagFfd = 1209;
constexpr ushort kAllTags = 0xFFFF;
constexpr uchar kUnknownFormatVersion = 1;
constexpr std::size_t kTlvLimit = 2048;  // registration and closure TLV collected at most
constexpr std::size_t kOutput = dokar::kMaxDocumentRecord;
constexpr std::size_t kExtra = 64;
constexpr std::size_t kBlockHead = 32, kBlockTail = 10;
constexpr ushort kBlockExtra = kBlockHead + kBlockTail;  // drive bytes of a block kept as extra

constexpr char kMsgNotFound[] = "Ошибка. Не найден док.-";
constexpr char kMsgNoConfirmation[] = "Ошибка. Нет кв-ии к док.-";
constexpr char kMsgReappeared[] =
    "Ошибка. Подтверждения ОФД вновь появились после периода отсутсвия, на документе - ";
constexpr char kMsgBrokenArchive[] = "Ошибка - нарушена струкура арх.";
constexpr char kMsgDriveError[] = "Ошибка ФН - ";
constexpr char kMsgNoRegistration[] = "Ошибка. Не удалось найти отчет о регистрации - ";
constexpr char kMsgNoClosure[] = "Ошибка. Не удалось найти отчет о закрытии ФН";
constexpr char kMsgNotFormed[] = "Ошибка. Не удалось сформировать TLV структуру";
constexpr char kMsgDocSequence[] =
    "Была обнаружена ошибка в архиве ФН - нарушение последовательности номеров документов ";
constexpr char kMsgShiftSequence[] =
    "Была обнаружена ошибка в архиве ФН - нарушение последовательности номеров смен ";

std::string TrimRight(const char* text) {
    std::string s(text);
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

template <std::size_t N>
void CopyText(char (&field)[N], const std::string& text) {
    const std::size_t n = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

// The one value byte of a tag read whole (tag, length, value); nothing when it failed.
std::optional<uchar> TagByte(TLinkor& fn, uchar regNumber, ushort tag) {
    uchar tlv[8] = {};
    ushort length = 0;
    if (fn.DOKAR_44(regNumber, tag, std::span(tlv), &length) != 0 || length <= dokar::kTlvHeadSize)
        return std::nullopt;
    return tlv[dokar::kTlvHeadSize];
}

}  // namespace

std::unique_ptr<TSaveThread> MakeArchiveWorker(const SessionParams& params) {
    return std::make_unique<TSaveArcThread>(params);
}

TSaveArcThread::TSaveArcThread(const SessionParams& params) : TSaveThread(Family::Archive) {
    dokar::FillHeaderText(header_.AppText, sizeof header_.AppText, 256, params.appText);
    connection_ = std::make_unique<DriveConnection>(params.port, params.link);
    if (!connection_->Ok()) {
        SetState(SORREL_PORT_ERROR);
        return;
    }
    Open();
}

TSaveArcThread::~TSaveArcThread() {
    // Execute uses the connection: the thread ends before the members go.
    RequestAbort();
    Join();
}

void TSaveArcThread::Open() {
    TLinkor& fn = connection_->Drive();
    std::uint8_t layoutFirst = 0;
    char layoutText[64] = {};
    if (short rc = fn.DOKAR_6C(layoutText, &layoutFirst, &layout_); rc != 0) {
        DriveFailed(rc);
        return;
    }
    ReadPages();
    // The drive needs a moment after the layout queries before the status commands.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    uchar phase = 0, shiftState = 0, regsLeft = 0, regsDone = 0;
    ushort shift = 0;
    char number[Cp866Utf8Capacity(16)] = {};
    ulong32 lastDoc = 0;
    TDateTime validTo{};
    short rc =
        fn.DOKAR_30(0, &phase, nullptr, nullptr, &shiftState, nullptr, nullptr, number, &lastDoc);
    if (rc == 0) rc = connection_->Dokar().GetLastSessParam(&shiftState, &shift, nullptr);
    if (rc == 0) rc = fn.DOKAR_32(&validTo, &regsLeft, &regsDone);
    if (rc != 0) {
        DriveFailed(rc);
        return;
    }
    fnNumber_ = TrimRight(number);

    ulong32 queued = 0;
    if (fn.DOKAR_20(nullptr, nullptr, nullptr, &queued, nullptr) != 0) queued = 0;

    std::string regNumber, ofdInn;
    periods_.Clear();
    ReadRegistrations(regsDone, regNumber, ofdInn);
    periods_.End(lastDoc);

    dokar::FillHeaderText(header_.RegNumber, sizeof header_.RegNumber, 20, regNumber);
    header_.Shifts = shift;
    header_.Count = 0;
    header_.Crc = 0;
    info_.Phase = phase;
    CopyText(info_.FnNumber, fnNumber_);
    CopyText(info_.KktRegNumber, regNumber);
    CopyText(info_.OfdInn, ofdInn);
    info_.LastDocNumber = lastDoc;
    info_.FirstQueuedDoc = queued;
    SetState(SORREL_OK);
}

bool TSaveArcThread::ReadPages() {
    TLinkor& fn = connection_->Drive();
    ulong32 first = 0, start = 0, third = 0, fourth = 0, index = 0;
    if (fn.DOKAR_GetSatrtPages(&first, &start, &third, &fourth, &index) == 0) {
        // A drive that tells its pages has the newest layout.
        startPage_ = start;
        indexPage_ = index;
        layout_ = 255;
        return true;
    }
    uchar kind = 0;
    ushort second = 0, pageSize = 0;
    const bool large = fn.DOKAR_71(&kind, &second, &pageSize) == 0 && pageSize == 512;
    indexPage_ = large ? 0x3B0 : layout_ > 110 ? 0x1B0 : layout_ > 105 ? 0xB0 : 0;
    startPage_ = large ? 0x400 : layout_ >= 112 ? 0x200 : 0x100;
    return false;
}

void TSaveArcThread::ReadRegistrations(std::uint8_t registrations, std::string& regNumber,
                                       std::string& ofdInn) {
    TLinkor& fn = connection_->Drive();
    header_.FormatVersion = kUnknownFormatVersion;
    for (unsigned i = 1; i <= registrations; ++i) {
        const uchar reg = uchar(i);
        uchar ffd = 0, nalog = 0, mode = 0, modeExt = 0;
        TDateTime when{};
        char inn[Cp866Utf8Capacity(12)] = {}, kkmNum[Cp866Utf8Capacity(20)] = {},
             innOfd[Cp866Utf8Capacity(12)] = {}, text[Cp866Utf8Capacity(12)] = {};
        ulong32 reason = 0, docNum = 0, fp = 0;
        // A registration that cannot be read opens no period: its documents count to the one
        // before.
        if (fn.DOKAR_43(reg, &ffd, &when, inn, kkmNum, &nalog, &mode, &modeExt, innOfd, &reason,
                        &docNum, &fp) != 0)
            continue;
        RegPeriod period;
        period.firstDoc = docNum;
        period.mode = mode;
        period.regNumber = reg;
        if (fn.DOKAR_44(reg, kTagOfdInn, std::span(text)) == 0) period.ofdInn = TrimRight(text);
        period.ffd = RegistrationPeriods::FormatCode(TagByte(fn, reg, kTagFfd).value_or(ffd));
        regNumber = TrimRight(kkmNum);
        ofdInn = period.ofdInn;
        periods_.Add(std::move(period));
    }
    if (registrations > 0)
        header_.FormatVersion =
            TagByte(fn, registrations, kTagFormatVersion).value_or(kUnknownFormatVersion);
}

std::int32_t TSaveArcThread::CheckSameDrive() {
    return connection_->HoldsDrive(fnNumber_) ? SORREL_OK : SORREL_DRIVE_CHANGED;
}

void TSaveArcThread::Log(const std::string& message) {
    AppendLog(message);
}

void TSaveArcThread::DriveFailed(short code) {
    SetDriveErrorName(connection_->ErrorName(code));
    SetState(SORREL_DRIVE_FATAL);
}

void TSaveArcThread::Execute() {
    ClearLog();
    ClearAbort();
    // A session whose opening failed (4, 6) has no drive to read: it keeps its state and
    // creates no file.
    if (State() != SORREL_OK) {
        SignalUnderWay();
        return;
    }
    const std::filesystem::path path = PathFromUtf8(request_.fileName);
    dokar::FillHeaderText(header_.FileName, sizeof header_.FileName, dokar::kPaddedNameSize,
                          PathToUtf8(path.filename()));
    header_.Count = request_.count;
    ArchiveFileWriter file(path, FileKind::Archive);
    if (!file.Ok()) {
        FileFailed(file.ErrorCode());
        SignalUnderWay();
        return;
    }
    // A download of nothing ends at once: its caller is told the end state instead.
    if (request_.count != 0) SignalUnderWay();
    {
        RaisedLineSpeed speed(connection_->Drive(), layout_);
        DocumentLoop(file);
    }
    if (!file.Finish() && State() != SORREL_FILE_ERROR && file.ErrorCode() != 0)
        FileFailed(file.ErrorCode());
    if (AbortRequested()) SetState(SORREL_ABORTED);
}

// What one document step hands to the next.
struct TSaveArcThread::Loop {
    std::uint32_t i = 0;
    bool docSequenceBroken = false;
    bool shiftSequenceBroken = false;
    std::optional<ushort> lastShift;
    std::optional<std::size_t> unconfirmedPeriod;  // the period last seen without confirmation
};

void TSaveArcThread::DocumentLoop(ArchiveFileWriter& file) {
    std::unique_ptr<DrivePages> pages;
    std::unique_ptr<TMyArchive> reader;
    if (layout_ >= kRawLayout) {
        pages = std::make_unique<DrivePages>(connection_->Drive());
        reader = std::make_unique<TMyArchive>(*pages, startPage_, indexPage_,
                                              layout_ >= kFourPageLayout ? 4 : 1);
        if (request_.first > 1) {
            if (short rc = reader->SeekTo(request_.first); rc != 0) {
                // Nothing is written: the file stays empty.
                if (rc == kEndOfArchive) Log(kMsgBrokenArchive);
                DriveFailed(rc == kEndOfArchive ? 0 : rc);
                return;
            }
        }
    }
    // The header is written even when the abort came first, so that the file is whole.
    Loop loop;
    for (; loop.i == 0 || !AbortRequested(); ++loop.i)
        if (!Step(loop, file, reader.get())) break;

    if (loop.docSequenceBroken)
        Log(kMsgDocSequence);
    else if (loop.shiftSequenceBroken)
        Log(kMsgShiftSequence);
}

bool TSaveArcThread::Step(Loop& loop, ArchiveFileWriter& file, TMyArchive* reader) {
    TLinkor& fn = connection_->Drive();
    TDokar& dokar = connection_->Dokar();
    const std::uint32_t i = loop.i;
    const std::uint32_t count = request_.count;
    std::string message;
    SetState(SORREL_OK);
    RepPtr record;
    uchar docType = 0;
    uchar flag = 0;
    bool read = false;
    Rep_Confirmation confirmation{};
    PeriodOf period;
    const std::uint32_t n = i == 0 ? 0 : request_.first + i - 1;

    const auto logged = [&](std::string text) {
        message = std::move(text);
        Log(message);
    };

    if (i == 0) {
        read = true;
    } else {
        period = periods_.Find(n);
        CopyText(confirmation.OfdInn, period.ofdInn);
        if (reader == nullptr) {
            if (count == 0 || i > count) {
                SetState(SORREL_NO_MORE_DATA);
                return false;
            }
            uchar format = 0;
            short rc = period.ffd >= 3 ? fn.DOKAR_50(n, &format, &record, &flag, true)
                                       : fn.DOKAR_40(n, &format, &record, true);
            if (rc == 0 && !record) rc = kEndOfArchive;  // a document without a record form
            if (rc != 0) {
                logged(kMsgNotFound + std::to_string(n));
                if (rc != kEndOfArchive) DriveFailed(rc);
                if (rc < kTransportLimit) return false;
            } else {
                docType = record->DocType;
                if (!period.autonomous) {
                    rc = fn.DOKAR_41(n, &confirmation, true);
                    if (rc != 0) {
                        logged(kMsgNoConfirmation + std::to_string(n));
                        if (rc != kEndOfArchive) DriveFailed(rc);
                        loop.unconfirmedPeriod = period.index;
                        if (rc < kTransportLimit) return false;
                    } else if (loop.unconfirmedPeriod == period.index) {
                        logged(kMsgReappeared + std::to_string(n));
                        loop.unconfirmedPeriod.reset();
                    }
                }
                read = true;
            }
        } else {
            if (count == 0) {
                SetState(SORREL_NO_MORE_DATA);
                return false;
            }
            flag = 1;
            RawDocument doc;
            doc.confirmation = confirmation;
            const short rc = reader->Next(doc);
            if (rc == kEndOfArchive) {
                if (i > count) {
                    SetState(SORREL_NO_MORE_DATA);
                } else {
                    Log(kMsgBrokenArchive);
                    DriveFailed(0);
                }
                return false;
            }
            if (rc != 0) {
                // The reader cannot get past memory it cannot read: reading on would only ask
                // for the same pages again.
                logged(kMsgDriveError + dokar.ErrorObj.GetErrName(ushort(rc)));
                DriveFailed(rc);
                return false;
            } else {
                if (doc.docNum != n) loop.docSequenceBroken = true;
                // A record kept without a document form (long form of a report) is passed over.
                read = doc.record != nullptr;
                record = std::move(doc.record);
                docType = doc.docType;
                confirmation = doc.confirmation;
                const ulong32 queued = info_.FirstQueuedDoc;
                if (read && !period.autonomous) {
                    if ((queued == 0 || doc.docNum < queued) && !confirmation.Present) {
                        logged(kMsgNoConfirmation + std::to_string(n));
                        loop.unconfirmedPeriod = period.index;
                    } else if (loop.unconfirmedPeriod == period.index) {
                        logged(kMsgReappeared + std::to_string(n));
                        loop.unconfirmedPeriod.reset();
                    }
                }
            }
        }
    }

    std::array<uchar, kOutput> output;
    ushort outLen = 0;
    bool formed = false;
    if (read) {
        std::array<uchar, kExtra> extra{};
        ushort extraLen = 0;
        if (i > 0 && (docType == 1 || docType == 11)) {
            std::vector<uchar> tlv;
            bool found = false;
            if (reader == nullptr) {
                const short rc = ReadRegistrationTlv(period.regNumber, tlv);
                if (rc != 0 && rc != kEndOfArchive) DriveFailed(rc);
                if (rc != 0 && rc < kTransportLimit) return false;
                found = State() == SORREL_OK && !tlv.empty();
            } else if (ReadBlock(1, period.regNumber, tlv, extra.data())) {
                found = true;
                extraLen = kBlockExtra;
            }
            if (found)
                found = dokar.MakeTLV_REG105(ushort(period.index), docType, record,
                                             fnNumber_.c_str(), tlv.data(), ushort(tlv.size()));
            if (!found) logged(kMsgNoRegistration + std::to_string(period.index));
        } else if (i > 0 && docType == 6) {
            std::vector<uchar> tlv;
            bool found = false;
            if (reader == nullptr) {
                const short rc = ReadClosureTlv(n, tlv);
                if (rc != 0 && rc != kEndOfArchive) DriveFailed(rc);
                if (rc != 0 && rc < kTransportLimit) return false;
                found = State() == SORREL_OK;
            } else if (ReadBlock(2, n, tlv, extra.data())) {
                found = true;
                extraLen = kBlockExtra;
            }
            if (found) found = dokar.MakeTLV_CLOSE(tlv.data(), ushort(tlv.size()), record.get());
            if (!found && reader == nullptr) logged(kMsgNoClosure);
        }
        const void* data = i == 0 ? static_cast<const void*>(&header_) : record.get();
        formed = dokar.MakeTLV_new(period.autonomous, fnNumber_.c_str(), &confirmation, period.ffd,
                                   data, flag, docType, extra.data(), extraLen, output, &outLen);
        if (!formed) {
            outLen = 0;
            logged(kMsgNotFormed);
        }
    }
    if (!formed && i > 0 && request_.errorRecords && !message.empty()) {
        if (!dokar.MakeErrTLV(message, output, &outLen)) outLen = 0;
    }

    if (outLen > 0) {
        const auto bytes = std::span<const uchar>(output).first(outLen);
        const bool ok = i == 0 ? file.WriteHeader(bytes) : file.Append(bytes);
        if (!ok) {
            FileFailed(file.ErrorCode());
            return false;
        }
    }
    SetProgress(n);

    if (i > 0 && record) {
        if (const auto* shift = RepAs<Rep_02_05>(record.get())) {
            if (docType == 2 && loop.lastShift && shift->SessNum != ushort(*loop.lastShift + 1))
                loop.shiftSequenceBroken = true;
            loop.lastShift = shift->SessNum;
        }
    }
    return true;
}

bool TSaveArcThread::ReadBlock(uchar kind, ulong32 value, std::vector<uchar>& tlv, uchar* extra) {
    TLinkor& fn = connection_->Drive();
    ushort length = 0;
    tlv.assign(kTlvLimit, 0);
    ushort valueLen = 0;
    bool ok = fn.DOKAR_49(kind, value, &length) == 0 &&
              fn.DOKAR_4A(0, length, extra, tlv, &valueLen, extra + kBlockHead) == 0;
    fn.DOKAR_4B();
    tlv.resize(ok ? std::min<std::size_t>(std::size_t(valueLen) + kBlockTail, kTlvLimit) : 0);
    return ok;
}

short TSaveArcThread::ReadRegistrationTlv(uchar regNumber, std::vector<uchar>& tlv) {
    TLinkor& fn = connection_->Drive();
    tlv.clear();
    short rc = fn.DOKAR_44(regNumber, kAllTags);
    std::array<uchar, kTlvLimit + dokar::kTlvHeadSize> chunk;
    while (rc == 0 && tlv.size() <= kTlvLimit) {
        ushort len = 0;
        rc = fn.DOKAR_47(chunk, &len);
        if (rc == 0) tlv.insert(tlv.end(), chunk.begin(), chunk.begin() + len);
    }
    // The drive ends the list with "no more data".
    return rc == kEndOfArchive ? 0 : rc;
}

short TSaveArcThread::ReadClosureTlv(ulong32 n, std::vector<uchar>& tlv) {
    TLinkor& fn = connection_->Drive();
    tlv.clear();
    ushort type = 0, total = 0;
    short rc = fn.DOKAR_45(n, &type, &total);
    std::array<uchar, kTlvLimit + dokar::kTlvHeadSize> chunk;
    while (rc == 0 && tlv.size() < total) {
        ushort len = ushort(std::min<std::size_t>(chunk.size(), total - tlv.size()));
        rc = fn.DOKAR_46(chunk.data(), &len);
        if (rc == 0) tlv.insert(tlv.end(), chunk.begin(), chunk.begin() + len);
        if (rc == 0 && len == 0) break;
    }
    return rc == kEndOfArchive && !tlv.empty() ? 0 : rc;
}

}  // namespace sorrel
