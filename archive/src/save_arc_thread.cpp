#include "save_arc_thread.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <span>

#include "quillet/files.h"
#include "archive_file.h"
#include "archive_pages.h"
#include "dokar/tlv_records.h"
#include "download_checkpoint.h"
#include "download_resume.h"
#include "drive_text.h"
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
constexpr char kMsgDocument[] = ", док.-";
constexpr char kMsgSummaryOnly[] =
    "Ошибка. Не удалось прочитать документ полностью, записана его сводка, док.-";
constexpr char kMsgDocSequence[] =
    "Была обнаружена ошибка в архиве ФН - нарушение последовательности номеров документов ";
constexpr char kMsgShiftSequence[] =
    "Была обнаружена ошибка в архиве ФН - нарушение последовательности номеров смен ";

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
    Open(params);
}

TSaveArcThread::~TSaveArcThread() {
    // Execute uses the members: the thread ends before they go.
    RequestAbort();
    Join();
}

void TSaveArcThread::Open(const SessionParams& params) {
    const std::optional<DriveStatus> status = OpenDrive(params, [this] { ReadPages(); });
    if (!status) return;
    const ulong32 queued = FirstQueuedDocument();

    std::string regNumber, ofdInn;
    periods_.Clear();
    ReadRegistrations(status->registrations, regNumber, ofdInn);
    periods_.End(status->lastDoc);

    dokar::FillHeaderText(header_.RegNumber, sizeof header_.RegNumber, 20, regNumber);
    header_.Shifts = status->lastShift;
    header_.Count = 0;
    header_.Crc = 0;
    info_.Phase = status->phase;
    CopyText(info_.FnNumber, FnNumber());
    CopyText(info_.KktRegNumber, regNumber);
    CopyText(info_.OfdInn, ofdInn);
    info_.LastDocNumber = status->lastDoc;
    info_.FirstQueuedDoc = queued;
    SetState(SORREL_OK);
}

bool TSaveArcThread::ReadPages() {
    TLinkor& fn = Connection().Drive();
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
    TLinkor& fn = Connection().Drive();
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
        period.ffdVersion = TagByte(fn, reg, kTagFfd).value_or(ffd);
        period.ffd = RegistrationPeriods::FormatCode(period.ffdVersion);
        regNumber = TrimRight(kkmNum);
        ofdInn = period.ofdInn;
        periods_.Add(std::move(period));
    }
    if (registrations > 0)
        header_.FormatVersion =
            TagByte(fn, registrations, kTagFormatVersion).value_or(kUnknownFormatVersion);
}

void TSaveArcThread::Log(const std::string& message) {
    AppendLog(message);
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
    const std::filesystem::path writing = WritingPath(path);
    // A device is written in place: there is nothing to continue.
    std::optional<CheckpointKeeper> keeper;
    std::optional<CheckpointProgress> from;
    if (CheckpointIdentity identity; request_.resumable && writing != path && Identity(identity)) {
        const ResumeStart plan = PlanResume(path, identity);
        SetResume(plan.info);
        if (plan.error != 0) {
            // The earlier partial file stays as it was: nothing is written over it.
            FileFailed(plan.error);
            SignalUnderWay();
            return;
        }
        from = plan.from;
        keeper.emplace(path, identity);
    } else if (writing != path) {
        // The plain start writes its partial file afresh: a checkpoint of the earlier one would
        // no longer tell it.
        std::error_code ignored;
        std::filesystem::remove(CheckpointPath(path), ignored);
    }
    std::optional<ArchiveFileWriter> file;
    if (from)
        file.emplace(writing, FileKind::Archive,
                     ArchiveFileWriter::Continuation{from->fileSize, from->crc});
    else
        file.emplace(writing, FileKind::Archive);
    if (!file->Ok()) {
        FileFailed(file->ErrorCode());
        SignalUnderWay();
        return;
    }
    // A download of nothing ends at once: its caller is told the end state instead.
    if (request_.count != 0) SignalUnderWay();
    bool complete = false;
    {
        RaisedLineSpeed speed(Connection().Drive(), layout_);
        complete = DocumentLoop(*file, from, keeper ? &*keeper : nullptr);
    }
    if (!file->Finish() && State() != SORREL_FILE_ERROR && file->ErrorCode() != 0) {
        FileFailed(file->ErrorCode());
        complete = false;
    }
    // Only a complete archive takes the file's name; any other keeps the name that says it is
    // not, and the checkpoint that continues it. The host learns of the end only once the file
    // has its name: it may close the session (which asks for an abort) as soon as it sees the
    // end state.
    if (complete) {
        if (const int error = PublishPartial(path)) {
            FileFailed(error);
            complete = false;
        } else {
            if (keeper) keeper->Discard();
            SetState(SORREL_NO_MORE_DATA);
        }
    } else if (AbortRequested()) {
        SetState(SORREL_ABORTED);
    }
    if (!complete && keeper) keeper->Final();
}

