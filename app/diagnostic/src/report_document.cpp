/*
 * Builds the diagnostic report as an XML tree, and loads and saves it. Begin lays down the
 * declaration, the root and the full set of header elements; the section writers then insert their
 * parts at a fixed place among the root's children, and Finish fills in what is known only at the
 * end. Without a root, from Begin or LoadXml, the writers do nothing. The name of the section
 * written last is remembered because the TLV document is attached to it.
 */
#include "tavrel/report_document.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "tavrel/report_values.h"

namespace tavrel {
namespace {

// Root children in document order; sections are inserted at their place by this rank.
constexpr std::array<const char*, 30> kRootOrder{
    "FNFctNum",       "ErrDate",      "OrgUserName",  "OrgUserINN",  "OrgCTOName",   "OrgCTOINN",
    "KKMModel",       "KKMNum",       "OpCond",       "LivePhase",   "FailureDesc",  "ArcState",
    "Person",         "ContactPhone", "ContactEMail", "TestAppName", "TestAppVer",   "FTSerNum",
    "FNPresent",      "FNVersion",    "FNCurState",   "LastDoc",     "RegHist",      "VERESKData",
    "LastOFDMessage", "LogArea",      "SaveArea",     "LastErrs",    "FNResultCode", "Certificate",
};
// The first nineteen names, FNFctNum to FNPresent, are the header. HeaderField values index them
// directly, so the enum, this list and the texts in Begin must keep the same order.
constexpr std::size_t kHeaderCount = 19;

// An unknown name ranks -1, below all known ones, so PutRootSection passes over foreign elements
// when it looks for the insertion place.
int RootRank(const char* name) {
    for (std::size_t i = 0; i < kRootOrder.size(); ++i) {
        if (std::strcmp(kRootOrder[i], name) == 0) return static_cast<int>(i);
    }
    return -1;
}

// At most `count` UTF-8 characters of `text`.
std::string FirstChars(std::string text, std::size_t count) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a character and are not counted. The cut falls on
        // the first byte of character count + 1, so no character is split: three characters of a
        // Cyrillic word keep 6 bytes.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && chars++ == count) {
            text.resize(i);
            break;
        }
    }
    return text;
}

// An empty text leaves the element without a text node, as a parsed file has it.
void SetText(pugi::xml_node node, std::string_view text) {
    // Works on the text made safe for XML, so an input that loses all its characters there is
    // treated as empty too.
    const std::string safe = XmlSafeText(text);
    if (!safe.empty()) {
        node.text().set(safe.c_str());
        return;
    }
    for (pugi::xml_node c = node.first_child(); c;) {
        // Taken before the removal, since the handle c is no longer valid afterwards. Child
        // elements and attributes are kept.
        pugi::xml_node next = c.next_sibling();
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) node.remove_child(c);
        c = next;
    }
}

// Appends <name>text</name> to `parent`.
pugi::xml_node Put(pugi::xml_node parent, const char* name, std::string_view text) {
    pugi::xml_node node = parent.append_child(name);
    SetText(node, text);
    return node;
}

// A fresh (empty) child `name` of `parent`: an existing one is emptied in place.
pugi::xml_node FreshChild(pugi::xml_node parent, const char* name) {
    // Emptying in place keeps the element's position among its siblings, which removing and
    // appending it would not.
    pugi::xml_node node = parent.child(name);
    if (!node) return parent.append_child(name);
    while (node.first_child()) node.remove_child(node.first_child());
    while (node.first_attribute()) node.remove_attribute(node.first_attribute());
    return node;
}

// Registration 1 is MainReg, 2 is ReReg_01 and 3 is ReReg_02. Number 0 would wrap in the
// subtraction, so both public callers refuse it first.
std::string RegistrationName(unsigned number) {
    if (number == 1) return "MainReg";
    char name[24];
    std::snprintf(name, sizeof name, "ReReg_%02u", number - 1);
    return name;
}

bool HasType(uchar type, std::initializer_list<uchar> types) {
    for (uchar t : types) {
        if (t == type) return true;
    }
    return false;
}

