// The tag dictionary against the format's tables, and how each kind of value is shown: a table
// of cases for the edges (empty, longest, too long, line breaks, nesting, unknown tags).
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dokar/tlv_dictionary.h"
#include "dokar/tlv_render.h"
#include "tlv_build.h"

namespace {

using namespace tlvb;

// Every tag of the tables the data file follows (see its edition): the documents, the tags of
// FFD 1.0, 1.05, 1.1 and 1.2 and the marking tags.
constexpr ushort kFormatTags[] = {
    1,    2,    3,    4,    5,    6,    7,    11,   21,   31,   41,   81,   82,   83,   84,   1000,
    1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 1010, 1011, 1012, 1013, 1014, 1015, 1016,
    1017, 1018, 1019, 1020, 1021, 1022, 1023, 1024, 1025, 1026, 1027, 1028, 1029, 1030, 1031, 1032,
    1033, 1034, 1035, 1036, 1037, 1038, 1039, 1040, 1041, 1042, 1043, 1044, 1045, 1046, 1047, 1048,
    1049, 1050, 1051, 1052, 1053, 1054, 1055, 1056, 1057, 1058, 1059, 1060, 1061, 1062, 1063, 1064,
    1065, 1066, 1067, 1068, 1069, 1070, 1071, 1072, 1073, 1074, 1075, 1076, 1077, 1078, 1079, 1080,
    1081, 1082, 1083, 1084, 1085, 1086, 1087, 1088, 1089, 1090, 1091, 1092, 1093, 1094, 1095, 1096,
    1097, 1098, 1099, 1101, 1102, 1103, 1104, 1105, 1106, 1107, 1108, 1109, 1110, 1111, 1112, 1113,
    1114, 1115, 1116, 1117, 1118, 1119, 1120, 1121, 1122, 1123, 1124, 1125, 1126, 1127, 1129, 1130,
    1131, 1132, 1133, 1134, 1135, 1136, 1138, 1139, 1140, 1141, 1142, 1143, 1144, 1145, 1146, 1148,
    1149, 1151, 1152, 1153, 1154, 1155, 1157, 1158, 1162, 1163, 1171, 1173, 1174, 1177, 1178, 1179,
    1183, 1184, 1187, 1188, 1189, 1190, 1191, 1192, 1193, 1194, 1196, 1197, 1198, 1199, 1200, 1201,
    1203, 1205, 1206, 1207, 1208, 1209, 1212, 1213, 1214, 1215, 1216, 1217, 1218, 1219, 1220, 1221,
    1222, 1223, 1224, 1225, 1226, 1227, 1228, 1229, 1230, 1231, 1232, 1233, 1234, 1235, 1236, 1237,
    1238, 1243, 1244, 1245, 1246,
    1254, 1256, 1260, 1261, 1262, 1263, 1264, 1265, 1270, 1271, 1272, 1273, 1274, 1275, 1276, 1277,
    1278, 1279, 1280, 1281, 1282, 1283, 1290, 1291, 1292, 1293, 1294, 1300, 1301, 1302, 1303, 1304,
    1305, 1306, 1307, 1308, 1309, 1320, 1321, 1322, 1323, 1324, 1325, 2000, 2001, 2002, 2003, 2004,
    2005, 2006, 2007, 2100, 2101, 2102, 2104, 2105, 2106, 2107, 2108, 2109, 2110, 2111, 2112, 2113,
    2114, 2115, 2116, 2040,
};

// The tags of the 2025 amendment whose longest value no public table we could read states.
const std::set<ushort> kLengthNotStated = {1082, 1234, 1235, 1237, 1238, 2040};

// Works in both directions: the loop finds each listed tag in the dictionary, and the size at the
// end shows that the dictionary holds no others besides the four record tags. A new tag therefore
// has to be entered in the data and in kFormatTags together.
TEST(TagDictionary, HoldsEveryTagOfTheFormatTables) {
    const dokar::TagDictionary d;
    const std::set<std::string> versions = {"1.0", "1.05", "1.1", "1.2"};
    for (ushort tag : kFormatTags) {
        // Adds the tag number to the failure messages of this pass, since most of the checks below
        // do not print it.
        SCOPED_TRACE(tag);
        const dokar::TagInfo* info = d.Find(tag);
        // ASSERT and not EXPECT, because the lines below read through the pointer.
        ASSERT_NE(info, nullptr);
        EXPECT_FALSE(info->name.empty());
        // A length of 0 passes only for the tags named in kLengthNotStated. For the others it
        // would mean a missing limit, and the "(!)" mark for values that are too long depends on
        // that limit.
        if (!kLengthNotStated.contains(tag)) {
            EXPECT_GT(info->maxLength, 0u);
        }
        // The versions are one string of words separated by blanks. Each word must be one of the
        // four known versions, and the count rejects an empty list, which the loop alone would
        // pass without a single check.
        std::istringstream words(info->versions);
        std::string word;
        int count = 0;
        while (words >> word) {
            EXPECT_TRUE(versions.count(word)) << word;
            ++count;
        }
        EXPECT_GT(count, 0);
        // Values of these two kinds are shown by name, so an empty list would leave an enumeration
        // with nothing but "нет в словаре" and a bitmask with bare bit numbers.
        if (info->kind == dokar::TagKind::Enumeration || info->kind == dokar::TagKind::Bitmask) {
            EXPECT_FALSE(info->values.empty());
        }
    }
    // Counts tags and not meanings: 1011 or 1082 is one entry here although FFD 1.0 reads it
    // differently. A number listed twice in kFormatTags would make the expected size too large, so
    // each may appear only once.
    EXPECT_EQ(d.Size(), std::size(kFormatTags) + 4);  // and our own four record tags
}

// Names as the tax service's tables give them, for the tag numbers that FFD 1.0 and the
// amendment in force from 01.09.2025 use differently.
TEST(TagDictionary, NamesFollowTheFormatVersion) {
    struct Named {
        ushort tag;
        const char* version;  // "" for a lookup without a version: the current meaning
        const char* name;
        dokar::TagKind kind;
    };
    using K = dokar::TagKind;
    // The kind matters as much as the name, because it decides how the same bytes are read. The
    // two bytes F4 01 in tag 1011 are 500 kopecks, shown as 5.00, under FFD 1.0, where 1011 is an
    // amount; under the later versions it is a plain number. Rows with an empty version fix what a
    // caller gets when it asks without one.
    const Named cases[] = {
        {1119, "", "Телефон оператора по приему платежей", K::Text},
        {1119, "1.0", "Телефон оператора по приему платежей", K::Text},
        {1011, "", "Часовая зона", K::Byte},
        {1011, "1.2", "Часовая зона", K::Byte},
        {1011, "1.05", "Часовая зона", K::Byte},
        {1011, "1.0", "Размер вознаграждения платежного агента (субагента)", K::Amount},
        {1082, "1.1", "Сумма оплаты безналичными", K::Amount},
        {1082, "1.0", "Телефон банковского субагента", K::Text},
        {1125, "1.2", "Признак расчета в «Интернет»", K::Byte},
        {1125, "1.0", "Наименование ОФД", K::Text},
        {1234, "1.2", "Сведения обо всех оплатах по чеку безналичными", K::Nested},
        {1235, "1.2", "Сведения об оплате безналичными", K::Nested},
        {1236, "1.2", "Признак способа оплаты безналичными", K::Byte},
        {1237, "1.2", "Идентификаторы безналичной оплаты", K::Text},
        {1238, "1.2", "Дополнительные сведения о безналичной оплате", K::Text},
        {2040, "1.2", "Номер ФД кассового чека (кассового чека коррекции)", K::Integer},
        // A version that has no other meaning gets the current one.
        {1040, "1.0", "Номер ФД", K::Integer},
    };
    const dokar::TagDictionary d;
    for (const Named& c : cases) {
        // Several rows share a tag, so the trace needs the version as well to tell them apart.
        SCOPED_TRACE(std::to_string(c.tag) + " " + c.version);
        const dokar::TagInfo* info = d.Find(c.tag, c.version);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->name, c.name);
        EXPECT_EQ(info->kind, c.kind);
        // The label is the start of the rendered line, for example "[1011] Часовая зона", with the
        // colon and the value following it. It has to change with the meaning, or an FFD 1.0
        // document would show the current name beside a value read the old way.
        EXPECT_EQ(info->label, "[" + std::to_string(c.tag) + "] " + c.name);
    }
    // Asking for 1.0 must not change a tag that has one meaning, and 1119 must not share its name
    // with its neighbour in meaning, 1083.
    EXPECT_EQ(d.Find(1119)->name, d.Find(1119, "1.0")->name);
    EXPECT_NE(d.Find(1119)->name, d.Find(1083)->name);
}

