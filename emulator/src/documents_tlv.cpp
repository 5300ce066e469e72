#include "documents_tlv.h"

#include "wire.h"

namespace fnemu {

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
