// The fields of each kind of document as registers of format 1.05 and 1.2 write them (the format
// of a document is that of its registration period, tag 1209: 2 = 1.05, 4 = 1.2).
#include <algorithm>

#include "documents_tlv.h"
#include "receipt_content.h"
#include "wire.h"

namespace fnemu {
namespace {

constexpr std::uint8_t kFfd12 = 4;

// Cashiers' taxpayer numbers (tag 1203), by the cashier's name.
struct CashierInn {
    const char* name;
    const char* inn;
};
constexpr CashierInn kCashierInns[] = {
    {"Иванова А. С.", "770112345670"},  {"Петров И. И.", "770223456781"},
    {"Сидорова Е. В.", "770334567892"}, {"Кузнецов Д. А.", "770445678903"},
    {"Смирнова О. Н.", "770556789014"}, {"Волкова Т. М.", "770667890125"},
};
constexpr const char* kSeniorCashier = "Старший кассир Иванова А. С.";
constexpr const char* kFnsSite = "www.nalog.gov.ru";
// Buyers who asked for their receipt by e-mail or text message (tag 1008).
constexpr const char* kBuyers[] = {"+79161234567", "ivanova.a@mail.ru", "+79035550101",
                                   "petrov-ii@yandex.ru"};
// The payment agent's line: the agent's and the operator's phones, the supplier.
constexpr const char* kAgentPhone = "+74951112233";
constexpr const char* kOperatorPhone = "+78002000500";
constexpr const char* kSupplierPhone = "+78002500890";
constexpr const char* kSupplierName = "ПАО \"Мобильные ТелеСистемы\"";
constexpr const char* kSupplierInn = "7740000076";
constexpr std::uint64_t kBuyerSalt = 0xB0E5ull << 36, kNoticeSalt = 0x0FD5ull << 36;

// Variable-length number: the value little-endian in as few bytes as it needs.
void Vln(Writer& w, std::uint16_t tag, std::uint64_t v) {
    int width = 1;
    while (width < 8 && (v >> (8 * width)) != 0) ++width;
    w.TlvUint(tag, v, width);
}

// Fractional number: the count of digits after the point, then the digits as a VLN.
void Fvln(Writer& w, std::uint16_t tag, std::uint64_t digits, std::uint8_t scale) {
    std::vector<std::uint8_t> v{scale};
    do {
        v.push_back(std::uint8_t(digits));
        digits >>= 8;
    } while (digits);
    w.Tlv(tag, v);
}

// Nested TLVs: `fill` writes the inner fields.
template <class F>
void Structure(Writer& w, std::uint16_t tag, F&& fill) {
    std::vector<std::uint8_t> inner;
    Writer iw(inner);
    fill(iw);
    w.Tlv(tag, inner);
}

const char* InnOf(const std::string& cashier) {
    for (const auto& c : kCashierInns)
        if (cashier == c.name) return c.inn;
    return nullptr;
}

void Cashier(Writer& w, const std::string& name) {
    if (name.empty()) return;
    w.TlvText(1021, name);
    if (const char* inn = InnOf(name)) w.TlvText(1203, inn);
}

// The user and the place: who settles where (name, address and place of settlement).
void Place(Writer& w, const Registration& r) {
    if (!r.userName.empty()) w.TlvText(1048, r.userName);
    if (!r.address.empty()) w.TlvText(1009, r.address);
    if (!r.place.empty()) w.TlvText(1187, r.place);
}

// The applied taxation system of a receipt: the lowest one the registration allows.
std::uint8_t AppliedTaxation(const Registration& r) {
    const std::uint8_t t = r.taxation ? r.taxation : 1;
    return std::uint8_t(t & -t);
}

// A marking code's serial number: 13 characters of the GS1 set from the line's place.
std::string Serial(std::uint64_t h) {
    static constexpr char kSet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz0123456789";
    constexpr std::uint64_t kBase = sizeof kSet - 1;
    std::string s;
    for (int i = 0; i < 13; ++i) {
        if (i == 7) h = Mix(h, 13);  // 64 bits give ten characters: the rest from more bits
        s += kSet[h % kBase];
        h /= kBase;
    }
    return s;
}

void Line(Writer& w, const ReceiptLine& l, bool ffd12, std::uint64_t h) {
    const Goods& g = GoodsOf(l.kind);
    Structure(w, 1059, [&](Writer& iw) {
        iw.TlvUint(1214, 4, 1);  // full settlement
        std::uint8_t subject = g.subject;
        if (ffd12 && g.gtin) subject = 33;  // goods under marking, with their code
        iw.TlvUint(1212, subject, 1);
        iw.TlvText(1030, g.name);
        Vln(iw, 1079, l.price);
        Fvln(iw, 1023, l.quantity, l.scale);
        if (ffd12)
            iw.TlvUint(2108, g.measure, 1);
        else
            iw.TlvText(1197, g.unit);
        iw.TlvUint(1199, g.vat, 1);
        Vln(iw, 1200, LineVat(l));
        Vln(iw, 1043, l.sum);
        if (g.agent) {
            iw.TlvUint(1222, 4, 1);  // payment agent
            Structure(iw, 1223, [](Writer& a) {
                a.TlvText(1073, kAgentPhone).TlvText(1074, kOperatorPhone);
            });
            Structure(iw, 1224, [](Writer& p) {
                p.TlvText(1171, kSupplierPhone).TlvText(1225, kSupplierName);
            });
            iw.TlvText(1226, kSupplierInn);
        }
        if (!g.gtin) return;
        const std::string serial = Serial(h);
        if (ffd12) {
            Structure(iw, 1163, [&](Writer& c) {
                c.TlvText(1305, std::string("01") + g.gtin + "21" + serial);
            });
            iw.TlvUint(2102, 0, 1);     // the code processed in the usual mode
            iw.TlvUint(2106, 0x0F, 1);  // checked by the drive and by the marking system
        } else {
            // Kind 0x444D (a DataMatrix code), the trade item number big-endian, the serial.
            std::vector<std::uint8_t> code{0x44, 0x4D};
            const std::uint64_t gtin = std::stoull(g.gtin);
            for (int i = 5; i >= 0; --i) code.push_back(std::uint8_t(gtin >> (8 * i)));
            code.insert(code.end(), serial.begin(), serial.end());
            iw.Tlv(1162, code);
        }
    });
}

void Payment(Writer& w, const Payments& p) {
    Vln(w, 1031, p.cash);
    Vln(w, 1081, p.card);
    Vln(w, 1215, p.prepaid);
    Vln(w, 1216, 0);
    Vln(w, 1217, 0);
    // Only the VAT totals that the receipt has.
    if (p.vat20) Vln(w, 1102, p.vat20);
    if (p.vat10) Vln(w, 1103, p.vat10);
    if (p.sumVat0) Vln(w, 1104, p.sumVat0);
    if (p.sumNoVat) Vln(w, 1105, p.sumNoVat);
}

bool Correction(std::uint8_t type) {
    return type == 31 || type == 41;
}

// Receipts and correction receipts, with or without strict reporting form (3, 4, 31, 41).
void Receipt(Writer& w, const Document& d, const Registration& r, std::uint64_t seed) {
    const bool ffd12 = r.ffd >= kFfd12;
    Place(w, r);
    if (d.inShift) w.TlvUint(1042, d.inShift, 4);
    w.TlvUint(1038, d.shift, 4).TlvUint(1054, d.operType, 1);
    w.TlvUint(1055, AppliedTaxation(r), 1);
    Cashier(w, d.cashier);
    if (Correction(d.type)) {
        w.TlvUint(1173, 0, 1);  // corrected by the user's own decision
        Structure(w, 1174, [&](Writer& b) {
            if (!ffd12) b.TlvText(1177, "Расчёт без применения ККТ при сбое питания");
            // The settlement corrected: the day before.
            if (d.dateTime > 86400) b.TlvUnixTime(1178, d.dateTime - d.dateTime % 86400 - 86400);
            b.TlvText(1179, "б/н");
        });
    }
    const std::uint64_t h = Mix(seed, kBuyerSalt + d.number);
    if (!Correction(d.type) && h % 5 == 0) {  // a buyer who wants the receipt sent
        w.TlvText(1008, kBuyers[(h >> 8) % std::size(kBuyers)]);
        if (!r.senderEmail.empty()) w.TlvText(1117, r.senderEmail);
        w.TlvText(1060, kFnsSite);
    }
    // Corrections of format 1.05 carry no lines.
    const auto lines = ReceiptLines(seed, d.number, d.items);
    bool marked = false;
    if (ffd12 || !Correction(d.type)) {
        for (std::size_t k = 0; k < lines.size(); ++k) {
            Line(w, lines[k], ffd12, Mix(seed, (std::uint64_t(d.number) << 16) + k));
            marked = marked || GoodsOf(lines[k].kind).gtin;
        }
    }
    Vln(w, 1020, d.sum);
    Payment(w, PaymentsOf(seed, d.number, d.sum, lines));
    if (ffd12 && marked) w.TlvUint(2107, 0, 1);  // every marking code checked good
}

// The drive's flags of a report: resource, replacement, memory, waiting for the operator.
void DriveFlags(Writer& w) {
    for (std::uint16_t tag : {1050, 1051, 1052, 1053}) w.TlvUint(tag, 0, 1);
}

// Tag 1062 and the mode flags of a registration (1.05: one tag per mode; 1.2: tag 1290).
void RegistrationReport(Writer& w, const Document& d, const Registration& r) {
    const bool ffd12 = r.ffd >= kFfd12;
    Place(w, r);
    if (!r.kktNumber.empty()) w.TlvText(1013, r.kktNumber);
    if (!r.kktVersion.empty()) w.TlvText(1188, r.kktVersion);
    w.TlvUint(1209, r.ffd, 1).TlvUint(1189, r.kktFfd, 1).TlvUint(1190, r.ffd, 1);
    w.TlvUint(1062, r.taxation, 1).TlvText(1017, r.ofdInn);
    if (!r.ofdName.empty()) w.TlvText(1046, r.ofdName);
    w.TlvText(1060, kFnsSite);
    if (!r.senderEmail.empty()) w.TlvText(1117, r.senderEmail);
    w.TlvUint(1002, (r.mode & 2) ? 1 : 0, 1);
    w.TlvUint(1056, (r.mode & 1) ? 1 : 0, 1);
    w.TlvUint(1001, (r.mode & 4) ? 1 : 0, 1).TlvUint(1108, (r.mode & 32) ? 1 : 0, 1);
    if (ffd12) {
        w.TlvUint(1290, 0x100, 4);  // trades in marked goods
    } else {
        for (std::uint16_t tag : {1109, 1110, 1126, 1193, 1207, 1221}) w.TlvUint(tag, 0, 1);
        w.TlvUint(1057, 4, 1);  // takes payments as a payment agent
    }
    Cashier(w, kSeniorCashier);
    w.TlvUint(1213, 390, 2);  // days the keys of the fiscal sign last
    if (d.type == 11) w.TlvUint(1205, r.reason, 4);
}

void ShiftTotals(Writer& w, const ShiftCounts& c) {
    Structure(w, 1194, [&](Writer& t) {
        t.TlvUint(1134, c.receipts, 4);
        const std::uint16_t byOp[] = {0, 1129, 1130, 1131, 1132};
        for (std::size_t op = 1; op < 5; ++op) {
            if (!c.byOperation[op]) continue;
            Structure(t, byOp[op], [&](Writer& o) {
                o.TlvUint(1135, c.byOperation[op], 4);
                Vln(o, 1136, c.cash[op]);
                Vln(o, 1138, c.card[op]);
                Vln(o, 1218, c.prepaid[op]);
                Vln(o, 1201, c.totals[op]);
            });
        }
    });
}

void Shift(Writer& w, const Document& d, const Scenario& s, const Archive& a,
           const Registration& r, std::uint64_t seed) {
    Place(w, r);
    w.TlvUint(1038, d.shift, 4).TlvUint(1209, r.ffd, 1);
    Cashier(w, d.cashier.empty() ? kSeniorCashier : d.cashier);
    if (!r.kktVersion.empty()) w.TlvText(1188, r.kktVersion);
    w.TlvUint(1189, r.kktFfd, 1);
    if (d.type == 5) {
        const ShiftCounts c = a.CountShift(d.number);
        w.TlvUint(1111, c.documents, 4).TlvUint(1118, c.receipts, 4);
        if (r.ffd >= kFfd12) {
            ShiftTotals(w, c);
            w.TlvUint(2104, s.marking.count, 4).TlvUint(2112, 0, 1);
        }
        w.TlvUint(1097, 0, 4);
        DriveFlags(w);
    }
    // Now and then the operator has a word for the user: see the register's account.
    if (Mix(seed, kNoticeSalt + d.number) % 8 == 0) w.TlvUint(1206, 0x04, 1);
    w.TlvUint(1213, 390 - std::min<std::uint32_t>(389, d.shift), 2);
}

void StateReport(Writer& w, const Document& d, const Scenario& s, const Registration& r) {
    Place(w, r);
    w.TlvUint(1209, r.ffd, 1).TlvUint(1097, d.uncnfCount, 4);
    if (d.uncnfCount) {
        w.TlvUnixTime(1098, d.uncnfDate);
        w.TlvUint(1116, d.number > d.uncnfCount ? d.number - d.uncnfCount : 1, 4);
    }
    if (r.ffd >= kFfd12) w.TlvUint(2104, s.marking.count, 4);
    DriveFlags(w);
}

// An operator's acknowledgement: the operator, its answer and its fiscal sign.
void Acknowledgement(Writer& w, const Document& d, const Registration& r,
                     std::uint64_t seed) {
    w.TlvText(1017, r.ofdInn).TlvUint(1022, 0, 1);
    std::vector<std::uint8_t> sign(18);
    for (std::size_t i = 0; i < sign.size(); ++i)
        sign[i] = std::uint8_t(Mix(seed ^ 0xAC4ull, d.number * 32 + i));
    w.Tlv(1078, sign);
}

void FiscalSign(Writer& w, std::uint32_t fp) {
    const std::uint8_t b[6] = {0,
                               0,
                               std::uint8_t(fp >> 24),
                               std::uint8_t(fp >> 16),
                               std::uint8_t(fp >> 8),
                               std::uint8_t(fp)};
    w.Tlv(1077, b);
}

}  // namespace

std::vector<std::uint8_t> DocumentFields(const Document& d, const Scenario& s, const Archive& a) {
    std::vector<std::uint8_t> out;
    Writer w(out);
    const Registration* r =
        d.registration >= 0 ? &s.registrations[std::size_t(d.registration)] : a.PeriodOf(d.number);
    const std::uint64_t seed = SeedOf(s);
    w.TlvUnixTime(1012, d.dateTime).TlvUint(1040, d.number, 4);
    FiscalSign(w, d.fp);
    w.TlvText(1041, s.number);
    const Registration none;  // before any registration: no user, no operator
    if (r) w.TlvText(1037, r->regNumber).TlvText(1018, r->inn);
    const Registration& reg = r ? *r : none;
    switch (d.type) {
        case 1:
        case 11:
            if (r) RegistrationReport(w, d, *r);
            break;
        case 2:
        case 5:
            Shift(w, d, s, a, reg, seed);
            break;
        case 3:
        case 4:
        case 31:
        case 41:
            w.TlvUint(1209, reg.ffd, 1);
            Receipt(w, d, reg, seed);
            break;
        case 6:
            Place(w, reg);
            w.TlvUint(1209, reg.ffd, 1);
            Cashier(w, kSeniorCashier);
            DriveFlags(w);
            break;
        case 7:
            Acknowledgement(w, d, reg, seed);
            break;
        case 21:
            StateReport(w, d, s, reg);
            break;
        default:
            break;
    }
    return out;
}

std::vector<std::uint8_t> ReceiptTail(const Document& d, const Scenario& s, const Archive& a) {
    // The fixed part of the long form holds these already.
    static constexpr std::uint16_t kHeld[] = {1012, 1040, 1077, 1041, 1209, 1054, 1020,
                                              1031, 1081, 1215, 1216, 1217, 1102, 1103,
                                              1104, 1105, 1106, 1107};
    std::vector<std::uint8_t> out;
    for (const auto& f : SplitTlvs(DocumentFields(d, s, a))) {
        const std::uint16_t tag = std::uint16_t(f[0] | (f[1] << 8));
        if (std::find(std::begin(kHeld), std::end(kHeld), tag) == std::end(kHeld))
            out.insert(out.end(), f.begin(), f.end());
    }
    return out;
}

}  // namespace fnemu