bool TSaveArcThread::Identity(CheckpointIdentity& identity) {
    std::array<uchar, kOutput> output;
    ushort outLen = 0;
    Rep_Confirmation none{};
    std::array<uchar, kExtra> extra{};
    if (!Connection().Dokar().MakeTLV_new(false, FnNumber().c_str(), &none, 0, &header_, 0, 0,
                                          extra.data(), 0, output, &outLen) ||
        outLen != identity.header.size())
        return false;
    std::copy_n(output.begin(), outLen, identity.header.begin());
    identity.lastDoc = info_.LastDocNumber;
    identity.first = request_.first;
    identity.count = request_.count;
    identity.errorRecords = request_.errorRecords;
    identity.fullDocuments = request_.fullDocuments;
    identity.layout = layout_;
    identity.startPage = startPage_;
    identity.indexPage = indexPage_;
    return true;
}

// What one document step hands to the next.
struct TSaveArcThread::Loop {
    std::uint32_t i = 0;
    bool docSequenceBroken = false;
    bool shiftSequenceBroken = false;
    std::optional<ushort> lastShift;
    std::optional<std::size_t> unconfirmedPeriod;  // the period last seen without confirmation
    bool complete = false;                         // every document asked for was read

    static Loop From(const CheckpointProgress& p) {
        Loop loop;
        loop.i = p.nextStep;
        loop.docSequenceBroken = p.docSequenceBroken;
        loop.shiftSequenceBroken = p.shiftSequenceBroken;
        loop.lastShift = p.lastShift;
        if (p.unconfirmedPeriod) loop.unconfirmedPeriod = *p.unconfirmedPeriod;
        return loop;
    }
    // After step i, done.
    CheckpointProgress Done(std::uint32_t progress, const ArchiveFileWriter& file,
                            const TMyArchive* reader) const {
        CheckpointProgress p;
        p.nextStep = i + 1;
        p.progress = progress;
        p.fileSize = file.Size();
        p.crc = file.Crc();
        if (reader != nullptr) {
            const TMyArchive::Position at = reader->Where();
            p.readerPage = at.page;
            p.readerOffset = at.offset;
        }
        p.docSequenceBroken = docSequenceBroken;
        p.shiftSequenceBroken = shiftSequenceBroken;
        p.lastShift = lastShift;
        if (unconfirmedPeriod) p.unconfirmedPeriod = std::uint32_t(*unconfirmedPeriod);
        return p;
    }
};

bool TSaveArcThread::DocumentLoop(ArchiveFileWriter& file,
                                  const std::optional<CheckpointProgress>& from,
                                  CheckpointKeeper* keeper) {
    std::unique_ptr<DrivePages> pages;
    std::unique_ptr<TMyArchive> reader;
    // Past the first document, a continued download takes up the reader where it stood.
    const bool readerMoved = from && from->nextStep > 1;
    if (layout_ >= kRawLayout) {
        pages = std::make_unique<DrivePages>(Connection().Drive());
        reader = std::make_unique<TMyArchive>(*pages, startPage_, indexPage_,
                                              layout_ >= kFourPageLayout ? 4 : 1);
        if (readerMoved) {
            reader->MoveTo({from->readerPage, from->readerOffset});
        } else if (request_.first > 1) {
            if (short rc = reader->SeekTo(request_.first); rc != 0) {
                // Nothing is written: the file stays empty.
                if (rc == kEndOfArchive) Log(kMsgBrokenArchive);
                DriveFailed(rc == kEndOfArchive ? 0 : rc);
                return false;
            }
        }
    }
    Loop loop = from ? Loop::From(*from) : Loop{};
    if (from) SetProgress(from->progress);
    // The header is written even when the abort came first, so that the file is whole.
    for (; loop.i == 0 || !AbortRequested(); ++loop.i) {
        if (!Step(loop, file, reader.get())) break;
        if (keeper != nullptr) keeper->Stepped(loop.Done(Progress(), file, reader.get()), file);
    }

    if (loop.docSequenceBroken)
        Log(kMsgDocSequence);
    else if (loop.shiftSequenceBroken)
        Log(kMsgShiftSequence);
    return loop.complete;
}

