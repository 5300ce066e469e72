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

MailMessage ReportMessage(const SaveForm& form, const SaveMail& mail) {
    MailMessage message;
    message.senderAddress = mail.senderAddress;
    message.senderName = mail.senderName;
    message.recipients = form.eMail;
    message.subject = "Заявка на предварительное тестирование ФН";
    message.charset = "windows-1251";
    message.bodyLines = {"Отчет о предварительном тестировании ФН:"};
    message.attachmentFiles = {form.tstName};
    return message;
}

constexpr const char* kNotWritten = ": отчет не сохранен и не отправлен.";

}  // namespace

std::string MailSetupProblem(const SaveMail& mail, std::string_view recipients) {
    std::vector<MailAddress> list;
    std::string problem;
    if (recipients.find_first_not_of(" \t") == std::string_view::npos)
        return std::string(
                   "Не указан адрес получателя письма (поле \"Отправить отчет по EMail на "
                   "адрес\", настройка \"Адрес для посылки\"; tavrel-cli save --to или "
                   "settings --mail-to)") +
               kNotWritten;
    if (!ParseAddressList(recipients, list, problem))
        return "Неверный адрес получателя письма, " + problem + kNotWritten;
    const MailServer& s = mail.server;
    if (s.host.empty())
        return std::string(
                   "Не указан почтовый сервер (настройка почты \"Хост\"; tavrel-cli "
                   "settings --smtp-host)") +
               kNotWritten;
    if (s.port <= 0 || s.port > 65535)
        return std::string(
                   "Не указан порт почтового сервера (настройка почты \"Порт\"; tavrel-cli "
                   "settings --smtp-port)") +
               kNotWritten;
    if (mail.senderAddress.empty())
        return std::string(
                   "Не указан адрес отправителя письма (настройка \"E-mail\" в контактах "
                   "ЦТО; tavrel-cli settings --email)") +
               kNotWritten;
    if (!ParseAddressList(mail.senderAddress, list, problem) || list.size() != 1)
        return "Неверный адрес отправителя письма (настройка \"E-mail\" в контактах ЦТО; "
               "tavrel-cli settings --email), " +
               (problem.empty() ? "нужен один адрес" : problem) + kNotWritten;
    if (s.userName.empty())
        return std::string(
                   "Не указано имя пользователя почтового сервера (настройка почты "
                   "\"Пользователь\"; tavrel-cli settings --smtp-user)") +
               kNotWritten;
    if (s.password.empty())
        return std::string(
                   "Не задан пароль почтового сервера (настройка почты \"Пароль\"; "
                   "tavrel-cli settings --password-stdin)") +
               kNotWritten;
    return {};
}

SaveOutcome SaveReportFile(const SaveForm& form, ReportDocument& report, LineSink& memo,
                           const CertificateConstant& constant, const SaveMail& mail) {
    SaveOutcome out;
    if (form.sendEMail) {
        if (std::string problem = MailSetupProblem(mail, form.eMail); !problem.empty()) {
            out.warnings.push_back(std::move(problem));
            return out;
        }
    }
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
    return out;
}

bool SendSavedReport(const SaveForm& form, const SaveMail& mail, std::string& failure,
                     const std::atomic<bool>* cancel) {
    failure.clear();
    const MailMessage message = ReportMessage(form, mail);
    const int result = mail.send ? mail.send(mail.server, message, &failure, cancel)
                                 : SendMail(mail.server, message, &failure, cancel);
    if (result == 1) return true;
    if (cancel && cancel->load()) failure = "Отправка письма прервана.";
    if (failure.empty()) failure = "Почтовый сервер не принял сообщение.";
    return false;
}

void RecordMailOutcome(const SaveForm& form, bool sent, const std::string& failure, LineSink& memo,
                       SaveOutcome& outcome) {
    memo.Line("");
    memo.Line(sent ? "Заявка отправлена по адресу:"
                   : "Не удалось отправить EMail сообщение по адресу:");
    memo.Line("\"" + form.eMail + "\"");
    if (sent) return;
    memo.Line(failure);
    outcome.mailFailed = true;
    outcome.warnings.push_back("Отчет сохранен в файле \"" + form.tstName +
                               "\", письмо не отправлено: " + failure);
}

SaveOutcome SaveReport(const SaveForm& form, ReportDocument& report, LineSink& memo,
                       const CertificateConstant& constant, const SaveMail& mail) {
    SaveOutcome out = SaveReportFile(form, report, memo, constant, mail);
    if (out.saved && form.sendEMail) {
        std::string failure;
        const bool sent = SendSavedReport(form, mail, failure);
        RecordMailOutcome(form, sent, failure, memo, out);
    }
    return out;
}

}  // namespace tavrel::documents
