// Status and identification commands: identity, life state, counters, clock, firmware, errors.
#include "commands_exec.h"

using namespace linkor::cmd;

short TLinkor::DOKAR_30(ulong32 T, uchar* phase, uchar* curDoc, uchar* docData, uchar* shiftState,
                        uchar* warnings, TDateTime* dateTime, std::span<char> fnNumber,
                        ulong32* docNumber) {
    return Run(*this, {0x30, Seconds(T), 1}, {}, [&](Answer& a) {
        a.Byte(phase);
        a.Byte(curDoc);
        a.Byte(docData);
        a.Byte(shiftState);
        a.Byte(warnings);
        a.DateTime(dateTime);
        a.Text(fnNumber, 16);
        a.Dword(docNumber);
    });
}

short TLinkor::DOKAR_31(ulong32 T, std::span<char> fnNumber) {
    return Run(*this, {0x31, Seconds(T), 1}, {}, [&](Answer& a) { a.Text(fnNumber, 16); });
}

short TLinkor::DOKAR_32(TDateTime* validTo, uchar* regsLeft, uchar* regsDone) {
    return Run(*this, {0x32, 5, 1}, {}, [&](Answer& a) {
        a.Date(validTo);
        a.Byte(regsLeft);
        a.Byte(regsDone);
    });
}

short TLinkor::DOKAR_33(std::span<char> version, uchar* firmwareKind) {
    return Run(*this, {0x33, 1, 1}, {}, [&](Answer& a) {
        a.Text(version, 16);
        a.Byte(firmwareKind);
    });
}

short TLinkor::GetSoftVersion(std::span<char> version) {
    return DOKAR_33(version, nullptr);
}

short TLinkor::DOKAR_3A(uchar* ffdCurrent, uchar* ffdDrive) {
    return Run(*this, {0x3A, 5, 1}, {}, [&](Answer& a) {
        a.Byte(ffdCurrent);
        a.Byte(ffdDrive);
    });
}

short TLinkor::DOKAR_3F(char* text) {
    return Run(*this, {0x3F, 1, 1}, {}, [&](Answer& a) {
        a.Text(text != nullptr ? std::span(text, 65) : std::span<char>(), 64, false);
    });
}

short TLinkor::DOKAR_6C(std::span<char> version, uchar* first, uchar* second) {
    return Run(*this, {0x6C, 1, 1}, {}, [&](Answer& a) {
        a.Text(version, 16);
        a.Byte(first);
        a.Byte(second);
    });
}

short TLinkor::DOKAR_68(const uchar* data, std::span<uchar> out, ushort* outLen) {
    return Run(*this, {0x68, 10, 1}, {Bytes(data, 32)},
               [&](Answer& a) { Put(outLen, a.Rest(out)); });
}

short TLinkor::DOKAR_10(uchar* first, ushort* second, ushort* third) {
    return Run(*this, {0x10, 5, 1}, {}, [&](Answer& a) {
        a.Byte(first);
        a.Word(second);
        a.Word(third);
    });
}

short TLinkor::DOKAR_71(uchar* first, ushort* second, ushort* third) {
    return Run(*this, {0x71, 5, 1}, {}, [&](Answer& a) {
        a.Byte(first);
        a.Word(second);
        a.Word(third);
    });
}

short TLinkor::DOKAR_79(std::span<char> fnNumber) {
    return Run(*this, {0x79, 5, 1}, {}, [&](Answer& a) { a.Text(fnNumber, 16); });
}

short TLinkor::DOKAR_7A(ulong32* docNumber, ulong32* second) {
    return Run(*this, {0x7A, 5, 1}, {}, [&](Answer& a) {
        a.Dword(docNumber);
        a.Dword(second);
    });
}

short TLinkor::DOKAR_7B(ushort* shiftNumber, uchar* shiftState) {
    return Run(*this, {0x7B, 5, 1}, {}, [&](Answer& a) {
        a.Word(shiftNumber);
        a.Byte(shiftState);
    });
}

short TLinkor::DOKAR_7E(TDateTime* dateTime, std::span<char> inn, std::span<char> ofdInn,
                        std::span<char> regNumber) {
    return Run(*this, {0x7E, 5, 1}, {}, [&](Answer& a) {
        a.DateTime(dateTime);
        a.Text(inn, 12);
        a.Text(ofdInn, 12);
        a.Text(regNumber, 20);
    });
}

short TLinkor::DOKAR_6F(ulong32* first, ulong32* second, ulong32* third, ulong32* fourth) {
    return Run(*this, {0x6F, 5, 5}, {}, [&](Answer& a) {
        a.Dword64(first);
        a.Dword64(second);
        a.Dword64(third);
        a.Dword64(fourth);
    });
}

short TLinkor::DOKAR_35(uchar* buf, ushort* len) {
    // Bytes the drive does not send read as 0xFF.
    const ushort cap = (buf != nullptr && len != nullptr) ? *len : 0;
    Prefill(buf, cap, 0xFF);
    return Run(*this, {0x35, 5, 1}, {}, [&](Answer& a) { Put(len, a.Bytes(buf, cap)); });
}

short TLinkor::DOKAR_70(std::span<uchar> buf, ushort* len) {
    return Run(*this, {0x70, 5, 5}, {}, [&](Answer& a) { Put(len, a.Rest(buf)); });
}

short TLinkor::DOKAR_65(TDateTime t) {
    return Run(*this, {0x65, 1, 1}, {Stamp(t)});
}

short TLinkor::DOKAR_66(TDateTime* t) {
    return Run(*this, {0x66, 1, 1}, {}, [&](Answer& a) { a.Stamp(t); });
}

bool TLinkor::FNReset() {
    return Run(*this, {0x06, 1, 1}) == 0;
}
