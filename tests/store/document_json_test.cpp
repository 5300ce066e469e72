// The JSON of a document and the words the store indexes name each field as the document's
// format version has it: FFD 1.0 and the 2025 amendment give some tag numbers other meanings.
#include <gtest/gtest.h>

#include <string>

#include "index_text.h"
#include "sorrel/file_reader.h"
#include "store/export.h"
#include "tlv_build.h"

namespace {

using namespace tlvb;

// A receipt of FFD 1.0 (no version number) and one of FFD 1.2 with the same tag 1011.
const Bytes kOld = St(3, {U(1040, 7, 4), M(1011, 500)});
const Bytes kNew = St(3, {U(1040, 8, 4), U(1209, 4, 1), U(1011, 2, 1)});

TEST(DocumentVersions, JsonNamesFieldsAsTheirVersionHasThem) {
    const dokar::TagDictionary dictionary;
    struct Case {
        const Bytes& record;
        const char* name;
        const char* kind;
    };
    for (const Case& c : {Case{kOld, "Размер вознаграждения платежного агента (субагента)", "amount"},
                          Case{kNew, "Часовая зона", "integer"}}) {
        SCOPED_TRACE(c.name);
        const auto facts = sorrel::reader::ReadDocumentFacts(c.record);
        ASSERT_TRUE(facts);
        std::string json;
        store::AppendDocumentJson(json, "9999078900012345", *facts, c.record, dictionary);
        const std::string field = "{\"tag\":1011,\"name\":\"" + std::string(c.name) + "\"";
        EXPECT_NE(json.find(field), std::string::npos) << json;
        EXPECT_NE(json.find("\"kind\":\"" + std::string(c.kind) + "\"", json.find(field)),
                  std::string::npos)
            << json;
    }
}

TEST(DocumentVersions, IndexWordsNameFieldsAsTheirVersionHasThem) {
    const dokar::TagDictionary dictionary;
    store::detail::IndexText index;
    const std::string old(index.Split(kOld, dictionary).labels);
    EXPECT_NE(old.find("вознаграждения"), std::string::npos) << old;
    EXPECT_EQ(old.find("Часовая"), std::string::npos) << old;
    const std::string current(index.Split(kNew, dictionary).labels);
    EXPECT_NE(current.find("Часовая"), std::string::npos) << current;
    EXPECT_EQ(current.find("вознаграждения"), std::string::npos) << current;
}

}  // namespace
