// Forming archive and notification file contents: the file headers, one TLV record per fiscal
// document, error and notification records, and the reverse step for older drives that deliver
// their registration and closure reports as TLV (rebuilding the document record from it).
//
// Document records use the fiscal data format's tags: the document's type as the outer tag
// (1, 2, 3, 4, 5, 6, 7, 11, 21, 31, 41), inside it 1040 document number, 1012 date-time, 1041 drive
// number, 1077 fiscal sign, 1209 format version and the fields of the document kind; an operator's
// confirmation is the nested structure 7 (1017 operator INN, 1012 date-time, 1078 operator's sign).
// Texts are code page 866; integers and amounts little-endian, amounts in kopecks, date-times as
// 32-bit seconds since 1970 in the register's local time.
//
// Every function writes at most out.size() bytes and fails (false, outLen 0) when the result
// does not fit. Reentrant.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "dokar/tlv_format.h"
#include "linkor/reports.h"

namespace dokar {

// The 358-byte archive file header (CRC field 0) from the header data and the drive number.
bool MakeArchiveHeader(const ArcHeaderRec& rec, std::string_view fnNumber, std::span<uchar> out,
                       std::size_t& outLen);
// The 375-byte notification file header (CRC field 0).
bool MakeNotificationHeader(const McHeaderRec& rec, std::string_view fnNumber, std::span<uchar> out,
                            std::size_t& outLen);

// What the archive download knows about a document besides its record.
struct DocumentContext {
    bool autonomous = false;                         // registration period in autonomous mode
    std::string_view fnNumber;                       // drive number
    const Rep_Confirmation* confirmation = nullptr;  // written when Present is set
    uchar formatCode = 0;          // period's format version (tag 1209), 0 unknown
    std::span<const uchar> extra;  // drive TLV to append (raw bytes when not TLV)
};

// One fiscal document record (at most kMaxDocumentRecord bytes). False for a record whose DocType
// does not match it, or one that does not fit.
bool MakeDocumentRecord(const RepHeader& rec, const DocumentContext& context, std::span<uchar> out,
                        std::size_t& outLen);

// A whole document record: the document's own TLV as the drive delivers it (0x45/0x46: its
// fields, items and all, one after the other) under the outer tag `docType`, with the fields of
// its summary record (`summary`, as MakeDocumentRecord formed it) that the drive's TLV lacks: the
// number, date-time, drive number and fiscal sign in front, the rest (format version, the
// operator's confirmation, structure 7) after the drive's fields; the summary's undecoded drive
// bytes (0xFF02) are left out. At most kMaxFullDocumentRecord bytes. False when either input is not whole TLV, the drive's is empty, or it does not fit.
bool MakeFullDocumentRecord(std::span<const uchar> summary, ushort docType,
                            std::span<const uchar> driveTlv, std::span<uchar> out,
                            std::size_t& outLen);

// An error record in place of a document that could not be formed: tag 0xFF01, the message
// (UTF-8 in, code page 866 in the file), cut so that the record fits in kMaxDocumentRecord.
bool MakeErrorRecord(std::string_view message, std::span<uchar> out, std::size_t& outLen);

// One notification record: tag 0xFF04 and the notification bytes unchanged.
bool MakeNotificationRecord(std::span<const uchar> data, std::span<uchar> out, std::size_t& outLen);

// Rebuilds a registration (docType 1) or re-registration (11) record from the registration's
// TLV fields as an older drive delivers them (a bare field list or one document structure).
// The common members (number, date, fiscal sign, confirmation) are taken from `old` when given.
// Null when docType is not 1 or 11 or the TLV holds none of the registration's fields.
RepPtr RegistrationFromTlv(uchar docType, std::span<const uchar> tlv, const RepHeader* old);

// Fills the user INN and register number of a closure record from the closure report's TLV.
// False when the TLV holds neither.
bool ClosureFromTlv(std::span<const uchar> tlv, Rep_06& rec);

// Seconds since 1970 (no time zone) of a date-time, as the records store it; 0 for the empty date.
ulong32 UnixSeconds(TDateTime value);
TDateTime FromUnixSeconds(ulong32 seconds);

}  // namespace dokar
