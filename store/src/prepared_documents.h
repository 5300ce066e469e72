// The documents of an archive file read and made ready on a thread of their own: the record, its
// facts, its tags' names and its values' words. Rendering a document's text costs about as much
// as storing it, so reading the next documents while the engine stores this one makes an import
// on two cores faster by that much. A few documents wait at most: memory stays flat.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "dokar/tlv_dictionary.h"
#include "index_text.h"
#include "sorrel/file_reader.h"

namespace store::detail {

struct PreparedDocument {
    std::size_t index = 0;        // of the record in the file
    std::uint64_t bytesRead = 0;  // of the file, with this record
    std::optional<sorrel::reader::DocumentFacts> facts;  // none: a record of no document
    std::vector<uchar> record;
    std::string labels;  // the tags' numbers and names, line by line (the document's shape)
    std::string words;   // the words of its values, each followed by a blank
};

class PreparedDocuments {
public:
    // Starts reading `reader`, an opened archive file; both must outlive this.
    PreparedDocuments(sorrel::reader::FileReader& reader, const dokar::TagDictionary& dictionary);
    ~PreparedDocuments();  // stops the reading
    PreparedDocuments(const PreparedDocuments&) = delete;
    PreparedDocuments& operator=(const PreparedDocuments&) = delete;

    // The next document, valid until the next call; null after the last one, when the reader's
    // status and checksum tell whether the file was whole.
    const PreparedDocument* Next();

private:
    static constexpr std::size_t kWaiting = 64;
    // Each side wakes the other only for this many documents (or room for them), not for each
    // one: a hand-over per document would cost more in thread switches than the reading saves.
    static constexpr std::size_t kBatch = 16;

    void Read();

    sorrel::reader::FileReader& reader_;
    const dokar::TagDictionary& dictionary_;
    IndexText text_;  // the reading thread's
    std::vector<PreparedDocument> slots_ = std::vector<PreparedDocument>(kWaiting);
    std::mutex mutex_;
    std::condition_variable room_, ready_;  // for the reading thread, for the taker
    std::size_t filled_ = 0, taken_ = 0;  // counts of documents read and given back
    bool ended_ = false, stopping_ = false, holding_ = false;
    bool reading_waits_ = false, taker_waits_ = false;
    std::thread thread_;
};

}  // namespace store::detail
