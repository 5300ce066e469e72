#include "parse_thread.h"

#include <algorithm>
#include <system_error>

#include "quillet/files.h"
#include "dokar/TDokar.h"
#include "dokar/tlv_format.h"
#include "dokar/tlv_render.h"
#include "sorrel/sorrel.h"

namespace sorrel {

namespace {

constexpr ulong32 kLanguage = 0x04E40409;
constexpr std::size_t kStreamBuffer = 1 << 16;

TParseThread::RecordHook& Hook() {
    static TParseThread::RecordHook hook;
    return hook;
}

const char* VersionText(std::uint8_t version) {
    switch (version) {
        case 0:
            return "не определена";
        case 1:
            return "1.0 или 1.05";
        case 2:
            return "1.05";
        case 3:
            return "1.1";
        case 4:
            return "1.2";
        default:
            return nullptr;
    }
}

std::string VersionLine(std::uint8_t version) {
    const char* text = VersionText(version);
    return "Версия данных ФД: " +
           (text != nullptr ? std::string(text) : "код " + std::to_string(version));
}

}  // namespace

void TParseThread::SetRecordHook(RecordHook hook) {
    Hook() = std::move(hook);
}

TParseThread::TParseThread(FileKind kind, const std::filesystem::path& installFile)
    : kind_(kind),
      dokar_(std::make_unique<TDokar>(nullptr, PathToUtf8(installFile), "FNProtocol", nullptr, true,
                                      kLanguage)) {
    if (dokar_->ErrorObj.GetErrCode() != 0) state_.store(-1);
}

TParseThread::~TParseThread() {
    RequestAbort();
    Join();
    if (source_ != nullptr) std::fclose(source_);
    if (output_ != nullptr) std::fclose(output_);
}

std::int32_t TParseThread::Open(const char* srcFile, const char* textFile,
                                std::uint32_t* fileSize) {
    source_ = OpenFile(PathFromUtf8(srcFile), "rb");
    if (source_ == nullptr) return SORREL_NO_SESSION;
    std::error_code ec;
    fileSize_ = std::filesystem::file_size(PathFromUtf8(srcFile), ec);
    if (ec) return SORREL_NO_SESSION;
    *fileSize = std::uint32_t(std::min<std::uint64_t>(fileSize_, UINT32_MAX));
    // An archive holding only its header still says so in text; a notification file without a
    // notification has nothing to show.
    std::size_t header = HeaderSize(kind_);
    bool tooShort = kind_ == FileKind::Archive ? fileSize_ < header : fileSize_ <= header;
    if (tooShort || fileSize_ > UINT32_MAX) return SORREL_FILE_ERROR;
    // Opened only now, so that a refused source does not cost the caller an existing text file.
    // Binary: the text is the same bytes on every system (a Windows console adds its CR itself).
    output_ = OpenFile(PathFromUtf8(textFile), "wb");
    if (output_ == nullptr) return SORREL_NO_SESSION;
    std::setvbuf(source_, nullptr, _IOFBF, kStreamBuffer);
    std::setvbuf(output_, nullptr, _IOFBF, kStreamBuffer);
    return SORREL_OK;
}

void TParseThread::Start() {
    thread_ = std::thread(&TParseThread::Run, this);
}

void TParseThread::Join() {
    if (thread_.joinable()) thread_.join();
}

void TParseThread::Line(std::string_view line) {
    dokar_->PutMsg(nullptr, output_, line);
}

bool TParseThread::ReadExactly(std::vector<uchar>& buffer, std::size_t size) {
    buffer.resize(size);
    std::size_t got = size == 0 ? 0 : std::fread(buffer.data(), 1, size, source_);
    buffer.resize(got);
    read_ += got;
    return got == size;
}

void TParseThread::Run() {
    state_.store(SORREL_OK);
    consumed_.store(0);
    std::vector<uchar> header;
    ReadExactly(header, HeaderSize(kind_));
    // The source may have been cut short since its size was checked: without a whole header
    // there is nothing to show.
    const std::optional<FileHeader> decoded = DecodeHeader(kind_, header);
    if (decoded) {
        Line("Заголовок:");
        WriteHeader(*decoded);
        ReadRecords();
    }

    bool readFailed = !decoded || std::ferror(source_) != 0;
    bool writeFailed = std::ferror(output_) != 0;
    writeFailed = std::fclose(output_) != 0 || writeFailed;
    std::fclose(source_);
    output_ = source_ = nullptr;

    bool aborted = abort_.load();
    if (readFailed || writeFailed)
        state_.store(SORREL_FILE_ERROR);
    else if (aborted)
        state_.store(SORREL_ABORTED);
    // The text is complete and closed: only now may consumed reach the file size.
    const bool whole = !aborted && !readFailed && !writeFailed;
    consumed_.store(std::uint32_t(whole ? fileSize_ : std::min(read_, fileSize_)));
}

void TParseThread::ReadRecords() {
    // Until the end, consumed stays below the size (the caller's sign that the text is done).
    auto publish = [this] { consumed_.store(std::uint32_t(std::min(read_, fileSize_ - 1))); };
    publish();
    if (kind_ == FileKind::Archive) {
        Line("\nДанные:");
        if (read_ >= fileSize_) Line("Нет данных!");
    } else {
        Line("");
    }
    std::vector<uchar> record;
    record.reserve(dokar::kMaxDocumentRecord);
    std::vector<uchar> value;
    while (!abort_.load() && read_ < fileSize_) {
        // Tag and length, then the value; a record cut short by the end of the file is shown as
        // far as it goes and ends the parse.
        bool whole = ReadExactly(record, dokar::kTlvHeadSize);
        if (whole) {
            whole = ReadExactly(value, dokar::LoadLE16(record.data() + 2));
            record.insert(record.end(), value.begin(), value.end());
        }
        dokar_->ParseTLV(record.data(), record.size(), output_);
        Line("");
        publish();
        if (!whole) break;
        if (const auto& hook = Hook()) hook(abort_);
    }
}

void TParseThread::TextLine(std::string_view label, const std::string& text) {
    // The header's texts come from the file: cleaned as record texts are, so that a file cannot
    // forge lines or send escape sequences to a terminal.
    std::string line(label);
    line += text;
    dokar::CleanLine(line, label.size());
    Line(line);
}

void TParseThread::WriteHeaderTexts(const FileHeader& h) {
    TextLine("Имя файла: ", h.fileName);
    TextLine("Имя и версия приложения: ", h.appText);
    TextLine("Номер ККТ: ", h.regNumber);
    TextLine("Номер ФН: ", h.fnNumber);
}

void TParseArcThread::WriteHeader(const FileHeader& h) {
    WriteHeaderTexts(h);
    Line(VersionLine(h.formatVersion));
    Line("Кол-во смен: " + std::to_string(h.shifts));
    Line("Кол-во документов: " + std::to_string(h.count));
    Line("CRC: " + std::to_string(h.crc));
}

void TParseMcThread::WriteHeader(const FileHeader& h) {
    WriteHeaderTexts(h);
    if (h.formatVersion != 0) Line(VersionLine(h.formatVersion));
    Line("Первый документ: " + std::to_string(h.first));
    Line("Послдедний документ: " + std::to_string(h.end));
    Line("Кол-во документов: " + std::to_string(h.count));
    Line("CRC: " + std::to_string(h.crc));
}

}  // namespace sorrel
