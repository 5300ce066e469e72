#include "mistrel/TMistrel.h"

#include <cstdio>

#include "mistrel_names.h"
#include "quillet/codepage.h"

TMistrel::TMistrel(WindowHandle parent, ulong32 lang) : parent_(parent), lang_(lang) {}

TMistrel::~TMistrel() = default;

void TMistrel::Clear() {
    ErrCode = 0;
    ExCode = 0;
    SubCode = 0;
    CalcCrc = 0;
    Notice = 0;
}

bool TMistrel::InSect(ushort section) const {
    return ErrCode >= section && ErrCode - section <= 0xFF;
}

const char* TMistrel::KnownName(ushort code) {
    return mistrel::FindName(code);
}

const char* TMistrel::KnownExName(ushort exCode) {
    return mistrel::FindExName(exCode);
}

std::string TMistrel::GetErrName(ushort code) const {
    if (const char* name = KnownName(code)) return name;
    char text[48];
    std::snprintf(text, sizeof text, "Ошибка %u (0x%04X)", unsigned{code}, unsigned{code});
    return text;
}

std::string TMistrel::GetErrName() const {
    std::string name = GetErrName(ErrCode);
    // A drive code with bit 6 folded into 0x340 carries its detail in the sub-code (the other
    // codes of that group name theirs); a CRC mismatch names the value computed over the
    // answer, which tells a damaged frame from a wrong one.
    if (ErrCode == 0x340) {
        name += " (уточнение " + std::to_string(SubCode) + ")";
    } else if (ErrCode == 518) {
        char crc[40];
        std::snprintf(crc, sizeof crc, " (вычислена 0x%04X)", unsigned(CalcCrc & 0xFFFF));
        name += crc;
    }
    return name;
}

std::string TMistrel::GetErrExName() const {
    if (ExCode == 0) return {};
    if (const char* name = KnownExName(ExCode)) return name;
    char text[48];
    std::snprintf(text, sizeof text, "Дополнительный код 0x%04X", unsigned{ExCode});
    return text;
}

char* TMistrel::GetErrName(char* out, std::size_t cap) const {
    Utf8CopyBounded(GetErrName(), out, cap);
    return out;
}

char* TMistrel::GetErrName(ushort code, char* out, std::size_t cap) const {
    Utf8CopyBounded(GetErrName(code), out, cap);
    return out;
}

char* TMistrel::GetErrExName(char* out, std::size_t cap) const {
    Utf8CopyBounded(GetErrExName(), out, cap);
    return out;
}