// The format must take exactly one unsigned value. The longest one used here, "%08X", gives 8
// digits and fits the buffer.
std::string Hex(ulong32 value, const char* format) {
    char text[16];
    std::snprintf(text, sizeof text, format, static_cast<unsigned>(value));
    return text;
}

// The page number becomes part of the element name: page 7 is written as Page_7 with the hexdump
// in its Value child.
void PutPage(pugi::xml_node area, ulong32 page, std::span<const std::uint8_t> bytes) {
    char name[24];
    std::snprintf(name, sizeof name, "Page_%u", static_cast<unsigned>(page));
    Put(area.append_child(name), "Value", FormatHexdump(bytes));
}

}  // namespace

const char* HeaderElementName(HeaderField field) {
    const auto index = static_cast<std::size_t>(field);
    // A field outside the header gives an empty name instead of reading a section's name from the
    // list.
    return index < kHeaderCount ? kRootOrder[index] : "";
}

ReportDocument::ReportDocument() = default;

void ReportDocument::Begin(const ReportHeader& h) {
    // Discards the previous report, including the remembered section, which would otherwise name
    // an element of the old tree.
    doc_.reset();
    lastSection_.clear();
    pugi::xml_node decl = doc_.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    pugi::xml_node root = doc_.append_child(kReportRoot);
    root.append_attribute("version") = kReportVersion;

    // Paired with kRootOrder by index. Empty texts mark values that Finish or a later
    // SetHeaderText supplies.
    const std::array<std::string, kHeaderCount> texts{
        "",                               // FNFctNum: filled when the test ends
        FormatReportDateTime(h.started),  // ErrDate
        "",                               // OrgUserName
        "",                               // OrgUserINN
        h.ctoName,                        // OrgCTOName
        h.ctoInn,                         // OrgCTOINN
        "",                               // KKMModel: entered when saving
        "",                               // KKMNum
        "1",                              // OpCond
        FormatDec(kPhaseUndefined),       // LivePhase
        "",                               // FailureDesc: entered when saving
        FormatDec(0),                     // ArcState
        h.person,                         // Person
        h.contactPhone,                   // ContactPhone
        h.contactEMail,                   // ContactEMail
        h.appTitle,                       // TestAppName
        FirstChars(h.appVersion, 15),     // TestAppVer
        h.adapterSerial,                  // FTSerNum
        h.fnPresent ? "1" : "0",          // FNPresent
    };
    // Empty elements are created as well, because SetHeaderText changes existing elements and does
    // not add missing ones.
    for (std::size_t i = 0; i < kHeaderCount; ++i) Put(root, kRootOrder[i], texts[i]);
}

bool ReportDocument::SetHeaderText(HeaderField field, std::string_view text) {
    pugi::xml_node node = Root().child(HeaderElementName(field));
    if (!node) return false;
    SetText(node, text);
    return true;
}

bool ReportDocument::SetLivePhase(uchar phase) {
    return SetHeaderText(HeaderField::LivePhase, FormatDec(phase));
}

// Replaces a section of the same name and returns the new, empty one, or a null handle when there
// is no root. The old content is lost, so a section must be written whole or extended afterwards.
pugi::xml_node ReportDocument::PutRootSection(const char* name) {
    pugi::xml_node root = Root();
    if (!root) return {};
    if (pugi::xml_node old = root.child(name)) root.remove_child(old);
    const int rank = RootRank(name);
    // Goes before the first child of higher rank, whatever the order of calls. LastOFDMessage,
    // rank 24, added when LogArea, rank 25, is already there is placed in front of it.
    for (pugi::xml_node n = root.first_child(); n; n = n.next_sibling()) {
        if (RootRank(n.name()) > rank) return root.insert_child_before(name, n);
    }
    return root.append_child(name);
}

