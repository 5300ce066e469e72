// Saving a report: the dialog's checks, the taxpayer number, the default file name, the model
// list, and a save that the viewer opens again.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "dokar/TDokar.h"
#include "tavrel/documents/model_list.h"
#include "tavrel/documents/save.h"
#include "tavrel/documents/viewer.h"
#include "tavrel/report_text.h"
#include "temp_dir.h"

namespace tavrel::documents {
namespace {

TEST(Inn, CheckDigits) {
    const struct {
        const char* inn;
        bool valid;
    } cases[] = {
        {"1234567894", true},     // published example: check digit 4
        {"1234567895", false},    // last digit changed
        {"12345678941", false},   // 11 digits
        {"7707083893", true},     // a real company's number
        {"500100732259", true},   // a valid 12-digit number
        {"500100732258", false},  // eleventh digit right, twelfth wrong
        {"500100732249", false},  // eleventh digit wrong
        {"123456789", false},     // 9 digits
        {"12345678 4", false},    // not a digit
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsValidInn(c.inn), c.valid) << c.inn;
}

SaveForm GoodForm(const std::string& file) {
    SaveForm f;
    f.fnNum = "9999078900012345";
    f.kkmModel = "АТОЛ 30Ф";
    f.kkmNum = "0000000000012345";
    f.orgUserName = "ООО \"Ромашка\"";
    f.orgUserInn = "1234567894";
    f.orgCtoName = "ЦТО \"Касса-Сервис\"";
    f.orgCtoInn = "7707083893";
    f.person = "Иванов И.И.";
    f.contactPhone = "+7 495 123-45-67";
    f.contactEmail = "cto@example.ru";
    f.failureDesc = "Не печатает чек\nОшибка ФН 235";
    f.arcState = 2;
    f.errDate = "31.01.2024 10:05";
    f.opCond = true;
    f.livePhaseIndex = 2;  // fiscal mode
    f.tstName = file;
    return f;
}

TEST(SaveForm, ChecksInTheDialogsOrder) {
    // Each step breaks one more field; the message is always that of the first broken one.
    SaveForm f = GoodForm("/tmp/x.tst");
    EXPECT_EQ(ValidateSaveForm(f), "");
    const std::vector<std::pair<std::function<void(SaveForm&)>, std::string_view>> steps = {
        {[](SaveForm& s) { s.errDate = "31/01/2024"; }, "Неверный формат даты!"},
        {[](SaveForm& s) { s.tstName.clear(); }, "Не указано имя файла отчета!"},
        {[](SaveForm& s) { s.livePhaseIndex = -1; },
         "Не указана текущая фаза жизненного цикла ФН!"},
        {[](SaveForm& s) { s.errDate.clear(); }, "Не указана дата обнаружения неисправности ФН!"},
        {[](SaveForm& s) { s.failureDesc.clear(); },
         "Не указаны признаки проявления неисправности фН!"},
        {[](SaveForm& s) { s.contactEmail.clear(); }, "Не указан контактный Email!"},
        {[](SaveForm& s) { s.contactPhone.clear(); }, "Не указан контактный телефон!"},
        {[](SaveForm& s) { s.person.clear(); }, "Не указаны ФИО техника!"},
        {[](SaveForm& s) { s.orgCtoInn = "7707083894"; },
         "Не верный ИНН организации обслуживающей ФН!"},
        {[](SaveForm& s) { s.orgCtoInn.clear(); }, "Не указан ИНН организации обслуживающей ФН!"},
        {[](SaveForm& s) { s.orgCtoName.clear(); },
         "Не указано наименование организации обслуживающей ФН!"},
        {[](SaveForm& s) { s.orgUserInn = "12345678941"; },
         "Не верный ИНН организации-владельца ФН!"},
        {[](SaveForm& s) { s.orgUserInn.clear(); }, "Не указан ИНН организации-владельца ФН!"},
        {[](SaveForm& s) { s.orgUserName.clear(); },
         "Не указано наименование организации-владельца ФН!"},
        {[](SaveForm& s) { s.kkmNum.clear(); }, "Не указан регистрационный номер ККМ!"},
        {[](SaveForm& s) { s.kkmModel.clear(); }, "Не указана модель ККМ!"},
        {[](SaveForm& s) { s.fnNum = "999907890001234"; }, "Не верный заводской номер ФН!"},
        {[](SaveForm& s) { s.fnNum.clear(); }, "Не указан заводской номер ФН!"},
    };
    for (const auto& [breakIt, message] : steps) {
        breakIt(f);
        EXPECT_EQ(ValidateSaveForm(f), message);
    }
}

// The drive number must be 16 characters, however many bytes they take.
TEST(SaveForm, DriveNumberLengthCountsCharacters) {
    const struct {
        const char* number;
        bool accepted;
    } cases[] = {
        {"9999078900012345", true},
        {"ФН99078900012345", true},  // 16 characters, 18 bytes
        {"ФНФНФНФН", false},         // 8 characters, 16 bytes
        {"ФН9907890001234", false},  // 15 characters, 17 bytes
    };
    for (const auto& c : cases) {
        SaveForm f = GoodForm("/tmp/x.tst");
        f.fnNum = c.number;
        EXPECT_EQ(ValidateSaveForm(f).empty(), c.accepted) << c.number;
    }
    EXPECT_EQ(FileNameNumber("ФН123"), "00000000000ФН123");  // padded to 16 characters
}

TEST(SaveForm, FaultDateForms) {
    TDateTime d;
    for (const char* good :
         {"31.01.2024", "31.01.2024 10:05", "1.2.2024 7:05", "29.02.2024 23:59:59"})
        EXPECT_TRUE(ParseErrDate(good, d)) << good;
    for (const char* bad : {"", "31.01.24", "30.02.2024", "31.01.2024 24:00", "31.01.2024 10",
                            "31.01.2024 10:05 ", "2024-01-31", "31.01.2024x"})
        EXPECT_FALSE(ParseErrDate(bad, d)) << bad;
}

TEST(DefaultFileName, StaysInTheResultFolder) {
    const struct {
        const char* number;
        const char* name;
    } cases[] = {
        {"9999078900012345", "/srv/out/9999078900012345.tst"},
        {"12345", "/srv/out/0000000000012345.tst"},
        {"../x", "/srv/out/000000000000___x.tst"},
        {"../../etc/passwd", "/srv/out/______etc_passwd.tst"},
        {"a/b\\c", "/srv/out/00000000000a_b_c.tst"},
        {"12\n34\x1b[2J", "/srv/out/000000012_34_[2J.tst"},
    };
    for (const auto& c : cases) EXPECT_EQ(DefaultReportFileName("/srv/out", c.number), c.name);
    EXPECT_EQ(DefaultReportFileName("/srv/out/", "12345"), "/srv/out/0000000000012345.tst");
    EXPECT_EQ(DefaultReportFileName("", "12345"), "0000000000012345.tst");
    EXPECT_EQ(DefaultReportFileName("/srv/out", ""), "");
}

TEST(ModelList, CommentsAndEmptyLinesAreDropped) {
    TempDir dir;
    const auto file = dir.path() / "KKMReg.txt";
    std::ofstream(file, std::ios::binary) << "; models\r\nАТОЛ 30Ф\r\n\r\n;АТОЛ 91Ф\nМеркурий-185Ф";
    EXPECT_EQ(LoadModelList(file.string()),
              (std::vector<std::string>{"АТОЛ 30Ф", "Меркурий-185Ф"}));
    EXPECT_TRUE(LoadModelList((dir.path() / "missing.txt").string()).empty());
}

TEST(ModelList, ShippedListHasModelsAndNoComments) {
    const auto models = LoadModelList(TAVREL_DATA_DIR "/KKMReg.txt");
    ASSERT_GT(models.size(), 10u);
    for (const auto& m : models) EXPECT_NE(m.front(), ';');
}

class SaveReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        ReportHeader h;
        h.started.Val = 45322.5;
        h.ctoName = "ЦТО";
        h.ctoInn = "7707083893";
        report_.Begin(h);
        report_.Finish({});
    }
    std::string File(const char* name) const { return (dir_.path() / name).string(); }

