// tavrel-cli save: completes a test report with the save dialog's fields, checks them with the
// dialog's messages, writes the certified report file and, when asked, mails it.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands.h"
#include "keep_in_store.h"
#include "quillet/messages.h"
#include "tavrel/documents/forms.h"
#include "tavrel/documents/save.h"
#include "tavrel/settings.h"
#include "tavrel/settings_mail.h"
#include "tavrel/verdicts.h"

namespace tavrel::cli {
namespace {

namespace doc = tavrel::documents;

constexpr std::streamsize kMaxReportBytes = 64 << 20;

bool ReadFile(const std::string& name, std::string& text) {
    std::ifstream in(name, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    const std::streamsize size = in.tellg();
    if (size < 0 || size > kMaxReportBytes) return false;
    in.seekg(0);
    text.resize(std::size_t(size));
    return bool(in.read(text.data(), size));
}

bool ParseSmall(std::string_view text, int low, int high, int& out) {
    if (text.empty() || text.size() > 3) return false;
    int v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v < low || v > high) return false;
    out = v;
    return true;
}

// The text fields and the options that set them.
constexpr struct {
    std::string_view option;
    std::string doc::SaveForm::*member;
} kTextOptions[] = {
    {"--fn-num", &doc::SaveForm::fnNum},
    {"--model", &doc::SaveForm::kkmModel},
    {"--kkm-num", &doc::SaveForm::kkmNum},
    {"--user-name", &doc::SaveForm::orgUserName},
    {"--user-inn", &doc::SaveForm::orgUserInn},
    {"--cto-name", &doc::SaveForm::orgCtoName},
    {"--cto-inn", &doc::SaveForm::orgCtoInn},
    {"--person", &doc::SaveForm::person},
    {"--phone", &doc::SaveForm::contactPhone},
    {"--email", &doc::SaveForm::contactEmail},
    {"--failure", &doc::SaveForm::failureDesc},
    {"--err-date", &doc::SaveForm::errDate},
    {"--to", &doc::SaveForm::eMail},
};

// Applies one option to the form; false with a message for a bad value.
bool Apply(doc::SaveForm& form, std::string_view option, std::string_view value) {
    for (const auto& t : kTextOptions) {
        if (option == t.option) {
            form.*t.member = value;
            return true;
        }
    }
    int number = 0;
    if (option == "--phase") {
        // A code that is not a phase leaves the pick list empty, as in the dialog.
        form.livePhaseIndex =
            ParseSmall(value, 0, 255, number) ? PhaseListIndex(uchar(number)) : -1;
        return true;
    }
    if (option == "--arc-state" && ParseSmall(value, 0, 2, number)) {
        form.arcState = number;
        return true;
    }
    if (option == "--op-cond" && ParseSmall(value, 0, 1, number)) {
        form.opCond = number == 1;
        return true;
    }
    UsageError(kSaveCommand, "bad value '%.*s' for %.*s", int(value.size()), value.data(),
               int(option.size()), option.data());
    return false;
}

bool Known(std::string_view option) {
    for (const auto& t : kTextOptions)
        if (option == t.option) return true;
    return option == "--phase" || option == "--arc-state" || option == "--op-cond";
}

int RunSave(std::span<char*> args) {
    std::string reportFile, outFile;
    std::vector<std::pair<std::string_view, std::string_view>> given;
    bool sendMail = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view a = args[i];
        if (a == "--send-mail") {
            sendMail = true;
            continue;
        }
        if (a != "--report" && a != "--out" && !Known(a))
            return UsageError(kSaveCommand, "unknown option '%s'", args[i]);
        if (i + 1 >= args.size()) return UsageError(kSaveCommand, "'%s' needs a value", args[i]);
        const char* value = args[++i];
        if (a == "--report")
            reportFile = value;
        else if (a == "--out")
            outFile = value;
        else
            given.emplace_back(a, value);
    }
    if (reportFile.empty()) return UsageError(kSaveCommand, "give --report F.xml");

