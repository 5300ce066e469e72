/*
 * Reads documents ahead on a second thread and hands them out in file order through a ring of
 * reused slots. Read fills a slot outside the lock and then counts it in filled_; Next lends out
 * the oldest one and counts it in taken_ on the following call. The mutex guards the counters and
 * flags, not the slots' contents.
 */
#include "prepared_documents.h"

#include "search_words.h"

namespace store::detail {

PreparedDocuments::PreparedDocuments(sorrel::reader::FileReader& reader,
                                     const dokar::TagDictionary& dictionary)
    : reader_(reader), dictionary_(dictionary), thread_([this] { Read(); }) {}

// The flag is set under the mutex so that a reader about to wait cannot miss it; the join comes
// before any member the thread uses is destroyed.
PreparedDocuments::~PreparedDocuments() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    room_.notify_one();
    thread_.join();
}

void PreparedDocuments::Read() {
    sorrel::reader::Record record;
    for (;;) {
        std::size_t slot = 0;
        {
            std::unique_lock lock(mutex_);
            // Slots taken_ … filled_ - 1 wait or are handed out; the next one must be free.
            if (filled_ - taken_ == kWaiting) {
                reading_waits_ = true;
                // Once all 64 slots are in use, reading resumes only when at most 48 are.
                room_.wait(lock, [&] { return stopping_ || filled_ - taken_ <= kWaiting - kBatch; });
                reading_waits_ = false;
            }
            if (stopping_) return;
            // Counts only grow; the remainder picks the slot, so count 70 uses slot 6.
            slot = filled_ % kWaiting;
        }
        // The slot is this thread's until it is counted as filled.
        const bool more = reader_.Next(record);
        if (more) {
            PreparedDocument& doc = slots_[slot];
            doc.index = record.index;
            doc.bytesRead = reader_.BytesRead();
            doc.facts = sorrel::reader::ReadDocumentFacts(record.bytes);
            doc.record.assign(record.bytes.begin(), record.bytes.end());
            // The slot still holds an earlier document's text, and AppendSearchWords only appends.
            doc.labels.clear();
            doc.words.clear();
            if (doc.facts) {
                IndexText::Parts parts = text_.Split(record.bytes, dictionary_);
                doc.labels.assign(parts.labels);
                AppendSearchWords(parts.values, doc.words);
            }
        }
        bool wake = false;
        {
            std::lock_guard lock(mutex_);
            if (more) ++filled_;
            else ended_ = true;
            // The end wakes the taker even when fewer than a batch are ready.
            wake = taker_waits_ && (!more || filled_ - taken_ >= kBatch);
        }
        if (wake) ready_.notify_one();
        if (!more) return;
    }
}

const PreparedDocument* PreparedDocuments::Next() {
    std::unique_lock lock(mutex_);
    // The slot lent by the previous call is given back only now, which keeps it from being
    // overwritten while in use.
    if (holding_) {
        holding_ = false;
        ++taken_;
        if (reading_waits_ && filled_ - taken_ <= kWaiting - kBatch) room_.notify_one();
    }
    if (filled_ == taken_ && !ended_) {
        taker_waits_ = true;
        ready_.wait(lock, [&] { return filled_ - taken_ >= kBatch || ended_; });
        taker_waits_ = false;
    }
    if (filled_ == taken_) return nullptr;  // ended: the reader is no longer read
    holding_ = true;
    return &slots_[taken_ % kWaiting];
}

}  // namespace store::detail