    TempDir dir_;
    ReportDocument report_;
    VectorLineSink memo_;
    SaveMail noMail_;
};

TEST_F(SaveReportTest, SavedReportVerifiesAndOpensInTheViewer) {
    const SaveForm form = GoodForm(File("9999078900012345.tst"));
    const SaveOutcome out = SaveReport(form, report_, memo_, kDefaultCertificateConstant, noMail_);
    ASSERT_TRUE(out.saved);
    EXPECT_TRUE(out.warnings.empty());
    EXPECT_EQ(memo_.lines, (std::vector<std::string>{
                               "", "Отчет сохранен в файле:", "\"" + form.tstName + "\""}));
    EXPECT_EQ(report_.HeaderText(HeaderField::ErrDate), "202401311005");
    EXPECT_EQ(report_.HeaderText(HeaderField::LivePhase), "3");
    EXPECT_EQ(report_.HeaderText(HeaderField::OpCond), "1");
    EXPECT_EQ(report_.HeaderText(HeaderField::ArcState), "2");

    EXPECT_TRUE(CheckDocumentFile(form.tstName, kDefaultCertificateConstant).valid);
    CertificateConstant other = kDefaultCertificateConstant;
    other[0] ^= 1;
    EXPECT_FALSE(CheckDocumentFile(form.tstName, other).valid);

    VectorLineSink text;
    ViewOutcome view;
    OpenViewedFile(form.tstName, "", kDefaultCertificateConstant, text, view);
    ASSERT_EQ(view.status, ViewStatus::ReportShown) << view.message;
    const auto has = [&](const std::string& line) {
        return std::find(text.lines.begin(), text.lines.end(), line) != text.lines.end();
    };
    EXPECT_TRUE(has("    Наименование: ООО \"Ромашка\"")) << ::testing::PrintToString(text.lines);
    EXPECT_TRUE(has("    Ошибка ФН 235"));
    EXPECT_TRUE(has("  Заводской номер ФН: 9999078900012345"));
    EXPECT_TRUE(has("  Модель ККТ, куда устанавливался ФН: АТОЛ 30Ф"));
}

