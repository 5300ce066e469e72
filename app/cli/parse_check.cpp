#include "parse_check.h"

#include <cstdio>
#include <fstream>
#include <vector>

#include "dokar/tlv_format.h"
#include "quillet/files.h"

namespace tavrel::cli {

namespace {

namespace rd = sorrel::reader;

void Say(const std::string& source, const std::string& text) {
    std::fprintf(stderr, "tavrel-cli parse: %s: %s\n", source.c_str(), text.c_str());
}

// The first bytes of the file, enough for every signature and header.
std::vector<uchar> Head(const std::string& source) {
    std::vector<uchar> head(dokar::NotificationLayout::kSize);
    std::ifstream in(PathFromUtf8(source), std::ios::binary);
    in.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()));
    head.resize(std::size_t(in.gcount()));
    return head;
}

std::string Refusal(const std::string& source, rd::ReadStatus status) {
    const std::string lead = "не файл архива ФН и не файл уведомлений: ";
    const std::vector<uchar> head = Head(source);
    if (std::string_view format = rd::ForeignFormat(head); !format.empty())
        return lead + "это " + std::string(format);
    if (status == rd::ReadStatus::TooShort)
        return lead + "в нём " + std::to_string(head.size()) +
               " байт, файл короче своего заголовка (" +
               std::to_string(dokar::ArchiveLayout::kSize) + " байт у архива, " +
               std::to_string(dokar::NotificationLayout::kSize) + " у файла уведомлений)";
    return lead + "его заголовок не таков, какой пишет выгрузка (номер ФН не из цифр или в "
                  "текстах заголовка управляющие символы)";
}

}  // namespace

std::optional<rd::Kind> CheckParseSource(const std::string& source) {
    rd::FileReader reader;
    const rd::ReadStatus opened = reader.Open(PathFromUtf8(source));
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
    std::uint64_t whole = reader.BytesRead();  // the end of the last whole record
    while (reader.Next(record)) whole = record.offset + record.bytes.size();
    switch (reader.Status()) {
        case rd::ReadStatus::Ok:
            break;
        case rd::ReadStatus::Truncated:
            Say(source, "внимание: последняя запись файла обрезана — она начинается на байте " +
                            std::to_string(whole) + ", а файл кончается раньше её конца, на байте " +
                            std::to_string(reader.BytesRead()) + "; она показана, насколько есть");
            break;
        default:
            Say(source, rd::ReadStatusText(reader.Status()));
            return std::nullopt;
    }
    if (!reader.CrcMatches())
        // Decimal, as the header's line "CRC: …" of the text shows it.
        Say(source, "внимание: контрольная сумма файла не совпадает (в заголовке " +
                        std::to_string(reader.FileHeader().crc) + ", по содержимому " +
                        std::to_string(reader.ComputedCrc()) +
                        "): файл повреждён или изменён после выгрузки; показано как есть");
    return reader.FileHeader().kind;
}

}  // namespace tavrel::cli