TEST(TagDictionary, TagsOnceShownAsUnknownAreNamed) {
    const dokar::TagDictionary d;
    // The loop comes first so that a missing tag ends the test here, before the lines below read
    // through the results of Find.
    for (ushort tag : {1023, 1046, 1049, 1057, 1058, 1061, 1068, 1117, 1200, 1213})
        ASSERT_NE(d.Find(tag), nullptr) << tag;
    EXPECT_EQ(d.Find(1046)->name, "Наименование ОФД");
    EXPECT_EQ(d.Find(1117)->name, "Адрес электронной почты отправителя чека");
    // A name alone is not enough for these two. As a structure, 1068 has its answer code opened on
    // a line of its own, and as FVLN the bytes 03 EE 00 00 of 1023 are shown as 0.238.
    EXPECT_EQ(d.Find(1068)->kind, dokar::TagKind::Nested);
    EXPECT_EQ(d.Find(1023)->kind, dokar::TagKind::Fvln);
}

struct Case {
    const char* what;
    // A complete record with its tag and length, since RenderTlv reads the header as well as the
    // value.
    Bytes record;
    // The whole output including the last line break. Null means that only the beginning is
    // compared, which the last row uses because its value is long.
    const char* expected;
};

// Passes the bytes on as they are, where S would convert them from UTF-8, so control characters
// and exact lengths reach the renderer. Text(1030, "A\r\nB") is 06 04 04 00 and then four bytes. A
// literal ends at its first NUL, so the row with NUL padding lists its bytes through Field.
Bytes Text(ushort tag, std::string_view raw) {
    return Field(tag, Bytes(raw.begin(), raw.end()));
}

