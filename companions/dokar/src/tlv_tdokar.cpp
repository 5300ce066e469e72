// TDokar's TLV methods: thin adapters from the component's interface to dokar/tlv_records.h and
// dokar/tlv_render.h.
#include <string>

#include "dokar/TDokar.h"
#include "dokar/tlv_records.h"
#include "dokar/tlv_render.h"

namespace {

bool Report(bool formed, std::size_t length, ushort* outLen) {
    if (outLen != nullptr) *outLen = formed ? ushort(length) : 0;
    return formed;
}

std::string_view DriveNumber(const char* fnNumber) {
    return fnNumber != nullptr ? std::string_view(fnNumber) : std::string_view();
}

// The outputs are at most 2048 bytes (documents) or 0xFFFF + 4 (notifications): the latter is
// refused below, so every length reported fits in 16 bits.
std::span<uchar> Bounded(std::span<uchar> out) {
    return out.first(std::min<std::size_t>(out.size(), 0xFFFF));
}

}  // namespace

bool TDokar::MakeTLV_new(bool autonomous, const char* fnNumber,
                         const Rep_Confirmation* confirmation, uchar formatCode, const void* record,
                         uchar /*flag*/, uchar docType, const uchar* extra, ushort extraLen,
                         std::span<uchar> out, ushort* outLen) const {
    std::size_t length = 0;
    bool formed = false;
    if (record == nullptr) {
    } else if (docType == 0) {
        formed = dokar::MakeArchiveHeader(*static_cast<const dokar::ArcHeaderRec*>(record),
                                          DriveNumber(fnNumber), Bounded(out), length);
    } else if (const auto* rep = static_cast<const RepHeader*>(record); rep->DocType == docType) {
        dokar::DocumentContext context;
        context.autonomous = autonomous;
        context.fnNumber = DriveNumber(fnNumber);
        context.confirmation = confirmation;
        context.formatCode = formatCode;
        if (extra != nullptr) context.extra = std::span(extra, extraLen);
        formed = dokar::MakeDocumentRecord(*rep, context, Bounded(out), length);
    }
    return Report(formed, length, outLen);
}

bool TDokar::MakeTLV_REG105(ushort /*periodIndex*/, uchar docType, RepPtr& record,
                            const char* /*fnNumber*/, const uchar* tlv, ushort tlvLen) const {
    if (tlv == nullptr) return false;
    RepPtr rebuilt = dokar::RegistrationFromTlv(docType, std::span(tlv, tlvLen), record.get());
    if (!rebuilt) return false;
    record = std::move(rebuilt);
    return true;
}

bool TDokar::MakeTLV_CLOSE(const uchar* tlv, ushort tlvLen, RepHeader* record) const {
    Rep_06* closure = RepAs<Rep_06>(record);
    return tlv != nullptr && closure != nullptr &&
           dokar::ClosureFromTlv(std::span(tlv, tlvLen), *closure);
}

bool TDokar::MakeErrTLV(std::string_view message, std::span<uchar> out, ushort* outLen) const {
    std::size_t length = 0;
    bool formed = dokar::MakeErrorRecord(message, out, length);
    return Report(formed, length, outLen);
}

bool TDokar::MakeKmOutTLV(const char* fnNumber, bool header, const uchar* data, ushort length,
                          std::span<uchar> out, ushort* outLen) const {
    std::size_t formedLength = 0;
    bool formed = false;
    if (data == nullptr) {
    } else if (header) {
        formed = length >= sizeof(dokar::McHeaderRec) &&
                 dokar::MakeNotificationHeader(*reinterpret_cast<const dokar::McHeaderRec*>(data),
                                               DriveNumber(fnNumber), out, formedLength);
    } else {
        formed = dokar::MakeNotificationRecord(std::span(data, length), Bounded(out), formedLength);
    }
    return Report(formed, formedLength, outLen);
}

bool TDokar::ParseTLV(const uchar* record, std::size_t length, std::FILE* out,
                      std::vector<std::string>* memo) const {
    // Written as it is rendered: a large record never sits in memory as text.
    const dokar::TextSink sink = [out, memo](std::string_view text) {
        if (out != nullptr) std::fwrite(text.data(), 1, text.size(), out);
        if (memo == nullptr) return;
        for (auto end = text.find('\n'); end != std::string_view::npos; end = text.find('\n')) {
            memo->emplace_back(text.substr(0, end));
            text.remove_prefix(end + 1);
        }
    };
    return dokar::RenderTlv(std::span(record, record != nullptr ? length : 0),
                            dokar::TagDictionaryFor(GetDataPath()), sink);
}

void TDokar::PutMsg(std::vector<std::string>* memo, std::FILE* out, std::string_view line) const {
    if (out != nullptr) {
        std::fwrite(line.data(), 1, line.size(), out);
        std::fputc('\n', out);
    }
    if (memo != nullptr) memo->emplace_back(line);
}
