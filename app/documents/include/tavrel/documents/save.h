// Saving a test report: the save dialog's fields, their checks, the certified report file, the
// protocol lines and the optional mail. The window's dialog and the command-line tool share it.
#pragma once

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
    // The delivery routine (tests replace it); SendMail when empty.
    std::function<int(const MailServer&, const MailMessage&, std::string* failure)> send;
};

struct SaveOutcome {
    bool saved = false;
    // Warning boxes to show, in order (empty when saved).
    std::vector<std::string> warnings;
};

// Writes the form's fields into `report` (in the dialog's order), saves it to form.tstName with
// the file certificate and, when asked, mails it. Protocol lines go to `memo`; a mail that fails
// adds the reason after the address, and as a warning before the last one. The file appears
// complete or not at all: the document and its certificate are written beside the target and
// renamed over it, so a failed save never leaves a half-written or uncertified file and never
// certifies an older file of that name. The form must have passed ValidateSaveForm.
SaveOutcome SaveReport(const SaveForm& form, ReportDocument& report, LineSink& memo,
                       const CertificateConstant& constant, const SaveMail& mail);

}  // namespace tavrel::documents
