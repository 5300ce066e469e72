// TLV trees and the facts of fiscal document records, for the structured reader.
#include <algorithm>

#include "dokar/tlv_format.h"
#include "dokar/tlv_render.h"
#include "quillet/codepage.h"
#include "sorrel/file_reader.h"

namespace sorrel::reader {

namespace {

std::uint64_t LoadLE(std::span<const uchar> bytes) {
    std::uint64_t value = 0;
    for (std::size_t i = bytes.size(); i-- > 0;) value = value << 8 | bytes[i];
    return value;
}

std::string Hex(std::span<const uchar> bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (uchar b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 0x0F];
    }
    return out;
}

std::string Text(std::span<const uchar> bytes) {
    std::string text =
        Cp866ToUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
    return text;
}

// The names of an enumeration's value, or of a bitmask's set bits.
void Name(TlvNode& node, const dokar::TagInfo& info) {
    node.listed = true;
    if (info.kind == dokar::TagKind::Enumeration) {
        if (const dokar::TagValue* v = info.Value(node.number)) node.words.push_back(v->name);
        return;
    }
    for (unsigned bit = 0; bit < 64; ++bit) {
        const std::uint64_t mask = std::uint64_t(1) << bit;
        if ((node.number & mask) == 0) continue;
        if (const dokar::TagValue* v = info.Value(mask)) node.words.push_back(v->name);
    }
}

std::vector<TlvNode> DecodeFields(std::span<const uchar> data, const dokar::TagDictionary& dictionary,
                                  std::string_view version, bool outer);

// `version`: the format version of the document the fields belong to, empty for none.
void Decode(TlvNode& node, const dokar::TagInfo* info, std::span<const uchar> value,
            const dokar::TagDictionary& dictionary, std::string_view version) {
    using K = dokar::TagKind;
    const K kind = info != nullptr ? info->kind : K::Bytes;
    bool fitsNumber = !value.empty() && value.size() <= 8;
    switch (kind) {
        case K::Integer:
        case K::Byte:
        case K::Enumeration:
        case K::Bitmask:
        case K::Amount:
            if (fitsNumber) {
                node.kind = kind == K::Amount ? NodeKind::Amount : NodeKind::Integer;
                node.number = LoadLE(value);
                if (kind == K::Enumeration || kind == K::Bitmask) Name(node, *info);
                return;
            }
            break;
        case K::DateTime:
            if (value.size() == 4) {
                node.kind = NodeKind::DateTime;
                node.number = dokar::LoadLE32(value.data());
                return;
            }
            break;
        case K::Text:
            node.kind = NodeKind::Text;
            node.text = Text(value);
            return;
        case K::Nested:
            node.kind = NodeKind::Nested;
            node.children = DecodeFields(value, dictionary, version, false);
            return;
        case K::FiscalSign:
            if (const auto sign = dokar::FiscalSignValue(value)) {
                node.kind = NodeKind::Integer;
                node.number = *sign;
                return;
            }
            break;
        case K::Fvln:
            // The digits with their point, as the text rendering shows them; the rendering of
            // two or more bytes that are no FVLN is hex with blanks.
            if (std::string digits = dokar::RenderTlvValue(kind, value);
                value.size() >= 2 && digits.find_first_not_of("0123456789.") == std::string::npos) {
                node.kind = NodeKind::Decimal;
                node.text = std::move(digits);
                return;
            }
            break;
        case K::Bytes:
            break;
    }
    node.kind = NodeKind::Bytes;
    node.text = Hex(value);
}

// The operator's confirmation inside a document record; as an outer tag, the operator's
// acknowledgement, a document of its own.
constexpr ushort kConfirmation = 7;
// Our own records (error records, notifications) take tags from here up: no documents.
constexpr ushort kFirstOwnTag = 0xFF00;

}  // namespace

