// The drive's answers, decoded field by field as a host reads them.
#include <gtest/gtest.h>

#include "host_link.h"
#include "quillet/checksum.h"

namespace fnemu {
namespace {

using test::Fields;
using test::Le;

class Commands : public test::DriveFixture {
protected:
    void SetUp() override { StartDrive(test::DefaultScenario()); }
};

TEST_F(Commands, StatusAndIdentity) {
    auto a = Ex(0x30);
    ASSERT_EQ(a.code, 0);
    ASSERT_EQ(a.data.size(), 5u + 5 + 16 + 4);
    Fields f(a.data);
    EXPECT_EQ(f.Uint(1), 3u);  // fiscal mode
    f.Uint(1), f.Uint(1);
    EXPECT_LE(f.Uint(1), 1u);  // shift state
    EXPECT_EQ(f.Uint(1), 0u);  // warnings
    const auto dt = f.Bytes(5);
    EXPECT_EQ(dt[0], 24);  // 2024
    EXPECT_EQ(f.Text(16), "9999078900012345");
    EXPECT_EQ(f.Uint(4), 320u);

    a = Ex(0x31);
    EXPECT_EQ(Fields(a.data).Text(16), "9999078900012345");
    a = Ex(0x32);
    EXPECT_EQ(a.data, (std::vector<std::uint8_t>{25, 4, 15, 28, 2}));
    a = Ex(0x33);
    Fields v(a.data);
    EXPECT_EQ(v.Text(16), "fn-2 v2.0.15");
    EXPECT_EQ(v.Uint(1), 1u);
    EXPECT_EQ(Ex(0x3A).data, (std::vector<std::uint8_t>{4, 4}));  // re-registered for 1.2
    a = Ex(0x6C);
    ASSERT_EQ(a.data.size(), 18u);
    EXPECT_EQ(a.data[17], 112);  // layout code
    EXPECT_EQ(Ex(0x3F).data.size(), 64u);
    a = Ex(0x7E);
    Fields r(a.data);
    r.Bytes(5);
    EXPECT_EQ(r.Text(12), "7701234567");
    EXPECT_EQ(r.Text(12), "7704211201");
    EXPECT_EQ(r.Text(20), "0000123456012345");
}

TEST_F(Commands, ShiftCountersAgree) {
    auto a = Ex(0x10);
    ASSERT_EQ(a.data.size(), 5u);
    Fields f(a.data);
    const auto state = f.Uint(1), shift = f.Uint(2);
    a = Ex(0x7B);
    Fields g(a.data);
    EXPECT_EQ(g.Uint(2), shift);
    EXPECT_EQ(g.Uint(1), state);
    EXPECT_EQ(shift, 16u);
}

TEST_F(Commands, AnswerCodesForUnknownWrongStateAndAbsent) {
    EXPECT_EQ(Ex(0x99).code, 0x01);
    EXPECT_EQ(Ex(0x46).code, 0x02);  // no TLV transfer started
    EXPECT_EQ(Ex(0x40, Le(999, 4)).code, 0x08);
    EXPECT_EQ(Ex(0x40, Le(0, 4)).code, 0x08);
    EXPECT_EQ(Ex(0x40, {1, 2}).code, 0x03);  // short parameter
    EXPECT_EQ(Ex(0x68, std::vector<std::uint8_t>(31)).code, 0x03);
    auto a = Ex(0x68, std::vector<std::uint8_t>(32, 0x11));
    EXPECT_EQ(a.code, 0);
    EXPECT_EQ(a.data.size(), 32u);
}

TEST_F(Commands, RegistrationSummaryLongLayout) {
    auto a = Ex(0x40, Le(1, 4));
    ASSERT_EQ(a.code, 0);
    EXPECT_EQ(a.data.size() + 6, 68u);  // whole frame above 55: the long layout
    Fields f(a.data);
    EXPECT_EQ(f.Uint(1), 1u);  // type
    EXPECT_EQ(f.Uint(1), 1u);  // confirmed
    const auto dt = f.Bytes(5);
    EXPECT_EQ(dt, (std::vector<std::uint8_t>{24, 1, 10, 8, 30}));
    EXPECT_EQ(f.Uint(4), 1u);
    f.Uint(4);
    EXPECT_EQ(f.Text(12), "7701234567");
    EXPECT_EQ(f.Text(20), "0000123456012345");
    EXPECT_EQ(f.Uint(1), 1u);  // taxation
    EXPECT_EQ(f.Uint(1), 0u);  // mode
    f.Uint(1);
    EXPECT_EQ(f.Text(12), "7704211201");
    EXPECT_EQ(f.Left(), 0u);

    a = Ex(0x40, Le(181, 4));  // the re-registration: ends with the dword reason
    ASSERT_EQ(a.code, 0);
    EXPECT_EQ(a.data.size() + 6, 72u);
    EXPECT_EQ(a.data[0], 11);
    Fields g(a.data);
    g.Bytes(a.data.size() - 4);
    EXPECT_EQ(g.Uint(4), 0x200008u);  // the address and the format version changed
}

TEST_F(Commands, ShiftAndReceiptSummaries) {
    auto a = Ex(0x40, Le(2, 4));
    ASSERT_EQ(a.code, 0);
    Fields f(a.data);
    EXPECT_EQ(f.Uint(1), 2u);
    f.Uint(1), f.Bytes(5);
    EXPECT_EQ(f.Uint(4), 2u);
    f.Uint(4);
    EXPECT_EQ(f.Uint(2), 1u);  // shift 1
    EXPECT_EQ(f.Left(), 0u);

    a = Ex(0x40, Le(3, 4));
    ASSERT_EQ(a.code, 0);
    Fields g(a.data);
    EXPECT_EQ(g.Uint(1), 3u);
    g.Uint(1), g.Bytes(5);
    EXPECT_EQ(g.Uint(4), 3u);
    g.Uint(4);
    EXPECT_GE(g.Uint(1), 1u);  // operation
    EXPECT_GT(g.Uint(5), 0u);  // amount
    EXPECT_EQ(g.Left(), 0u);

    a = Ex(0x50, Le(3, 4));  // storage byte 0, then the same summary
    ASSERT_EQ(a.code, 0);
    EXPECT_EQ(a.data[0], 0);
    EXPECT_EQ(std::vector<std::uint8_t>(a.data.begin() + 1, a.data.end()), Ex(0x40, Le(3, 4)).data);
}

TEST_F(Commands, ConfirmationOfAConfirmedAndOfAWaitingDocument) {
    auto a = Ex(0x41, Le(3, 4));
    ASSERT_EQ(a.code, 0);
    ASSERT_EQ(a.data.size(), 5u + 18 + 4);
    Fields f(a.data);
    f.Bytes(5);
    const auto data = f.Bytes(18);
    EXPECT_EQ(std::vector<std::uint8_t>(data.begin() + 8, data.begin() + 14),
              (std::vector<std::uint8_t>{0x77, 0x04, 0x21, 0x12, 0x01, 0xFF}));
    EXPECT_EQ(f.Uint(4), 3u);
    EXPECT_EQ(Ex(0x41, Le(320, 4)).code, 0x08);  // waits in the operator queue
}

TEST_F(Commands, RegistrationReportBothLengths) {
    auto a = Ex(0x43, {1});
    ASSERT_EQ(a.code, 0);
    EXPECT_EQ(a.data.size() + 6, 70u);  // 68 or more: extended fields and the dword reason
    a = Ex(0x43);
    ASSERT_EQ(a.code, 0);
    EXPECT_EQ(a.data.size() + 6, 66u);  // the last registration, without the reason
    Fields f(a.data);
    f.Bytes(5 + 12 + 20 + 1 + 1 + 1 + 12);
    EXPECT_EQ(f.Uint(4), 181u);
    EXPECT_EQ(Ex(0x43, {3}).code, 0x08);

    // A registration in the old format answers the short layout.
    StartDrive(
        test::MustParse(R"({"registrations": [{"document": 1, "ffd": 1, "inn": "1234567890"}],
                                   "archive": {"generate": {"documents": 10}}})"));
    a = Ex(0x43, {1});
    ASSERT_EQ(a.code, 0);
    EXPECT_EQ(a.data.size() + 6, 54u);  // below 55: byte reason
    EXPECT_EQ(Ex(0x43).data.size() + 6, 53u);
    EXPECT_EQ(Ex(0x40, Le(1, 4)).data.size() + 6, 55u);
}

TEST_F(Commands, RegistrationTags) {
    struct Case {
        std::uint16_t tag;
        std::vector<std::uint8_t> value;
    };
    const std::string name = "ООО \"Ромашка\"";
    const Case cases[] = {
        {1017, {'7', '7', '0', '4', '2', '1', '1', '2', '0', '1'}},
        {1041, std::vector<std::uint8_t>({'9', '9', '9', '9', '0', '7', '8', '9', '0', '0', '0',
                                          '1', '2', '3', '4', '5'})},
        {1189, {2}},
        {1209, {2}},
    };
    for (const auto& c : cases) {
        auto a = Ex(0x44, {1, std::uint8_t(c.tag), std::uint8_t(c.tag >> 8)});
        ASSERT_EQ(a.code, 0) << c.tag;
        Fields f(a.data);
        EXPECT_EQ(f.Uint(2), c.tag);
        EXPECT_EQ(f.Uint(2), c.value.size());
        EXPECT_EQ(f.Bytes(c.value.size()), c.value) << c.tag;
    }
    auto a = Ex(0x44, Le(1048, 2));  // last registration, no number
    ASSERT_EQ(a.code, 0);
    Fields f(a.data);
    f.Uint(2);
    EXPECT_EQ(f.Text(f.Uint(2)), name);
    EXPECT_EQ(Ex(0x44, {1, 0x0F, 0x27}).code, 0x08);  // tag 9999 is not in the report
}

TEST_F(Commands, WholeRegistrationReportTlvByTlv) {
    EXPECT_EQ(Ex(0x47).code, 0x02);
    ASSERT_EQ(Ex(0x44, {2, 0xFF, 0xFF}).code, 0);
    std::vector<std::uint16_t> tags;
    for (int i = 0; i < 100; ++i) {
        auto a = Ex(0x47);
        if (a.code == 0x08) break;
        ASSERT_EQ(a.code, 0);
        Fields f(a.data);
        tags.push_back(std::uint16_t(f.Uint(2)));
        const auto len = f.Uint(2);
        EXPECT_EQ(len, f.Left());
    }
    for (std::uint16_t t : {1012, 1040, 1077, 1017, 1048, 1209, 1205})
        EXPECT_NE(std::find(tags.begin(), tags.end(), t), tags.end()) << t;
}

TEST_F(Commands, TlvDocumentAnnouncedAndDelivered) {
    auto a = Ex(0x45, Le(3, 4));
    ASSERT_EQ(a.code, 0);
    Fields f(a.data);
    EXPECT_EQ(f.Uint(2), 3u);
    const std::size_t total = f.Uint(2);
    std::vector<std::uint8_t> got;
    for (int i = 0; i < 100 && got.size() < total; ++i) {
        a = Ex(0x46);
        ASSERT_EQ(a.code, 0);
        got.insert(got.end(), a.data.begin(), a.data.end());
    }
    EXPECT_EQ(got.size(), total);
    EXPECT_EQ(Ex(0x46).code, 0x08);
    a = Ex(0x48, Le(3, 4));  // the same fields inside one structure of tag 3
    ASSERT_EQ(a.code, 0);
    ASSERT_EQ(a.data.size(), total + 4);
    EXPECT_EQ(a.data[0] | (a.data[1] << 8), 3);
    EXPECT_EQ(std::vector<std::uint8_t>(a.data.begin() + 4, a.data.end()), got);
}

TEST_F(Commands, DocumentBlock) {
    EXPECT_EQ(Ex(0x4A, {0, 0, 10, 0}).code, 0x02);
    auto a = Ex(0x49, {1, 1});
    ASSERT_EQ(a.code, 0);
    const std::uint16_t len = std::uint16_t(a.data[0] | (a.data[1] << 8));
    a = Ex(0x4A, {0, 0, std::uint8_t(len), std::uint8_t(len >> 8)});
    ASSERT_EQ(a.code, 0);
    ASSERT_EQ(a.data.size(), len);
    EXPECT_EQ(a.data[0], 1);  // the head starts with the type
    Fields f(a.data);
    f.Bytes(32);
    EXPECT_EQ(f.Uint(2), 1u);
    const auto tlvLen = f.Uint(2);
    EXPECT_EQ(tlvLen, f.Left());
    EXPECT_EQ(Ex(0x4B).code, 0);
    EXPECT_EQ(Ex(0x49, {3}).code, 0x03);
}

TEST_F(Commands, OperatorMessageReadInBlocks) {
    auto a = Ex(0x20);
    ASSERT_EQ(a.code, 0);
    Fields f(a.data);
    f.Uint(1), f.Uint(1);
    EXPECT_EQ(f.Uint(2), 1u);
    EXPECT_EQ(f.Uint(4), 320u);
    EXPECT_EQ(Ex(0x22).code, 0x02);  // reading not started
    ASSERT_EQ(Ex(0x21, {0}).code, 0);
    ASSERT_EQ(Ex(0x24).code, 0);
    ASSERT_EQ(Ex(0x21, {1}).code, 0);
    a = Ex(0x22);
    ASSERT_EQ(a.code, 0);
    const std::uint16_t len = std::uint16_t(a.data[0] | (a.data[1] << 8));
    std::vector<std::uint8_t> message;
    for (std::uint16_t off = 0; off < len; off += 512) {
        const std::uint16_t n = std::min<std::uint16_t>(512, std::uint16_t(len - off));
        a = Ex(0x23,
               {std::uint8_t(off), std::uint8_t(off >> 8), std::uint8_t(n), std::uint8_t(n >> 8)});
        ASSERT_EQ(a.code, 0);
        message.insert(message.end(), a.data.begin(), a.data.end());
    }
    EXPECT_EQ(message.size(), len);
    EXPECT_EQ(Ex(0x23, {0, 0, std::uint8_t(len + 1), std::uint8_t((len + 1) >> 8)}).code, 0x03);
    ASSERT_EQ(Ex(0x25).code, 0);
    a = Ex(0x26, {});  // an empty receipt is refused with its detail
    EXPECT_EQ(a.code, 0x20);
    EXPECT_EQ(a.data, (std::vector<std::uint8_t>{2}));
    a = Ex(0x26, {1, 2, 3, 4, 5});
    EXPECT_EQ(a.code, 0);
    EXPECT_EQ(Ex(0x20).data[2], 0);  // nothing waits any more
}

TEST_F(Commands, MarkingNotificationsReadCheckedAndDeleted) {
    auto a = Ex(0xD3, {1});
    ASSERT_EQ(a.code, 0);
    Fields f(a.data);
    EXPECT_EQ(f.Uint(2), 3u);
    EXPECT_EQ(f.Uint(4), 1u);
    std::vector<std::uint16_t> crcs;
    for (int k = 0; k < 3; ++k) {
        a = Ex(0xD4, {0});
        ASSERT_EQ(a.code, 0);
        Fields g(a.data);
        const auto size = std::uint16_t(g.Uint(2));
        EXPECT_EQ(g.Uint(4), std::uint64_t(k + 1));
        a = Ex(0xD5, {0, 0, std::uint8_t(size), std::uint8_t(size >> 8)});
        ASSERT_EQ(a.code, 0);
        ASSERT_EQ(a.data.size(), size);
        ushort crc = 0;
        EXPECT_TRUE(CalcCS16_Cmd23(a.data.data(), ushort(a.data.size()), &crc));
        crcs.push_back(crc);
        ASSERT_EQ(Ex(0xD4, {1}).code, 0);
    }
    EXPECT_EQ(Ex(0xD4, {0}).code, 0x08);
    EXPECT_EQ(Ex(0xD5, {0, 0, 1, 0}).code, 0x02);

    auto del = [&](std::uint32_t number, std::uint16_t crc) {
        auto d = Le(number, 4);
        d.insert(d.begin(), 1);
        d.push_back(std::uint8_t(crc));
        d.push_back(std::uint8_t(crc >> 8));
        return Ex(0xD6, d).code;
    };
    EXPECT_EQ(del(2, std::uint16_t(crcs[1] ^ 1)), 0x03);  // wrong checksum: kept
    EXPECT_EQ(del(2, crcs[1]), 0);
    EXPECT_EQ(del(2, crcs[1]), 0x08);  // deleted only once
    EXPECT_EQ(del(9, crcs[0]), 0x08);
    a = Ex(0xD6, {0});
    Fields s(a.data);
    EXPECT_EQ(s.Uint(2), 2u);  // 1 and 3 remain
    EXPECT_EQ(s.Uint(4), 1u);
}

TEST_F(Commands, MemoryStatisticsNeedTheServiceByte) {
    EXPECT_EQ(Ex(0x64, {0x00, 0x66}).code, 0x03);
    auto a = Ex(0x64, {90, 0x66});
    ASSERT_EQ(a.code, 0);
    ASSERT_EQ(a.data.size(), 21u);
    Fields f(a.data);
    f.Uint(1), f.Uint(4);
    EXPECT_EQ(f.Uint(4) / 256, 0x200u);  // start page
    f.Uint(4), f.Uint(4);
    EXPECT_EQ(f.Uint(4) / 256, 0x1B0u);  // index page
    a = Ex(0x64, {90, 0x01});
    ASSERT_EQ(a.code, 0);
    EXPECT_EQ(a.data.size(), 17u);
    a = Ex(0x64, {90, 0x02});
    ASSERT_EQ(a.code, 0);
    Fields g(a.data);
    g.Bytes(21);
    EXPECT_EQ(g.Uint(4), 1900u);
}

TEST_F(Commands, LogAndSaveAreas) {
    auto a = Ex(0x6D);  // this model answers the probe: 2-byte addresses
    ASSERT_EQ(a.code, 0);
    EXPECT_EQ(a.data[0] | (a.data[1] << 8), 16);
    EXPECT_EQ(a.data.size(), 2u + 25);
    EXPECT_EQ(Ex(0x6D, {16, 0}).code, 0);
    EXPECT_EQ(Ex(0x6D, {16, 0, 0, 0}).code, 0x03);
    a = Ex(0x6E);
    ASSERT_EQ(a.code, 0);
    EXPECT_EQ(a.data.size(), 4u + 8);

    StartDrive(test::MustParse(R"({"drive": {"startPagesProbe": false, "layout": 110},
                                   "logArea": {"address": 7, "hex": "AA"}})"));
    EXPECT_EQ(Ex(0x64, {0x5A, 0x66}).code, 0x03);
    a = Ex(0x6D, {7, 0, 0, 0});
    ASSERT_EQ(a.code, 0);
    EXPECT_EQ(a.data, (std::vector<std::uint8_t>{7, 0, 0, 0, 0xAA}));
}

TEST_F(Commands, LineSpeedSwitch) {
    EXPECT_EQ(Ex(0xAB, Le(12345, 4)).code, 0x03);
    EXPECT_EQ(drive_->CurrentBaud(), 115200u);
    EXPECT_EQ(Ex(0xAB, Le(921600, 4)).code, 0);
    EXPECT_EQ(drive_->CurrentBaud(), 921600u);
    EXPECT_EQ(Ex(0x30).code, 0);
}

TEST_F(Commands, ReceivedCommandsAreLogged) {
    drive_->ClearLog();
    Ex(0x30);
    Ex(0x40, Le(7, 4));
    const auto log = drive_->ReceivedCommands();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].code, 0x30);
    EXPECT_EQ(log[1].code, 0x40);
    EXPECT_EQ(log[1].data, Le(7, 4));
}

