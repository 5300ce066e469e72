// Arbitrary bytes read as an archive or notification file by the structured reader: the
// header, every record, each record's TLV tree, the facts of a document, its JSON line, the
// store's check of the document against the header and the words the store indexes.
// The reader never reads past the file, and every record it hands out lies inside it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dokar/tlv_dictionary.h"
#include "sorrel/file_reader.h"
#include "file_agreement.h"
#include "quillet/codepage.h"
#include "search_words.h"
#include "store/export.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::FILE* stream = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    if (stream == nullptr) return 0;  // fmemopen refuses an empty buffer
    namespace rd = sorrel::reader;
    const auto& dictionary = dokar::DefaultTagDictionary();
    rd::FileReader reader;
    if (reader.Open(stream) == rd::ReadStatus::Ok) {
        rd::Record record;
        std::string json;
        while (reader.Next(record)) {
            if (record.offset + record.bytes.size() > size) std::abort();
            auto tree = rd::DecodeTlv(record.bytes, dictionary);
            if (auto facts = rd::ReadDocumentFacts(record.bytes)) {
                json.clear();
                store::AppendDocumentJson(json, reader.FileHeader().fnNumber, *facts,
                                          record.bytes, dictionary);
                if (json.empty() || json.back() != '\n') std::abort();
                // What the store says and indexes is valid UTF-8 whatever the file holds.
                const std::string why = store::detail::Disagreement(reader.FileHeader(), *facts);
                if (ValidUtf8(why) != why) std::abort();
                std::string words;
                store::detail::AppendSearchWords(json, words);
                if (ValidUtf8(words) != words) std::abort();
            }
        }
        if (reader.BytesRead() > size) std::abort();
    }
    std::fclose(stream);
    return 0;
}