TEST_F(SaveReportTest, ChangedByteIsRefusedByTheViewer) {
    const SaveForm form = GoodForm(File("r.tst"));
    ASSERT_TRUE(SaveReport(form, report_, memo_, kDefaultCertificateConstant, noMail_).saved);
    {
        std::fstream f(form.tstName, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(60);
        f.put('#');
    }
    const CheckedFile checked = CheckDocumentFile(form.tstName, kDefaultCertificateConstant);
    EXPECT_FALSE(checked.valid);
    EXPECT_EQ(checked.reason, "the certificate does not match the file");
    VectorLineSink text;
    ViewOutcome view;
    OpenViewedFile(form.tstName, "", kDefaultCertificateConstant, text, view);
    EXPECT_EQ(view.status, ViewStatus::Error);
    EXPECT_EQ(view.message, "Неверный сертификат исходного файла, Тестирование не выполнено!");
    EXPECT_TRUE(text.lines.empty());
}

TEST_F(SaveReportTest, BadFolderSavesNothingAndKeepsAnOlderFile) {
    SaveForm form = GoodForm(File("missing/r.tst"));
    SaveOutcome out = SaveReport(form, report_, memo_, kDefaultCertificateConstant, noMail_);
    EXPECT_FALSE(out.saved);
    ASSERT_EQ(out.warnings.size(), 2u);
    EXPECT_EQ(out.warnings[0].rfind("Ошибка сохранеия данных", 0), 0u);
    EXPECT_EQ(out.warnings[1], "Отчет не сформирован, ошибка выполнения!");
    EXPECT_TRUE(memo_.lines.empty());

    // A file that is in the way (here a folder) is never certified or replaced half-way.
    form.tstName = dir_.path().string();
    out = SaveReport(form, report_, memo_, kDefaultCertificateConstant, noMail_);
    EXPECT_FALSE(out.saved);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 0);
}

