// tavrel-cli parse as a user runs it on real-shaped files: every document is listed, whatever
// its type and whether it has a fiscal sign; --json carries typed values; a file that is no
// archive at all is refused, a damaged one is named and still shown as the library shows it.
#include <chrono>
#include <sstream>
#include <thread>

#include "archive_file.h"
#include "cli_fixture.h"
#include "document_fixture.h"
#include "dokar/tlv_dictionary.h"
#include "sorrel/sorrel.h"

namespace {

using namespace cli_testing;
using namespace sorrel::testing;

// Under a technician's locale: the refusals and warnings are checked in their Russian words.
class CliParse : public Cli {
protected:
    CliParse() { lang_ = "ru_RU.UTF-8"; }

    // An archive in the test's folder: the header, then `records` as they are.
    fs::path WriteArchive(const std::string& name, const std::vector<std::vector<uchar>>& records) {
        const fs::path path = dir_ / name;
        sorrel::ArchiveFileWriter writer(path, sorrel::FileKind::Archive);
        writer.WriteHeader(ArchiveHeader(name, ulong32(records.size())));
        for (const auto& record : records) writer.Append(record);
        EXPECT_TRUE(writer.Finish());
        return path;
    }

    void WriteFile(const std::string& name, const std::string& bytes) const {
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
    }

    // The text the archive library itself writes for `file` (FNA_Start_Parse).
    static std::string LibraryText(const fs::path& file) {
        const fs::path text = file.string() + ".library.txt";
        uint32_t size = 0;
        EXPECT_EQ(FNA_Start_Parse(file.c_str(), text.c_str(), &size), SORREL_OK);
        for (uint32_t consumed = 0; FNA_GetParseState(&consumed) == SORREL_OK && consumed < size;)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        FNA_Close_Parse();
        return ReadText(text);
    }

    // The JSON lines of stdout.
    static std::vector<json> Lines(const Result& r) {
        std::vector<json> lines;
        std::istringstream in(r.out);
        for (std::string line; std::getline(in, line);) {
            lines.push_back(json::parse(line, nullptr, false));
            EXPECT_FALSE(lines.back().is_discarded()) << line;
        }
        return lines;
    }
};

// A field of the JSON tree, named as the dictionary names its tag.
json Node(ushort tag, const char* kind, json value) {
    const dokar::TagInfo* info = dokar::DefaultTagDictionary().Find(tag);
    return {{"tag", tag},
            {"name", info != nullptr ? json(info->name) : json(nullptr)},
            {"kind", kind},
            {"value", std::move(value)}};
}

// A field of an enumeration or a bitmask: its number and, beside it, the names of its value or
// of its set bits.
json Listed(ushort tag, std::uint64_t value, std::vector<std::string> words) {
    json node = Node(tag, "integer", value);
    node["words"] = std::move(words);
    return node;
}

std::string TypeName(ushort type) {
    return dokar::DefaultTagDictionary().Find(type)->name;
}

// The operator's acknowledgement has no fiscal sign; it is a document all the same: in the text,
// in the JSON and among the facts, not an error record.
TEST_F(CliParse, TheOperatorsAcknowledgementIsADocument) {
    const fs::path file = WriteArchive("a.fnc", {Document(1), Document(2), Acknowledgement(3)});
    const Result text = Run("parse a.fnc");
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.err, "");
    EXPECT_NE(text.out.find("\n[7] " + TypeName(7) + "\n  [1017] "), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("\n  [1040] " + dokar::DefaultTagDictionary().Find(1040)->name +
                            ": 3\n"),
              std::string::npos)
        << text.out;

    const Result r = Run("parse a.fnc --json");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::vector<json> lines = Lines(r);
    ASSERT_EQ(lines.size(), 3u) << r.out;
    EXPECT_EQ(lines[2]["type"], 7);
    EXPECT_EQ(lines[2]["number"], 3);
    EXPECT_TRUE(lines[2]["fiscal_sign"].is_null());
}

