/*
 * Compares the drive and registration numbers in a document's own tags with those of the file's
 * header, and returns the first mismatch found as a message naming both numbers.
 */
#include "file_agreement.h"

#include <string_view>

#include "quillet/codepage.h"

namespace store::detail {

namespace {

// Registration numbers are padded with blanks or leading zeros to their field's width.
std::string_view Significant(std::string_view number) {
    while (!number.empty() && (number.front() == ' ' || number.front() == '0')) number.remove_prefix(1);
    while (!number.empty() && number.back() == ' ') number.remove_suffix(1);
    // "000123  " gives "123"; a field of only blanks and zeros gives an empty view.
    return number;
}

}  // namespace

std::string Disagreement(const sorrel::reader::Header& header,
                         const sorrel::reader::DocumentFacts& facts) {
    const std::string document = "документ " + std::to_string(facts.number);
    if (!facts.fnNumber.empty() && facts.fnNumber != header.fnNumber)
        return document + " принадлежит ФН " + PrintableUtf8(facts.fnNumber) +
               ", а заголовок файла называет ФН " + PrintableUtf8(header.fnNumber);
    // A header whose number is only padding has nothing to compare with, so it raises no
    // disagreement.
    if (!facts.regNumber.empty() && !Significant(header.regNumber).empty() &&
        Significant(facts.regNumber) != Significant(header.regNumber))
        return document + " принадлежит ККТ с рег. номером " + PrintableUtf8(facts.regNumber) +
               ", а заголовок файла называет рег. номер " + PrintableUtf8(header.regNumber);
    return {};
}

}  // namespace store::detail
