// Saving a checked report: fields into the document, the certified file, the protocol lines and
// the mail.
#include <cstdio>
#include <random>

#include "tavrel/documents/save.h"
#include "tavrel/report_values.h"
#include "tavrel/verdicts.h"
#include "utf8_path.h"

namespace tavrel::documents {
namespace {

constexpr const char* kNotFormed = "Отчет не сформирован, ошибка выполнения!";
constexpr const char* kPathError =
    "Ошибка сохранеия данных, возможно неверно указано имя результирующего файла заявки, "
    "проверьте имя файла и имя папки в панели \"Параматры\"";

// The form's values in the dialog's order; false at the first element the document lacks.
bool WriteFields(const SaveForm& form, ReportDocument& report) {
    TDateTime errDate;
    if (!ParseErrDate(form.errDate, errDate)) return false;
    const uchar phase =
        form.livePhaseIndex < 0 ? kPhaseUndefined : PhaseFromListIndex(form.livePhaseIndex);
    const std::pair<HeaderField, std::string> values[] = {
        {HeaderField::FNFctNum, form.fnNum},
        {HeaderField::KKMModel, form.kkmModel},
        {HeaderField::KKMNum, form.kkmNum},
        {HeaderField::OrgUserName, form.orgUserName},
        {HeaderField::OrgUserINN, form.orgUserInn},
        {HeaderField::OrgCTOName, form.orgCtoName},
        {HeaderField::OrgCTOINN, form.orgCtoInn},
        {HeaderField::Person, form.person},
        {HeaderField::ContactPhone, form.contactPhone},
        {HeaderField::ContactEMail, form.contactEmail},
        {HeaderField::FailureDesc, form.failureDesc},
        {HeaderField::ArcState, FormatDec(form.arcState)},
        {HeaderField::ErrDate, FormatReportDateTime(errDate)},
        {HeaderField::OpCond, form.opCond ? "1" : "0"},
        {HeaderField::LivePhase, FormatDec(phase)},
    };
    for (const auto& [field, text] : values)
        if (!report.SetHeaderText(field, text)) return false;
    return true;
}

// The document and its certificate in a new file beside the target, renamed over it when
// complete.
bool WriteCertified(const std::string& xml, const std::string& target,
                    const CertificateConstant& constant) {
    std::random_device random;
    const std::string temp = target + ".part" + std::to_string(random() % 1000000u);
    std::FILE* f = std::fopen(temp.c_str(), "wbx");  // never reuse a file already there
    if (!f) return false;
    const bool written = std::fwrite(xml.data(), 1, xml.size(), f) == xml.size();
    const bool closed = std::fclose(f) == 0;
    std::error_code ec;
    if (written && closed && WriteFileCertificate(temp, constant)) {
        std::filesystem::rename(PathFromUtf8(temp), PathFromUtf8(target), ec);
        if (!ec) return true;
    }
    std::filesystem::remove(PathFromUtf8(temp), ec);
    return false;
}

// True when sent; otherwise `failure` says why (may be empty).
bool Mail(const SaveForm& form, const SaveMail& mail, std::string& failure) {
    MailMessage message;
    message.senderAddress = mail.senderAddress;
    message.senderName = mail.senderName;
    message.recipients = form.eMail;
    message.subject = "Заявка на предварительное тестирование ФН";
    message.charset = "windows-1251";
    message.bodyLines = {"Отчет о предварительном тестировании ФН:"};
    message.attachmentFiles = {form.tstName};
    return (mail.send ? mail.send(mail.server, message, &failure)
                      : SendMail(mail.server, message, &failure)) == 1;
}

}  // namespace

SaveOutcome SaveReport(const SaveForm& form, ReportDocument& report, LineSink& memo,
                       const CertificateConstant& constant, const SaveMail& mail) {
    SaveOutcome out;
    if (!WriteFields(form, report)) {
        memo.Line("Ошибка при формировании отчета, повторите!");
        out.warnings.emplace_back(kNotFormed);
        return out;
    }
    if (!WriteCertified(report.ToXml(), form.tstName, constant)) {
        out.warnings.emplace_back(kPathError);
        out.warnings.emplace_back(kNotFormed);
        return out;
    }
    out.saved = true;
    memo.Line("");
    memo.Line("Отчет сохранен в файле:");
    memo.Line("\"" + form.tstName + "\"");

    if (form.sendEMail && !form.eMail.empty()) {
        memo.Line("");
        std::string failure;
        const bool sent = Mail(form, mail, failure);
        memo.Line(sent ? "Заявка отправлена по адресу:"
                       : "Не удалось отправить EMail сообщение по адресу:");
        memo.Line("\"" + form.eMail + "\"");
        if (!sent) {
            out.saved = false;
            if (!failure.empty()) {
                memo.Line(failure);
                out.warnings.push_back(failure);
            }
            out.warnings.emplace_back(kNotFormed);
        }
    }
    return out;
}

}  // namespace tavrel::documents
