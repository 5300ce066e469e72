// The vocabulary of the diagnostic test's findings: result-code bits and their names, the drive's
// life phases, the archive state and the warranty cases of an application form.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quillet/types.h"

namespace tavrel {

// ---- Result code --------------------------------------------------------------------------
// An unsigned 32-bit value, 0 when nothing was found. The test only ever ORs bits into it.
// Bits marked "never set" belong to the code's vocabulary (receivers of a report know them),
// but this program has no test that finds them.

namespace result {
inline constexpr ulong32 kNoLink = 0x1;              // no answer to the version query
inline constexpr ulong32 kCryptoAnswered04 = 0x2;    // the drive answered with code 04
inline constexpr ulong32 kCryptoLink = 0x4;          // transport failure of a crypto query
inline constexpr ulong32 kCryptoDataMismatch = 0x8;  // never set
inline constexpr ulong32 kWrongFirmware = 0x10;      // never set
inline constexpr ulong32 kArchiveMissingDoc = 0x20;  // operator message / document window
inline constexpr ulong32 kArchiveBrokenDoc = 0x40;   // never set
inline constexpr ulong32 kConstantArea = 0x80;       // last document or a registration
inline constexpr ulong32 kOther = 0x100;             // free pages, FFD version changed
inline constexpr ulong32 kInvalidState = 0x200;      // the two drive numbers disagree
inline constexpr ulong32 kWrongPolarity = 0x400;     // never set
inline constexpr ulong32 kBurntInputs = 0x800;       // never set
inline constexpr ulong32 kFatalInLog = 0x1000;       // never set
inline constexpr ulong32 kReceiptQueue = 0x2000;     // operator receipt window
inline constexpr ulong32 kWrongFp1 = 0x4000;         // never set
inline constexpr ulong32 kWrongFp2 = 0x8000;         // never set
inline constexpr ulong32 kFactoryFault = 0x10000;    // never set
inline constexpr ulong32 kPcbaFault = 0x20000;       // never set
inline constexpr ulong32 kMarkingNotice = 0x40000;   // never set
inline constexpr ulong32 kWarnMemoryNearlyFull = 0x20000000;
inline constexpr ulong32 kWarnWrongOfdInn = 0x40000000;  // never set
inline constexpr ulong32 kWarnSlowStart = 0x80000000;    // answered at the third try or later

inline constexpr ulong32 kWarningMask = 0xE0000000;
inline constexpr ulong32 kFaultMask = 0x1FFFFFFF;
}  // namespace result

// The program's name of one result-code bit (exactly one bit set); empty for a bit without a
// name (0x80000 .. 0x10000000 and any value that is not a single bit).
std::string_view ResultBitName(ulong32 bit);

// The names of every named bit set in `code`, lowest bit first (faults, then warnings).
std::vector<std::string_view> ResultCodeNames(ulong32 code);

// The code with its names: "80000000 (ПРЕДУПРЕЖДЕНИЕ, повышено время старта ФН!)", "00000000
// (нет отметок)". Where only the code is known (the store): it is no verdict, which needs the
// drive's figures too (tavrel/drive_verdict.h).
std::string ResultCodeWords(ulong32 code);

inline constexpr bool HasFault(ulong32 code) {
    return (code & result::kFaultMask) != 0;
}
inline constexpr bool HasWarning(ulong32 code) {
    return (code & result::kWarningMask) != 0;
}

// ---- Life phases --------------------------------------------------------------------------

inline constexpr uchar kPhaseUndefined = 255;  // the report's LivePhase before the drive said

// Name of a phase code; empty for a code that is not a phase.
std::string_view PhaseName(uchar code);
// Position of a phase in the save dialog's pick list (0..5), -1 for a code that is not a phase.
int PhaseListIndex(uchar code);
// Phase code at a pick-list position 0..5; any other position comes back unchanged (low byte).
uchar PhaseFromListIndex(int position);

// ---- Archive state ------------------------------------------------------------------------

enum class ArcState : uchar { NotDone = 0, Failed = 1, Succeeded = 2 };

// ---- Warranty cases -----------------------------------------------------------------------

// Text of a warranty-case code of an application form; empty for an unlisted code.
std::string_view WarrantyCaseText(int code);

}  // namespace tavrel
