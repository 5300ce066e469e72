// Raw archive memory, read page by page and decoded as a host's raw reader does: records from
// the start page, the index table, erased memory after the end.
#include <gtest/gtest.h>

#include "archive.h"
#include "host_link.h"
#include "raw_memory.h"

namespace fnemu {
namespace {

using test::Le;

struct RawRecord {
    std::uint8_t type = 0;  // bits 0-5
    bool extended = false, longForm = false;
    std::uint32_t number = 0;
    bool confirmed = false;
    std::size_t size = 0;
    std::uint16_t flags = 0;
};

// Decodes the record at `at`; nothing at erased memory.
std::optional<RawRecord> Decode(const std::vector<std::uint8_t>& m, std::size_t at) {
    if (at >= m.size() || m[at] == 0xFF) return std::nullopt;
    RawRecord r;
    r.type = m[at] & 0x3F;
    r.extended = m[at] & 0x40;
    r.longForm = m[at] & 0x80;
    auto u32 = [&](std::size_t p) {
        return std::uint32_t(m[p] | (m[p + 1] << 8) | (m[p + 2] << 16) |
                             (std::uint32_t(m[p + 3]) << 24));
    };
    if (r.longForm) {
        r.size = m[at + 1] | (m[at + 2] << 8);
        r.number = u32(at + 3);
        if (r.size >= 28) r.flags = std::uint16_t(m[at + 26] | (m[at + 27] << 8));
    } else {
        r.size = m[at + 1];
        r.number = u32(at + 2);
        r.confirmed = u32(at + 16) != 0xFFFFFFFF;
    }
    return r;
}

class RawMemoryPages : public test::DriveFixture {
protected:
    // The memory from the start page to the first erased page, read with 1024-byte pages.
    std::vector<std::uint8_t> ReadArchive(std::uint32_t startPage) {
        std::vector<std::uint8_t> m;
        for (std::uint32_t page = startPage;; page += 4) {
            auto a = Ex(0xA6, Le(page, 4));
            EXPECT_EQ(a.code, 0);
            if (a.data.size() != 1024) break;
            m.insert(m.end(), a.data.begin(), a.data.end());
            if (a.data[1023] == 0xFF && a.data[1022] == 0xFF && a.data[0] == 0xFF) break;
            if (page > startPage + 4000) break;
        }
        return m;
    }
};

TEST_F(RawMemoryPages, RecordsMatchTheDocumentCommands) {
    StartDrive(test::MustParse(R"({
        "registrations": [{"document": 1, "ffd": 2}, {"document": 40, "ffd": 1, "reason": 4}],
        "archive": {"generate": {"documents": 120, "shifts": 4, "longEvery": 5, "unconfirmedEvery": 7}},
        "faults": [{"kind": "missingDocument", "document": 50}]})"));
    const auto m = ReadArchive(0x200);
    std::size_t at = 0;
    std::uint32_t expect = 1;
    while (auto r = Decode(m, at)) {
        if (expect == 50) ++expect;  // missing from the memory as from the commands
        ASSERT_EQ(r->number, expect) << "at " << at;
        auto s = Ex(0x40, Le(r->number, 4));
        ASSERT_EQ(s.code, 0);
        EXPECT_EQ(r->type, s.data[0]) << r->number;
        if (!r->longForm) {
            EXPECT_EQ(r->confirmed, s.data[1] == 1) << r->number;
        }
        if (r->type == 1 || r->type == 11) {  // only the newer format has the extended variant
            EXPECT_EQ(r->extended, r->type == 1);
        }
        if (r->longForm) {
            EXPECT_EQ(r->type, 3);
            EXPECT_TRUE(r->flags & 0x800);                     // carries its text
            EXPECT_EQ(Ex(0x50, Le(r->number, 4)).data[0], 1);  // stored with the extended form
        }
        at += r->size;
        ++expect;
    }
    EXPECT_EQ(expect, 121u);
    // Erased after the end.
    for (std::size_t i = at; i < m.size(); ++i) ASSERT_EQ(m[i], 0xFF) << i;
}

TEST_F(RawMemoryPages, ErasedBeforeTheEnd) {
    StartDrive(test::MustParse(R"({"registrations": [{"document": 1}],
        "archive": {"generate": {"documents": 60}},
        "faults": [{"kind": "erasedFrom", "document": 30}]})"));
    const auto m = ReadArchive(0x200);
    std::size_t at = 0;
    std::uint32_t last = 0;
    while (auto r = Decode(m, at)) last = r->number, at += r->size;
    EXPECT_EQ(last, 29u);
}

TEST_F(RawMemoryPages, SmallPagesAndUnknownOnOldModels) {
    StartDrive(test::DefaultScenario());
    auto a = Ex(0x63, Le(0x200, 4));
    ASSERT_EQ(a.code, 0);
    EXPECT_EQ(a.data.size(), 256u);
    EXPECT_EQ(Decode(a.data, 0)->number, 1u);
    StartDrive(
        test::MustParse(R"({"drive": {"layout": 105}, "registrations": [{"document": 1}]})"));
    EXPECT_EQ(Ex(0x63, Le(0x100, 4)).code, 0x01);
}

// The index table of a large archive, checked directly on the memory model.
TEST(RawMemory, IndexEntriesPointAtEvery512thDocument) {
    std::string error;
    auto s = LoadScenarioFile(
        std::string(TAVREL_SOURCE_DIR) + "/emulator/scenarios/archive_250k.json", &error);
    ASSERT_TRUE(s) << error;
    const Archive archive(*s);
    const RawMemory mem(*s, archive);
    EXPECT_EQ(archive.LastDocument(), 250000u);
    std::vector<std::uint8_t> index(4096);
    mem.Read(std::uint64_t(mem.IndexPage()) * 256, index);
    for (std::uint32_t k : {0u, 1u, 2u, 100u, 488u}) {
        const std::uint8_t* e = &index[8 * k];
        const std::uint32_t addr = e[0] | (e[1] << 8) | (e[2] << 16) | (std::uint32_t(e[3]) << 24);
        const std::uint32_t comp = e[4] | (e[5] << 8) | (e[6] << 16) | (std::uint32_t(e[7]) << 24);
        EXPECT_EQ(comp, ~addr) << k;
        std::vector<std::uint8_t> rec(300);
        mem.Read(addr, rec);
        EXPECT_EQ(Decode(rec, 0)->number, k == 0 ? 1u : k * 512) << k;
    }
    EXPECT_EQ(index[8 * 489], 0xFF);  // no entry beyond the archive
    // The last record, then erased memory.
    std::vector<std::uint8_t> tail(512);
    const std::uint32_t lastAddr = mem.AddressOf(250000);
    mem.Read(lastAddr, tail);
    auto r = Decode(tail, 0);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->number, 250000u);
    EXPECT_EQ(lastAddr + r->size, mem.EndAddress());
    EXPECT_FALSE(Decode(tail, r->size));
}

TEST(RawMemory, RecordSizesAgreeWithTheRecords) {
    const Scenario s = test::MustParse(R"({"registrations": [{"document": 1, "ffd": 4},
            {"document": 9, "ffd": 1}, {"document": 15, "ffd": 2}],
        "archive": {"generate": {"documents": 40, "longEvery": 3},
                    "documents": [{"number": 20, "type": 21, "unconfirmedCount": 3},
                                  {"number": 21, "type": 6}, {"number": 22, "type": 7}]}})");
    const Archive archive(s);
    const RawMemory mem(s, archive);
    for (std::uint32_t n = 1; n < 40; ++n) {
        const auto rec = mem.Record(*archive.Find(n));
        const std::size_t declared = (rec[0] & 0x80) ? (rec[1] | (rec[2] << 8)) : rec[1];
        EXPECT_EQ(rec.size(), declared) << n;
        EXPECT_EQ(mem.AddressOf(n + 1) - mem.AddressOf(n), declared) << n;
    }
}

}  // namespace
}  // namespace fnemu
