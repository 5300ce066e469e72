// tavrel-cli parse FILE --json: the documents of an archive file as JSON Lines, the same lines
// that `store export --format jsonl` writes, without a store.
#include <cstdio>
#include <string>

#include "commands.h"
#include "dokar/tlv_dictionary.h"
#include "quillet/files.h"
#include "quillet/messages.h"
#include "sorrel/file_reader.h"
#include "store/export.h"

namespace tavrel::cli {

int RunParseJson(const std::string& source, const std::string& outFile) {
    namespace rd = sorrel::reader;
    rd::FileReader reader;
    if (rd::ReadStatus status = reader.Open(PathFromUtf8(source)); status != rd::ReadStatus::Ok) {
        std::fprintf(stderr, "tavrel-cli parse: %s: %s\n", source.c_str(),
                     rd::ReadStatusText(status));
        return kFailure;
    }
    if (reader.FileHeader().kind != rd::Kind::Archive) {
        std::fprintf(stderr,
                     quillet::Tr("tavrel-cli parse: %s: --json writes the documents of an archive "
                                 "file, and this is a notification file\n"),
                     source.c_str());
        return kFailure;
    }
    std::FILE* out = outFile.empty() ? stdout : std::fopen(outFile.c_str(), "wb");
    if (out == nullptr) {
        std::fprintf(stderr, quillet::Tr("tavrel-cli parse: cannot create %s\n"), outFile.c_str());
        return kFailure;
    }
    const auto& dictionary = dokar::DefaultTagDictionary();
    const std::string& fn = reader.FileHeader().fnNumber;
    std::string buffer;
    rd::Record record;
    bool written = true;
    std::size_t skipped = 0;
    while (written && reader.Next(record)) {
        std::optional<rd::DocumentFacts> facts = rd::ReadDocumentFacts(record.bytes);
        if (!facts) {
            ++skipped;
            continue;
        }
        store::AppendDocumentJson(buffer, fn, *facts, record.bytes, dictionary);
        if (buffer.size() >= (1 << 16)) {
            written = std::fwrite(buffer.data(), 1, buffer.size(), out) == buffer.size();
            buffer.clear();
        }
    }
    written = written && std::fwrite(buffer.data(), 1, buffer.size(), out) == buffer.size();
    written = (out == stdout ? std::fflush(out) : std::fclose(out)) == 0 && written;
    if (!written) {
        std::fprintf(stderr, "%s",
                     quillet::Tr("tavrel-cli parse: the JSON could not be written\n"));
        return kFailure;
    }
    if (skipped != 0)
        std::fprintf(stderr,
                     quillet::Tr("tavrel-cli parse: records that cannot be read as a document "
                                 "(download errors, fragments): %zu\n"),
                     skipped);
    // A last record cut short was named before the output began (parse_check.cpp).
    if (reader.Status() == rd::ReadStatus::CannotOpen) {
        std::fprintf(stderr, "tavrel-cli parse: %s: %s\n", source.c_str(),
                     rd::ReadStatusText(reader.Status()));
        return kFailure;
    }
    return kOk;
}

}  // namespace tavrel::cli
