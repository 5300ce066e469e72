/*
 * Decides whether a file can be rendered, and tells the user on stderr what is wrong with it. The
 * reader opens the file first; if it cannot make out a header, the first bytes are looked at again
 * to name a more helpful reason. A file that opens is then read through to its end, since a cut
 * last record and a wrong checksum show only there. Those two defects give a warning and still
 * return the file's kind, while other errors return nothing.
 */
#include "parse_check.h"

#include <cstdio>
#include <fstream>
#include <vector>

#include "commands.h"
#include "dokar/tlv_format.h"
#include "quillet/files.h"
#include "quillet/messages.h"

namespace tavrel::cli {

namespace {

namespace rd = sorrel::reader;

void Say(const std::string& source, const std::string& text) {
    std::fprintf(stderr, "tavrel-cli parse: %s: %s\n", source.c_str(), text.c_str());
}

// The first bytes of the file, enough for every signature and header.
std::vector<uchar> Head(const std::string& source) {
    // Sized by the notification header. A shorter file leaves the buffer part full, and the resize
    // below cuts it to the bytes really read, so no padding zeros reach the signature check. A
    // file that cannot be opened gives an empty result.
    std::vector<uchar> head(dokar::NotificationLayout::kSize);
    std::ifstream in(PathFromUtf8(source), std::ios::binary);
    in.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()));
    head.resize(std::size_t(in.gcount()));
    return head;
}

std::string Refusal(const std::string& source, rd::ReadStatus status) {
    const std::vector<uchar> head = Head(source);
    // A known foreign format is named before the length is judged: a small report or image is also
    // too short, but what it is helps the user more than its size does.
    if (std::string_view format = rd::ForeignFormat(head); !format.empty())
        return Formatted(quillet::Tr("no archive or notification file of a drive: it is %s"),
                         std::string(format).c_str());
    if (status == rd::ReadStatus::TooShort)
        return Formatted(quillet::Tr("no archive or notification file of a drive: it holds %zu "
                                     "bytes, less than its header (%zu bytes for an archive, %zu "
                                     "for a notification file)"),
                         head.size(), std::size_t(dokar::ArchiveLayout::kSize),
                         std::size_t(dokar::NotificationLayout::kSize));
    return quillet::Tr(
        "no archive or notification file of a drive: its header is not one a "
        "download writes (a drive number not of digits, or control characters in "
        "the header's texts)");
}

}  // namespace

std::optional<rd::Kind> CheckParseSource(const std::string& source) {
    rd::FileReader reader;
    const rd::ReadStatus opened = reader.Open(PathFromUtf8(source));
    // Kept apart from the other failures because Refusal would read the file again, and there is
    // nothing to read.
    if (opened == rd::ReadStatus::CannotOpen) {
        Say(source, rd::ReadStatusText(opened));
        return std::nullopt;
    }
    if (opened != rd::ReadStatus::Ok) {
        Say(source, Refusal(source, opened));
        return std::nullopt;
    }
    // Read through once, so that the warnings come before the text.
    rd::Record record;
    // Starts at the position after opening, so a file whose very first record is cut still gets a
    // sensible place. Then it moves with each record: one at offset 500 with 100 bytes sets it to
    // 600, which is where the next record, whole or cut, begins.
    std::uint64_t whole = reader.BytesRead();  // the end of the last whole record
    while (reader.Next(record)) whole = record.offset + record.bytes.size();
    // Next returns false at the proper end as well as on an error; only the status tells them
    // apart.
    switch (reader.Status()) {
        case rd::ReadStatus::Ok:
            break;
        case rd::ReadStatus::Truncated:
            Say(source, Formatted(quillet::Tr("warning: the file's last record is cut short: it "
                                              "begins at byte %llu and the file ends before it "
                                              "does, at byte %llu; it is shown as far as it goes"),
                                  static_cast<unsigned long long>(whole),
                                  static_cast<unsigned long long>(reader.BytesRead())));
            break;
        default:
            Say(source, rd::ReadStatusText(reader.Status()));
            return std::nullopt;
    }
    // Makes sense only after the loop has read all records, because the computed checksum covers
    // the content read so far. A file that is cut short can get both warnings.
    if (!reader.CrcMatches())
        // Decimal, as the header's line "CRC: …" of the text shows it.
        Say(source, Formatted(quillet::Tr("warning: the file's checksum does not match (%lu in "
                                          "the header, %lu by its content): the file is damaged "
                                          "or was changed after the download; shown as it is"),
                              static_cast<unsigned long>(reader.FileHeader().crc),
                              static_cast<unsigned long>(reader.ComputedCrc())));
    return reader.FileHeader().kind;
}

}  // namespace tavrel::cli
