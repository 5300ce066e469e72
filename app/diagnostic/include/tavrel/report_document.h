// The test report document: an XML document with the root FNTestingReport (version "2.0") that
// the diagnostic test fills, the save dialog completes and certifies, and the renderer and the
// viewer read.
//
// Writing: Begin() lays down the header (elements FNFctNum .. FNPresent); the Add* calls add the
// sections as the drive answers; Finish() sets the closing values and FNResultCode. Each call
// applies the element's value format and cleaning, so callers pass raw values. Root children are
// always kept in the document order whatever the order of the calls; adding a section again
// replaces the earlier one (no element name repeats within a parent). All text is UTF-8; a text
// that XML cannot carry is made safe (XmlSafeText).
//
// Reading: readers find an element as the first child of that name of its parent; a missing
// element is "no data", a present empty one is "empty".
//
// Not thread-safe; one owner at a time (the main window, then the save dialog).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "quillet/types.h"
#include "tavrel/verdicts.h"

namespace tavrel {

inline constexpr const char* kReportRoot = "FNTestingReport";
inline constexpr const char* kReportVersion = "2.0";

// The header elements, in document order.
enum class HeaderField {
    FNFctNum,
    ErrDate,
    OrgUserName,
    OrgUserINN,
    OrgCTOName,
    OrgCTOINN,
    KKMModel,
    KKMNum,
    OpCond,
    LivePhase,
    FailureDesc,
    ArcState,
    Person,
    ContactPhone,
    ContactEMail,
    TestAppName,
    TestAppVer,
    FTSerNum,
    FNPresent,
};
const char* HeaderElementName(HeaderField field);

// Inputs of the header, known before the first drive command.
struct ReportHeader {
    TDateTime started;  // ErrDate
    std::string ctoName, ctoInn, person, contactPhone, contactEMail;
    std::string appTitle;       // TestAppName
    std::string appVersion;     // TestAppVer, at most 15 characters are kept
    std::string adapterSerial;  // FTSerNum
    bool fnPresent = true;
};

// FNVersion.
struct FirmwareInfo {
    std::string version;                // cleaned, at most 16 characters kept
    std::span<const std::uint8_t> crc;  // second DOKAR_6C byte, then the DOKAR_68 answer
    uchar type = 15;                    // 1 serial, 0 debug, 15 not reported
};

// FNCurState.
struct CurrentState {
    uchar ffdOfDrive = 1, ffdCurrent = 0;
    uchar lifePhase = 0, curDoc = 0, docData = 0, sessState = 0, flags = 0;
    TDateTime dateTime;
    std::string fnNum;  // cleaned
    ulong32 docNum = 0, recNum = 0, sessNum = 0;
};

// LastDoc: which members are written follows from the type (the others are ignored).
struct LastDocument {
    uchar type = 0;
    // Types 1, 2, 3, 4, 5, 6, 11, 21, 31, 41:
    uchar confirmSign = 0;
    TDateTime dateTime;
    ulong32 docNum = 0, fiscalSign = 0;
    std::string inn, kkmNum;        // 1, 6, 11 (as stored)
    uchar nalogSign = 0, mode = 0;  // 1, 11
    ulong32 reason = 0;             // 11
    ulong32 sessNum = 0;            // 2, 5
    double sum = 0.0;               // 3, 4, 31, 41
    ulong32 uncnfDocCount = 0;      // 21 (its low 16 bits are written)
    TDateTime uncnfDocDate;         // 21
};

// MainReg / ReReg_nn.
struct RegistrationRecord {
    TDateTime dateTime;
    std::string innOfd, inn;  // cleaned
    std::string kkmNum;       // '#'-masked, not trimmed
    uchar nalogSign = 0, mode = 0;
    ulong32 docNum = 0, fiscalSign = 0, docCount = 0;
    ulong32 reason = 0;  // written for re-registrations only
};

// VERESKData: each group is written only when the query that supplies it succeeded.
struct CryptoData {
    std::optional<std::string> fnNum;  // cleaned
    std::optional<ulong32> docNum;
    struct Shift {
        ulong32 number = 0;
        uchar state = 0;
    };
    std::optional<Shift> shift;
    struct Registration {
        TDateTime dateTime;
        std::string innOfd, inn, kkmNum;  // cleaned
    };
    std::optional<Registration> registration;
};

// LastOFDMessage.
struct OperatorMessage {
    ulong32 docNum = 0;
    TDateTime dateTime;
    ulong32 messCount = 0;
    std::span<const std::uint8_t> message;
};

// The values set when the test ends.
struct ReportOutcome {
    ulong32 resultCode = 0;
    ArcState arcState = ArcState::NotDone;
    std::string fnFctNum, kkmNum, orgUserName, orgUserInn;
};

class ReportDocument {
public:
    ReportDocument();
    ReportDocument(const ReportDocument&) = delete;
    ReportDocument& operator=(const ReportDocument&) = delete;

