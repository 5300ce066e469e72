// Opening a report or application form in the viewer.
#include "tavrel/documents/viewer.h"

#include <algorithm>
#include <memory>

#include "dokar/TDokar.h"
#include "quillet/data_files.h"
#include "quillet/messages.h"
#include "tavrel/report_document.h"
#include "tavrel/report_text.h"
#include "utf8_path.h"
#include "xml_encoding.h"

namespace tavrel::documents {
namespace {

constexpr ulong32 kLanguage = 0x04E40409;

std::string LowerExtension(const std::string& fileName) {
    const std::u8string ext = PathFromUtf8(fileName).extension().u8string();
    std::string lower(ext.begin(), ext.end());
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return lower;
}

std::string CommandFile(const std::string& programFolder) {
    if (programFolder.empty()) return {};
    const auto path = quillet::FindDataFile("FN_install.xml", {PathFromUtf8(programFolder)});
    if (!path) return {};
    const std::u8string text = path->u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace

CheckedFile CheckDocumentFile(const std::string& fileName, const CertificateConstant& constant) {
    CheckedFile out;
    std::string document;
    const int trailer = CheckFileCertificate(fileName, constant, &document);
    // The certificate trailer covers the bytes as stored; everything after it reads UTF-8.
    std::string encodingProblem;
    const bool readable = DocumentToUtf8(document, encodingProblem);
    pugi::xml_document xml;
    const bool parsed =
        readable && xml.load_buffer(document.data(), document.size()).status == pugi::status_ok;
    switch (trailer) {
        case kFileCertificateValid:
            out.valid = parsed;
            if (!parsed) out.reason = N_("the certified document is not well-formed XML");
            break;
        case kFileCertificateNoTrailer:
            out.valid = parsed && CheckXmlCertificate(xml, constant) == 1;
            if (!parsed)
                out.reason = N_("no certificate trailer and not well-formed XML");
            else if (!out.valid)
                out.reason = N_("no certificate trailer and no valid Certificate element");
            break;
        case kFileCertificateMismatch:
            out.reason = N_("the certificate does not match the file");
            break;
        case kFileCertificateCannotOpen:
            out.reason = N_("the file cannot be opened");
            break;
        default:
            out.reason = N_("the file is too short or cannot be read");
            break;
    }
    if (!readable && (trailer == kFileCertificateValid || trailer == kFileCertificateNoTrailer))
        out.reason = encodingProblem;
    if (out.valid) out.xml = std::move(document);
    return out;
}

void OpenViewedFile(const std::string& fileName, const std::string& programFolder,
                    const CertificateConstant& constant, LineSink& memo, ViewOutcome& out) {
    out.status = ViewStatus::Error;
    out.message.clear();
    out.form.reset();
    if (fileName.empty()) {
        out.message = "Введите имя файла";
        return;
    }
    const CheckedFile file = CheckDocumentFile(fileName, constant);
    const std::string ext = LowerExtension(fileName);

    if (ext.find(".faf") != std::string::npos) {
        if (!file.valid ||
            out.form.load_buffer(file.xml.data(), file.xml.size()).status != pugi::status_ok) {
            out.message = "Неверный сертификат исходного файла, заявка не может быть построена!";
            return;
        }
        out.status = ViewStatus::FormReady;
        return;
    }
    if (ext.find(".tst") == std::string::npos) {
        out.status = ViewStatus::Ignored;
        return;
    }
    ReportDocument report;
    if (!file.valid || !report.LoadXml(file.xml)) {
        out.message = "Неверный сертификат исходного файла, Тестирование не выполнено!";
        return;
    }
    const auto dokar = std::make_unique<TDokar>(nullptr, CommandFile(programFolder), "FNProtocol",
                                                nullptr, true, kLanguage);
    if (dokar->ErrorObj.GetErrCode() != 0) {
        out.message = "Ошибка драйвера!";
        return;
    }
    // A value that cannot be read ends the text where it stands; the file is still reported as
    // damaged.
    if (RenderReportText(memo, *dokar, report, true) != RenderResult::Rendered) {
        out.message = "Неверный формат исходного файла!";
        return;
    }
    out.summary = SummarizeReport(report);
    out.status = ViewStatus::ReportShown;
}

}  // namespace tavrel::documents
