// Documents shaped as the format's tables have them, beyond the summaries a drive's document
// commands give: the operator's acknowledgement (no fiscal sign of its own), a receipt with its
// items, a registration report with Russian texts. Built with Dokar's own TLV writer.
#pragma once

#include <array>
#include <vector>

#include "archive_fixture.h"
#include "tlv_writer.h"

namespace sorrel::testing {

inline constexpr ulong32 kDocumentsFrom = 1797416100;  // 16.12.2026 10:15:00

// A document record of `type`; `fill` writes its fields.
template <class Fill>
std::vector<uchar> DocumentRecord(ushort type, Fill fill) {
    std::vector<uchar> out(dokar::kMaxDocumentRecord);
    dokar::TlvWriter w(out);
    const std::size_t head = w.Begin(type);
    fill(w);
    w.End(head);
    out.resize(w.Ok() ? w.Size() : 0);
    return out;
}

// The fields a fiscal document opens with: its number, date, drive and fiscal sign.
inline void PutDocumentHead(dokar::TlvWriter& w, ulong32 n, ulong32 fiscalSign) {
    w.PutFixed(1040, n, 4);
    w.PutFixed(1012, kDocumentsFrom + n * 60, 4);
    w.PutText(1041, kFn);
    w.PutFixed(1077, fiscalSign, 4);
}

// The operator's acknowledgement (type 7), numbered n in the archive: the operator's taxpayer
// number, the drive, the number, the date and the operator's sign (1078).
inline std::vector<uchar> Acknowledgement(ulong32 n) {
    return DocumentRecord(7, [&](dokar::TlvWriter& w) {
        w.PutText(1017, "7704211201");
        w.PutText(1041, kFn);
        w.PutFixed(1040, n, 4);
        w.PutFixed(1012, kDocumentsFrom + n * 60, 4);
        constexpr std::array<uchar, 18> kSign = {0x88, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
                                                 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11};
        w.Put(1078, kSign);
    });
}

// A receipt (type 3) with two items (1059): cucumbers weighed at 0.238 kg and one loaf.
inline std::vector<uchar> ReceiptWithItems(ulong32 n) {
    return DocumentRecord(3, [&](dokar::TlvWriter& w) {
        PutDocumentHead(w, n, 2882400001u);
        w.PutFixed(1054, 1, 1);
        w.PutVarying(1020, 9306);
        w.PutText(1021, "Иванова М.П.");
        const auto item = [&](const char* name, std::uint64_t price,
                              std::initializer_list<uchar> quantity, std::uint64_t sum) {
            const std::size_t head = w.Begin(1059);
            w.PutText(1030, name);
            w.PutVarying(1079, price);
            w.Put(1023, std::vector<uchar>(quantity));
            w.PutVarying(1043, sum);
            w.PutFixed(1199, 1, 1);
            w.PutFixed(1214, 4, 1);
            w.End(head);
        };
        item("Огурцы короткоплодные", 15990, {3, 0xEE}, 3806);
        item("Хлеб \"Бородинский\"", 5500, {0, 1}, 5500);
        w.PutVarying(1031, 9306);
    });
}

// A registration report (type 1) of format 1.2 with the user's Russian texts; the place of
// settlement holds a line break.
inline std::vector<uchar> Registration(ulong32 n) {
    return DocumentRecord(1, [&](dokar::TlvWriter& w) {
        PutDocumentHead(w, n, 3991633954u);
        w.PutFixed(1209, 4, 1);
        w.PutText(1018, "7707083893");
        w.PutText(1037, "0000000001012345");
        w.PutText(1048, "ООО \"Ромашка\"");
        w.PutText(1009, "г. Москва, ул. Тверская, д. 1");
        w.PutText(1187, "Магазин №1\r\nкасса 2");
        w.PutFixed(1062, 3, 1);
        w.PutText(1017, "7704211201");
    });
}

}  // namespace sorrel::testing
