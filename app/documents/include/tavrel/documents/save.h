// Saving a test report: the save dialog's fields, their checks, the certified report file, the
// protocol lines and the optional mail. The window's dialog and the command-line tool share it.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "quillet/types.h"
#include "tavrel/documents/certificate.h"
#include "tavrel/documents/mail.h"
#include "tavrel/line_sink.h"
#include "tavrel/report_document.h"

namespace tavrel::documents {

// The dialog's fields, as typed (UTF-8).
struct SaveForm {
    std::string fnNum;  // FNFctNum
    std::string kkmModel, kkmNum;
    std::string orgUserName, orgUserInn;
    std::string orgCtoName, orgCtoInn;
    std::string person, contactPhone, contactEmail;
    std::string failureDesc;
    int arcState = 0;         // 0 not done, 1 failed, 2 succeeded
    std::string errDate;      // the fault's date as typed (ParseErrDate)
    bool opCond = false;      // compliance with the operating conditions confirmed
    int livePhaseIndex = -1;  // position in the phase pick list (PhaseListIndex), -1 none
    std::string tstName;      // the report file to write
    bool sendEMail = false;
    std::string eMail;  // destination address
};

// Fills the form from a report document as the dialog does when it opens: the texts, OpCond,
// ArcState and the phase. False (form untouched) without FNTestingReport or FNFctNum.
bool FormFromReport(const ReportDocument& report, SaveForm& form);

// A Russian taxpayer number (ИНН): 10 or 12 digits with valid check digits.
bool IsValidInn(std::string_view inn);

// The fault's date as the user types it in the regional short form: day, month and four-digit
// year separated by the regional date separator, optionally followed by a blank and hours and
// minutes (and seconds) separated by the regional time separator. False for anything else.
bool ParseErrDate(std::string_view text, TDateTime& out);

// The first failing check of the form in the dialog's order, as the warning box shows it; empty
// when every check passes.
std::string_view ValidateSaveForm(const SaveForm& form);

// The drive number made safe as a file name: every character that a path or a terminal could
// take for something else (separators, dots, control characters, characters Windows forbids)
// becomes '_', and a number shorter than 16 characters is padded on the left with '0'.
std::string FileNameNumber(std::string_view fnNum);

// The default report file: the result folder joined with FileNameNumber(fnNum) + ".tst"; empty
// for an empty number. The name never leaves the folder.
std::string DefaultReportFileName(const std::string& resultFolder, std::string_view fnNum);

// Mail delivery of a saved report: the server and sender come from the settings.
struct SaveMail {
    MailServer server;
    std::string senderAddress, senderName;
    // The delivery routine (tests replace it); SendMail when empty. Called on any thread.
    std::function<int(const MailServer&, const MailMessage&, std::string* failure,
                      const std::atomic<bool>* cancel)>
        send;
};

// Why the report's mail cannot go out, naming the setting or field to fill in (Russian); empty
// when it can. No recipient, an address list that cannot be read, no server host or port, no
// sender address, no user name or password.
std::string MailSetupProblem(const SaveMail& mail, std::string_view recipients);

struct SaveOutcome {
    bool saved = false;       // the certified report file is written
    bool mailFailed = false;  // saved, but the mail asked for did not go out
    // Warning boxes to show, in order (empty when saved and, if asked, sent).
    std::vector<std::string> warnings;
    bool Done() const { return saved && !mailFailed; }
};

// Writes the form's fields into `report` (in the dialog's order) and saves it to form.tstName
// with the file certificate; protocol lines go to `memo`. When the form asks for the mail and
// MailSetupProblem finds one, nothing is written and the problem is the warning: a report is
// never certified for a mail that cannot leave. The file appears complete or not at all: the
// document and its certificate are written beside the target and renamed over it, so a failed
// save never leaves a half-written or uncertified file and never certifies an older file of that
// name. The form must have passed ValidateSaveForm. Sends nothing (see SendSavedReport).
SaveOutcome SaveReportFile(const SaveForm& form, ReportDocument& report, LineSink& memo,
                           const CertificateConstant& constant, const SaveMail& mail);

// Mails the saved report form.tstName to form.eMail; false with `failure` (Russian, never empty)
// when it did not go out. Touches nothing but its arguments: the window runs it on a worker
// thread and sets `cancel` to stop it.
bool SendSavedReport(const SaveForm& form, const SaveMail& mail, std::string& failure,
                     const std::atomic<bool>* cancel = nullptr);

// The protocol lines and the warning of a mail's outcome: "Заявка отправлена по адресу:" and the
// address, or "Не удалось отправить EMail сообщение по адресу:", the address and the reason, and
// the warning that the report is saved in its file but the mail was not sent.
void RecordMailOutcome(const SaveForm& form, bool sent, const std::string& failure, LineSink& memo,
                       SaveOutcome& outcome);

// SaveReportFile and, when the form asks for it and the file is saved, SendSavedReport and
// RecordMailOutcome: the whole save as the command-line tool runs it.
SaveOutcome SaveReport(const SaveForm& form, ReportDocument& report, LineSink& memo,
                       const CertificateConstant& constant, const SaveMail& mail);

}  // namespace tavrel::documents
