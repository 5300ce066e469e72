// Golden renderings: for each format version one document of every type, built from the tag
// lists of the format's tables, rendered to text and compared whole with the files in golden/.
// After a deliberate change of the rendering, TAVREL_UPDATE_GOLDEN=1 rewrites the files; read the
// difference before committing it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "dokar/tlv_dictionary.h"
#include "dokar/tlv_render.h"
#include "tlv_build.h"

namespace {

using namespace tlvb;

// The order matters as well as the values: the builders test ranges such as ffd >= kFfd105, and
// the number is also an index into the version words below.
enum Ffd { kFfd10 = 1, kFfd105 = 2, kFfd11 = 3, kFfd12 = 4 };  // as tag 1209 numbers them

constexpr std::uint32_t kTime = 1797416100;  // 16.12.2026 10:15

void Add(Bytes& to, const Bytes& field) {
    to.insert(to.end(), field.begin(), field.end());
}

void Add(Bytes& to, std::initializer_list<Bytes> fields) {
    for (const Bytes& f : fields) Add(to, f);
}

// The fields every fiscal document of the drive carries.
Bytes Head(int ffd, std::uint32_t number) {
    // Document n is dated n minutes after kTime and its sign is the base plus n, so number 50 gets
    // 11:05 and sign 3418563260. The different values make a mixed-up document visible in the
    // golden text.
    Bytes f;
    Add(f, S(1048, "ООО \"Ромашка\""));
    // Padded with blanks to twelve characters, as 1037 below is to twenty.
    Add(f, S(1018, "7701234567  "));
    Add(f, S(1037, "0000000001012345    "));
    Add(f, S(1041, "9999078900012345"));
    Add(f, U(1040, number, 4));
    Add(f, U(1012, kTime + number * 60, 4));
    Add(f, Sign(1077, 3418563210u + number));
    // Its absence matters too: a receipt without 1209 is read with the FFD 1.0 meanings of its
    // tags.
    if (ffd >= kFfd105) Add(f, U(1209, std::uint64_t(ffd), 1));
    Add(f, S(1021, "Старший кассир Иванова"));
    if (ffd >= kFfd105) Add(f, S(1203, "770123456789"));
    return f;
}

// Head and body become the value of one record whose tag is the document type. The length field
// has two bytes, so together they must stay below 65536 bytes.
Bytes Doc(ushort type, const Bytes& head, const Bytes& body) {
    Bytes v = head;
    v.insert(v.end(), body.begin(), body.end());
    return Field(type, v);
}

Bytes Place(int ffd) {
    // The place of settlement with line breaks of each kind.
    Bytes f;
    // FFD 1.0 gets no 1187 here, so its line break goes into the address. The later versions carry
    // CR LF, LF and a lone CR in 1187, the last with a closing CR LF that the rendering drops.
    Add(f, S(1009, ffd == kFfd10 ? "г. Москва,\nул. Ленина, д. 1" : "г. Москва, ул. Ленина, д. 1"));
    if (ffd == kFfd105) Add(f, S(1187, "Магазин \"Ромашка\"\r\nзал 2"));
    if (ffd == kFfd11) Add(f, S(1187, "Магазин \"Ромашка\"\nзал 2"));
    if (ffd == kFfd12) Add(f, S(1187, "Магазин \"Ромашка\"\rзал 2\r\n"));
    return f;
}

// Serves both registration types; type 11 adds the reason for the change and takes number 40
// instead of 1.
Bytes Registration(int ffd, ushort type) {
    Bytes b = Place(ffd);
    Add(b, {U(1062, 0x03, 1), U(1001, 0, 1), U(1002, 0, 1), U(1056, 1, 1)});
    if (ffd < kFfd12) Add(b, {U(1109, 0, 1), U(1110, 0, 1), U(1108, 0, 1)});  // 1290 in 1.2
    Add(b, S(1013, "0491000123"));
    Add(b, S(1017, "7704211201  "));
    Add(b, S(1046, "ООО \"Оператор данных\""));
    Add(b, S(1060, "www.nalog.gov.ru"));
    Add(b, S(1117, "noreply@ofd.example"));
    if (ffd >= kFfd105) {
        if (ffd < kFfd12) Add(b, U(1057, 0x14, 1));  // the agents are named by item in 1.2
        Add(b, S(1188, "3.5.30"));
        Add(b, U(1189, std::uint64_t(ffd), 1));
        Add(b, U(1190, std::uint64_t(ffd), 1));
        Add(b, U(1213, 412, 2));
    }
    if (ffd == kFfd12) {
        Add(b, U(1290, 0x122, 4));
        Add(b, S(1274, "доп. реквизит ОР"));
    }
    // FFD 1.0 gives the reason as a one-byte code, later versions as four bytes. The value sets
    // bits 1 and 31, so the highest bit of the field is exercised.
    if (type == 11) {
        if (ffd == kFfd10)
            Add(b, U(1101, 1, 1));
        else
            Add(b, U(1205, 0x80000002, 4));
    }
    return Doc(type, Head(ffd, type == 1 ? 1 : 40), b);
}

Bytes ShiftOpen(int ffd) {
    Bytes b;
    Add(b, U(1038, 17, 4));
    if (ffd >= kFfd11) Add(b, U(1213, 300, 2));
    if (ffd >= kFfd105) Add(b, U(1206, 0x04, 1));
    if (ffd == kFfd12) Add(b, U(1290, 0x100, 4));
    return Doc(2, Head(ffd, 41), b);
}

// The first item is sold by weight, the second is a single marked piece that also carries the
// agent and supplier data. Together they reach both branches of the quantity, unit and item code
// fields.
Bytes Item(int ffd, bool second) {
    Bytes i;
    if (ffd >= kFfd105) {
        Add(i, U(1214, 4, 1));
        Add(i, U(1212, ffd == kFfd12 && second ? 33 : 1, 1));
    }
    Add(i, S(1030, second ? "Сигареты" : "Огурцы"));
    Add(i, M(1079, second ? 18900 : 14900));
    // 0.238 kg as registers write it: three digits after the point, 238 in three bytes.
    if (second)
        Add(i, Q(1023, 0, 1));
    else
        Add(i, Field(1023, {0x03, 0xEE, 0x00, 0x00}));
    if (ffd == kFfd12) Add(i, U(2108, second ? 0 : 11, 1));
    if (ffd >= kFfd105) {
        Add(i, U(1199, second ? 1 : 2, 1));
        Add(i, M(1200, second ? 3150 : 322));
    }
    // Price times quantity in kopecks: 14900 * 0.238 = 3546.2, stored as 3546. The receipt's total
    // depends on these two sums, so change them together.
    Add(i, M(1043, second ? 18900 : 3546));
    // These two versions give the unit as text and the item code as raw bytes: a two-byte type, a
    // six-byte GTIN and the serial. FFD 1.2 below names the same item as text, with GTIN
    // 04601234567890 and serial 5Ju1m1S.
    if (ffd == kFfd105 || ffd == kFfd11) {
        Add(i, S(1197, second ? "шт" : "кг"));
        if (second)
            Add(i, Field(1162, {0x44, 0x4D, 0x04, 0x2F, 0x4E, 0xF3, 0xB2, 0xD2, '5', 'J', 'u', '1',
                                'm', '1', 'S'}));
    }
    if (ffd == kFfd12 && second) {
        Add(i, St(1163, {S(1305, "0104601234567890215Ju1m1S")}));
        Add(i, U(2106, 0x0F, 1));
        Add(i, St(1291, {S(1292, "1/2"), U(1293, 1, 1), U(1294, 2, 1)}));
        Add(i, St(1260,
                  {S(1262, "030"), S(1263, "26.03.2022"), S(1264, "477"), S(1265, "mode=horeca")}));
    }
    if (ffd >= kFfd105 && second) {
        Add(i, U(1222, 0x40, 1));
        Add(i, St(1223, {S(1073, "+79001234567"), S(1044, "Оплата")}));
        Add(i, St(1224, {S(1171, "+74951234567"), S(1225, "ООО \"Поставщик\"")}));
        Add(i, S(1226, "7709876543  "));
    }
    return Field(1059, i);
}

Bytes Receipt(int ffd, ushort type) {
    Bytes b = Place(ffd);
    Add(b, {U(1042, 12, 4), U(1038, 17, 4), U(1054, type == 3 ? 1 : 2, 1), U(1055, 0x02, 1)});
    Add(b, Item(ffd, false));
    Add(b, Item(ffd, true));
    // The total is the sum of the items, 3546 + 18900 = 22446, and is paid as 2446 in 1031 and
    // 20000 in 1081. The taxes 3150 and 322 further down repeat the items' 1200.
    Add(b, M(1020, 22446));
    Add(b, M(1031, 2446));
    Add(b, M(1081, 20000));
    if (ffd >= kFfd105) {
        // A zero sum is still one byte long, so it is shown as an amount and not as an empty
        // value.
        Add(b, M(1215, 0));
        Add(b, M(1216, 0));
        Add(b, M(1217, 0));
    }
    Add(b, M(1102, 3150));
    Add(b, M(1103, 322));
    // Numbers that FFD 1.0 and the 2025 amendment give different meanings.
    if (ffd == kFfd10) Add(b, {M(1011, 500), S(1082, "+74951234567")});
    // Here 1011 is a one-byte number and 1082 an amount, equal to the 20000 of 1081; in the FFD
    // 1.0 receipt 1011 is an amount and 1082 a telephone number.
    if (ffd == kFfd12) {
        Add(b, {U(1011, 2, 1), U(1125, 1, 1)});
        Add(b, St(1234, {St(1235, {M(1082, 20000), U(1236, 1, 1), S(1237, "RRN 512345678901"),
                                   S(1238, "карта МИР")})}));
    }
    Add(b, S(1008, "buyer@example.com"));
    Add(b, S(1060, "www.nalog.gov.ru"));
    Add(b, St(1084, {S(1085, "Бонусы"), S(1086, "120")}));
    if (ffd >= kFfd105) {
        Add(b, S(1117, "shop@example.com"));
        Add(b, S(1192, "A-17"));
    }
    if (ffd == kFfd105 || ffd == kFfd11) {
        Add(b, S(1227, "Петров П. П."));
        Add(b, S(1228, "500100732259"));
    }
    if (ffd == kFfd12) {
        Add(b, St(1256, {S(1227, "Петров П. П."), S(1228, "500100732259"), S(1243, "01.02.1980"),
                         S(1244, "643"), S(1245, "21"), S(1246, "4510 123456")}));
        Add(b,
            St(1261, {S(1262, "030"), S(1263, "26.03.2022"), S(1264, "477"), S(1265, "tm=mdlp")}));
        Add(b, St(1270, {U(1271, 1, 1), S(1272, "0000-1"), U(1273, kTime, 4)}));
        Add(b, U(2107, 0, 1));
    }
    return Doc(type, Head(ffd, type == 3 ? 50 : 51), b);
}

Bytes Correction(int ffd, ushort type) {
    Bytes b = Place(ffd);
    Add(b, {U(1042, 13, 4), U(1038, 17, 4), U(1054, 1, 1), U(1055, 0x01, 1)});
    if (ffd >= kFfd105) {
        Add(b, U(1173, 1, 1));
        // 1178 is midnight of 15.12.2026, the day before kTime. FFD 1.2 leaves out the description
        // 1177.
        if (ffd == kFfd12)
            Add(b, St(1174, {U(1178, 1797292800, 4), S(1179, "12-34/567")}));
        else
            Add(b,
                St(1174, {S(1177, "Чек не пробит"), U(1178, 1797292800, 4), S(1179, "12-34/567")}));
    }
    // Only FFD 1.2 lists an item in a correction; its sum equals the total that the other versions
    // give alone.
    if (ffd == kFfd12) Add(b, Item(ffd, false));
    Add(b, M(1020, 3546));
    Add(b, M(1031, 3546));
    Add(b, M(1081, 0));
    if (ffd >= kFfd105) Add(b, M(1105, 3546));
    return Doc(type, Head(ffd, type == 31 ? 52 : 53), b);
}

Bytes ShiftClose(int ffd) {
    Bytes b;
    Add(b, U(1038, 17, 4));
    Add(b, U(1111, 14, 4));
    Add(b, U(1118, 12, 4));
    Add(b, U(1097, 2, 4));
    Add(b, U(1098, kTime, 4));
    Add(b, U(1050, 0, 1));
    Add(b, U(1051, 0, 1));
    Add(b, U(1052, 0, 1));
    Add(b, U(1053, 1, 1));
    if (ffd >= kFfd105) Add(b, U(1206, 0x00, 1));
    // Three levels deep, with amounts that agree: 29352 + 240000 = 269352. The state report uses
    // ten times these values.
    if (ffd >= kFfd11)
        Add(b, St(1194, {U(1134, 12, 4), M(1201, 269352),
                         St(1129, {U(1135, 11, 4), M(1136, 29352), M(1138, 240000), M(1139, 37800),
                                   M(1143, 0), M(1183, 0)})}));
    if (ffd == kFfd12) {
        Add(b, U(2104, 0, 4));
        Add(b, U(2112, 0x04, 1));
        Add(b, U(1213, 300, 2));
    }
    return Doc(5, Head(ffd, 60), b);
}

Bytes FnClose(int ffd) {
    Bytes b = Place(ffd);
    if (ffd == kFfd12) Add(b, S(1282, "доп. реквизит ОЗФН"));
    return Doc(6, Head(ffd, 70), b);
}

Bytes Confirmation(int ffd) {
    Bytes b;
    Add(b, S(1017, "7704211201  "));
    Add(b, Field(1078, {0x3A, 0x91, 0x00, 0x1C, 0x7F, 0x42, 0x19, 0x05, 0xE8, 0x77, 0x31, 0x0C,
                        0xAB, 0x10, 0x66, 0x02, 0xD4, 0x58}));
    Add(b, St(1068, {U(1022, 0, 1)}));
    if (ffd >= kFfd105) Add(b, U(1206, 0x12, 1));
    // The operator's acknowledgement carries no fiscal sign of the drive.
    Bytes head;
    // Built by hand because Head would add the sign. Number 50 is the receipt being confirmed, and
    // the time, 11:15, is ten minutes after it.
    Add(head, S(1041, "9999078900012345"));
    Add(head, U(1040, 50, 4));
    Add(head, U(1012, kTime + 3600, 4));
    return Doc(7, head, b);
}

Bytes StateReport(int ffd) {
    Bytes b;
    Add(b, U(1097, 2, 4));
    Add(b, U(1098, kTime, 4));
    Add(b, U(1116, 49, 4));
    Add(b, U(1038, 17, 4));
    if (ffd >= kFfd105) Add(b, U(1213, 300, 2));
    if (ffd >= kFfd11)
        Add(b, St(1157, {U(1134, 120, 4), M(1201, 2693520),
                         St(1129, {U(1135, 110, 4), M(1136, 293520), M(1138, 2400000)})}));
    if (ffd == kFfd12) {
        Add(b, U(2104, 3, 4));
        Add(b, S(1280, "доп. реквизит ОТР"));
    }
    return Doc(21, Head(ffd, 80), b);
}

std::vector<Bytes> Documents(int ffd) {
    // This order is the order of the golden text. It does not follow the document numbers:
    // correction 52 comes before receipt 51, so reordering the list changes all four files.
    return {Registration(ffd, 1), Registration(ffd, 11), ShiftOpen(ffd),      Receipt(ffd, 3),
            Correction(ffd, 31),  Receipt(ffd, 4),       Correction(ffd, 41), ShiftClose(ffd),
            FnClose(ffd),         Confirmation(ffd),     StateReport(ffd)};
}

std::string RenderAll(int ffd) {
    const dokar::TagDictionary dictionary;
    std::string text;
    for (const Bytes& doc : Documents(ffd)) {
        // The same string goes to each call, so this relies on RenderTlv appending. EXPECT is used
        // because ASSERT needs a function that returns void.
        EXPECT_TRUE(dokar::RenderTlv(doc, dictionary, text));
        text += '\n';
    }
    return text;
}

// Every tag of a document, structures opened.
void CollectTags(std::span<const uchar> data, const dokar::TagDictionary& d,
                 std::set<ushort>& tags) {
    // Expects well-formed records, as Field writes them: subspan does not check that the length
    // fits. Tag and length are little-endian, so 0x18 0x04 is 0x0418, tag 1048.
    while (data.size() >= 4) {
        const ushort tag = ushort(data[0] | data[1] << 8);
        const std::size_t length = std::size_t(data[2] | data[3] << 8);
        tags.insert(tag);
        const dokar::TagInfo* info = d.Find(tag);
        if (info != nullptr && info->kind == dokar::TagKind::Nested)
            CollectTags(data.subspan(4, length), d, tags);
        // Steps over the whole record, opened or not, so the children of a structure are not read
        // again at this level.
        data = data.subspan(4 + length);
    }
}

class Golden : public ::testing::TestWithParam<std::pair<int, const char*>> {};

// The documents use only tags that the dictionary gives to their version.
TEST_P(Golden, DocumentsUseTheTagsOfTheirVersion) {
    const int ffd = GetParam().first;
    // Indexed by the Ffd number; the empty word fills place 0, which no version uses.
    const char* const words[] = {"", "1.0", "1.05", "1.1", "1.2"};
    const dokar::TagDictionary d;
    std::set<ushort> tags;
    for (const Bytes& doc : Documents(ffd)) CollectTags(doc, d, tags);
    for (ushort tag : tags) {
        const dokar::TagInfo* info = d.Find(tag, words[ffd]);
        ASSERT_NE(info, nullptr) << tag;
        // Compared word by word, because a substring search for "1.0" would also match "1.05".
        std::istringstream versions(info->versions);
        std::string word;
        bool found = false;
        while (versions >> word) found = found || word == words[ffd];
        EXPECT_TRUE(found) << tag << " is not a tag of FFD " << words[ffd];
    }
}

TEST_P(Golden, EveryDocumentTypeRendersAsItsGoldenText) {
    const auto [ffd, name] = GetParam();
    const std::filesystem::path file =
        std::filesystem::path(TAVREL_SOURCE_DIR) / "tests/companions/golden" / name;
    const std::string text = RenderAll(ffd);
    // The temporary stream is closed at the end of its statement, so the new file is complete
    // before it is read back. In this mode the comparison passes, and only the checks after it can
    // still fail. Binary mode keeps the line ends byte for byte.
    if (std::getenv("TAVREL_UPDATE_GOLDEN") != nullptr)
        std::ofstream(file, std::ios::binary) << text;
    std::ifstream in(file, std::ios::binary);
    ASSERT_TRUE(in) << file;
    std::stringstream expected;
    expected << in.rdbuf();
    EXPECT_EQ(text, expected.str()) << "compare with " << file;
    // Nothing the format defines is left unnamed or as a bare number of an enumeration.
    EXPECT_EQ(text.find("Неизвестный тег"), std::string::npos);
    // Shown for a value the dictionary lacks; "(!)" below marks a value longer than its tag
    // allows. Neither check reads the golden file, so a wrong text cannot pass just by being
    // written there.
    EXPECT_EQ(text.find("нет в словаре"), std::string::npos);
    EXPECT_EQ(text.find("(!)"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Ffd, Golden,
                         ::testing::Values(std::pair{int(kFfd10), "ffd_1_0.txt"},
                                           std::pair{int(kFfd105), "ffd_1_05.txt"},
                                           std::pair{int(kFfd11), "ffd_1_1.txt"},
                                           std::pair{int(kFfd12), "ffd_1_2.txt"}),
                         [](const auto& info) {
                             // Test names take only letters, digits and underscores, so the
                             // extension is cut off: "ffd_1_0.txt" becomes "ffd_1_0".
                             std::string name = info.param.second;
                             return name.substr(0, name.find('.'));
                         });

}  // namespace