    std::string xml, error;
    ReportDocument report;
    if (!ReadFile(reportFile, xml)) {
        std::fprintf(stderr, quillet::Tr("tavrel-cli save: cannot read '%s'\n"), reportFile.c_str());
        return kFailure;
    }
    doc::SaveForm form;
    if (!report.LoadXml(xml, &error) || !doc::FormFromReport(report, form)) {
        std::fprintf(stderr, quillet::Tr("tavrel-cli save: '%s' is not a test report%s%s\n"),
                     reportFile.c_str(),
                     error.empty() ? "" : ": ", error.c_str());
        return kFailure;
    }
    const TAppOptions options = LoadOptions();
    form.errDate = doc::FormDateText(report.HeaderText(HeaderField::ErrDate).value_or(""));
    form.eMail = options.MsgTo;
    for (const auto& [option, value] : given)
        if (!Apply(form, option, value)) return kUsage;
    form.tstName =
        outFile.empty() ? doc::DefaultReportFileName(options.ResultFolder, form.fnNum) : outFile;
    form.sendEMail = sendMail;
    if (sendMail && options.PasswordUnreadable)
        std::fprintf(stderr, "%s\n", kPasswordUnreadableMessage);

    if (const std::string_view message = doc::ValidateSaveForm(form); !message.empty()) {
        std::fprintf(stderr, "%.*s\n", int(message.size()), message.data());
        return kFailure;
    }
    VectorLineSink memo;
    const doc::SaveOutcome outcome =
        doc::SaveReport(form, report, memo, options.CertConst, MailFromSettings(options));
    for (const auto& line : memo.lines) std::printf("%s\n", line.c_str());
    for (const auto& warning : outcome.warnings) std::fprintf(stderr, "%s\n", warning.c_str());
    // A saved report is kept even when its mail failed: the file is valid either way.
    if (outcome.saved) KeepInStore(form.tstName);
    return outcome.Done() ? kOk : kFailure;
}

}  // namespace

const Command kSaveCommand{
    "save", "--report F.xml [--out F.tst] [fields…] [--send-mail [--to ADDR]]",
    N_("checks the save fields, writes the certified report, optionally mails it"),
    N_("Completes the report document of a test (tavrel-cli test --report F.xml), checks the\n"
       "fields as the save dialog does and writes the certified report file. Fields not given\n"
       "keep the report's values.\n"
       "  --fn-num N        drive number (16 characters)\n"
       "  --model TEXT      cash register model (see KKMReg.txt of the data files)\n"
       "  --kkm-num N       registration number of the cash register\n"
       "  --user-name TEXT  --user-inn N      user organisation and its taxpayer number\n"
       "  --cto-name TEXT   --cto-inn N       service organisation and its taxpayer number\n"
       "  --person TEXT     --phone TEXT      --email ADDR   technician and contacts\n"
       "  --failure TEXT    how the fault shows\n"
       "  --phase CODE      life phase: 0 Настройка, 1 Готов к фискализации, 3 Фискальный\n"
       "                    режим, 7 Передача ФД в ОФД, 15 Архив закрыт, 255 Не определена\n"
       "  --arc-state N     archive download: 0 not done, 1 failed, 2 succeeded\n"
       "  --err-date DATE   date of the fault, DD.MM.YYYY [HH:MM] (regional separators)\n"
       "  --op-cond 0|1     compliance with the operating conditions confirmed\n"
       "  --out F.tst       report file (default: the result folder of the settings and the\n"
       "                    drive number)\n"
       "  --send-mail       mail the saved report (the server of tavrel-cli settings); a\n"
       "                    mail that cannot leave (no recipient, server or sender) is\n"
       "                    refused before the report is written; a mail that fails\n"
       "                    leaves the report saved and exits with 1\n"
       "  --to ADDR         destination address list (default: the settings' address)\n"),
    RunSave};

}  // namespace tavrel::cli