// Typed values compared whole: numbers, enumerations and bitmasks with their words, texts (their
// line breaks kept), ISO dates, money as roubles with exact kopecks, FVLN quantities as decimals,
// structures opened into their fields, bytes as hex.
TEST_F(CliParse, JsonCarriesEveryFieldWithItsTypedValue) {
    WriteArchive("a.fnc", {Registration(1), ReceiptWithItems(2), Acknowledgement(3)});
    const Result r = Run("parse a.fnc --json");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<json> lines = Lines(r);
    ASSERT_EQ(lines.size(), 3u) << r.out;

    const json registration = {
        {"fn", kFn}, {"number", 1}, {"type", 1}, {"type_name", TypeName(1)},
        {"datetime", "2026-12-16T10:16:00"}, {"shift", nullptr}, {"fiscal_sign", 3991633954u},
        {"total", nullptr}, {"operation", nullptr}, {"confirmed", false},
        {"tlv",
         {Node(1040, "integer", 1), Node(1012, "datetime", "2026-12-16T10:16:00"),
          Node(1041, "text", kFn), Node(1077, "integer", 3991633954u), Listed(1209, 4, {"1.2"}),
          Node(1018, "text", "7707083893"), Node(1037, "text", "0000000001012345"),
          Node(1048, "text", "ООО \"Ромашка\""), Node(1009, "text", "г. Москва, ул. Тверская, д. 1"),
          Node(1187, "text", "Магазин №1\r\nкасса 2"), Listed(1062, 3, {"ОСН", "УСН доход"}),
          Node(1017, "text", "7704211201")}}};
    EXPECT_EQ(lines[0], registration) << lines[0].dump(1);

    const auto item = [](const char* name, double price, double quantity, double sum) {
        return Node(1059, "nested",
                    {Node(1030, "text", name), Node(1079, "amount", price),
                     Node(1023, "decimal", quantity), Node(1043, "amount", sum),
                     Listed(1199, 1, {"НДС 20%"}), Listed(1214, 4, {"Полный расчет"})});
    };
    const json receipt = {
        {"fn", kFn}, {"number", 2}, {"type", 3}, {"type_name", TypeName(3)},
        {"datetime", "2026-12-16T10:17:00"}, {"shift", nullptr}, {"fiscal_sign", 2882400001u},
        {"total", 93.06}, {"operation", 1}, {"confirmed", false},
        {"tlv",
         {Node(1040, "integer", 2), Node(1012, "datetime", "2026-12-16T10:17:00"),
          Node(1041, "text", kFn), Node(1077, "integer", 2882400001u), Listed(1054, 1, {"Приход"}),
          Node(1020, "amount", 93.06), Node(1021, "text", "Иванова М.П."),
          item("Огурцы короткоплодные", 159.90, 0.238, 38.06),
          item("Хлеб \"Бородинский\"", 55.00, 1, 55.00), Node(1031, "amount", 93.06)}}};
    EXPECT_EQ(lines[1], receipt) << lines[1].dump(1);
    // Money keeps its kopecks exactly in the text, two places, and a quantity its own digits:
    // never a binary fraction.
    EXPECT_NE(r.out.find("\"value\":159.90}"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"kind\":\"decimal\",\"value\":0.238}"), std::string::npos) << r.out;

    const json acknowledgement = {
        {"fn", kFn}, {"number", 3}, {"type", 7}, {"type_name", TypeName(7)},
        {"datetime", "2026-12-16T10:18:00"}, {"shift", nullptr}, {"fiscal_sign", nullptr},
        {"total", nullptr}, {"operation", nullptr}, {"confirmed", false},
        {"tlv",
         {Node(1017, "text", "7704211201"), Node(1041, "text", kFn), Node(1040, "integer", 3),
          Node(1012, "datetime", "2026-12-16T10:18:00"),
          Node(1078, "bytes", "880102030405060708090A0B0C0D0E0F1011")}}};
    EXPECT_EQ(lines[2], acknowledgement) << lines[2].dump(1);
}

// Values the dictionary cannot name or that do not fit their kind: the number without words (or
// with the words of the bits it names), the bytes as hex.
TEST_F(CliParse, JsonValuesOutsideTheDictionaryKeepTheirNumbersAndBytes) {
    WriteArchive("a.fnc", {DocumentRecord(3, [](dokar::TlvWriter& w) {
                     w.PutFixed(1040, 1, 4);
                     w.PutFixed(1054, 9, 1);     // no such sign of calculation
                     w.PutFixed(1062, 0x83, 1);  // bit 7 names no taxation system
                     const std::size_t head = w.Begin(1059);
                     w.Put(1023, std::vector<uchar>{3});         // no digits at all
                     w.Put(1023, std::vector<uchar>{25, 1, 2});  // more places than digits fit
                     w.End(head);
                 })});
    const Result r = Run("parse a.fnc --json");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<json> lines = Lines(r);
    ASSERT_EQ(lines.size(), 1u) << r.out;
    const json expected = {Node(1040, "integer", 1), Listed(1054, 9, {}),
                           Listed(1062, 0x83, {"ОСН", "УСН доход"}),
                           Node(1059, "nested",
                                {Node(1023, "bytes", "03"), Node(1023, "bytes", "190102")})};
    EXPECT_EQ(lines[0]["tlv"], expected) << lines[0]["tlv"].dump(1);
}

