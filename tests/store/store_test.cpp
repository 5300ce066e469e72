// The store against a real engine (SQLite here, PostgreSQL in store_postgres_tests): imports by
// content, conflicts kept beside the first, refused files leaving nothing behind, searches.
#include <gtest/gtest.h>

#include "document_fixture.h"
#include "dokar/tlv_records.h"
#include "dokar/tlv_render.h"
#include "saved_reports.h"
#include "store_files.h"
#include "tavrel/keeping.h"

namespace store_testing {

namespace {

using Outcome = store::ImportResult::Outcome;

class StoreTest : public StoreFixture {
protected:
    // A refused file still makes AddFile return true, with the refusal told in outcome and reason;
    // false means the store itself failed. The check is EXPECT because gtest's ASSERT macros
    // cannot be used in a function that returns a value.
    store::ImportResult Add(const std::filesystem::path& file) {
        store::ImportResult result;
        EXPECT_TRUE(db->AddFile(file, result)) << db->Error();
        return result;
    }
};

TEST_F(StoreTest, ArchiveIsKeptOnceByContent) {
    auto file = Archive("a.fnc", 1, 40);
    store::ImportResult first = Add(file);
    EXPECT_EQ(first.outcome, Outcome::Added);
    EXPECT_EQ(first.kind, "archive");
    EXPECT_EQ(first.documentsNew, 40u);

    // The same bytes under another name are the same file.
    auto copy = TempFile("copy.bin");
    std::filesystem::copy_file(file, copy);
    // The second import is recognised by its bytes alone, so it must leave the count at 40, not
    // 80.
    EXPECT_EQ(Add(copy).outcome, Outcome::AlreadyThere);
    EXPECT_EQ(Count(), 40u);

    // Its bytes are kept whole.
    std::vector<uchar> kept;
    std::vector<uchar> original = sorrel::testing::ReadAll(file);
    ASSERT_TRUE(db->FileBytes(first.sha256, kept)) << db->Error();
    EXPECT_EQ(kept, original);
}

TEST_F(StoreTest, OverlappingArchiveAddsOnlyNewDocuments) {
    EXPECT_EQ(Add(Archive("a.fnc", 1, 30)).documentsNew, 30u);
    // Documents 21 to 30 are in both files and count as known; 31 to 50 are the 20 new ones, which
    // makes 50 in the store.
    store::ImportResult second = Add(Archive("b.fnc", 21, 50));
    EXPECT_EQ(second.outcome, Outcome::Added);
    EXPECT_EQ(second.documentsNew, 20u);
    EXPECT_EQ(second.documentsKnown, 10u);
    EXPECT_TRUE(second.conflicts.empty());
    EXPECT_EQ(Count(), 50u);
}

TEST_F(StoreTest, DocumentArrivingWithOtherBytesIsKeptBesideTheFirst) {
    auto original = Archive("a.fnc", 1, 10);
    Add(original);
    std::vector<uchar> before;
    ASSERT_TRUE(db->Document(sorrel::testing::kFn, 7, before));

    // Document 7 again, with another fiscal sign.
    auto altered = Archive("b.fnc", 5, 12, sorrel::testing::kFn, [](ulong32 n, std::vector<uchar>& doc) {
        if (n == 7) doc.back() ^= 0x5A;
    });
    store::ImportResult r = Add(altered);
    EXPECT_EQ(r.outcome, Outcome::Added);
    ASSERT_EQ(r.conflicts.size(), 1u);
    EXPECT_EQ(r.conflicts[0].number, 7u);
    EXPECT_EQ(r.conflicts[0].fn, sorrel::testing::kFn);

    std::vector<uchar> after;
    ASSERT_TRUE(db->Document(sorrel::testing::kFn, 7, after));
    EXPECT_EQ(after, before) << "the first version stays";
    store::DocumentQuery q;
    q.number = 7;
    std::vector<store::DocumentRow> rows;
    ASSERT_TRUE(db->Find(q, rows));
    // The other version adds no row of its own: a search gives document 7 once, and the row's
    // counter tells that one more version is kept.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].conflicts, 1u);
}

// The other version is reported and recorded with both fiscal signs, once however often it
// arrives; the kept one stays the first.
TEST_F(StoreTest, ConflictIsRecordedWithBothFiscalSigns) {
    Add(Archive("a.fnc", 1, 10));
    auto alter = [](ulong32 n, std::vector<uchar>& doc) {
        if (n == 4 || n == 9) OtherFiscalSign(doc);
    };
    auto fiscalSign = [](ulong32 n, bool altered) {
        std::vector<uchar> doc = Document(n);
        if (altered) OtherFiscalSign(doc);
        return sorrel::reader::ReadDocumentFacts(doc)->fiscalSign;
    };
    store::ImportResult r = Add(Archive("b.fnc", 3, 12, sorrel::testing::kFn, alter));
    ASSERT_EQ(r.conflicts.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const store::Conflict& c = r.conflicts[i];
        SCOPED_TRACE(c.number);
        EXPECT_EQ(c.number, i == 0 ? 4u : 9u);
        EXPECT_FALSE(c.notification);
        ASSERT_TRUE(c.keptSign && c.newSign);
        EXPECT_EQ(c.keptSign, fiscalSign(c.number, false));
        EXPECT_EQ(c.newSign, fiscalSign(c.number, true));
        EXPECT_NE(*c.keptSign, *c.newSign);
    }
    EXPECT_EQ(r.documentsNew, 2u);    // 11 and 12
    EXPECT_EQ(r.documentsKnown, 6u);  // 3, 5 to 8, 10

    // The same other version in another file: reported again, recorded once.
    EXPECT_EQ(Add(Archive("c.fnc", 9, 9, sorrel::testing::kFn, alter)).conflicts.size(), 1u);
    std::vector<store::Conflict> recorded;
    ASSERT_TRUE(db->Conflicts(std::nullopt, recorded)) << db->Error();
    ASSERT_EQ(recorded.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(recorded[i].fn, sorrel::testing::kFn);
        EXPECT_EQ(recorded[i].number, r.conflicts[i].number);
        EXPECT_EQ(recorded[i].keptSign, r.conflicts[i].keptSign);
        EXPECT_EQ(recorded[i].newSign, r.conflicts[i].newSign);
        EXPECT_TRUE(recorded[i].file.ends_with("b.fnc")) << recorded[i].file;
        EXPECT_GT(recorded[i].recordedAt, 0);
    }
    std::vector<uchar> kept;
    ASSERT_TRUE(db->Document(sorrel::testing::kFn, 4, kept));
    EXPECT_EQ(kept, Document(4)) << "the first version stays";
    ASSERT_TRUE(db->Conflicts(std::string("9999078900099999"), recorded)) << db->Error();
    EXPECT_TRUE(recorded.empty()) << "another drive has none";
}

// A store of version 5 kept a conflict's bytes alone: the upgrade reads their fiscal sign.
TEST_F(StoreTest, ConflictsOfAnOlderStoreGetTheirFiscalSigns) {
    Add(Archive("a.fnc", 1, 4));
    const store::ImportResult r = Add(Archive(
        "b.fnc", 3, 3, sorrel::testing::kFn, [](ulong32, std::vector<uchar>& doc) { OtherFiscalSign(doc); }));
    ASSERT_EQ(r.conflicts.size(), 1u);
    db.reset();
    EngineSql(location, "ALTER TABLE conflicts DROP COLUMN fiscal_sign");
    EngineSql(location, "DROP TABLE drive_pages");
    EngineSql(location, "DROP INDEX drives_page");
    EngineSql(location, "ALTER TABLE drives DROP COLUMN page");
    EngineSql(location, "UPDATE store_meta SET value = 5 WHERE name = 'schema'");

    std::string error;
    db = store::Store::Open(location, error, store::Store::Access::Read);
    ASSERT_TRUE(db) << error;
    std::vector<store::Conflict> recorded;
    ASSERT_TRUE(db->Conflicts(std::nullopt, recorded)) << db->Error();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].number, 3u);
    EXPECT_EQ(recorded[0].keptSign, r.conflicts[0].keptSign);
    ASSERT_TRUE(recorded[0].newSign);
    EXPECT_EQ(recorded[0].newSign, r.conflicts[0].newSign);
}

