// The store's word splitter against SQLite's own: every word it makes is read by FTS5 (unicode61)
// as that one word, so that both engines index and search the same words.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "search_words.h"

namespace store::detail {
namespace {

// The terms FTS5 indexes for `text`.
std::vector<std::string> Fts5Words(const std::string& text) {
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    sqlite3_exec(db,
                 "CREATE VIRTUAL TABLE t USING fts5(body, tokenize='unicode61');"
                 "CREATE VIRTUAL TABLE v USING fts5vocab(t, 'row')",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?1)", -1, &insert, nullptr);
    sqlite3_bind_text(insert, 1, text.c_str(), int(text.size()), SQLITE_TRANSIENT);
    sqlite3_step(insert);
    sqlite3_finalize(insert);
    std::vector<std::string> words;
    sqlite3_stmt* terms = nullptr;
    sqlite3_prepare_v2(db, "SELECT term FROM v ORDER BY term", -1, &terms, nullptr);
    while (sqlite3_step(terms) == SQLITE_ROW)
        words.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(terms, 0)));
    sqlite3_finalize(terms);
    sqlite3_close(db);
    return words;
}

TEST(SearchWords, EachWordIsOneWordToSqlite) {
    struct Case {
        const char* text;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"Кассовый ЧЕК", {"кассовый", "чек"}},
        {"че\xCC\x81к", {"чек"}},
        {"чек\xEF\xBC\x81", {"чек"}},
        {"чек\xEF\xB9\x90смены", {"чек", "смены"}},
        {"Отчёт ЁЛКА", {"отчет", "елка"}},
        {"Café NAÏVE İ", {"cafe", "naive", "i"}},
        {"\xEF\xBC\xA3\xEF\xBD\x88\xEF\xBC\xA5\xEF\xBC\xAB \xEF\xBC\x92\xEF\xBC\x90", {"chek", "20"}},
        {"ΣΟΦΙΑ straße", {"σοφια", "straße"}},
        {"№5 ½ x_y a\xC2\xB7" "b", {"5", "½", "x", "y", "a", "b"}},
        {"16.12.2026 10:17", {"16", "12", "2026", "10", "17"}},
        {"\xEE\x80\x80" "12 й Ў ї", {"\xEE\x80\x80" "12", "й", "ў", "ї"}},
        {"чек\xFF\xD0", {"чек"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> words = SearchWords(c.text);
        EXPECT_EQ(words, c.words);
        // Each word alone is itself to FTS5: no engine splits or changes it.
        for (const std::string& word : words)
            EXPECT_EQ(Fts5Words(word), std::vector<std::string>{word}) << word;
    }
}

}  // namespace
}  // namespace store::detail
