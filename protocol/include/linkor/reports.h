// Document records: the decoded summaries of fiscal documents that the document commands of
// TLinkor (DOKAR_40, DOKAR_50, DOKAR_41) produce and that the archive download turns into TLV
// records.
//
// Every record starts with the members of RepHeader; the record type follows from DocType:
//
//   DocType        record              filled by
//   1              Rep_01              DOKAR_40, DOKAR_50
//   11             Rep_11              DOKAR_40, DOKAR_50
//   2, 5           Rep_02_05           DOKAR_40, DOKAR_50
//   3, 4, 31, 41   Rep_03_04_31_41     DOKAR_40, DOKAR_50 (storage 1: the extended form)
//   6              Rep_06              DOKAR_40, DOKAR_50
//   7              Rep_07              DOKAR_40, DOKAR_50 (the operator's acknowledgement)
//   21             Rep_21              DOKAR_40, DOKAR_50
//
// Ownership: a record lives in a RepPtr, a std::unique_ptr whose deleter remembers the concrete
// type it was made with, so releasing one never depends on its DocType and never leaks. Make
// records only with MakeRep<R>(); look at a concrete type with RepAs<R>().
//
// Text members hold UTF-8, NUL-terminated; each is sized for every text of its field
// (Cp866Utf8Capacity of the field's characters).
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <type_traits>
#include <vector>

#include "quillet/codepage.h"
#include "quillet/types.h"

// Members common to every document record.
struct RepHeader {
    uchar DocType = 0;      // document type (selects the record)
    uchar ConfirmSign = 0;  // whether the fiscal data operator has confirmed the document
    uchar FormatVer = 0;    // answer layout: 0 without variants; Rep_01/Rep_11: 1 short, 3 long
    TDateTime DateTime;     // date and time of the document
    ulong32 DocNum = 0;     // document number
    ulong32 FP = 0;         // fiscal sign
};

// Registration report (type 1).
struct Rep_01 : RepHeader {
    // Taxpayer number of the user, 12 characters.
    char INN[Cp866Utf8Capacity(12)] = {};
    // Registration number of the cash register, 20 characters.
    char KKMNum[Cp866Utf8Capacity(20)] = {};
    uchar NalogSign = 0;  // taxation systems
    uchar Mode = 0;       // operating modes
    uchar ModeExt = 0;    // extended operating modes (long layout only)
    // Taxpayer number of the fiscal data operator, 12 characters (long layout only).
    char INNOFD[Cp866Utf8Capacity(12)] = {};
};

// Re-registration report (type 11): the registration members and the reason.
struct Rep_11 : Rep_01 {
    ulong32 Reason = 0;  // re-registration reason (a byte in the short layout)
};

// Shift opening and closing reports (types 2, 5).
struct Rep_02_05 : RepHeader {
    ushort SessNum = 0;  // shift number
};

// Receipts and correction receipts (types 3, 4, 31, 41).
struct Rep_03_04_31_41 : RepHeader {
    uchar OperType = 0;                     // kind of operation
    double Sum = 0.0;                       // total of the receipt
    uchar Extra[12] = {};                   // extended form only
    std::array<double, 11> Sums = {};       // further totals of the extended form, in answer order
    char Text[Cp866Utf8Capacity(16)] = {};  // extended form with text only, 16 characters
    // Extended form: the TLV structures that follow the summary in the answer, unchanged.
    std::vector<uchar> Tlv;
};

// Fiscal drive closure report (type 6).
struct Rep_06 : RepHeader {
    char INN[Cp866Utf8Capacity(12)] = {};
    char KKMNum[Cp866Utf8Capacity(20)] = {};
};

// The operator's acknowledgement (type 7, "Подтверждение оператора"), as the drive keeps it in
// its archive. Its members are those of type 6.
struct Rep_07 : RepHeader {
    // Taxpayer number of the user, 12 characters.
    char INN[Cp866Utf8Capacity(12)] = {};
    // Registration number of the cash register, 20 characters.
    char KKMNum[Cp866Utf8Capacity(20)] = {};
};

// Report on the current state of settlements (type 21): the documents the operator has not
// confirmed yet.
struct Rep_21 : RepHeader {
    ulong32 UncnfDocCount = 0;  // number of documents the operator has not confirmed
    TDateTime UncnfDocDate;     // date of the oldest of them
};

// The operator's confirmation of one document. The 48-byte layout is shared with the archive
// download, which zero-fills the record before each document and puts the operator's taxpayer
// number into OfdInn itself.
struct Rep_Confirmation {
    uchar Present = 0;     // 1 when a confirmation was decoded
    char OfdInn[15] = {};  // operator's taxpayer number (text)
    TDateTime DateTime;    // date and time of the confirmation
    uchar FP[18] = {};     // the operator's fiscal sign and confirmation data
    uchar Reserved[6] = {};
};
static_assert(sizeof(Rep_Confirmation) == 48);
static_assert(offsetof(Rep_Confirmation, DateTime) == 16);
static_assert(offsetof(Rep_Confirmation, FP) == 24);

// Deleter of a record that remembers the record's concrete type.
struct RepDeleter {
    void (*destroy)(RepHeader*) = nullptr;
    void operator()(RepHeader* rep) const {
        if (rep != nullptr && destroy != nullptr) destroy(rep);
    }
};

using RepPtr = std::unique_ptr<RepHeader, RepDeleter>;

// True when a record made as type R carries documents of type docType.
template <class R>
constexpr bool RepIs(uchar docType) {
    if constexpr (std::is_same_v<R, Rep_01>)
        return docType == 1;
    else if constexpr (std::is_same_v<R, Rep_11>)
        return docType == 11;
    else if constexpr (std::is_same_v<R, Rep_02_05>)
        return docType == 2 || docType == 5;
    else if constexpr (std::is_same_v<R, Rep_03_04_31_41>)
        return docType == 3 || docType == 4 || docType == 31 || docType == 41;
    else if constexpr (std::is_same_v<R, Rep_06>)
        return docType == 6;
    else if constexpr (std::is_same_v<R, Rep_07>)
        return docType == 7;
    else if constexpr (std::is_same_v<R, Rep_21>)
        return docType == 21;
    else
        return false;
}

// A new zero-filled record of type R with DocType set; null when docType does not belong to R.
// DocType must not be changed afterwards: RepAs relies on it.
template <class R>
RepPtr MakeRep(uchar docType) {
    static_assert(std::is_base_of_v<RepHeader, R>);
    if (!RepIs<R>(docType)) return nullptr;
    RepPtr rep(new R{}, RepDeleter{[](RepHeader* p) { delete static_cast<R*>(p); }});
    rep->DocType = docType;
    return rep;
}

// The record as type R when it was made as R, else null. A Rep_11 is also seen as a Rep_01,
// whose members it shares.
template <class R>
const R* RepAs(const RepHeader* rep) {
    if (rep == nullptr) return nullptr;
    bool fits = RepIs<R>(rep->DocType);
    if constexpr (std::is_same_v<R, Rep_01>) fits = fits || RepIs<Rep_11>(rep->DocType);
    return fits ? static_cast<const R*>(rep) : nullptr;
}
template <class R>
R* RepAs(RepHeader* rep) {
    return const_cast<R*>(RepAs<R>(static_cast<const RepHeader*>(rep)));
}