// Every document is kept, the operator's acknowledgement too, which has no fiscal sign; an
// error record of the download, which holds no document, is the only record left out.
TEST_F(StoreTest, DocumentsWithoutAFiscalSignAreKept) {
    auto file = Archive("a.fnc", 1, 6, sorrel::testing::kFn, [](ulong32 n, std::vector<uchar>& doc) {
        if (n == 4) doc = sorrel::testing::Acknowledgement(n);
        if (n == 6) {
            doc.resize(dokar::kMaxDocumentRecord);
            std::size_t length = 0;
            ASSERT_TRUE(dokar::MakeErrorRecord("Ошибка. Не найден док.-6", doc, length));
            doc.resize(length);
        }
    });
    store::ImportResult r = Add(file);
    EXPECT_EQ(r.documentsNew, 5u);
    EXPECT_EQ(r.recordsSkipped, 1u);
    store::DocumentQuery q;
    q.type = 7;
    std::vector<store::DocumentRow> rows;
    ASSERT_TRUE(db->Find(q, rows)) << db->Error();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].facts.number, 4u);
    EXPECT_FALSE(rows[0].facts.fiscalSign);
    EXPECT_EQ(rows[0].facts.dateTime, sorrel::testing::kDocumentsFrom + 4 * 60);
    std::vector<uchar> kept;
    ASSERT_TRUE(db->Document(sorrel::testing::kFn, 4, kept));
    EXPECT_EQ(kept, sorrel::testing::Acknowledgement(4));
    EXPECT_EQ(Found("7704211201"), 5u);  // the operator's number: in every document kept
}