TEST_F(Commands, HostMayCloseAndReopenThePort) {
    for (int i = 0; i < 3; ++i) {
        host_ = std::make_unique<test::HostLink>(drive_->PortPath());
        ASSERT_TRUE(host_->ok());
        EXPECT_EQ(Ex(0x31).code, 0);
    }
}

}  // namespace
}  // namespace fnemu

namespace fnemu {
namespace {

struct LayoutCase {
    std::uint8_t code;
    std::vector<std::uint8_t> request;
    std::uint8_t answerCode;
    std::size_t dataSize;
};

class AnswerLayouts : public test::DriveFixture,
                      public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(AnswerLayouts, CodeAndLength) {
    StartDrive(test::DefaultScenario());
    const auto& c = GetParam();
    const auto a = Ex(c.code, c.request);
    EXPECT_EQ(a.code, c.answerCode);
    EXPECT_EQ(a.data.size(), c.dataSize);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, AnswerLayouts,
    ::testing::Values(
        LayoutCase{0x06, {}, 0, 0}, LayoutCase{0x35, {}, 0, 16},
        LayoutCase{0x65, Le(1700000000, 4), 0, 0}, LayoutCase{0x65, {1}, 3, 0},
        LayoutCase{0x66, {}, 0, 4}, LayoutCase{0x67, {}, 0, 16}, LayoutCase{0x69, {1}, 0, 1},
        LayoutCase{0x6A, {}, 0, 7}, LayoutCase{0x6A, {0}, 0, 7}, LayoutCase{0x60, {25}, 0, 1},
        LayoutCase{0x60, {1}, 0, 0}, LayoutCase{0x6F, {}, 0, 16}, LayoutCase{0x71, {}, 0, 5},
        LayoutCase{0x79, {}, 0, 16}, LayoutCase{0x7A, {}, 0, 8}, LayoutCase{0x51, {}, 0, 1},
        LayoutCase{0x52, {0}, 0, 0}, LayoutCase{0x53, {1, 7, 7}, 0, 0}, LayoutCase{0x55, {9}, 3, 0},
        LayoutCase{0x56, std::vector<std::uint8_t>(8), 0, 0},
        LayoutCase{0x56, std::vector<std::uint8_t>(3), 3, 0}, LayoutCase{0x28, {0}, 0, 2},
        LayoutCase{0x57, {0, 1}, 0, 2}, LayoutCase{0x54, {1, 0, 0, 1, 0}, 8, 0},
        LayoutCase{0x28, {4}, 3, 0}, LayoutCase{0xB5, {}, 8, 0},
        LayoutCase{0xD0, {24, 1, 1, 0, 0}, 0, 6}, LayoutCase{0xD1, {}, 0x20, 1},
        LayoutCase{0xD3, {}, 3, 0}, LayoutCase{0x83, Le(0x200, 4), 0, 256}));

TEST_F(Commands, NotificationQueue) {
    StartDrive(test::MustParse(R"({"registrations": [{"document": 1}],
        "archive": {"generate": {"documents": 30}}, "notificationQueue": {"count": 2}})"));
    auto a = Ex(0xBA);
    ASSERT_EQ(a.code, 0);
    Fields f(a.data);
    f.Uint(1);
    EXPECT_EQ(f.Uint(2), 2u);
    EXPECT_EQ(f.Uint(4), 30u);
    EXPECT_EQ(Ex(0xBB).code, 0x02);
    ASSERT_EQ(Ex(0xBD).code, 0);
    a = Ex(0xBB);
    const std::uint16_t len = std::uint16_t(a.data[0] | (a.data[1] << 8));
    a = Ex(0xBC, {0, 0, std::uint8_t(len), std::uint8_t(len >> 8)});
    ASSERT_EQ(a.code, 0);
    EXPECT_EQ(a.data.size(), len);
    EXPECT_EQ(a.data[0], 2);  // notification kind
    ASSERT_EQ(Ex(0xBE).code, 0);
    EXPECT_EQ(Ex(0xB5).data.size(), 24u);
    EXPECT_EQ(Ex(0xB6, {1, 2, 3, 4}).code, 0);  // checked, not taken
    EXPECT_EQ(Ex(0xBF, {1, 2, 3, 4}).code, 0);
    EXPECT_EQ(Fields(Ex(0xBA).data).Uint(3) >> 8, 1u);  // one left
}

TEST_F(Commands, StoredBlocks) {
    StartDrive(test::MustParse(R"({"blocks": {"0x28": "0102030405"}})"));
    auto a = Ex(0x28, {0});
    EXPECT_EQ(a.data, (std::vector<std::uint8_t>{5, 0}));
    a = Ex(0x28, {1, 1, 0, 3, 0});
    EXPECT_EQ(a.data, (std::vector<std::uint8_t>{2, 3, 4}));
    EXPECT_EQ(Ex(0x28, {1, 4, 0, 3, 0}).code, 0x03);
    EXPECT_EQ(Ex(0x28, {2}).code, 0);
}

}  // namespace
}  // namespace fnemu