// Files that are no archive or notification file at all are refused with the reason, as text
// and as JSON, and nothing is written to stdout.
TEST_F(CliParse, FilesThatAreNoArchiveAreRefused) {
    const std::string png = std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16) + std::string(600, '\0');
    const std::string jpeg = std::string("\xFF\xD8\xFF\xE0\0\x10JFIF\0", 11) + std::string(600, 'x');
    std::string report =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FNTestingReport>\n  <FNNumber>"
        "9999078900012345</FNNumber>\n";
    report += std::string(500, ' ') + "</FNTestingReport>\n";
    // The size of a header, but with a drive number of letters.
    std::vector<uchar> letters = ArchiveHeader("x.fnc", 0);
    std::fill_n(letters.begin() + dokar::ArchiveLayout::kFnNumber, 16, uchar('A'));
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"short.fnc", std::string(100, ' '), "в нём 100 байт, файл короче своего заголовка"},
        {"empty.fnc", "", "в нём 0 байт, файл короче своего заголовка"},
        {"report.tst", report, "это XML-документ"},
        {"photo.png", png, "это изображение PNG"},
        {"photo.jpg", jpeg, "это изображение JPEG"},
        {"letters.fnc", std::string(letters.begin(), letters.end()),
         "его заголовок не таков, какой пишет выгрузка"},
    };
    for (const Case& c : cases) {
        WriteFile(c.name, c.bytes);
        for (const char* json : {"", " --json"}) {
            const Result r = Run(std::string("parse ") + c.name + json);
            SCOPED_TRACE(std::string(c.name) + json);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err.rfind(std::string("tavrel-cli parse: ") + c.name +
                                      ": не файл архива ФН и не файл уведомлений: " + c.reason,
                                  0),
                      0u)
                << r.err;
        }
    }
    const Result missing = Run("parse nowhere.fnc");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "tavrel-cli parse: nowhere.fnc: файл не открывается или не читается\n");
}

// A damaged file is shown as the archive library shows it, after a warning that names the fault.
TEST_F(CliParse, DamagedFilesAreShownAfterAWarning) {
    const std::vector<std::vector<uchar>> records = {Document(1), ReceiptWithItems(2), Document(3)};
    const fs::path good = WriteArchive("good.fnc", records);
    const std::vector<uchar> bytes = ReadAll(good);
    std::vector<uchar> crc = bytes;
    crc[crc.size() - 3] ^= 0x40;  // a byte of the last record's value
    const std::vector<uchar> cut(bytes.begin(), bytes.end() - 5);
    const std::uint64_t lastRecord = bytes.size() - records.back().size();
    struct Case {
        const char* name;
        std::vector<uchar> bytes;
        std::vector<std::string> warnings;
        std::size_t documents;  // in the JSON
    };
    const std::string crcWarning = "внимание: контрольная сумма файла не совпадает";
    const Case cases[] = {
        {"crc.fnc", crc, {crcWarning}, 3},
        {"cut.fnc", cut,
         {"внимание: последняя запись файла обрезана — она начинается на байте " +
              std::to_string(lastRecord) + ", а файл кончается раньше её конца, на байте " +
              std::to_string(cut.size()),
          crcWarning},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteAll(dir_ / c.name, c.bytes);
        const Result r = Run(std::string("parse ") + c.name);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, LibraryText(dir_ / c.name));
        const Result j = Run(std::string("parse --json ") + c.name);
        EXPECT_EQ(j.status, 0) << j.err;
        EXPECT_EQ(Lines(j).size(), c.documents);
        for (const Result* each : {&r, &j}) {
            std::size_t at = 0;
            for (const std::string& warning : c.warnings) {
                at = each->err.find("tavrel-cli parse: " + std::string(c.name) + ": " + warning, at);
                EXPECT_NE(at, std::string::npos) << each->err;
            }
        }
    }
    // A whole file gives no warning.
    const Result r = Run("parse good.fnc");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

}  // namespace
