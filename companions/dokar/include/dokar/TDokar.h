// TDokar: one connection to a fiscal drive. It owns the TLinkor built from the connection
// options, and offers the drive's name lists and TLV records to the application and the archive
// library.
//
// Each job of the component lives in its own source file (connection, name lists, TLV records);
// the class body keeps one marked region per job for the engineers who own it.
//
// Thread safety: one object is used by one thread at a time.
#pragma once

#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "linkor/FNOpts.h"
#include "linkor/TLinkor.h"
#include "linkor/reports.h"
#include "mistrel/TMistrel.h"
#include "quillet/types.h"

class TDokar {
    // Declared first: ErrorObj refers into it.
    std::unique_ptr<TLinkor> linkor_;

public:
    // owner: the owner window or null; dataPath: the path of "FN_install.xml" or empty;
    // protocol: the protocol name ("FNProtocol"); opts: connection options, or null for an object
    // without a drive link (name lists and TLV rendering only); the flag (unused) and lang as the
    // callers pass them (true, 0x04E40409). portName, when not empty, names the serial port ("COMn"
    // or a device path) instead of opts->PortNum. Never fails: ErrorObj reports 0 when the object
    // is usable, else the code of opening the connection.
    TDokar(WindowHandle owner, std::string dataPath, std::string protocol, const FNOpts* opts,
           bool flag, ulong32 lang, std::string_view portName = {});
    // The same over a link of the caller's own (an in-memory line to a virtual drive, a test's
    // link) instead of the port that the options name.
    TDokar(WindowHandle owner, std::string dataPath, std::string protocol, const FNOpts* opts,
           bool flag, ulong32 lang, std::unique_ptr<TLinkTransport> link);
    // Releases the TLinkor and with it the port.
    ~TDokar();
    TDokar(const TDokar&) = delete;
    TDokar& operator=(const TDokar&) = delete;

    // The owned protocol object; never null, valid for the life of this object.
    TLinkor* GetFN() { return linkor_.get(); }

    // The error state of the connection: the same object as GetFN()->ErrorObj.
    TMistrel& ErrorObj;

    // Asks the drive for its current shift parameters (command 0x10): the shift state (in: the
    // value known from command 0x30; out: the drive's), the shift number and the number of the
    // last receipt of the shift. Null pointers are skipped. Returns the error code (0 = success),
    // which a failure also leaves in GetFN()->ErrorObj.
    short GetLastSessParam(uchar* shiftState, ushort* shiftNumber, ushort* receiptNumber);

    const std::string& GetDataPath() const { return dataPath_; }
    const std::string& GetProtocolName() const { return protocol_; }
    ulong32 GetLang() const { return lang_; }
    WindowHandle GetOwner() const { return owner_; }

    // ---- Name lists (declared in the name-list files) ----
    // Name of `value` in code list `list` (2 life phases, 3 document types; dokar/name_lists.h),
    // written into the caller's `buffer` of `capacity` bytes (at most capacity - 1 bytes and a
    // NUL; a longer text is cut at a whole UTF-8 character; dokar::kNameTextCapacity always
    // suffices). A value without a name is told with its number in `radix` (16 or 10). Returns
    // `buffer`, or "" when it is null or capacity is 0.
    const char* GetListStrVal(uchar* buffer, std::size_t capacity, ushort list, uchar radix,
                              std::int32_t value) const;
    // The names of the bits set in `value` for bit-mask list `list` (5 warning flags, 20
    // taxation systems, 22 re-registration reasons, 27 operating modes), written as above; an
    // empty mask and bits without a name are said so in words.
    const char* GetBitmaskStrVal(uchar* buffer, std::size_t capacity, ushort list,
                                 ulong32 value) const;
    // ---- end of name lists ----

    // ---- TLV records (declared in the TLV files) ----
    // Forms one item of an archive file (layouts in dokar/tlv_format.h, tlv_records.h). docType 0:
    // `record` is an ArcHeaderRec and the output the 358-byte file header; otherwise `record` is
    // a document record of that type (linkor/reports.h) and the output one TLV record of at most
    // 2048 bytes, with the confirmation (unless `autonomous`), the period's format code and the
    // `extra` drive TLV. `flag` (the storage byte) is accepted as callers pass it: the record
    // carries its extended data itself. Writes at most out.size() bytes; *outLen := the length
    // formed, 0 on failure. True when formed.
    bool MakeTLV_new(bool autonomous, const char* fnNumber, const Rep_Confirmation* confirmation,
                     uchar formatCode, const void* record, uchar flag, uchar docType,
                     const uchar* extra, ushort extraLen, std::span<uchar> out,
                     ushort* outLen) const;
    // Replaces `record` (type 1 or 11, as read from an older drive) by one rebuilt from the
    // registration's TLV fields; keeps the number, date, fiscal sign of the old one. True when
    // rebuilt; `record` is unchanged otherwise.
    bool MakeTLV_REG105(ushort periodIndex, uchar docType, RepPtr& record, const char* fnNumber,
                        const uchar* tlv, ushort tlvLen) const;
    // Fills the INN and register number of a closure record (type 6) from the closure report's
    // TLV. True when the TLV held them.
    bool MakeTLV_CLOSE(const uchar* tlv, ushort tlvLen, RepHeader* record) const;
    // An error record (tag 0xFF01) carrying `message` (UTF-8) in place of a missing document.
    bool MakeErrTLV(std::string_view message, std::span<uchar> out, ushort* outLen) const;
    // header: `data` is a McHeaderRec and the output the 375-byte notification file header;
    // otherwise one record (tag 0xFF04) whose value is `data` unchanged.
    bool MakeKmOutTLV(const char* fnNumber, bool header, const uchar* data, ushort length,
                      std::span<uchar> out, ushort* outLen) const;
    // Writes the readable Russian rendering of the TLV record(s) in record[0..length) to `out`
    // and/or appends its lines to `memo` (either may be null), with the tag dictionary of this
    // object's data file. False when the last record runs past `length` (still rendered).
    bool ParseTLV(const uchar* record, std::size_t length, std::FILE* out,
                  std::vector<std::string>* memo = nullptr) const;
    // Writes one line with its line end ("\n") to `out` and/or appends it to `memo`.
    void PutMsg(std::vector<std::string>* memo, std::FILE* out, std::string_view line) const;
    // ---- end of TLV records ----

private:
    std::string dataPath_;
    std::string protocol_;
    WindowHandle owner_;
    ulong32 lang_;
};
