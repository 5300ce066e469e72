#include "documents_tlv.h"

#include "wire.h"

namespace fnemu {
namespace {

// Tags of the fiscal data format used by the drive's documents.
enum Tag : std::uint16_t {
    kAddress = 1009,
    kDateTime = 1012,
    kOfdInn = 1017,
    kUserInn = 1018,
    kTotal = 1020,
    kCash = 1031,
    kRegNumber = 1037,
    kShift = 1038,
    kDocNumber = 1040,
    kDriveNumber = 1041,
    kUserName = 1048,
    kOperation = 1054,
    kTaxation = 1062,
    kFiscalSign = 1077,
    kUnconfirmedCount = 1097,
    kUnconfirmedDate = 1098,
    kAutonomous = 1002,
    kKktFfd = 1189,
    kReasons = 1205,
    kFfd = 1209,
    kCashier = 1021,
    kQuantity = 1023,
    kProductName = 1030,
    kItemSum = 1043,
    kItem = 1059,
    kPrice = 1079,
};

// Product names of receipt items: long Russian names, as a shop's goods list has them.
constexpr const char* kProducts[] = {
    "Молоко пастеризованное \"Домик в деревне\" 3,2 %, 930 мл",
    "Хлеб \"Бородинский\" нарезанный, 400 г",
    "Сыр полутвёрдый \"Российский\" 50 %, весовой",
    "Яйцо куриное столовое отборное С0, 10 шт.",
    "Чай чёрный байховый листовой \"Цейлонский\", 100 г",
    "Масло сливочное \"Вологодское\" 82,5 %, 180 г",
};

// Variable-length number: the value little-endian in as few bytes as it needs.
void TlvVln(Writer& w, std::uint16_t tag, std::uint64_t v) {
    int width = 1;
    while (width < 8 && (v >> (8 * width)) != 0) ++width;
    w.TlvUint(tag, v, width);
}

// Item k of a receipt: name, price, quantity (whole units) and sum, all from the item's number.
void Item(Writer& w, std::uint32_t k) {
    std::vector<std::uint8_t> value;
    Writer iw(value);
    iw.TlvText(kProductName, std::string(kProducts[k % std::size(kProducts)]) + ", поз. " +
                                 std::to_string(k + 1));
    const std::uint64_t price = 1990 + 137 * std::uint64_t(k % 50);
    const std::uint64_t quantity = 1 + k % 3;
    TlvVln(iw, kPrice, price);
    // A quantity is a decimal with a leading byte that counts its fraction digits (none here).
    const std::uint8_t q[2] = {0, std::uint8_t(quantity)};
    iw.Tlv(kQuantity, q);
    TlvVln(iw, kItemSum, price * quantity);
    w.Tlv(kItem, value);
}

void FiscalSign(Writer& w, std::uint32_t fp) {
    const std::uint8_t b[6] = {0,
                               0,
                               std::uint8_t(fp >> 24),
                               std::uint8_t(fp >> 16),
                               std::uint8_t(fp >> 8),
                               std::uint8_t(fp)};
    w.Tlv(kFiscalSign, b);
}

}  // namespace

std::vector<std::uint8_t> DocumentFields(const Document& d, const Scenario& s, const Archive& a) {
    std::vector<std::uint8_t> out;
    Writer w(out);
    const Registration* r =
        d.registration >= 0 ? &s.registrations[std::size_t(d.registration)] : a.PeriodOf(d.number);
    w.TlvUnixTime(kDateTime, d.dateTime).TlvUint(kDocNumber, d.number, 4);
    FiscalSign(w, d.fp);
    w.TlvText(kDriveNumber, s.number);
    if (r) w.TlvText(kRegNumber, r->regNumber).TlvText(kUserInn, r->inn);
    switch (d.type) {
        case 1:
        case 11:
            if (!r) break;
            w.TlvText(kUserName, r->userName);
            if (!r->address.empty()) w.TlvText(kAddress, r->address);
            w.TlvUint(kTaxation, r->taxation, 1).TlvText(kOfdInn, r->ofdInn);
            w.TlvUint(kAutonomous, (r->mode & 2) ? 1 : 0, 1);
            w.TlvUint(kFfd, r->ffd, 1).TlvUint(kKktFfd, r->kktFfd, 1);
            if (d.type == 11) w.TlvUint(kReasons, r->reason, 4);
            break;
        case 2:
        case 5:
            w.TlvUint(kShift, d.shift, 4);
            break;
        case 3:
        case 4:
        case 31:
        case 41:
            w.TlvUint(kShift, d.shift, 4).TlvUint(kOperation, d.operType, 1);
            TlvVln(w, kTotal, d.sum);
            TlvVln(w, kCash, d.longForm ? d.amounts[0] : d.sum);
            if (!d.cashier.empty()) w.TlvText(kCashier, d.cashier);
            for (std::uint32_t k = 0; k < d.items; ++k) Item(w, k);
            break;
        case 21:
            w.TlvUint(kUnconfirmedCount, d.uncnfCount, 4)
                .TlvUnixTime(kUnconfirmedDate, d.uncnfDate);
            break;
        default:
            break;
    }
    return out;
}

std::vector<std::uint8_t> DocumentStructure(const Document& d, const Scenario& s,
                                            const Archive& a) {
    std::vector<std::uint8_t> out;
    Writer(out).Tlv(d.type, DocumentFields(d, s, a));
    return out;
}

std::vector<std::uint8_t> DocumentBlock(const Document& d, const Scenario& s, const Archive& a) {
    std::vector<std::uint8_t> fields = DocumentFields(d, s, a);
    // The tail closes the structure: the fiscal sign and 6 bytes of message authentication.
    Writer(fields).Dword(d.fp).Uint(Mix(d.fp, d.number), 6);
    std::vector<std::uint8_t> out;
    Writer w(out);
    w.Byte(d.type).Dword(d.number).DateTime(d.dateTime).Dword(d.fp).Text(s.number, 16).Fill(0, 2);
    w.Tlv(d.type, fields);
    return out;
}

std::vector<std::uint8_t> OperatorMessage(const Document& d, const Scenario& s, const Archive& a,
                                          std::uint8_t kind) {
    const std::vector<std::uint8_t> body = DocumentStructure(d, s, a);
    const std::uint32_t total = std::uint32_t(24 + body.size() + 4);
    std::vector<std::uint8_t> out;
    Writer w(out);
    w.Byte(kind);
    w.Byte(std::uint8_t(total >> 16)).Byte(std::uint8_t(total >> 8)).Byte(std::uint8_t(total));
    w.Byte(0x01).Byte(0x05);  // protocol version, big-endian
    w.Byte(std::uint8_t(d.number >> 16))
        .Byte(std::uint8_t(d.number >> 8))
        .Byte(std::uint8_t(d.number));
    w.Text(s.number, 15);
    w.Bytes(body).Dword(d.fp);
    return out;
}

std::vector<std::vector<std::uint8_t>> SplitTlvs(const std::vector<std::uint8_t>& fields) {
    std::vector<std::vector<std::uint8_t>> out;
    std::size_t pos = 0;
    while (pos + 4 <= fields.size()) {
        const std::size_t len = fields[pos + 2] | (fields[pos + 3] << 8);
        if (pos + 4 + len > fields.size()) break;
        out.emplace_back(fields.begin() + long(pos), fields.begin() + long(pos + 4 + len));
        pos += 4 + len;
    }
    return out;
}

}  // namespace fnemu
