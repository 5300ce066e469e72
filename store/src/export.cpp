/*
 * Turns a document's facts and its TLV record into JSON, appended to the caller's string as one
 * object on one line. The summary fields come first and leave the object open: the short form
 * closes it at once, the full form first adds the decoded tree under "tlv". Control characters are
 * escaped, so a line feed in a value cannot split the line.
 */
#include "store/export.h"

#include <charconv>
#include <chrono>

namespace store {

namespace {

using sorrel::reader::NodeKind;
using sorrel::reader::TlvNode;

void AppendUnsigned(std::string& out, std::uint64_t value) {
    // The largest 64-bit value has 20 digits, so to_chars cannot run out of room here.
    char buf[24];
    out.append(buf, std::to_chars(buf, buf + sizeof buf, value).ptr);
}

// Writes the last two digits, zero-padded: 7 gives "07", but 123 would give "23", so callers pass
// values under 100.
void AppendTwo(std::string& out, unsigned value) {
    out += char('0' + value / 10 % 10);
    out += char('0' + value % 10);
}

// Kopecks as a decimal with two places: exact in the JSON text and in a spreadsheet.
void AppendAmount(std::string& out, std::uint64_t kopecks) {
    // Integer division and remainder, no floating point: 12305 gives 123.05 and 7 gives 0.07.
    AppendUnsigned(out, kopecks / 100);
    out += '.';
    AppendTwo(out, unsigned(kopecks % 100));
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            out += "\\u00";
            out += kHex[u >> 4];
            out += kHex[u & 0x0F];
        } else {
            out += c;
        }
    }
    out += '"';
}

namespace {

// Declared ahead because the two functions call each other: a nested node writes its children as
// an array, as deep as the tree goes.
void AppendNodes(std::string& out, const std::vector<TlvNode>& nodes);

void AppendNode(std::string& out, const TlvNode& node) {
    out += "{\"tag\":";
    AppendUnsigned(out, node.tag);
    out += ",\"name\":";
    if (node.name.empty())
        out += "null";
    else
        AppendJsonString(out, node.name);
    out += ",\"kind\":\"";
    out += sorrel::reader::NodeKindName(node.kind);
    out += "\",\"value\":";
    switch (node.kind) {
        case NodeKind::Integer:
            AppendUnsigned(out, node.number);
            // The words go under a key of their own, so "value" stays a number for listed and
            // unlisted nodes alike.
            if (node.listed) {
                out += ",\"words\":[";
                for (std::size_t i = 0; i < node.words.size(); ++i) {
                    if (i != 0) out += ',';
                    AppendJsonString(out, node.words[i]);
                }
                out += ']';
            }
            break;
        case NodeKind::Decimal:
            out += node.text;  // digits and a point: a JSON number, exact in the text
            break;
        case NodeKind::Amount:
            AppendAmount(out, node.number);
            break;
        case NodeKind::DateTime:
            AppendJsonString(out, IsoDateTime(std::int64_t(node.number)));
            break;
        case NodeKind::Nested:
            AppendNodes(out, node.children);
            break;
        case NodeKind::Text:
        case NodeKind::Bytes:
        case NodeKind::Broken:
            AppendJsonString(out, node.text);
            break;
    }
    out += '}';
}

void AppendNodes(std::string& out, const std::vector<TlvNode>& nodes) {
    out += '[';
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (i != 0) out += ',';
        AppendNode(out, nodes[i]);
    }
    out += ']';
}

// An absent value becomes null, while a zero that is present is written as 0.
template <typename T>
void AppendOptional(std::string& out, const std::optional<T>& value) {
    if (value)
        AppendUnsigned(out, *value);
    else
        out += "null";
}

}  // namespace

std::string IsoDateTime(std::int64_t seconds) {
    using namespace std::chrono;
    sys_seconds at{std::chrono::seconds(seconds)};
    // floor rounds towards the earlier day, so the time of day is not negative even before 1970.
    // 90061 seconds give 1970-01-02T01:01:01; no zone is written.
    sys_days day = floor<days>(at);
    year_month_day ymd{day};
    hh_mm_ss hms{at - day};
    std::string out;
    AppendUnsigned(out, std::uint64_t(int(ymd.year())));
    out += '-';
    AppendTwo(out, unsigned(ymd.month()));
    out += '-';
    AppendTwo(out, unsigned(ymd.day()));
    out += 'T';
    AppendTwo(out, unsigned(hms.hours().count()));
    out += ':';
    AppendTwo(out, unsigned(hms.minutes().count()));
    out += ':';
    AppendTwo(out, unsigned(hms.seconds().count()));
    return out;
}

std::string DocumentTypeName(ushort type, const dokar::TagDictionary& dictionary) {
    const dokar::TagInfo* info = dictionary.Find(type);
    // A type the dictionary lacks gives an empty string, so the summary has "type_name":"" then,
    // not null.
    return info != nullptr ? info->name : std::string();
}

namespace {

// Leaves out the closing brace: the caller must add it, after any fields of its own.
void AppendSummary(std::string& out, std::string_view fn, const sorrel::reader::DocumentFacts& f,
                   const dokar::TagDictionary& dictionary) {
    out += "{\"fn\":";
    AppendJsonString(out, fn);
    out += ",\"number\":";
    AppendUnsigned(out, f.number);
    out += ",\"type\":";
    AppendUnsigned(out, f.type);
    out += ",\"type_name\":";
    AppendJsonString(out, DocumentTypeName(f.type, dictionary));
    out += ",\"datetime\":";
    if (f.dateTime)
        AppendJsonString(out, IsoDateTime(*f.dateTime));
    else
        out += "null";
    out += ",\"shift\":";
    AppendOptional(out, f.shift);
    out += ",\"fiscal_sign\":";
    AppendOptional(out, f.fiscalSign);
    out += ",\"total\":";
    if (f.total)
        AppendAmount(out, *f.total);
    else
        out += "null";
    out += ",\"operation\":";
    AppendOptional(out, f.operation);
    out += ",\"confirmed\":";
    out += f.confirmed ? "true" : "false";
}

}  // namespace

void AppendDocumentSummaryJson(std::string& out, std::string_view fn,
                               const sorrel::reader::DocumentFacts& facts,
                               const dokar::TagDictionary& dictionary) {
    AppendSummary(out, fn, facts, dictionary);
    out += "}\n";
}

void AppendDocumentJson(std::string& out, std::string_view fn,
                        const sorrel::reader::DocumentFacts& facts, std::span<const uchar> record,
                        const dokar::TagDictionary& dictionary) {
    AppendSummary(out, fn, facts, dictionary);
    out += ",\"tlv\":";
    // The fields of the document: the outer record is the document itself (its type).
    std::vector<TlvNode> tree = sorrel::reader::DecodeTlv(record, dictionary);
    // A lone nested record is unwrapped to its children. Anything else, such as several top-level
    // records, is written whole, and an empty tree gives [].
    if (tree.size() == 1 && tree[0].kind == NodeKind::Nested)
        AppendNodes(out, tree[0].children);
    else
        AppendNodes(out, tree);
    out += "}\n";
}

}  // namespace store