TEST_F(SaveReportTest, MissingElementStopsBeforeTheFile) {
    report_.Root().remove_child("LivePhase");
    const SaveForm form = GoodForm(File("r.tst"));
    const SaveOutcome out = SaveReport(form, report_, memo_, kDefaultCertificateConstant, noMail_);
    EXPECT_FALSE(out.saved);
    EXPECT_EQ(memo_.lines, std::vector<std::string>{"Ошибка при формировании отчета, повторите!"});
    EXPECT_EQ(out.warnings, std::vector<std::string>{"Отчет не сформирован, ошибка выполнения!"});
    EXPECT_FALSE(std::filesystem::exists(form.tstName));
}

SaveMail WorkingMail() {
    SaveMail mail;
    mail.server.host = "smtp.example.ru";
    mail.server.port = 465;
    mail.server.userName = "cto";
    mail.server.password = "secret";
    mail.senderAddress = "cto@example.ru";
    mail.senderName = "Иванов И.И. +7 495";
    return mail;
}

TEST_F(SaveReportTest, MailGoesOutWithTheFile) {
    SaveForm form = GoodForm(File("m.tst"));
    form.sendEMail = true;
    form.eMail = "service@example.ru";
    SaveMail mail = WorkingMail();
    MailMessage sent;
    mail.send = [&](const MailServer&, const MailMessage& m, std::string*,
                    const std::atomic<bool>*) {
        sent = m;
        EXPECT_TRUE(CheckDocumentFile(form.tstName, kDefaultCertificateConstant).valid)
            << "the report is certified before it is mailed";
        return 1;
    };
    const SaveOutcome out = SaveReport(form, report_, memo_, kDefaultCertificateConstant, mail);
    EXPECT_TRUE(out.Done());
    EXPECT_TRUE(out.warnings.empty());
    EXPECT_EQ(sent.recipients, "service@example.ru");
    EXPECT_EQ(sent.subject, "Заявка на предварительное тестирование ФН");
    EXPECT_EQ(sent.charset, "windows-1251");
    EXPECT_EQ(sent.bodyLines, std::vector<std::string>{"Отчет о предварительном тестировании ФН:"});
    EXPECT_EQ(sent.attachmentFiles, std::vector<std::string>{form.tstName});
    EXPECT_EQ(memo_.lines.back(), "\"service@example.ru\"");
    EXPECT_EQ(memo_.lines[memo_.lines.size() - 2], "Заявка отправлена по адресу:");
}

// A failed mail leaves a saved, valid report and says so with the reason; it is not a save that
// failed.
TEST_F(SaveReportTest, FailedMailSaysTheReportIsSaved) {
    SaveForm form = GoodForm(File("m.tst"));
    form.sendEMail = true;
    form.eMail = "service@example.ru";
    SaveMail mail = WorkingMail();
    const std::string reason = "Почтовый сервер не принял имя пользователя или пароль.";
    mail.send = [&](const MailServer&, const MailMessage&, std::string* failure,
                    const std::atomic<bool>*) {
        *failure = reason;
        return -1;
    };
    SaveOutcome out = SaveReport(form, report_, memo_, kDefaultCertificateConstant, mail);
    EXPECT_TRUE(out.saved);
    EXPECT_TRUE(out.mailFailed);
    EXPECT_FALSE(out.Done());
    EXPECT_TRUE(CheckDocumentFile(form.tstName, kDefaultCertificateConstant).valid);
    ASSERT_GE(memo_.lines.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(memo_.lines.end() - 4, memo_.lines.end()),
              (std::vector<std::string>{"", "Не удалось отправить EMail сообщение по адресу:",
                                        "\"service@example.ru\"", reason}));
    EXPECT_EQ(out.warnings, std::vector<std::string>{"Отчет сохранен в файле \"" + form.tstName +
                                                     "\", письмо не отправлено: " + reason});

    // A routine that gives no reason still leaves one for the user.
    memo_.lines.clear();
    mail.send = [](const MailServer&, const MailMessage&, std::string*, const std::atomic<bool>*) {
        return -1;
    };
    out = SaveReport(form, report_, memo_, kDefaultCertificateConstant, mail);
    EXPECT_EQ(memo_.lines.back(), "Почтовый сервер не принял сообщение.");
}