// The rows fix what happens to values that cannot be read as their kind: they are shown as
// hexadecimal bytes and the call still succeeds. Examples are nine bytes in an integer, which do
// not fit 64 bits, a time of two bytes and a text with an escape character. A value that is only
// too long is shown in full with the mark after it.
TEST(TlvKinds, EachKindIsShownAsReadersExpect) {
    // One text at the limit of 128 bytes and one just past it, so a comparison that is off by one
    // fails in one of the two rows.
    const std::string a128(128, 'A'), a129(129, 'A');
    // Named variables and not temporaries, because the rows keep only the c_str() pointers and the
    // strings have to live as long as the table.
    const std::string long128 = "[1030] Наименование предмета расчета: " + a128 + "\n";
    const std::string long129 = "[1030] Наименование предмета расчета: " + a129 +
                                " (!) длина 129 байт больше допустимой 128\n";
    // An FVLN value starts with the count of decimal digits, so 03 05 is 5 with three digits,
    // 0.005. In a bitmask 0x41 is bits 0 and 6: the first has a name, the second is shown as "бит
    // 6", and the number 65 follows. Each level of nesting indents by two blanks, and the further
    // lines of a text by four more than their field: six inside one structure.
    const Case cases[] = {
        {"empty integer", Field(1040, {}), "[1040] Номер ФД: (пусто)\n"},
        {"empty text", Field(1008, {}),
         "[1008] Телефон или электронный адрес покупателя: (пусто)\n"},
        {"empty structure", Field(1059, {}), "[1059] Предмет расчета: (пусто)\n"},
        {"empty money", Field(1020, {}),
         "[1020] Сумма расчета, указанного в чеке (БСО): (пусто)\n"},
        {"longest text", Text(1030, a128), long128.c_str()},
        {"text longer than allowed", Text(1030, a129), long129.c_str()},
        {"integer longer than allowed", Field(1040, {5, 0, 0, 0, 0}),
         "[1040] Номер ФД: 5 (!) длина 5 байт больше допустимой 4\n"},
        {"integer past eight bytes", Field(1040, {1, 2, 3, 4, 5, 6, 7, 8, 9}),
         "[1040] Номер ФД: 01 02 03 04 05 06 07 08 09 (!) длина 9 байт больше допустимой 4\n"},
        {"CR", Text(1187, "A\rB"), "[1187] Место расчетов: A\n    B\n"},
        {"LF", Text(1187, "A\nB"), "[1187] Место расчетов: A\n    B\n"},
        {"CR LF", Text(1187, "A\r\nB"), "[1187] Место расчетов: A\n    B\n"},
        {"empty line kept, breaks at the end dropped", Text(1187, "A\r\n\r\nB\r\n"),
         "[1187] Место расчетов: A\n\n    B\n"},
        {"Cyrillic, blanks and NUL padding",
         Field(1021, {0x8A, 0xA0, 0xE1, 0xE1, 0xA8, 0xE0, ' ', ' ', 0, 0}),
         "[1021] Кассир: Кассир\n"},
        {"bytes that are not text", Text(1021, "A\x1B[2J"), "[1021] Кассир: 41 1B 5B 32 4A\n"},
        {"money", M(1020, 12345), "[1020] Сумма расчета, указанного в чеке (БСО): 123.45\n"},
        {"FVLN of 0.238", Field(1023, {0x03, 0xEE, 0x00, 0x00}),
         "[1023] Количество предмета расчета: 0.238\n"},
        {"FVLN below one", Field(1023, {0x03, 0x05}),
         "[1023] Количество предмета расчета: 0.005\n"},
        {"FVLN whole", Field(1023, {0x00, 0x07}), "[1023] Количество предмета расчета: 7\n"},
        {"FVLN without a number", Field(1023, {0x03}), "[1023] Количество предмета расчета: 03\n"},
        {"UnixTime", U(1012, 1797416165, 4), "[1012] Дата, время: 16.12.2026 10:16:05\n"},
        {"UnixTime of a wrong size", Field(1012, {1, 2}), "[1012] Дата, время: 01 02\n"},
        {"enumeration", U(1054, 3, 1), "[1054] Признак расчета: Расход (3)\n"},
        {"VAT 5%", U(1199, 7, 1), "[1199] Ставка НДС: НДС 5% (7)\n"},
        {"VAT 7%", U(1199, 8, 1), "[1199] Ставка НДС: НДС 7% (8)\n"},
        {"VAT 5/105", U(1199, 9, 1), "[1199] Ставка НДС: НДС расч. 5/105 (9)\n"},
        {"VAT 7/107", U(1199, 10, 1), "[1199] Ставка НДС: НДС расч. 7/107 (10)\n"},
        {"VAT 22%", U(1199, 11, 1), "[1199] Ставка НДС: НДС 22% (11)\n"},
        {"VAT 22/122", U(1199, 12, 1), "[1199] Ставка НДС: НДС расч. 22/122 (12)\n"},
        {"VAT rate past the tables", U(1199, 13, 1), "[1199] Ставка НДС: нет в словаре (13)\n"},
        {"enumeration value the tables lack", U(1054, 9, 1),
         "[1054] Признак расчета: нет в словаре (9)\n"},
        {"bitmask", U(1062, 0x03, 1), "[1062] Системы налогообложения: ОСН, УСН доход (3)\n"},
        {"bitmask with a bit the tables lack", U(1062, 0x41, 1),
         "[1062] Системы налогообложения: ОСН, бит 6 (65)\n"},
        {"bitmask of nothing", U(1206, 0, 1), "[1206] Сообщение оператора: нет (0)\n"},
        {"marking check result", U(2106, 0x05, 1),
         "[2106] Результат проверки сведений о товаре: КМ проверен ФН, Проверка статуса ОИСМ "
         "выполнена (5)\n"},
        {"item code with GTIN", Field(1162, {0x45, 0x0D, 0x04, 0x2F, 0x4E, 0xF3, 0xB2, 0xD2}),
         "[1162] Код товара: EAN-13 (тип 450D), GTIN 04601234567890\n"},
        {"item code of another kind", Field(1162, {0x00, 0x07, 0x01, 0x02}),
         "[1162] Код товара: (тип 0007), данные: 01 02\n"},
        {"operator message holding its answer code", St(1068, {U(1022, 14, 1)}),
         "[1068] Сообщение оператора для ФН\n"
         "  [1022] Код ответа ОФД: Документ не прошел форматно-логический контроль (14)\n"},
        {"nested structures", St(3, {St(1059, {St(1223, {S(1073, "+79001234567")})})}),
         "[3] Кассовый чек\n"
         "  [1059] Предмет расчета\n"
         "    [1223] Данные агента\n"
         "      [1073] Телефон платежного агента: +79001234567\n"},
        {"text in a structure indents its following lines", St(1059, {Text(1030, "A\r\nB")}),
         "[1059] Предмет расчета\n"
         "  [1030] Наименование предмета расчета: A\n"
         "      B\n"},
        {"marking notification with its structures",
         St(82, {U(2002, 12, 4), U(2116, 0x01, 1),
                 St(2007,
                    {S(2000, "0104601234567890215Ju1m1S"), U(2100, 4, 1),
                     S(2101, "0104601234567890215Ju1m1S"), S(2115, "AbCd"), U(2110, 1, 1),
                     U(2106, 0x0F, 1), U(2108, 0, 1), St(1291, {U(1293, 1, 1), U(1294, 2, 1)})})}),
         "[82] Уведомление о реализации маркированного товара\n"
         "  [2002] Номер уведомления: 12\n"
         "  [2116] Вид операции: Расчет за маркированный товар с кассовым чеком (1)\n"
         "  [2007] Данные о маркированном товаре\n"
         "    [2000] Код маркировки: 0104601234567890215Ju1m1S\n"
         "    [2100] Тип кода маркировки: Код проверки длиной 44 символа, проверяется в ФН (4)\n"
         "    [2101] Идентификатор товара: 0104601234567890215Ju1m1S\n"
         "    [2115] Контрольный код КМ: AbCd\n"
         "    [2110] Присвоенный статус товара: Штучный товар реализован (1)\n"
         "    [2106] Результат проверки сведений о товаре: КМ проверен ФН, Результат проверки КП "
         "КМ "
         "положительный, Проверка статуса ОИСМ выполнена, Статус товара у ОИСМ корректен (15)\n"
         "    [2108] Мера количества предмета расчета: шт. или ед. (0)\n"
         "    [1291] Дробное количество маркированного товара\n"
         "      [1293] Числитель: 1\n"
         "      [1294] Знаменатель: 2\n"},
        {"FFD 1.2 receipt: the 2025 meanings",
         St(3, {U(1209, 4, 1), U(1011, 2, 1), U(1125, 1, 1),
                St(1234, {St(1235, {M(1082, 20000), U(1236, 1, 1), S(1237, "RRN 512345678901"),
                                    S(1238, "карта МИР")})})}),
         "[3] Кассовый чек\n"
         "  [1209] Номер версии ФФД: 1.2 (4)\n"
         "  [1011] Часовая зона: 2\n"
         "  [1125] Признак расчета в «Интернет»: 1\n"
         "  [1234] Сведения обо всех оплатах по чеку безналичными\n"
         "    [1235] Сведения об оплате безналичными\n"
         "      [1082] Сумма оплаты безналичными: 200.00\n"
         "      [1236] Признак способа оплаты безналичными: 1\n"
         "      [1237] Идентификаторы безналичной оплаты: RRN 512345678901\n"
         "      [1238] Дополнительные сведения о безналичной оплате: карта МИР\n"},
        {"FFD 1.05 receipt", St(3, {U(1209, 2, 1), U(1011, 3, 1)}),
         "[3] Кассовый чек\n"
         "  [1209] Номер версии ФФД: 1.05 (2)\n"
         "  [1011] Часовая зона: 3\n"},
        {"FFD 1.0 receipt (no version number): the meanings of FFD 1.0",
         St(3, {M(1011, 500), S(1082, "+74951234567"), S(1125, "ООО Первый ОФД")}),
         "[3] Кассовый чек\n"
         "  [1011] Размер вознаграждения платежного агента (субагента): 5.00\n"
         "  [1082] Телефон банковского субагента: +74951234567\n"
         "  [1125] Наименование ОФД: ООО Первый ОФД\n"},
        {"each document of a sequence by its own version",
         [] {
             // Two documents back to back in one buffer, built in a function called on the spot
             // because joining them takes several statements. The first has no 1209, so its 1011
             // is an amount and F4 01 is shown as 5.00.
             Bytes both = St(3, {M(1011, 500)});
             // Here 1209 is 4, so the same tag is a time zone again. The row fails if the version
             // found for one document is carried over to the next.
             const Bytes newer = St(3, {U(1209, 4, 1), U(1011, 2, 1)});
             both.insert(both.end(), newer.begin(), newer.end());
             return both;
         }(),
         "[3] Кассовый чек\n"
         "  [1011] Размер вознаграждения платежного агента (субагента): 5.00\n"
         "[3] Кассовый чек\n"
         "  [1209] Номер версии ФФД: 1.2 (4)\n"
         "  [1011] Часовая зона: 2\n"},
        {"marking notification of FFD 1.2 (no version number)",
         St(82, {U(2002, 12, 4), U(1011, 2, 1), U(2040, 51, 4)}),
         "[82] Уведомление о реализации маркированного товара\n"
         "  [2002] Номер уведомления: 12\n"
         "  [1011] Часовая зона: 2\n"
         "  [2040] Номер ФД кассового чека (кассового чека коррекции): 51\n"},
        {"fields outside a document: the current meanings",
         St(1235, {M(1082, 20000)}),
         "[1235] Сведения об оплате безналичными\n"
         "  [1082] Сумма оплаты безналичными: 200.00\n"},
        {"unknown tag in a known structure", St(1059, {Field(4321, {0xAB}), S(1030, "Хлеб")}),
         "[1059] Предмет расчета\n"
         "  [4321] Неизвестный тег: AB\n"
         "  [1030] Наименование предмета расчета: Хлеб\n"},
        {"structure longer than allowed", St(1068, {Text(1019, std::string(170, 'x'))}), nullptr},
    };
    const dokar::TagDictionary dictionary;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new string for each row, because the renderer adds to the text it is given and a
        // shared one would still hold the earlier rows.
        std::string text;
        // True is expected for the marked and unreadable rows too: such trouble is reported inside
        // the text, and the records themselves are well formed.
        EXPECT_TRUE(dokar::RenderTlv(c.record, dictionary, text));
        // The row without an expected text holds 170 bytes in a field with a four-byte header, so
        // the structure is 174 bytes long against the allowed 169. The beginning checked below
        // includes the start of the child line, which shows that a structure over its limit is
        // still opened.
        if (c.expected != nullptr)
            EXPECT_EQ(text, c.expected);
        else
            EXPECT_TRUE(
                text.starts_with("[1068] Сообщение оператора для ФН (!) длина 174 байт "
                                 "больше допустимой 169\n  [1019] "))
                << text;
    }
}

}  // namespace