const char* NodeKindName(NodeKind kind) {
    switch (kind) {
        case NodeKind::Integer:
            return "integer";
        case NodeKind::Text:
            return "text";
        case NodeKind::Amount:
            return "amount";
        case NodeKind::DateTime:
            return "datetime";
        case NodeKind::Bytes:
            return "bytes";
        case NodeKind::Nested:
            return "nested";
        case NodeKind::Broken:
            return "broken";
        case NodeKind::Decimal:
            return "decimal";
    }
    return "bytes";
}

namespace {

// The records of `data`; `outer` records are documents whose fields are named as their format
// version has them.
std::vector<TlvNode> DecodeFields(std::span<const uchar> data, const dokar::TagDictionary& dictionary,
                                  std::string_view version, bool outer) {
    std::vector<TlvNode> nodes;
    while (!data.empty()) {
        TlvNode& node = nodes.emplace_back();
        if (data.size() < dokar::kTlvHeadSize) {
            node.kind = NodeKind::Broken;
            node.text = Hex(data);
            break;
        }
        node.tag = dokar::LoadLE16(data.data());
        std::size_t length = dokar::LoadLE16(data.data() + 2);
        std::span<const uchar> present = data.subspan(dokar::kTlvHeadSize);
        const dokar::TagInfo* info = dictionary.Find(node.tag, version);
        if (info != nullptr) node.name = info->name;
        if (length > present.size()) {
            node.kind = NodeKind::Broken;
            node.text = Hex(present);
            break;
        }
        const std::span<const uchar> value = present.first(length);
        Decode(node, info, value, dictionary,
               outer ? dictionary.DocumentVersion(node.tag, value) : version);
        data = present.subspan(length);
    }
    return nodes;
}

}  // namespace

std::vector<TlvNode> DecodeTlv(std::span<const uchar> data, const dokar::TagDictionary& dictionary) {
    return DecodeFields(data, dictionary, {}, true);
}

std::optional<DocumentFacts> ReadDocumentFacts(std::span<const uchar> record) {
    if (record.size() < dokar::kTlvHeadSize) return std::nullopt;
    DocumentFacts facts;
    facts.type = dokar::LoadLE16(record.data());
    std::size_t length = dokar::LoadLE16(record.data() + 2);
    // Any document type, known or newer than this program, with or without a fiscal sign: what
    // makes a document is a whole TLV value that carries its number.
    if (facts.type >= kFirstOwnTag || length != record.size() - dokar::kTlvHeadSize)
        return std::nullopt;
    bool numbered = false;
    std::span<const uchar> fields = record.subspan(dokar::kTlvHeadSize);
    while (fields.size() >= dokar::kTlvHeadSize) {
        ushort tag = dokar::LoadLE16(fields.data());
        std::size_t size = dokar::LoadLE16(fields.data() + 2);
        if (size > fields.size() - dokar::kTlvHeadSize) return std::nullopt;
        std::span<const uchar> value = fields.subspan(dokar::kTlvHeadSize, size);
        fields = fields.subspan(dokar::kTlvHeadSize + size);
        bool number = !value.empty() && value.size() <= 8;
        auto as32 = [&] { return std::uint32_t(LoadLE(value.first(std::min<std::size_t>(4, value.size())))); };
        switch (tag) {
            case 1040:
                if (number) numbered = true, facts.number = as32();
                break;
            case 1012:
                if (value.size() == 4) facts.dateTime = dokar::LoadLE32(value.data());
                break;
            case 1038:
                if (number) facts.shift = as32();
                break;
            case 1077:
                if (const auto sign = dokar::FiscalSignValue(value)) facts.fiscalSign = *sign;
                break;
            case 1020:
                if (number) facts.total = LoadLE(value);
                break;
            case 1054:
                if (number) facts.operation = as32();
                break;
            case 1041:
                facts.fnNumber = Text(value);
                break;
            case 1018:
                facts.userInn = Text(value);
                break;
            case 1037:
                facts.regNumber = Text(value);
                break;
            case kConfirmation:
                facts.confirmed = true;
                break;
            default:
                break;
        }
    }
    if (!numbered || !fields.empty()) return std::nullopt;
    return facts;
}

}  // namespace sorrel::reader
