// The drive that behaves like a real one: Russian texts where a real drive carries them, and a
// whole-document answer as long as one frame allows.
#include <gtest/gtest.h>

#include "host_link.h"

namespace fnemu {
namespace {

using test::Le;

constexpr std::size_t kMaxAnswerData = 30715 - 1;  // the length field counts the code too

// The value of the first TLV with `tag` among `tlvs` (nested structures are not entered).
std::optional<std::vector<std::uint8_t>> FindTlv(const std::vector<std::uint8_t>& tlvs,
                                                 std::uint16_t tag) {
    for (std::size_t at = 0; at + 4 <= tlvs.size();) {
        const std::size_t t = tlvs[at] | (tlvs[at + 1] << 8), len = tlvs[at + 2] | (tlvs[at + 3] << 8);
        if (at + 4 + len > tlvs.size()) break;
        if (t == tag) return std::vector<std::uint8_t>(tlvs.begin() + long(at + 4),
                                                       tlvs.begin() + long(at + 4 + len));
        at += 4 + len;
    }
    return std::nullopt;
}

std::string TextOf(const std::vector<std::uint8_t>& cp866) {
    test::Fields f(cp866);
    return f.Text(cp866.size());
}

class Realistic : public test::DriveFixture {
protected:
    // The fields of document `n` as 0x48 gives them (the structure's header dropped).
    std::vector<std::uint8_t> Fields(std::uint32_t n, std::size_t* answerSize = nullptr) {
        const auto a = Ex(0x48, Le(n, 4));
        EXPECT_EQ(a.code, 0);
        if (answerSize) *answerSize = a.data.size();
        return a.data.size() < 4 ? std::vector<std::uint8_t>{}
                                 : std::vector<std::uint8_t>(a.data.begin() + 4, a.data.end());
    }
};

TEST_F(Realistic, LastDocumentFillsOneFrameWithRussianItems) {
    std::string error;
    const auto s = LoadScenarioFile(
        std::string(TAVREL_SOURCE_DIR) + "/emulator/scenarios/realistic.json", &error);
    ASSERT_TRUE(s) << error;
    StartDrive(*s);
    std::size_t size = 0;
    const auto fields = Fields(s->lastDocument, &size);
    EXPECT_LE(size, kMaxAnswerData);
    EXPECT_GE(size, 29000u);
    const auto cashier = FindTlv(fields, 1021);
    ASSERT_TRUE(cashier);
    EXPECT_EQ(TextOf(*cashier), "Смирнова О. Н.");  // the cashier of shift 16
    const auto item = FindTlv(fields, 1059);
    ASSERT_TRUE(item);
    const auto name = FindTlv(*item, 1030);
    ASSERT_TRUE(name);
    EXPECT_EQ(TextOf(*name), "Молоко пастеризованное \"Домик в деревне\" 3,2 %, 930 мл");
}

TEST_F(Realistic, DefaultDriveCarriesRussianNames) {
    StartDrive(test::DefaultScenario());
    const auto receipt = FindTlv(Fields(3), 1021);  // a receipt of the first shift
    ASSERT_TRUE(receipt);
    EXPECT_EQ(TextOf(*receipt), "Петров И. И.");
    const auto user = FindTlv(Fields(1), 1048);
    ASSERT_TRUE(user);
    EXPECT_EQ(TextOf(*user), "ООО \"Ромашка\"");
    const auto address = FindTlv(Fields(181), 1009);
    ASSERT_TRUE(address);
    EXPECT_EQ(TextOf(*address), "г. Москва, ул. Садовая, д. 3");
}

}  // namespace
}  // namespace fnemu
