#include "save_mc_thread.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <span>

#include "quillet/files.h"
#include "archive_file.h"
#include "drive_text.h"
#include "file_sync.h"
#include "notification_file_check.h"
#include "workers.h"

namespace sorrel {
namespace {

constexpr short kWrongState = 770;  // the drive's answer 02: marking is not available now
constexpr short kNoMoreData = 776;  // the drive's answer 08: no (more) notifications
constexpr std::uint16_t kBlock = 1024;
constexpr ushort kTagOfdInn = 1017, kTagFormatVersion = 1189;
constexpr std::uint8_t kUnknownFormatVersion = 1;
constexpr std::size_t kRecordSlack = 64;  // room for the record's tag and length

}  // namespace

TSaveMcThread::TSaveMcThread(const SessionParams& params) : TSaveThread(Family::Notification) {
    dokar::FillHeaderText(header_.AppText, sizeof header_.AppText, 256, params.appText);
    Open(params);
}

TSaveMcThread::~TSaveMcThread() {
    // Execute uses the members: the thread ends before they go.
    RequestAbort();
    Join();
}

void TSaveMcThread::Open(const SessionParams& params) {
    const std::optional<DriveStatus> status = OpenDrive(params);
    if (!status) return;
    TLinkor& fn = Connection().Drive();
    ushort count = 0, third = 0;
    ulong32 first = 0, fourth = 0;
    // A failed status leaves the values 0: the download then finds nothing it may confirm.
    const short marking = fn.DOKAR_D3(1, &count, &first, &third, &fourth);
    const ulong32 queued = FirstQueuedDocument();

    std::string regNumber;
    header_.FormatVersion = kUnknownFormatVersion;
    ReadRegistrations(status->registrations, regNumber);

    dokar::FillHeaderText(header_.RegNumber, sizeof header_.RegNumber, 20, regNumber);
    header_.First = first;
    header_.End = first + count;
    header_.Count = count;
    info_.Phase = status->phase;
    CopyText(info_.FnNumber, FnNumber());
    CopyText(info_.KktRegNumber, regNumber);
    info_.LastDocNumber = status->lastDoc;
    info_.FirstQueuedDoc = queued;
    mc_ = {count, first, third, fourth};
    if (marking == kWrongState) SetState(SORREL_BAD_DRIVE_STATE);
}

void TSaveMcThread::ReadRegistrations(std::uint8_t registrations, std::string& regNumber) {
    TLinkor& fn = Connection().Drive();
    for (std::uint8_t i = 1; i <= registrations && i != 0; ++i) {
        uchar ffd = 0, nalog = 0, mode = 0, modeExt = 0;
        TDateTime when{};
        char inn[Cp866Utf8Capacity(12)] = {}, kkmNum[Cp866Utf8Capacity(20)] = {},
             innOfd[Cp866Utf8Capacity(12)] = {}, ofdInn[Cp866Utf8Capacity(12)] = {};
        ulong32 reason = 0, docNum = 0, fp = 0;
        if (fn.DOKAR_43(i, &ffd, &when, inn, kkmNum, &nalog, &mode, &modeExt, innOfd, &reason,
                        &docNum, &fp) == 0)
            regNumber = TrimRight(kkmNum);
        if (fn.DOKAR_44(i, kTagOfdInn, std::span(ofdInn)) == 0)
            CopyText(info_.OfdInn, TrimRight(ofdInn));
        if (i != registrations) continue;
        // The register's format version: tag, length, then the one value byte.
        uchar tlv[8] = {};
        ushort length = 0;
        if (fn.DOKAR_44(i, kTagFormatVersion, std::span(tlv), &length) == 0 &&
            length > dokar::kTlvHeadSize)
            header_.FormatVersion = tlv[dokar::kTlvHeadSize];
    }
}

void TSaveMcThread::Execute() {
    ClearLog();
    ClearAbort();
    // A session whose opening failed (4, 6) or whose drive refuses marking (10) has nothing to
    // download: it keeps its state and creates no file.
    if (State() != SORREL_OK) {
        SignalUnderWay();
        return;
    }
    const std::filesystem::path path = PathFromUtf8(request_.fileName);
    dokar::FillHeaderText(header_.FileName, sizeof header_.FileName, dokar::kPaddedNameSize,
                          PathToUtf8(path.filename()));

    ArchiveFileWriter file(WritingPath(path), FileKind::Notification);
    if (!file.Ok()) {
        FileFailed(file.ErrorCode());
        SignalUnderWay();
        return;
    }
    SignalUnderWay();
    // Raised for the whole exchange, confirmations included; restored when Execute returns.
    RaisedLineSpeed speed(Connection().Drive(), LayoutCode());

    std::vector<uchar> out(sizeof header_ + kRecordSlack);
    ushort outLen = 0;
    if (!Connection().Dokar().MakeKmOutTLV(FnNumber().c_str(), true,
                                           reinterpret_cast<const uchar*>(&header_), sizeof header_,
                                           out, &outLen) ||
        !file.WriteHeader(std::span(out).first(outLen))) {
        FileFailed(file.ErrorCode());
        return;
    }
    Written w = ReadNotifications(file);
    // The file gets its CRC over the whole records written, whatever stopped the reading: a
    // partial file is still a valid file of the notifications read so far.
    if (!file.Finish() && State() != SORREL_FILE_ERROR) {
        FileFailed(file.ErrorCode());
        w.complete = false;
    }
    if (w.complete && !AbortRequested() && VerifyAndConfirm(w.count, file.Crc()))
        SetState(SORREL_NO_MORE_DATA);
    if (AbortRequested() && State() != SORREL_NO_MORE_DATA) SetState(SORREL_ABORTED);
}

TSaveMcThread::Written TSaveMcThread::ReadNotifications(ArchiveFileWriter& file) {
    TLinkor& fn = Connection().Drive();
    Written w;
    std::vector<uchar> bytes, out;
    while (!AbortRequested()) {
        ushort length = 0;
        ulong32 number = 0;
        if (short rc = fn.DOKAR_D4(0, &length, &number); rc != 0) {
            if (rc == kNoMoreData) {
                w.complete = true;
            } else {
                DriveFailed(rc);
            }
            return w;
        }
        // The drive hands its notifications out in number order from the first one of the
        // status; a number out of that order would be confirmed under the wrong number.
        if (number != header_.First + w.count) {
            DriveFailed(0);
            return w;
        }
        // A notification that was not read whole is not written: the reading stops with state 6
        // and nothing is confirmed.
        if (!ReadOne(length, bytes)) return w;
        if (short rc = fn.DOKAR_D4(1, &length, &number); rc != 0 && rc != kNoMoreData) {
            DriveFailed(rc);
            return w;
        }
        out.resize(bytes.size() + kRecordSlack);
        ushort outLen = 0;
        if (!Connection().Dokar().MakeKmOutTLV(FnNumber().c_str(), false, bytes.data(),
                                               ushort(bytes.size()), out, &outLen)) {
            DriveFailed(0);  // too long for a record of the file
            return w;
        }
        if (!file.Append(std::span(out).first(outLen))) {
            FileFailed(file.ErrorCode());
            return w;
        }
        ++w.count;
        SetProgress(number);
    }
    return w;
}

bool TSaveMcThread::ReadOne(std::uint16_t length, std::vector<uchar>& bytes) {
    TLinkor& fn = Connection().Drive();
    bytes.assign(length, 0);
    for (std::uint32_t offset = 0; offset < length;) {
        const ushort block = ushort(std::min<std::uint32_t>(kBlock, length - offset));
        ushort got = 0;
        const short rc =
            fn.DOKAR_D5(ushort(offset), block, std::span(bytes).subspan(offset, block), &got);
        // Any failure, "no more data" included, and a short block leave the notification
        // incomplete.
        if (rc != 0 || got != block) {
            DriveFailed(rc);
            return false;
        }
        offset += block;
    }
    return true;
}

bool TSaveMcThread::VerifyAndConfirm(std::uint32_t written, std::uint32_t fileCrc) {
    const std::filesystem::path path = PathFromUtf8(request_.fileName);
    const NotificationFileCheck check = CheckNotificationFile(WritingPath(path), written, fileCrc);
    if (check.outcome == NotificationFileCheck::Outcome::FileError) {
        FileFailed(check.error);
        return false;
    }
    if (check.outcome == NotificationFileCheck::Outcome::BadChecksum) {
        Connection().Dokar().ErrorObj.Clear();
        DriveFailed(0);
        return false;
    }
    TLinkor& fn = Connection().Drive();
    ulong32 first = 0;
    ushort count = 0;
    if (short rc = fn.DOKAR_D6_Stat(&first, &count); rc != 0) {
        DriveFailed(rc);
        return false;
    }
    // With nothing kept the drive's first number means nothing.
    if (count != written || (count != 0 && first != header_.First)) {
        DriveFailed(0);
        return false;
    }
    // The file holds everything the drive keeps: it takes its name. It must outlive a crash or
    // power loss from here on: after the first confirmation the file is the only copy.
    if (const int error = PublishPartial(path)) {
        FileFailed(error);
        return false;
    }
    if (const int error = SyncToDisk(path)) {
        FileFailed(error);
        return false;
    }
    if (AbortRequested()) return false;
    // Once started, the confirmations run to the end: the file holds every notification.
    for (std::uint32_t l = 0; l < written; ++l) {
        if (short rc = fn.DOKAR_D6_Del(first + l, check.checksums[l]); rc != 0) {
            DriveFailed(rc);
            return false;
        }
    }
    return true;
}

std::unique_ptr<TSaveThread> MakeNotificationWorker(const SessionParams& params) {
    return std::make_unique<TSaveMcThread>(params);
}

}  // namespace sorrel