// Every named text of a real-shaped document is found by its words: the cashier, an item's
// name, the user's name and the address of a registration, the place of settlement after its
// line break.
TEST_F(StoreTest, DocumentsAreFoundByTheWordsOfTheirNamedTexts) {
    auto file = Archive("a.fnc", 1, 4, sorrel::testing::kFn, [](ulong32 n, std::vector<uchar>& doc) {
        if (n == 2) doc = sorrel::testing::ReceiptWithItems(n);
        if (n == 3) doc = sorrel::testing::Registration(n);
    });
    ASSERT_EQ(Add(file).documentsNew, 4u);
    const struct {
        const char* words;
        std::size_t found;
    } cases[] = {
        {"Иванова", 1},        // the cashier (1021)
        {"короткоплодные", 1},  // an item's name (1030) inside its structure
        {"бородинский", 1},
        {"Ромашка", 1},         // the user (1048)
        {"Тверская", 1},        // the address of settlement (1009)
        {"касса 2", 1},         // the place of settlement (1187), after its line break
    };
    for (const auto& c : cases) EXPECT_EQ(Found(c.words), c.found) << c.words;
}

TEST_F(StoreTest, RefusedFilesLeaveNothingBehind) {
    auto good = Archive("good.fnc", 1, 20);
    std::vector<uchar> bytes = sorrel::testing::ReadAll(good);

    struct Case {
        const char* name;
        std::function<void(std::vector<uchar>&)> spoil;
        const char* reason;
    };
    // Each spoiler damages a full copy of the good archive, and the reason is a fragment that the
    // refusal text must contain. Filling with 'x' keeps the length, so that file has to be refused
    // for its content and not for being short.
    const Case cases[] = {
        {"cut in the last record", [](auto& b) { b.resize(b.size() - 3); }, "обрезана"},
        {"a changed record byte", [](auto& b) { b[b.size() - 10] ^= 1; }, "контрольная сумма"},
        {"shorter than a header", [](auto& b) { b.resize(40); }, "короче"},
        {"text, not an archive", [](auto& b) { std::fill(b.begin(), b.end(), 'x'); }, "не файл архива"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case keeps one damage from adding to the next.
        std::vector<uchar> spoilt = bytes;
        c.spoil(spoilt);
        auto file = TempFile("spoilt.fnc");
        sorrel::testing::WriteAll(file, spoilt);
        store::ImportResult r = Add(file);
        EXPECT_EQ(r.outcome, Outcome::Refused);
        EXPECT_NE(r.reason.find(c.reason), std::string::npos) << r.reason;
        // The cases share one store, so anything left by an earlier refusal would show here as
        // well.
        EXPECT_EQ(Count(), 0u);
        std::vector<store::DriveRow> drives;
        ASSERT_TRUE(db->Drives(drives));
        EXPECT_TRUE(drives.empty()) << "no drive row of a refused file";
    }
    // The good file still goes in afterwards, whole.
    EXPECT_EQ(Add(good).documentsNew, 20u);
}

// `text` appended to the document as tag `tag`.
void AppendText(std::vector<uchar>& doc, ushort tag, const std::string& text) {
    doc.insert(doc.end(), {uchar(tag), uchar(tag >> 8), uchar(text.size()), uchar(text.size() >> 8)});
    doc.insert(doc.end(), text.begin(), text.end());
    const std::size_t length = doc.size() - 4;
    doc[2] = uchar(length);
    doc[3] = uchar(length >> 8);
}

// Documents are filed under the drive their header names only when they say the same.
TEST_F(StoreTest, FilesWhoseDocumentsNameAnotherDriveAreRefusedWithTheReason) {
    const std::string other = "9999078900099999";
    struct Case {
        const char* name;
        std::string headerFn, headerReg;
        std::function<void(ulong32, std::vector<uchar>&)> alter;
        const char* reason;  // empty: kept
    };
    const Case cases[] = {
        {"the header names another drive", other, "0000000001012345", {},
         "документ 1 принадлежит ФН 9999078900012345, а заголовок файла называет ФН 9999078900099999"},
        {"one document names another drive", sorrel::testing::kFn, "0000000001012345",
         [&](ulong32 n, auto& doc) { if (n == 5) NameDrive(doc, other); },
         "документ 5 принадлежит ФН 9999078900099999"},
        {"one document names another register", sorrel::testing::kFn, "0000000001012345",
         [](ulong32 n, auto& doc) { if (n == 3) AppendText(doc, 1037, "0000000009999999    "); },
         "документ 3 принадлежит ККТ с рег. номером 0000000009999999"},
        {"the same register, padded otherwise", sorrel::testing::kFn, "1012345",
         [](ulong32 n, auto& doc) { if (n == 3) AppendText(doc, 1037, "0000000001012345    "); }, ""},
        {"a header without a registration number", sorrel::testing::kFn, "",
         [](ulong32 n, auto& doc) { if (n == 3) AppendText(doc, 1037, "0000000009999999    "); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db = OpenFresh(&location);
        std::filesystem::path file = TempFile("header.fnc");
        {
            sorrel::ArchiveFileWriter writer(file, sorrel::FileKind::Archive);
            writer.WriteHeader(HeaderFor(c.headerFn, "header.fnc", 8, c.headerReg));
            for (ulong32 n = 1; n <= 8; ++n) {
                std::vector<uchar> doc = Document(n);
                if (c.alter) c.alter(n, doc);
                writer.Append(doc);
            }
            writer.Finish();
        }
        store::ImportResult r = Add(file);
        std::vector<store::DriveRow> drives;
        ASSERT_TRUE(db->Drives(drives));
        if (*c.reason == '\0') {
            EXPECT_EQ(r.outcome, Outcome::Added) << r.reason;
            EXPECT_EQ(Count(), 8u);
            continue;
        }
        EXPECT_EQ(r.outcome, Outcome::Refused);
        EXPECT_NE(r.reason.find(c.reason), std::string::npos) << r.reason;
        EXPECT_EQ(Count(), 0u);
        EXPECT_TRUE(drives.empty());
        EXPECT_EQ(r.documentsNew, 0u);
    }
}

// A broken file is refused whole: what it would have added or conflicted with is not reported.
TEST_F(StoreTest, RefusedFileReportsNothingAsKept) {
    Add(Archive("a.fnc", 1, 10));
    auto altered = Archive("b.fnc", 5, 12, sorrel::testing::kFn, [](ulong32 n, std::vector<uchar>& doc) {
        if (n == 7) doc.back() ^= 0x5A;
    });
    std::vector<uchar> bytes = sorrel::testing::ReadAll(altered);
    bytes[dokar::ArchiveLayout::kCrc] ^= 0xFF;
    sorrel::testing::WriteAll(altered, bytes);
    store::ImportResult r = Add(altered);
    EXPECT_EQ(r.outcome, Outcome::Refused);
    EXPECT_NE(r.reason.find("контрольная сумма"), std::string::npos) << r.reason;
    EXPECT_TRUE(r.conflicts.empty());
    EXPECT_EQ(r.documentsNew + r.documentsKnown + r.recordsSkipped, 0u);
    EXPECT_EQ(Count(), 10u);
}

// A name from a Windows share in 1251 ("Копия.fnc"): kept like any other, on both engines.
TEST_F(StoreTest, FileWhoseNameIsNotUtf8IsKept) {
    auto good = Archive("good.fnc", 1, 6);
    std::filesystem::path named = good.parent_path() / "\xCA\xEE\xEF\xE8\xFF.fnc";
    std::filesystem::copy_file(good, named, std::filesystem::copy_options::overwrite_existing);
    store::ImportResult r = Add(named);
    EXPECT_EQ(r.outcome, Outcome::Added) << r.reason;
    EXPECT_EQ(Count(), 6u);
    std::filesystem::remove(named);
}

TEST_F(StoreTest, FiltersFindTheDocumentsTheyName) {
    Add(Archive("a.fnc", 1, 40));
    Add(Archive("b.fnc", 1, 8, "9999078900099999"));
    // Document n: type 2 (n % 4 == 1), 5 (n % 4 == 0) or a receipt of 100 + n roubles; fiscal
    // sign 1000000 + n; at 1797416100 + 60 n.
    struct Case {
        const char* name;
        store::DocumentQuery query;
        std::size_t expected;
    };
    // Builds a query in which only the fields set by the lambda differ from the defaults, so each
    // row of the table shows just its own filter.
    auto q = [](auto fill) {
        store::DocumentQuery query;
        fill(query);
        return query;
    };
    // The drives hold documents 1 to 40 and 1 to 8, 48 in all. Receipts are 20 + 4 = 24. Sums are
    // in kopecks, so 11500 is 100 + 15 roubles. Both ends of the date range count: documents 10 to
    // 19 are 10 rows, and the second drive stops at 8. Offset 45 leaves 3 of the 48 rows, fewer
    // than the limit.
    const Case cases[] = {
        {"everything", {}, 48},
        {"one drive", q([](auto& x) { x.fn = "9999078900099999"; }), 8},
        {"one number on both drives", q([](auto& x) { x.number = 3; }), 2},
        {"drive and number", q([](auto& x) { x.fn = sorrel::testing::kFn; x.number = 3; }), 1},
        {"fiscal sign", q([](auto& x) { x.fiscalSign = 1000017; }), 1},
        {"receipts", q([](auto& x) { x.type = 3; }), 24},
        {"sum", q([](auto& x) { x.total = 11500; }), 1},  // document 15
        {"date range", q([](auto& x) { x.from = 1797416100 + 60 * 10; x.to = 1797416100 + 60 * 19; }), 10},
        {"limit and offset", q([](auto& x) { x.limit = 5; x.offset = 45; }), 3},
        {"no match", q([](auto& x) { x.number = 99; }), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Count(c.query), c.expected);
    }
}

// Both drives hold numbers 1 to 12 with equal sums and times, so every order but the first meets
// ties across drives. Without a fixed tie-break, rows could change places between two queries and
// be repeated or lost at a page border.
TEST_F(StoreTest, OrdersArePagedWithoutOverlapOrGap) {
    Add(Archive("a.fnc", 1, 12));
    Add(Archive("b.fnc", 1, 12, "9999078900099999"));
    using Order = store::DocumentQuery::Order;
    struct Case {
        Order order;
        bool descending;
        // Whether row `a` may come before row `b`.
        std::function<bool(const store::DocumentRow&, const store::DocumentRow&)> inOrder;
    };
    // Drive and number together identify a document, so comparing them settles every tie.
    auto key = [](const store::DocumentRow& r) { return std::pair(r.fn, r.facts.number); };
    const Case cases[] = {
        {Order::Drive, true, [&](auto& a, auto& b) { return key(a) > key(b); }},
        {Order::Number, false, [&](auto& a, auto& b) {
             return std::pair(a.facts.number, a.fn) < std::pair(b.facts.number, b.fn);
         }},
        {Order::Total, true, [&](auto& a, auto& b) {
             return a.facts.total.value_or(0) > b.facts.total.value_or(0) ||
                    (a.facts.total == b.facts.total && key(a) > key(b));
         }},
        {Order::DateTime, false, [&](auto& a, auto& b) {
             return a.facts.dateTime < b.facts.dateTime ||
                    (a.facts.dateTime == b.facts.dateTime && key(a) < key(b));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.order));
        std::vector<store::DocumentRow> all, page;
        store::DocumentQuery query;
        query.order = c.order;
        query.descending = c.descending;
        query.limit = 5;
        // Pages of 5, 5, 5, 5 and 4 rows are followed by an empty one, which ends the loop. This
        // needs Find to replace what page held before.
        do {
            ASSERT_TRUE(db->Find(query, page)) << db->Error();
            all.insert(all.end(), page.begin(), page.end());
            query.offset += query.limit;
        } while (!page.empty());
        ASSERT_EQ(all.size(), 24u);
        // The comparisons are strict, so a repeated row fails here; with 24 rows in all, none can
        // then be missing.
        for (std::size_t i = 1; i < all.size(); ++i)
            EXPECT_TRUE(c.inOrder(all[i - 1], all[i])) << "rows " << i - 1 << " and " << i;
    }
}

TEST_F(StoreTest, TextSearchFindsRussianWordsInAnyCase) {
    Add(Archive("a.fnc", 1, 12));
    struct Case {
        const char* words;
        std::size_t expected;
    };
    // Receipts are documents 2, 3, 6, 7, 10, 11; shift openings 1, 5, 9.
    const Case cases[] = {
        {"чек", 6},
        {"КАССОВЫЙ чек", 6},
        {"открытии смены", 3},
        {"Подтверждение", 12},
        {"7704211201", 12},
        {"несуществующее", 0},
        {"\"чек", 6},  // a stray quote is a character, not query syntax
        {"ОТЧЕТ об открытии", 3},  // the format's tables write "отчет"
        {"16.12.2026", 12},  // a date is its three numbers
        {"10:17", 1},
        {"102.00 чек", 1},
        {"?!", 0},
        {"чек\xFF", 6},  // a broken byte separates words
        {"\xD0", 0},      // a character cut short
        {"чек\xED\xA0\x80", 6},  // an encoded surrogate is no character
        {"\xC1\x81чек", 6},        // nor is an overlong form
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        store::DocumentQuery query;
        query.text = c.words;
        EXPECT_EQ(Count(query), c.expected);
    }
}

// One splitter for both engines: what a person types with accents, other punctuation or ё for е
// finds on SQLite and PostgreSQL alike what the plain words find (the counts are this suite's for
// either engine).
TEST_F(StoreTest, TextSearchFindsTheSameWordsHoweverTyped) {
    Add(Archive("a.fnc", 1, 12));
    struct Case {
        const char* typed;
        const char* plain;
        std::size_t expected;
    };
    const Case cases[] = {
        {"че\xCC\x81к", "чек", 6},                            // a stress mark
        {"чек\xEF\xBC\x81", "чек", 6},                        // full-width "!"
        {"чек\xEF\xB9\x90кассовый", "чек кассовый", 6},             // a small comma
        {"чек\xE2\x80\x94кассовый", "чек кассовый", 6},             // an em dash
        {"\xC2\xABчек\xC2\xBB", "чек", 6},                    // «чек»
        {"чек\xC2\xA0кассовый", "чек кассовый", 6},                  // a no-break space
        {"чек\xE2\x80\x8Bкассовый", "чек кассовый", 6},             // a zero-width space
        {"отчет об открытии", "ОТЧЁТ об открытии", 3},        // е for ё
        {"ОТЧЕТ об открытии", "отчёт об открытии", 3},
        {"\xEF\xBC\x91\xEF\xBC\x96.12.2026", "16.12.2026", 12},  // full-width digits
        {"16\xEF\xBC\x8E" "12\xEF\xBC\x8E" "2026", "16.12.2026", 12},  // full-width full stops
        {"\xE2\x84\x96чек", "чек", 6},                        // №
        {"ЧЕ\xCC\x81К\xEF\xBC\x81 КАССОВЫЙ", "кассовый чек", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(Found(c.plain), c.expected);
        EXPECT_EQ(Found(c.typed), c.expected);
    }
}

// A search of more words than the engines take is refused with a clear message, never with the
// engine's own error.
TEST_F(StoreTest, TextSearchOfTooManyWordsIsRefused) {
    Add(Archive("a.fnc", 1, 12));
    std::string many;
    for (std::size_t i = 0; i < store::kMaxSearchWords; ++i) many += "чек ";
    EXPECT_EQ(Found(many), 6u);
    many += "чек";
    store::DocumentQuery query;
    query.text = many;
    std::vector<store::DocumentRow> rows;
    EXPECT_FALSE(db->Find(query, rows));
    EXPECT_EQ(db->Error(), "в поиске не больше 32 слов, а дано 33");
    // Words that name many shapes stay one term each.
    std::string shapes;
    for (int i = 0; i < 32; ++i) shapes += i % 2 == 0 ? "номер " : "дата ";
    EXPECT_GT(Found(shapes), 0u);
}

// Words of documents many apart, of files that overlap, and of a file whose documents come in
// falling numbers with one of them twice: each word finds exactly its documents.
TEST_F(StoreTest, TextSearchFindsEachDocumentOfLongAndUnorderedFiles) {
    Add(Archive("a.fnc", 1, 30));
    EXPECT_EQ(Add(Archive("b.fnc", 21, 100)).documentsNew, 70u);
    std::filesystem::path falling = TempFile("falling.fnc");
    {
        sorrel::ArchiveFileWriter writer(falling, sorrel::FileKind::Archive);
        // 81 is the 80 documents from 180 down to 101 and the second 150.
        writer.WriteHeader(HeaderFor(sorrel::testing::kFn, "falling.fnc", 81));
        for (ulong32 n = 180; n > 100; --n) writer.Append(Document(n));
        writer.Append(Document(150));
        writer.Finish();
    }
    store::ImportResult r = Add(falling);
    EXPECT_EQ(r.documentsNew, 80u);
    // The second 150 has the same bytes as the first, so it is known and not a conflict, even
    // within one file.
    EXPECT_EQ(r.documentsKnown, 1u);
    EXPECT_TRUE(r.conflicts.empty());
    // A document's fiscal sign is 1000000 + its number; receipts are numbers 2 and 3 mod 4.
    for (ulong32 n : {1u, 25u, 33u, 64u, 65u, 100u, 101u, 150u, 180u}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(Found(std::to_string(1000000 + n)), 1u);
    }
    // Numbers 1 to 180 make 45 groups of four with two receipts in each.
    EXPECT_EQ(Found("чек"), 90u);
    EXPECT_EQ(Found("чек 1000151"), 1u);
    EXPECT_EQ(Found("чек 1000152"), 0u) << "a shift closing";
}

TEST_F(StoreTest, DrivesListTheirDocumentsAndDates) {
    Add(Archive("a.fnc", 1, 10));
    Add(Archive("b.fnc", 4, 6, "9999078900099999"));
    std::vector<store::DriveRow> drives;
    ASSERT_TRUE(db->Drives(drives)) << db->Error();
    ASSERT_EQ(drives.size(), 2u);
    EXPECT_EQ(drives[0].fn, sorrel::testing::kFn);
    EXPECT_EQ(drives[0].documents, 10u);
    EXPECT_EQ(drives[0].regNumber, "0000000001012345");
    // These are times, not numbers: document 1 comes 60 seconds after the base and document 10
    // comes 600 after it.
    EXPECT_EQ(drives[0].firstDocument, 1797416100 + 60);
    EXPECT_EQ(drives[0].lastDocument, 1797416100 + 600);
    EXPECT_FALSE(drives[0].lastResultCode);
    EXPECT_EQ(drives[1].documents, 3u);
}

// The fleet comes in fn order whatever order the drives were first kept in, each line whole.
TEST_F(StoreTest, DrivesComeByTheirNumberWhateverOrderTheyWereKeptIn) {
    const std::vector<std::pair<const char*, ulong32>> kept = {
        {"9999078900000005", 5}, {"9999078900000003", 3}, {"9999078900000001", 1},
        {"9999078900000004", 4}, {"9999078900000002", 2}};
    for (const auto& [fn, documents] : kept)
        Add(Archive(std::string("d") + fn + ".fnc", 1, documents, fn));
    std::vector<store::DriveRow> drives;
    ASSERT_TRUE(db->Drives(drives)) << db->Error();
    ASSERT_EQ(drives.size(), kept.size());
    for (std::size_t i = 0; i < drives.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(drives[i].fn, "999907890000000" + std::to_string(i + 1));
        EXPECT_EQ(drives[i].documents, i + 1);
        ASSERT_TRUE(drives[i].lastArchive);
    }
}

// The drives' lines are kept packed, in pages, beside their columns; pages that do not check out
// (cut short, lost, moved by hand) are passed over for the columns: every drive is listed all the
// same, with the same figures.
TEST_F(StoreTest, DrivesAreListedWholeWhateverBecomesOfTheirPackedLines) {
    Add(Archive("a.fnc", 1, 10));
    Add(Archive("b.fnc", 4, 6, "9999078900099999"));
    Add(Archive("c.fnc", 1, 2, "9999078900000003"));
    store::ImportResult tested;
    ASSERT_TRUE(tavrel::keeping::AddFile(
        *db, SavedReport(0x42, Drive(TDateTime(46500.0), TDateTime(46300.0))),
        tavrel::documents::kDefaultCertificateConstant, tested));
    ASSERT_EQ(tested.outcome, Outcome::Added) << tested.reason;
    std::vector<store::DriveRow> packed;
    ASSERT_TRUE(db->Drives(packed)) << db->Error();
    ASSERT_EQ(packed.size(), 3u);
    ASSERT_EQ(packed[1].fn, sorrel::testing::kFn);
    EXPECT_EQ(packed[1].lastResultCode, 0x42u);
    EXPECT_TRUE(packed[1].validTo && packed[1].waitingSince && packed[1].lastArchive);
    EXPECT_EQ(packed[1].lastReport, tested.sha256);
    // A list read before into the same rows leaves nothing of itself: not its figures, not its
    // length.
    std::vector<store::DriveRow> reused(5);
    for (store::DriveRow& row : reused) {
        row = packed[1];
        row.fn = "9999078900000000";
        row.lastArchive->expected = 1;
        row.lastNotifications = row.lastArchive;
    }
    reused[1].lastVerdict = "a verdict of a much longer text than the strings' own room";
    ASSERT_TRUE(db->Drives(reused)) << db->Error();
    EXPECT_EQ(reused, packed);
    EngineSql(location, "CREATE TABLE kept_pages AS SELECT * FROM drive_pages");
    for (const char* damage : {"UPDATE drive_pages SET lines = substr(lines, 1, 20)",
                               "DELETE FROM drive_pages", "UPDATE drive_pages SET page = page + 4096"}) {
        SCOPED_TRACE(damage);
        EngineSql(location, damage);
        std::vector<store::DriveRow> listed(4, packed[1]);
        ASSERT_TRUE(db->Drives(listed)) << db->Error();
        EXPECT_EQ(listed, packed);
        EngineSql(location, "DELETE FROM drive_pages");
        EngineSql(location, "INSERT INTO drive_pages SELECT * FROM kept_pages");
    }
}

TEST_F(StoreTest, StoreOpensAgainWithItsSchema) {
    Add(Archive("a.fnc", 1, 5));
    // The first store is closed before the same location is opened again, so the rows are read
    // through the new object and must come from what was stored.
    db.reset();
    std::string error;
    auto again = store::Store::Open(location, error);
    ASSERT_TRUE(again) << error;
    std::vector<store::DocumentRow> rows;
    ASSERT_TRUE(again->Find({}, rows));
    EXPECT_EQ(rows.size(), 5u);
}

}  // namespace

}  // namespace store_testing
