// The virtual drive's documents as a technician reads them: every document of the default drive
// rendered with the tag dictionary shows every kind of document of formats 1.05 and 1.2, weighed
// goods, VAT in words, a payment agent, marking codes, an operator's acknowledgement and a place
// of settlement on two lines, and nothing the dictionary cannot name or the format does not allow.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "archive.h"
#include "documents_tlv.h"
#include "dokar/tlv_render.h"
#include "host_link.h"
#include "receipt_content.h"
#include "scenario_files.h"

namespace fnemu {
namespace {

const dokar::TagDictionary& Dictionary() {
    static const dokar::TagDictionary d = [] {
        dokar::TagDictionary t;
        std::string error;
        EXPECT_TRUE(t.LoadFile(TAVREL_SOURCE_DIR "/companions/dokar/data/FN_install.xml", &error))
            << error;
        return t;
    }();
    return d;
}

Scenario Load(const std::string& name) {
    std::string error;
    auto s = LoadScenarioFile(std::string(TAVREL_SOURCE_DIR) + "/emulator/scenarios/" + name,
                              &error);
    EXPECT_TRUE(s) << error;
    return s ? *s : Scenario{};
}

// Every tag in `tlvs`, nested ones too.
void Tags(std::span<const std::uint8_t> tlvs, std::set<std::uint16_t>& out) {
    for (std::size_t at = 0; at + 4 <= tlvs.size();) {
        const std::uint16_t tag = std::uint16_t(tlvs[at] | (tlvs[at + 1] << 8));
        const std::size_t len = tlvs[at + 2] | (tlvs[at + 3] << 8);
        out.insert(tag);
        const auto* info = Dictionary().Find(tag);
        if (info && info->kind == dokar::TagKind::Nested) Tags(tlvs.subspan(at + 4, len), out);
        at += 4 + len;
    }
}

struct Rendered {
    std::map<int, std::string> byType;  // the documents of each type, rendered one after another
    std::string all;
    std::vector<std::string> misplaced;  // "document N: tag T is not of format F"
};

// The drive's every document as 0x48 gives it, rendered.
Rendered RenderArchive(const Scenario& s) {
    Rendered r;
    const Archive a(s);
    for (std::uint32_t n = 1; n <= a.LastDocument(); ++n) {
        const auto d = a.Find(n);
        if (!d) continue;
        const auto bytes = DocumentStructure(*d, s, a);
        std::string text;
        EXPECT_TRUE(dokar::RenderTlv(bytes, Dictionary(), text)) << "document " << n;
        r.byType[d->type] += text;
        r.all += text;
        const Registration* period = a.PeriodOf(n);
        if (!period) continue;
        const char* version = period->ffd >= 4 ? "1.2" : "1.05";
        std::set<std::uint16_t> tags;
        Tags(std::span(bytes).subspan(4), tags);
        for (std::uint16_t t : tags) {
            const auto* info = Dictionary().Find(t);
            std::istringstream versions(info ? info->versions : std::string());
            bool found = false;
            for (std::string v; versions >> v;) found = found || v == version;
            if (!found)
                r.misplaced.push_back("document " + std::to_string(n) + ": tag " +
                                      std::to_string(t) + " is not of format " + version);
        }
    }
    return r;
}

// An operator's acknowledgement kept as a document of each period (raw memory keeps it without a
// document form, so the default drive, read that way, has none).
Scenario WithAcknowledgements(Scenario s) {
    for (std::uint32_t n : {48u, 209u}) {
        ListedDocument d;
        d.number = n;
        d.type = 7;
        scenario_files::ListDocument(s, d);
    }
    return s;
}

TEST(Documents, DefaultDriveShowsEveryKindOfDocumentAsRegistersWriteThem) {
    const Rendered r = RenderArchive(WithAcknowledgements(Load("default.json")));
    for (int type : {1, 2, 3, 4, 5, 7, 11, 21, 31, 41})
        EXPECT_TRUE(r.byType.count(type)) << "no document of type " << type;
    EXPECT_EQ(r.all.find("Неизвестный тег"), std::string::npos);
    EXPECT_EQ(r.all.find("нет в словаре"), std::string::npos);
    EXPECT_EQ(r.all.find("(!)"), std::string::npos);
    EXPECT_EQ(r.all.find("бит "), std::string::npos) << "a bit without a name";
    EXPECT_TRUE(r.misplaced.empty()) << r.misplaced.front();

    const std::string& receipts = r.byType.at(3);
    // Weighed goods: a quantity with three digits after the point, in kilograms.
    EXPECT_TRUE(std::regex_search(receipts, std::regex(R"(\[1023\] [^:]+: [0-9]\.[0-9]{3}\n)")));
    EXPECT_NE(receipts.find("[1197] Единица измерения предмета расчета: кг"), std::string::npos);
    EXPECT_NE(receipts.find("[2108] Мера количества предмета расчета: кг (11)"), std::string::npos);
    EXPECT_NE(receipts.find("[1199] Ставка НДС: НДС 10% (2)"), std::string::npos);
    EXPECT_NE(receipts.find("[1199] Ставка НДС: НДС 20% (1)"), std::string::npos);
    EXPECT_NE(receipts.find("[1102] Сумма НДС чека по ставке 20%"), std::string::npos);
    EXPECT_NE(receipts.find("[1212] Признак предмета расчета: Товар (1)"), std::string::npos);
    EXPECT_NE(receipts.find("[1214] Признак способа расчета: Полный расчет (4)"),
              std::string::npos);
    EXPECT_NE(receipts.find("[1081] Сумма по чеку (БСО) безналичными"), std::string::npos);
    // The payment agent's line and its supplier.
    EXPECT_NE(receipts.find("[1222] Признак агента по предмету расчета: Платежный агент (4)"),
              std::string::npos);
    EXPECT_NE(receipts.find("[1223] Данные агента"), std::string::npos);
    EXPECT_NE(receipts.find("[1225] Наименование поставщика: ПАО \"Мобильные ТелеСистемы\""),
              std::string::npos);
    EXPECT_NE(receipts.find("[1226] ИНН поставщика: 7740000076"), std::string::npos);
    // Marking: the item code of format 1.05, the code and its check of format 1.2.
    EXPECT_NE(receipts.find("[1162] Код товара: Код маркировки (DataMatrix) (тип 444D), GTIN "
                            "04607035890013, серийный номер "),
              std::string::npos);
    EXPECT_NE(receipts.find("[1305] КТ GS1.М: 010460703589001321"), std::string::npos);
    EXPECT_NE(receipts.find("[1212] Признак предмета расчета: Товар, подлежащий маркировке, с "
                            "кодом маркировки (33)"),
              std::string::npos);
    EXPECT_NE(receipts.find("[2106] Результат проверки сведений о товаре: КМ проверен ФН"),
              std::string::npos);
    EXPECT_NE(receipts.find("[1203] ИНН кассира: "), std::string::npos);
    EXPECT_NE(receipts.find("[1008] Телефон или электронный адрес покупателя: "),
              std::string::npos);
    EXPECT_NE(receipts.find("[1117] Адрес электронной почты отправителя чека: "
                            "check@romashka-shop.ru"),
              std::string::npos);
    // The place of settlement keeps its line break, its second line under the first.
    EXPECT_NE(r.all.find("  [1187] Место расчетов: Магазин \"Ромашка\"\n"
                         "      торговый зал № 1, касса 2\n"),
              std::string::npos);

    EXPECT_NE(r.byType.at(1).find("[1046] Наименование ОФД: ООО \"Такском\""), std::string::npos);
    EXPECT_NE(r.byType.at(1).find("[1209] Номер версии ФФД: 1.05 (2)"), std::string::npos);
    EXPECT_NE(r.byType.at(11).find("[1209] Номер версии ФФД: 1.2 (4)"), std::string::npos);
    EXPECT_NE(r.byType.at(11).find("Изменение версии ФФД"), std::string::npos);
    EXPECT_NE(r.byType.at(7).find("[7] Подтверждение оператора"), std::string::npos);
    EXPECT_NE(r.byType.at(7).find("[1078] ФПО: "), std::string::npos);
    EXPECT_NE(r.byType.at(31).find("[1174] Основание для коррекции"), std::string::npos);
    EXPECT_NE(r.byType.at(5).find("[1194] Счетчики итогов смены"), std::string::npos);
    EXPECT_NE(r.all.find("[1206] Сообщение оператора: Необходимо проверить сообщения в кабинете"),
              std::string::npos);
}

TEST(Documents, ClosedDriveEndsWithTheReportOnClosingTheFiscalMode) {
    const Rendered r = RenderArchive(Load("fiscal_mode_closed.json"));
    ASSERT_TRUE(r.byType.count(6));
    EXPECT_NE(r.byType.at(6).find("[6] Отчет о закрытии фискального накопителя"),
              std::string::npos);
    EXPECT_EQ(r.all.find("Неизвестный тег"), std::string::npos);
    EXPECT_TRUE(r.misplaced.empty()) << r.misplaced.front();
}

// A receipt's total is what its lines come to, and its payments add up to the total.
TEST(Documents, ReceiptTotalsAddUp) {
    const Scenario s = Load("default.json");
    const Archive a(s);
    int receipts = 0;
    for (std::uint32_t n = 1; n <= a.LastDocument(); ++n) {
        const auto d = a.Find(n);
        if (!d || d->type != 3) continue;
        ++receipts;
        std::uint64_t lines = 0, total = 0, paid = 0;
        for (const auto& f : SplitTlvs(DocumentFields(*d, s, a))) {
            const std::uint16_t tag = std::uint16_t(f[0] | (f[1] << 8));
            std::uint64_t v = 0;
            for (std::size_t i = f.size(); i-- > 4;) v = v << 8 | f[i];
            if (tag == 1020) total = v;
            if (tag == 1031 || tag == 1081 || tag == 1215) paid += v;
            if (tag != 1059) continue;
            for (const auto& g : SplitTlvs({f.begin() + 4, f.end()})) {
                std::uint64_t sum = 0;
                for (std::size_t i = g.size(); i-- > 4;) sum = sum << 8 | g[i];
                if ((g[0] | (g[1] << 8)) == 1043) lines += sum;
            }
        }
        EXPECT_EQ(total, d->sum) << "receipt " << n;
        EXPECT_EQ(lines, total) << "receipt " << n;
        EXPECT_EQ(paid, total) << "receipt " << n;
    }
    EXPECT_GT(receipts, 200);
}

// The most lines a scenario may give a receipt still fit one whole-document answer (0x48), in
// either format and whichever goods the lines start with.
TEST(Documents, ReceiptWithTheMostLinesFitsOneAnswer) {
    constexpr std::size_t kMaxAnswerData = 30715 - 1;  // the length field counts the code too
    for (int ffd : {2, 4}) {
        std::string docs;
        for (int n = 2; n < 2 + int(kGoodsKinds); ++n)
            docs += (n > 2 ? "," : "") + std::string(R"({"number": )") + std::to_string(n) +
                    R"(, "type": 3, "items": )" + std::to_string(kMaxReceiptItems) + "}";
        const Scenario s = test::MustParse(
            R"({"registrations": [{"document": 1, "inn": "7701234567", "userName": "ООО \"Ромашка\"",
                "address": "г. Москва, ул. Садовая, д. 1", "place": "Магазин\r\nзал 1",
                "senderEmail": "check@romashka-shop.ru", "ffd": )" +
            std::to_string(ffd) + R"(}], "archive": {"documents": [)" + docs + "]}}");
        const Archive a(s);
        for (std::uint32_t n = 2; n < 2 + kGoodsKinds; ++n) {
            const auto d = a.Find(n);
            ASSERT_TRUE(d);
            EXPECT_LE(DocumentStructure(*d, s, a).size(), kMaxAnswerData)
                << "format " << ffd << ", receipt " << n;
        }
    }
}

}  // namespace
}  // namespace fnemu
