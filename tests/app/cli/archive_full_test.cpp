// tavrel-cli archive --full as a technician runs it on a drive behind a pty: receipts with their
// items in the file, shown by parse and found in the store by an item's name; a document the
// drive does not give whole keeps its summary and the download says so; a cut download continues;
// --shifts chooses the last shifts. And parse on a whole receipt with VAT: the rate in words.
#include <array>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "archive_file.h"
#include "cli_fixture.h"
#include "document_fixture.h"
#include "dokar/tlv_records.h"
#include "tlv_writer.h"
#include "fnemu/virtual_drive.h"
#include "scenario_files.h"

namespace {

using namespace cli_testing;

// The default drive whose last receipt (document 320) carries three items.
fnemu::Scenario DriveWithItems() {
    fnemu::Scenario s = scenario_files::Default();
    if (s.generator) s.generator->lastItems = 3;
    return s;
}

class CliFull : public Cli {
protected:
    CliFull() { lang_ = "ru_RU.UTF-8"; }

    void StartDrive(fnemu::Scenario scenario) {
        if (drive_) drive_->Stop();
        drive_ = std::make_unique<fnemu::VirtualDrive>(std::move(scenario),
                                                       scenario_files::Options());
        std::string error;
        ASSERT_TRUE(drive_->Start(&error)) << error;
    }
    void TearDown() override {
        if (drive_) drive_->Stop();
        Cli::TearDown();
    }
    std::string Archive(const std::string& rest) const {
        return "archive --port " + drive_->PortPath() + " " + rest;
    }
    std::string Bytes(const fs::path& path) const {
        std::ifstream in(dir_ / path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // The block of document `number` in parse's text (up to the next blank line).
    static std::string Block(const std::string& text, unsigned number) {
        const std::size_t at = text.find("[1040] Номер ФД: " + std::to_string(number) + "\n");
        if (at == std::string::npos) return {};
        const std::size_t begin = text.rfind("\n\n", at), end = text.find("\n\n", at);
        return text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    }

    std::unique_ptr<fnemu::VirtualDrive> drive_;
};

TEST_F(CliFull, ReceiptsKeepTheirItemsAndTheStoreFindsOneByAnItem) {
    StartDrive(DriveWithItems());
    const Result r = Run(Archive("--full --out a.fnc"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("Ошибки выгрузки"), std::string::npos) << r.out;
    const Result parsed = Run("parse a.fnc");
    ASSERT_EQ(parsed.status, 0) << parsed.err;
    const std::string receipt = Block(parsed.out, 320);
    ASSERT_NE(receipt.find("[3] Кассовый чек"), std::string::npos) << receipt;
    // Every item with its name, price, quantity (a weighed one with its point), VAT in words.
    for (const char* line :
         {"  [1059] Предмет расчета\n    [1214] Признак способа расчета: Полный расчет (4)\n",
          "    [1030] Наименование предмета расчета: Молоко пастеризованное \"Домик в деревне\" 3,2 "
          "%, 930 мл\n",
          "    [1030] Наименование предмета расчета: Хлеб \"Бородинский\" нарезанный, 400 г\n",
          "    [1023] Количество предмета расчета: 1.295\n    [2108] Мера количества предмета "
          "расчета: кг (11)\n",
          "    [1199] Ставка НДС: НДС 10% (2)\n    [1200] Сумма НДС за предмет расчета: 4.99\n",
          "  [1038] Номер смены: 16\n"})
        EXPECT_NE(receipt.find(line), std::string::npos) << line << "\n" << receipt;

    const Result found = Run("store find --text Бородинский");
    ASSERT_EQ(found.status, 0) << found.err;
    EXPECT_NE(found.out.find("320"), std::string::npos) << found.out;
    EXPECT_NE(found.out.find("9999078900012345"), std::string::npos) << found.out;
}

// The drive answers an error to document 100's TLV request: that document is its summary, the
// download ends complete and its errors name the document.
TEST_F(CliFull, DocumentNotGivenWholeKeepsItsSummaryWithANote) {
    fnemu::Scenario s = scenario_files::Default();
    fnemu::FaultRule refuse;
    refuse.kind = fnemu::FaultKind::AnswerCode;
    refuse.command = 0x45;
    refuse.code = 0x02;
    refuse.skip = 99;
    refuse.times = 1;
    s.faults.push_back(refuse);
    StartDrive(s);
    const Result r = Run(Archive("--full --out a.fnc"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Ошибки выгрузки:\nОшибка. Не удалось прочитать документ полностью, "
                         "записана его сводка, док.-100\n"),
              std::string::npos)
        << r.out;
    const std::string text = Run("parse a.fnc").out;
    // The summary has no shift number; the whole documents beside it have.
    EXPECT_EQ(Block(text, 100).find("[1038]"), std::string::npos) << Block(text, 100);
    EXPECT_NE(Block(text, 100).find("[1077] ФПД: "), std::string::npos) << Block(text, 100);
    EXPECT_NE(Block(text, 101).find("[1038] Номер смены: "), std::string::npos);
}

// The line goes halfway; run again, the download continues and ends with the file of an
// uninterrupted one.
TEST_F(CliFull, CutDownloadContinuesWhenRunAgain) {
    StartDrive(DriveWithItems());
    fs::create_directory(dir_ / "reference");
    ASSERT_EQ(Run(Archive("--full --out reference/a.fnc")).status, 0);
    const std::string reference = Bytes("reference/a.fnc");

    StartDrive(scenario_files::LineCut(DriveWithItems(), 0x46, 1000));
    const Result cut = Run(Archive("--full --out a.fnc"));
    EXPECT_EQ(cut.status, 1) << cut.err;
    EXPECT_NE(cut.out.find("Та же команда, запущенная снова, продолжит выгрузку"),
              std::string::npos)
        << cut.out;

    StartDrive(DriveWithItems());
    const Result plain = Run(Archive("--out b.fnc"));
    ASSERT_EQ(plain.status, 0);
    const Result again = Run(Archive("--full --out a.fnc"));
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.err.find("продолжаю с документа "), std::string::npos) << again.err;
    EXPECT_EQ(Bytes("a.fnc"), reference);
}

TEST_F(CliFull, ShiftsChooseTheLastShifts) {
    StartDrive(scenario_files::Default());
    const Result r = Run(Archive("--shifts 2 --full --out a.fnc"));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::size_t at = r.err.find("Последние смены (2) начинаются с документа ");
    ASSERT_NE(at, std::string::npos) << r.err;
    const unsigned first = unsigned(std::stoul(r.err.substr(at + std::string_view(
        "Последние смены (2) начинаются с документа ").size())));
    const std::string text = Run("parse a.fnc").out;
    // The file begins with the opening of shift 15 and holds the documents up to the last.
    const std::string opening = Block(text, first);
    EXPECT_NE(opening.find("[2] Отчет об открытии смены"), std::string::npos) << opening;
    EXPECT_NE(opening.find("[1038] Номер смены: 15\n"), std::string::npos) << opening;
    EXPECT_EQ(Block(text, first - 1), "");
    EXPECT_NE(Block(text, 320), "");
}

// A whole receipt as a drive of format 1.05 keeps it: the item's VAT rate in words.
TEST_F(CliFull, ParseNamesTheVatOfAWholeReceipt) {
    using namespace sorrel::testing;
    // The summary: the head, the operation and total, the operator's confirmation.
    const std::vector<uchar> summary = DocumentRecord(3, [](dokar::TlvWriter& w) {
        PutDocumentHead(w, 7, 123456);
        w.PutFixed(1054, 1, 1);
        w.PutVarying(1020, 5980);
        const std::size_t head = w.Begin(7);
        w.PutText(1017, "7704211201");
        w.End(head);
    });
    // The drive's fields: the shift and one item (name, price, quantity 2, VAT 20 %, sum).
    std::vector<uchar> drive(256);
    dokar::TlvWriter w(drive);
    w.PutFixed(1038, 4, 4);
    const std::size_t item = w.Begin(1059);
    w.PutText(1030, "Мыло");
    w.PutVarying(1079, 2990);
    const std::array<uchar, 2> two = {0, 2};
    w.Put(1023, two);
    w.PutFixed(1199, 1, 1);
    w.PutVarying(1043, 5980);
    w.End(item);
    ASSERT_TRUE(w.Ok());
    drive.resize(w.Size());
    std::vector<uchar> whole(dokar::kMaxFullDocumentRecord);
    std::size_t wholeLen = 0;
    ASSERT_TRUE(dokar::MakeFullDocumentRecord(summary, 3, drive, whole, wholeLen));
    whole.resize(wholeLen);
    {
        sorrel::ArchiveFileWriter writer(dir_ / "v.fnc", sorrel::FileKind::Archive);
        writer.WriteHeader(ArchiveHeader("v.fnc", 1));
        writer.Append(whole);
        ASSERT_TRUE(writer.Finish());
    }
    const Result r = Run("parse v.fnc");
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* line : {"  [1040] Номер ФД: 7\n", "  [1059] Предмет расчета\n",
                             "    [1030] Наименование предмета расчета: Мыло\n",
                             "    [1023] Количество предмета расчета: 2\n",
                             "    [1199] Ставка НДС: НДС 20% (1)\n", "  [1038] Номер смены: 4\n",
                             "  [7] Подтверждение оператора\n",
                             "  [1020] Сумма расчета, указанного в чеке (БСО): 59.80\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
}

}  // namespace