bool TSaveArcThread::Step(Loop& loop, ArchiveFileWriter& file, TMyArchive* reader) {
    TLinkor& fn = Connection().Drive();
    TDokar& dokar = Connection().Dokar();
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
                loop.complete = true;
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
                loop.complete = true;
                return false;
            }
            flag = 1;
            RawDocument doc;
            doc.confirmation = confirmation;
            const short rc = reader->Next(doc);
            if (rc == kEndOfArchive) {
                if (i > count) {
                    loop.complete = true;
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
                                             FnNumber().c_str(), tlv.data(), ushort(tlv.size()));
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
        // The record's tag 1209 is the format version itself (1.05 is 2), not the code that
        // chose the document command.
        formed = dokar.MakeTLV_new(period.autonomous, FnNumber().c_str(), &confirmation,
                                   period.ffdVersion, data, flag, docType, extra.data(), extraLen,
                                   output, &outLen);
        if (!formed) {
            outLen = 0;
            logged(kMsgNotFormed + (i > 0 ? kMsgDocument + std::to_string(n) : std::string()));
        }
    }
    // A document that was read is never dropped silently: when it has no record, an error
    // record naming it takes its place, whichever way the download was started.
    const bool readNotFormed = read && !formed && i > 0;
    if (!formed && i > 0 && (request_.errorRecords || readNotFormed) && !message.empty()) {
        if (!dokar.MakeErrTLV(message, output, &outLen)) outLen = 0;
    }

    // Asked for whole documents, a formed summary gives way to the drive's own TLV.
    std::vector<uchar> whole;
    if (formed && i > 0 && request_.fullDocuments &&
        !WholeDocument(n, docType, std::span<const uchar>(output).first(outLen), whole))
        return false;

    if (outLen > 0) {
        const auto bytes =
            whole.empty() ? std::span<const uchar>(output).first(outLen) : std::span(whole);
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
    TLinkor& fn = Connection().Drive();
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
    TLinkor& fn = Connection().Drive();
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
    ushort type = 0;
    const short rc = ReadDocumentTlv(n, type, tlv);
    return rc == kEndOfArchive && !tlv.empty() ? 0 : rc;
}

short TSaveArcThread::ReadDocumentTlv(ulong32 n, ushort& type, std::vector<uchar>& tlv) {
    TLinkor& fn = Connection().Drive();
    tlv.clear();
    ushort total = 0;
    short rc = fn.DOKAR_45(n, &type, &total);
    if (rc == 0) tlv.resize(total);
    std::size_t have = 0;
    // One field per 0x46; a field that runs past the length told is cut there.
    while (rc == 0 && have < total) {
        ushort len = ushort(total - have);
        rc = fn.DOKAR_46(tlv.data() + have, &len);
        if (rc == 0 && len == 0) break;
        if (rc == 0) have += len;
    }
    tlv.resize(have);
    return rc;
}

bool TSaveArcThread::WholeDocument(ulong32 n, uchar docType, std::span<const uchar> summary,
                                   std::vector<uchar>& whole) {
    whole.clear();
    ushort type = 0;
    std::vector<uchar> tlv;
    const short rc = ReadDocumentTlv(n, type, tlv);
    if (rc != 0 && rc < kTransportLimit) {
        // The link is gone: the document is read again, whole, when the download continues.
        Log(kMsgDriveError + Connection().Dokar().ErrorObj.GetErrName(ushort(rc)));
        DriveFailed(rc);
        return false;
    }
    std::size_t length = 0;
    // The drive's TLV must be the document the summary is of, and whole.
    if (rc == 0 && type == docType) {
        whole.resize(dokar::kMaxFullDocumentRecord);
        if (!dokar::MakeFullDocumentRecord(summary, type, tlv, whole, length)) length = 0;
        whole.resize(length);
    }
    if (whole.empty()) Log(kMsgSummaryOnly + std::to_string(n));
    return true;
}

std::int32_t TSaveArcThread::FirstOfShifts(std::uint32_t shifts, std::uint32_t& first) {
    first = 1;
    if (State() != SORREL_OK) return State();
    const std::uint32_t lastShift = header_.Shifts;
    if (shifts >= lastShift) return SORREL_OK;
    const std::uint32_t wanted = lastShift - shifts + 1;
    TLinkor& fn = Connection().Drive();
    // Back from the last document to the opening of the first shift wanted: one summary each.
    for (ulong32 n = info_.LastDocNumber; n >= 1; --n) {
        RepPtr record;
        uchar format = 0;
        const short rc = fn.DOKAR_40(n, &format, &record, true);
        if (rc == kEndOfArchive) continue;  // a document the drive cannot find is passed over
        if (rc != 0) return SORREL_DRIVE_FATAL;
        const auto* shift = record ? RepAs<Rep_02_05>(record.get()) : nullptr;
        if (shift != nullptr && record->DocType == 2 && shift->SessNum <= wanted) {
            first = n;
            break;
        }
    }
    return SORREL_OK;
}

}  // namespace sorrel