// A mail that cannot leave is refused before anything is written, naming what to fill in.
TEST_F(SaveReportTest, MailThatCannotLeaveStopsBeforeTheFile) {
    struct Case {
        void (*change)(SaveForm&, SaveMail&);
        const char* named;  // the setting or field the message must name
    };
    const Case cases[] = {
        {[](SaveForm& f, SaveMail&) { f.eMail.clear(); }, "settings --mail-to"},
        {[](SaveForm& f, SaveMail&) { f.eMail = "  "; }, "Отправить отчет по EMail на адрес"},
        {[](SaveForm& f, SaveMail&) { f.eMail = "Петров, П.П. <p@x.org>"; }, "\"Петров\""},
        {[](SaveForm&, SaveMail& m) { m.server.host.clear(); }, "--smtp-host"},
        {[](SaveForm&, SaveMail& m) { m.server.port = 0; }, "--smtp-port"},
        {[](SaveForm&, SaveMail& m) { m.senderAddress.clear(); }, "settings --email"},
        {[](SaveForm&, SaveMail& m) { m.senderAddress = "a@x.org, b@x.org"; }, "settings --email"},
        {[](SaveForm&, SaveMail& m) { m.server.userName.clear(); }, "--smtp-user"},
        {[](SaveForm&, SaveMail& m) { m.server.password.clear(); }, "--password-stdin"},
    };
    for (const auto& c : cases) {
        SaveForm form = GoodForm(File("never.tst"));
        form.sendEMail = true;
        form.eMail = "service@example.ru";
        SaveMail mail = WorkingMail();
        bool called = false;
        mail.send = [&](const MailServer&, const MailMessage&, std::string*,
                        const std::atomic<bool>*) {
            called = true;
            return 1;
        };
        c.change(form, mail);
        const SaveOutcome out = SaveReport(form, report_, memo_, kDefaultCertificateConstant, mail);
        EXPECT_FALSE(out.saved) << c.named;
        ASSERT_EQ(out.warnings.size(), 1u) << c.named;
        EXPECT_NE(out.warnings[0].find(c.named), std::string::npos) << out.warnings[0];
        EXPECT_TRUE(out.warnings[0].ends_with("отчет не сохранен и не отправлен."))
            << out.warnings[0];
        EXPECT_FALSE(called);
        EXPECT_FALSE(std::filesystem::exists(form.tstName)) << c.named;
        EXPECT_TRUE(memo_.lines.empty());
    }
}

TEST(FormFromReport, ReadsTheReportsFields) {
    ReportDocument report;
    SaveForm form;
    EXPECT_FALSE(FormFromReport(report, form));
    report.Begin({});
    report.Finish({0, ArcState::Failed, "9999078900012345", "", "ООО", "1234567894"});
    report.SetLivePhase(7);
    ASSERT_TRUE(FormFromReport(report, form));
    EXPECT_EQ(form.fnNum, "9999078900012345");
    EXPECT_EQ(form.orgUserInn, "1234567894");
    EXPECT_EQ(form.arcState, 1);
    EXPECT_EQ(form.livePhaseIndex, 3);
}

}  // namespace
}  // namespace tavrel::documents