void ReportDocument::AddFirmware(const FirmwareInfo& info) {
    pugi::xml_node s = PutRootSection("FNVersion");
    if (!s) return;
    lastSection_ = "FNVersion";
    // Cleaned before it is cut, so characters that CleanText removes do not use up the 16.
    Put(s, "StrValue", FirstChars(CleanText(info.version), 16));
    Put(s, "CRC", FormatHexdump(info.crc));
    Put(s, "Type", FormatDec(info.type));
}

void ReportDocument::AddCurrentState(const CurrentState& st) {
    pugi::xml_node s = PutRootSection("FNCurState");
    if (!s) return;
    lastSection_ = "FNCurState";
    Put(s, "FFDVerFN", FormatDec(st.ffdOfDrive));
    Put(s, "FFDVerCur", FormatDec(st.ffdCurrent));
    Put(s, "LivePhaze", FormatDec(st.lifePhase));
    Put(s, "CurDoc", FormatDec(st.curDoc));
    Put(s, "DocData", FormatDec(st.docData));
    Put(s, "SessState", FormatDec(st.sessState));
    Put(s, "Flags", FormatDec(st.flags));
    Put(s, "DateTime", FormatReportDateTime(st.dateTime));
    Put(s, "FNNum", CleanText(st.fnNum));
    Put(s, "DocNum", FormatUdec(st.docNum));
    Put(s, "RecNum", FormatUdec(st.recNum));
    Put(s, "SessNum", FormatUdec(st.sessNum));
}

// The type decides which elements appear, whatever else d holds. Type 11, for example, has the
// INN, KKMNum, NalogSign and Mode of type 1 and adds Reason.
void ReportDocument::AddLastDocument(const LastDocument& d) {
    pugi::xml_node s = PutRootSection("LastDoc");
    if (!s) return;
    lastSection_ = "LastDoc";
    const uchar t = d.type;
    Put(s, "DocType", FormatDec(t));
    // A type not listed leaves a section with DocType alone.
    if (!HasType(t, {1, 2, 3, 4, 5, 6, 11, 21, 31, 41})) return;
    Put(s, "ConfirmSign", FormatDec(d.confirmSign));
    Put(s, "DateTime", FormatReportDateTime(d.dateTime));
    Put(s, "DocNum", FormatUdec(d.docNum));
    Put(s, "FP", FormatUdec(d.fiscalSign));
    if (HasType(t, {1, 6, 11})) {
        Put(s, "INN", d.inn);
        Put(s, "KKMNum", d.kkmNum);
    }
    if (HasType(t, {1, 11})) {
        Put(s, "NalogSign", FormatDec(d.nalogSign));
        Put(s, "Mode", FormatDec(d.mode));
    }
    // Written without padding, unlike the Reason of a registration: 5 is "5" here and "05" there.
    if (t == 11) Put(s, "Reason", Hex(d.reason, "%x"));
    if (HasType(t, {2, 5})) Put(s, "SessNum", FormatUdec(d.sessNum));
    if (HasType(t, {3, 4, 31, 41})) Put(s, "Sum", FormatFloat(d.sum));
    if (t == 21) {
        // Only the low 16 bits are written, so 0x10002 appears as 2.
        Put(s, "UncnfDocCount", FormatUdec(d.uncnfDocCount & 0xFFFF));
        Put(s, "UncnfDocDate", FormatReportDate(d.uncnfDocDate));
    }
}

bool ReportDocument::AddFullDocData(std::span<const std::uint8_t> data) {
    pugi::xml_node section = Root().child("LastDoc");
    // When the last document's record could not be read there is no LastDoc section, and the raw
    // data goes into the state section instead. With neither present it returns false and writes
    // nothing.
    if (!section) section = Root().child("FNCurState");
    if (!section) return false;
    SetText(FreshChild(section, "FullDocData"), FormatHexdump(data));
    return true;
}

// Must precede AddRegistration. Calling it again replaces RegHist together with the registrations
// inside it.
void ReportDocument::AddRegistrationHistory(TDateTime validTo, std::int64_t regCount,
                                            std::int64_t regCountRest) {
    pugi::xml_node s = PutRootSection("RegHist");
    if (!s) return;
    lastSection_ = "RegHist";
    Put(s, "DateTime", FormatReportDate(validTo));
    Put(s, "RegCount", FormatDec(regCount));
    Put(s, "RegCountRest", FormatDec(regCountRest));
}