    // ---- Writing ------------------------------------------------------------------------------

    // Empties the document and writes the declaration, the root and the header elements.
    void Begin(const ReportHeader& header);

    // A header element's text (the save dialog's fields, the held values of the test); false
    // when the document has no root or no such element.
    bool SetHeaderText(HeaderField field, std::string_view text);
    // LivePhase as the drive reported it.
    bool SetLivePhase(uchar phase);

    void AddFirmware(const FirmwareInfo& info);
    void AddCurrentState(const CurrentState& state);
    void AddLastDocument(const LastDocument& doc);
    // The whole last document: into LastDoc, or FNCurState without LastDoc; false (nothing
    // written) when neither exists.
    bool AddFullDocData(std::span<const std::uint8_t> data);

    // RegHist with its three values; the records follow with AddRegistration.
    void AddRegistrationHistory(TDateTime validTo, std::int64_t regCount,
                                std::int64_t regCountRest);
    // Registration `number` (1 = MainReg, n = ReReg_<n-1>); false without RegHist or for 0.
    bool AddRegistration(unsigned number, const RegistrationRecord& record);
    // Rewrites DocCount of a record written earlier; false when it is not there.
    bool SetRegistrationDocCount(unsigned number, ulong32 docCount);

    void AddCryptoData(const CryptoData& data);
    void AddOperatorMessage(const OperatorMessage& message);
    // TLVDoc: the first waiting document (type and length, 16-bit little-endian each, then its
    // TLV data) goes into the section written last; false when no section was written yet.
    bool AddTlvDocument(std::span<const std::uint8_t> data);

    // LogArea with Type = page-number kind (1: 16-bit page numbers, 0: 32-bit).
    void AddLogArea(ushort pageKind, ulong32 page, std::span<const std::uint8_t> bytes);
    void AddSaveArea(ulong32 page, std::span<const std::uint8_t> bytes);
    void AddLastErrors(std::span<const std::uint8_t> bytes);

    // ArcState, FNResultCode and the four held header values.
    void Finish(const ReportOutcome& outcome);

    // ---- Files --------------------------------------------------------------------------------

    // The document as UTF-8 XML text with its declaration.
    std::string ToXml() const;
    // Replaces the document by the parsed text; false (and an empty document, `error` set when
    // given) when it is not well-formed XML. A document without FNTestingReport loads; Root()
    // then is null.
    bool LoadXml(std::string_view text, std::string* error = nullptr);

    // ---- Reading ------------------------------------------------------------------------------

    // The root element, or a null node when there is none.
    pugi::xml_node Root() const;
    // Text of a header element; nullopt when it (or the root) is missing.
    std::optional<std::string> HeaderText(HeaderField field) const;

    const pugi::xml_document& Xml() const { return doc_; }
    pugi::xml_document& Xml() { return doc_; }

private:
    pugi::xml_node PutRootSection(const char* name);

    pugi::xml_document doc_;
    std::string lastSection_;  // name of the root section written last
};

// Text of the first child `name` of `parent`; nullopt when there is none.
std::optional<std::string> ChildText(pugi::xml_node parent, const char* name);

}  // namespace tavrel
