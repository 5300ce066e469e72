// Certified test reports for the store's tests and the window's: saved as the save dialog saves
// them, of any drive, with what the drive answered.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "store_files.h"
#include "tavrel/documents/save.h"

namespace store_testing {

// A certified report of drive `fn`, saved as the save dialog saves it on 15.12.2026; `sections`
// writes what the drive answered (nothing: a report of a drive that did not answer).
inline std::filesystem::path SavedReport(
    ulong32 resultCode, const std::function<void(tavrel::ReportDocument&)>& sections = {},
    const std::string& fn = sorrel::testing::kFn) {
    tavrel::ReportDocument report;
    tavrel::ReportHeader header;
    header.started = TDateTime(46372.5);  // 16.12.2026 12:00; saved with the date 15.12.2026
    header.ctoName = "ЦТО Касса-Сервис";
    header.ctoInn = "7707083893";
    header.person = "Иванов И.И.";
    report.Begin(header);
    if (sections) sections(report);
    tavrel::ReportOutcome outcome;
    outcome.resultCode = resultCode;
    outcome.fnFctNum = fn;
    report.Finish(outcome);
    tavrel::documents::SaveForm form;
    EXPECT_TRUE(tavrel::documents::FormFromReport(report, form));
    form.kkmModel = "АТОЛ 30Ф";
    form.kkmNum = "0000000000012345";
    form.orgUserName = "ООО Ромашка";
    form.orgUserInn = "1234567894";
    form.orgCtoName = "ЦТО Касса-Сервис";
    form.orgCtoInn = "7707083893";
    form.person = "Иванов И.И.";
    form.contactPhone = "+7 495 000-00-00";
    form.contactEmail = "cto@example.org";
    form.failureDesc = "Не печатает чек";
    form.errDate = "15.12.2026";
    form.opCond = true;
    form.livePhaseIndex = 3;
    auto file = TempFile("report-" + fn + ".tst");
    form.tstName = file.string();
    EXPECT_EQ(tavrel::documents::ValidateSaveForm(form), "");
    tavrel::VectorLineSink memo;
    auto saved = tavrel::documents::SaveReport(form, report, memo,
                                               tavrel::documents::kDefaultCertificateConstant, {});
    EXPECT_TRUE(saved.saved);
    return file;
}

// A drive that answered on 15.12.2026 in fiscal mode, valid until `validTo`, its oldest document
// for the operator from `waitingSince` (nothing waiting without it), with its own warning flags.
inline std::function<void(tavrel::ReportDocument&)> Drive(TDateTime validTo,
                                                          std::optional<TDateTime> waitingSince,
                                                          uchar flags = 0) {
    return [=](tavrel::ReportDocument& report) {
        report.AddFirmware({"fn v 2.1.3", std::vector<std::uint8_t>{0x5A}, 1});
        report.SetLivePhase(3);
        tavrel::CurrentState st;
        st.lifePhase = 3;
        st.ffdCurrent = st.ffdOfDrive = 2;
        st.flags = flags;
        st.fnNum = sorrel::testing::kFn;
        report.AddCurrentState(st);
        report.AddRegistrationHistory(validTo, 1, 11);
        if (waitingSince) report.AddOperatorMessage({5, *waitingSince, 2, {}});
    };
}

}  // namespace store_testing
