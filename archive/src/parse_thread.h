// The parse workers: an archive or notification file rendered to a text file on a thread of
// their own, the caller polling the bytes consumed.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "archive_file.h"

class TDokar;

namespace sorrel {

class TParseThread {
public:
    virtual ~TParseThread();
    TParseThread(const TParseThread&) = delete;
    TParseThread& operator=(const TParseThread&) = delete;

    // Opens the source and the text file; *fileSize := the source's size. SORREL_OK,
    // SORREL_NO_SESSION (a file cannot be opened) or SORREL_FILE_ERROR (too short, or 4 GiB or
    // more).
    std::int32_t Open(const char* srcFile, const char* textFile, std::uint32_t* fileSize);
    // Runs the parse once on a thread of its own.
    void Start();
    void RequestAbort() { abort_.store(true); }
    void Join();

    std::int32_t State() const { return state_.load(); }
    // Bytes consumed; equals the file size only once the text file is complete and closed.
    std::uint32_t Consumed() const { return consumed_.load(); }

    // Called on the worker thread after each record, with the abort request (tests use it to
    // stop a parse at a known point).
    using RecordHook = std::function<void(const std::atomic<bool>& abortRequested)>;
    static void SetRecordHook(RecordHook hook);

protected:
    TParseThread(FileKind kind, const std::filesystem::path& installFile);
    virtual void WriteHeader(const FileHeader& header) = 0;
    void Line(std::string_view line);
    // The four text fields of the header, labelled, each on a line of its own.
    void WriteHeaderTexts(const FileHeader& header);

private:
    void TextLine(std::string_view label, const std::string& text);
    void Run();
    void ReadRecords();
    bool ReadExactly(std::vector<uchar>& buffer, std::size_t size);

    FileKind kind_;
    std::unique_ptr<TDokar> dokar_;  // renders the records with the data file's dictionary
    std::FILE* source_ = nullptr;
    std::FILE* output_ = nullptr;
    std::uint64_t fileSize_ = 0;
    std::uint64_t read_ = 0;  // worker's count of bytes read
    std::atomic<std::uint32_t> consumed_{0};
    std::atomic<std::int32_t> state_{0};
    std::atomic<bool> abort_{false};
    std::thread thread_;
};

class TParseArcThread final : public TParseThread {
public:
    explicit TParseArcThread(const std::filesystem::path& installFile)
        : TParseThread(FileKind::Archive, installFile) {}

private:
    void WriteHeader(const FileHeader& header) override;
};

class TParseMcThread final : public TParseThread {
public:
    explicit TParseMcThread(const std::filesystem::path& installFile)
        : TParseThread(FileKind::Notification, installFile) {}

private:
    void WriteHeader(const FileHeader& header) override;
};

}  // namespace sorrel
