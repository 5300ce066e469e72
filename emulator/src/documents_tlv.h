// The TLV forms of stored documents: the nested fields of a document (0x45/0x46, 0x44/0x47),
// the document structure (0x48), the 0x49/0x4A block and the messages of the operator queues.
#pragma once

#include <cstdint>
#include <vector>

#include "archive.h"
#include "fnemu/scenario.h"

namespace fnemu {

// Receipt lines a scenario may give one receipt: so many still fit a whole-document answer (0x48)
// into one frame.
inline constexpr std::uint16_t kMaxReceiptItems = 240;

// The fields of a document, one TLV after the other.
std::vector<std::uint8_t> DocumentFields(const Document& d, const Scenario& s, const Archive& a);
// The fields of a receipt past those the long form's fixed part holds (date, number, signs,
// operation, total, payments and VAT totals): its lines, cashier, place and buyer.
std::vector<std::uint8_t> ReceiptTail(const Document& d, const Scenario& s, const Archive& a);
// One TLV structure: tag = document type, value = the fields.
std::vector<std::uint8_t> DocumentStructure(const Document& d, const Scenario& s, const Archive& a);
// 32-byte head (type, number, date-time, fiscal sign, drive number) followed by the document
// structure whose value ends with a 10-byte tail.
std::vector<std::uint8_t> DocumentBlock(const Document& d, const Scenario& s, const Archive& a);
// A message for the operator about document `d`: 24-byte header, the document structure, the
// fiscal sign; `kind` 1 for the operator queue, 2 for the notification queue.
std::vector<std::uint8_t> OperatorMessage(const Document& d, const Scenario& s, const Archive& a,
                                          std::uint8_t kind);
// The fields of a TLV sequence, split (each element a whole TLV); nothing past a broken one.
std::vector<std::vector<std::uint8_t>> SplitTlvs(const std::vector<std::uint8_t>& fields);

}  // namespace fnemu
