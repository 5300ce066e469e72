// TSaveArcThread: the archive download of an archive session.
//
// The constructor connects to the drive and reads what the download needs: the archive layout
// (which way documents are read), the drive's identity and counters, and the registration
// periods. Execute writes the header and then documents first, first + 1, … into an archive
// file: drives with layout code below 106 document by document with the document commands, the
// others from raw archive memory (archive_pages.h), reading on to the archive's end. Each
// document is checked (missing, unconfirmed, confirmations reappearing, broken number
// sequences); problems go to the error log and the download goes on unless the link failed.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "dokar/tlv_format.h"
#include "drive_connection.h"
#include "registration_periods.h"
#include "session_worker.h"

namespace sorrel {

class ArchiveFileWriter;
class CheckpointKeeper;
class TMyArchive;
struct CheckpointIdentity;
struct CheckpointProgress;

class TSaveArcThread final : public TSaveThread {
public:
    static constexpr std::uint8_t kRawLayout = 106;       // raw archive memory from this code on
    static constexpr std::uint8_t kFourPageLayout = 209;  // 1024-byte reads from this code on

    explicit TSaveArcThread(const SessionParams& params);
    ~TSaveArcThread() override;

    std::int32_t FirstOfShifts(std::uint32_t shifts, std::uint32_t& first) override;

private:
    struct Loop;  // the state the document loop carries from one document to the next

    void Open(const SessionParams& params);
    bool ReadPages();
    void ReadRegistrations(std::uint8_t registrations, std::string& regNumber, std::string& ofdInn);
    void Execute() override;
    // What identifies this download in a checkpoint; false when its header cannot be formed.
    bool Identity(CheckpointIdentity& identity);
    // Runs the document loop from the start, or from `from`; with a keeper, its checkpoint
    // follows every step. Whether every document asked for was read.
    bool DocumentLoop(ArchiveFileWriter& file, const std::optional<CheckpointProgress>& from,
                      CheckpointKeeper* keeper);
    // One step of the loop; false ends it.
    bool Step(Loop& loop, ArchiveFileWriter& file, TMyArchive* reader);
    // Reads a registration (kind 1) or closure (kind 2) report as a document block: its TLV
    // and, in `extra`, the block's head and tail. True when read.
    bool ReadBlock(uchar kind, ulong32 value, std::vector<uchar>& tlv, uchar* extra);
    // Reads a registration report's TLV fields (direct reading); 0 or the failing code.
    short ReadRegistrationTlv(uchar regNumber, std::vector<uchar>& tlv);
    // Reads a closure report's TLV (direct reading); 0 or the failing code.
    short ReadClosureTlv(ulong32 n, std::vector<uchar>& tlv);
    // Reads document n's own TLV (0x45, then 0x46 until its length is read): its type and as
    // many of its bytes as came; 0 or the failing code.
    short ReadDocumentTlv(ulong32 n, ushort& type, std::vector<uchar>& tlv);
    // The whole record of document n of type `docType` from its summary record: into `whole`,
    // or `whole` left empty (the summary stands, the log says so). False when the link failed.
    bool WholeDocument(ulong32 n, uchar docType, std::span<const uchar> summary,
                       std::vector<uchar>& whole);

    void Log(const std::string& message);

    std::uint32_t startPage_ = 0, indexPage_ = 0;
    dokar::ArcHeaderRec header_{};
    RegistrationPeriods periods_;
};

}  // namespace sorrel