bool ReportDocument::AddRegistration(unsigned number, const RegistrationRecord& r) {
    pugi::xml_node hist = Root().child("RegHist");
    if (!hist || number == 0) return false;
    // Writing the same number again replaces that registration in place instead of adding a second
    // one.
    pugi::xml_node s = FreshChild(hist, RegistrationName(number).c_str());
    Put(s, "DateTime", FormatReportDateTime(r.dateTime));
    Put(s, "INNOFD", CleanText(r.innOfd));
    Put(s, "INN", CleanText(r.inn));
    Put(s, "KKMNum", MaskText(r.kkmNum));
    Put(s, "NalogSign", FormatDec(r.nalogSign));
    Put(s, "Mode", FormatDec(r.mode));
    Put(s, "DocNum", FormatUdec(r.docNum));
    Put(s, "FP", FormatUdec(r.fiscalSign));
    Put(s, "DocCount", FormatUdec(r.docCount));
    // The first registration gets no Reason element, since the reason belongs to a repeated one.
    if (number > 1) Put(s, "Reason", Hex(r.reason, "%02x"));
    return true;
}

bool ReportDocument::SetRegistrationDocCount(unsigned number, ulong32 docCount) {
    if (number == 0) return false;
    // The chain needs no checks in between: child on a null pugixml handle gives another null
    // handle, so a missing RegHist or registration ends in the test below.
    pugi::xml_node node =
        Root().child("RegHist").child(RegistrationName(number).c_str()).child("DocCount");
    if (!node) return false;
    SetText(node, FormatUdec(docCount));
    return true;
}

// Each group is written only if its command answered. A missing element therefore means no answer,
// while an empty one means an empty answer.
void ReportDocument::AddCryptoData(const CryptoData& c) {
    pugi::xml_node s = PutRootSection("VERESKData");
    if (!s) return;
    lastSection_ = "VERESKData";
    if (c.fnNum) Put(s, "FNNum", CleanText(*c.fnNum));
    if (c.docNum) Put(s, "DocNum", FormatUdec(*c.docNum));
    if (c.shift) {
        Put(s, "SessNum", FormatUdec(c.shift->number));
        Put(s, "SessState", FormatDec(c.shift->state));
    }
    if (c.registration) {
        Put(s, "DateTime", FormatReportDateTime(c.registration->dateTime));
        Put(s, "INNOFD", CleanText(c.registration->innOfd));
        Put(s, "INN", CleanText(c.registration->inn));
        Put(s, "KKMNum", CleanText(c.registration->kkmNum));
    }
}

void ReportDocument::AddOperatorMessage(const OperatorMessage& m) {
    pugi::xml_node s = PutRootSection("LastOFDMessage");
    if (!s) return;
    lastSection_ = "LastOFDMessage";
    Put(s, "DocNum", FormatUdec(m.docNum));
    Put(s, "DateTime", FormatReportDateTime(m.dateTime));
    Put(s, "MessCount", FormatUdec(m.messCount));
    Put(s, "OFDMessage", FormatHexdump(m.message));
}

bool ReportDocument::AddTlvDocument(std::span<const std::uint8_t> data) {
    // Receivers find it in the section written last before it: LastOFDMessage whenever the
    // operator message was read.
    pugi::xml_node section =
        lastSection_.empty() ? pugi::xml_node{} : Root().child(lastSection_.c_str());
    // False when no section has been written since Begin or LoadXml, or when the remembered one is
    // gone.
    if (!section) return false;
    SetText(FreshChild(section, "TLVDoc"), FormatHexdump(data));
    return true;
}

void ReportDocument::AddLogArea(ushort pageKind, ulong32 page,
                                std::span<const std::uint8_t> bytes) {
    pugi::xml_node s = PutRootSection("LogArea");
    if (!s) return;
    lastSection_ = "LogArea";
    // pugixml copies the attribute's value during the assignment, so the temporary string may end
    // with the statement.
    s.append_attribute("Type") = FormatUdec(pageKind).c_str();
    PutPage(s, page, bytes);
}

void ReportDocument::AddSaveArea(ulong32 page, std::span<const std::uint8_t> bytes) {
    pugi::xml_node s = PutRootSection("SaveArea");
    if (!s) return;
    lastSection_ = "SaveArea";
    PutPage(s, page, bytes);
}

// The dump is the element's own text, without a page level, and lastSection_ is left as it was.
void ReportDocument::AddLastErrors(std::span<const std::uint8_t> bytes) {
    pugi::xml_node n = PutRootSection("LastErrs");
    if (n) SetText(n, FormatHexdump(bytes));
}

// Overwrites the header values unconditionally, so an empty string in the outcome clears the
// element's text. The result code is padded to eight digits: 0x2 becomes "00000002".
void ReportDocument::Finish(const ReportOutcome& o) {
    SetHeaderText(HeaderField::ArcState, FormatDec(static_cast<int>(o.arcState)));
    if (pugi::xml_node n = PutRootSection("FNResultCode")) SetText(n, Hex(o.resultCode, "%08X"));
    SetHeaderText(HeaderField::FNFctNum, o.fnFctNum);
    SetHeaderText(HeaderField::KKMNum, o.kkmNum);
    SetHeaderText(HeaderField::OrgUserName, o.orgUserName);
    SetHeaderText(HeaderField::OrgUserINN, o.orgUserInn);
}

std::string ReportDocument::ToXml() const {
    struct StringWriter : pugi::xml_writer {
        std::string text;
        // pugixml may deliver the document in several pieces, so each call appends.
        void write(const void* data, std::size_t size) override {
            text.append(static_cast<const char*>(data), size);
        }
    } writer;
    doc_.save(writer, "  ", pugi::format_default, pugi::encoding_utf8);
    // The move is explicit because a returned member, unlike a whole local variable, would be
    // copied.
    return std::move(writer.text);
}

bool ReportDocument::LoadXml(std::string_view text, std::string* error) {
    // A loaded file has no section written last, so AddTlvDocument returns false until a writer
    // adds one.
    lastSection_.clear();
    // A text of blanks only (a padded number) is data; indentation between elements is not.
    const pugi::xml_parse_result r = doc_.load_buffer(
        text.data(), text.size(),
        pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata_single);
    if (r) {
        // Whatever the file declared, the text is UTF-8 now and is saved as such.
        pugi::xml_node decl = doc_.first_child();
        // The declaration has to be the first node of the file, so a missing one is put in front
        // of everything else.
        if (decl.type() != pugi::node_declaration) {
            decl = doc_.prepend_child(pugi::node_declaration);
            decl.append_attribute("version") = "1.0";
        }
        pugi::xml_attribute enc = decl.attribute("encoding");
        (enc ? enc : decl.append_attribute("encoding")) = "UTF-8";
        return true;
    }
    if (error) *error = std::string(r.description()) + " at offset " + std::to_string(r.offset);
    // pugixml can leave a partly parsed tree after an error. Dropping it makes a failed load look
    // like an empty document, with a null Root.
    doc_.reset();
    return false;
}

// Null before Begin, after a failed load, or when the loaded file has another root element.
pugi::xml_node ReportDocument::Root() const {
    return doc_.child(kReportRoot);
}

std::optional<std::string> ReportDocument::HeaderText(HeaderField field) const {
    return ChildText(Root(), HeaderElementName(field));
}

// Keeps a missing element apart from an empty one: nullopt for the first, an empty string for the
// second. The text get of pugixml returns "" and not null when there is no text node.
std::optional<std::string> ChildText(pugi::xml_node parent, const char* name) {
    pugi::xml_node node = parent.child(name);
    if (!node) return std::nullopt;
    return std::string(node.text().get());
}

}  // namespace tavrel
