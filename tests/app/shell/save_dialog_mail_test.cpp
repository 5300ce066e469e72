// The save dialog's mail on a worker thread: the dialog stays responsive while the mail is out,
// shows that it is sending, stops on "Прервать отправку" (or when closed), and reports the
// outcome with the same lines and messages as tavrel-cli save. Against a delivery routine the
// test holds, and against real servers on 127.0.0.1.
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <thread>

#include "save_form_fill.h"
#include "shell_fixture.h"
#include "smtp_test_server.h"
#include "tavrel/documents/viewer.h"
#include "tavrel/keeping.h"
#include "tavrel/report_document.h"
#include "tavrel/shell/save_tst_form.h"

namespace {

namespace doc = tavrel::documents;
using tavrel::shell::TSaveTSTForm;

using save_form_fill::Child;

class SaveDialogMail : public shell_fixture::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        memo_ = std::make_unique<QPlainTextEdit>();
        options_ = tavrel::LoadOptions();
        tavrel::ReportHeader h;
        h.started.Val = 45322.5;
        h.ctoName = "ЦТО";
        h.ctoInn = "7707083893";
        report_.Begin(h);
        report_.Finish({});
        options_.Host = "127.0.0.1";
        options_.SmtpPort = 25;
        options_.SSL = false;
        options_.UserId = "tester";
        options_.Password = "secret";
        options_.ContactEMail = "cto@example.ru";
        options_.ContactPerson = "Иванов И.И.";
        options_.ContactPhone = "+7 495 000-00-00";
        options_.MsgTo = "service@example.ru";
        options_.SendEMail = true;
        options_.StoreAuto = true;  // the test's own store (XDG_DATA_HOME)
        options_.ResultFolder = Folder();
    }

    std::unique_ptr<TSaveTSTForm> Dialog() {
        auto d = std::make_unique<TSaveTSTForm>(report_, *memo_, options_, 0, Folder());
        save_form_fill::Fill(*d, File());
        d->show();
        return d;
    }

    // A delivery the test holds until the dialog cancels it (or `release` is set).
    void HoldDelivery(TSaveTSTForm& d, int answer) {
        doc::SaveMail mail;
        mail.server.host = "127.0.0.1";
        mail.server.port = 25;
        mail.server.userName = "tester";
        mail.server.password = "secret";
        mail.senderAddress = "cto@example.ru";
        mail.senderName = "Иванов И.И.";
        mail.send = [this, answer](const doc::MailServer&, const doc::MailMessage&,
                                   std::string* failure, const std::atomic<bool>* cancel) {
            started_ = true;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!cancel->load() && !release_ && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            *failure = "Почтовый сервер молчит.";
            return answer;
        };
        d.SetMailDelivery(mail);
    }

    std::string File() const { return Folder() + "9999078900012345.tst"; }
    QString Memo() const { return memo_->toPlainText(); }

    // The event loop keeps running while the mail is out: a timer of the UI thread fires.
    static bool EventLoopRuns() {
        bool fired = false;
        QTimer::singleShot(10, [&] { fired = true; });
        return QTest::qWaitFor([&] { return fired; }, 2000);
    }

    tavrel::ReportDocument report_;
    std::unique_ptr<QPlainTextEdit> memo_;
    tavrel::TAppOptions options_;
    std::atomic<bool> started_{false}, release_{false};
};

TEST_F(SaveDialogMail, SendsInTheBackgroundAndStopsOnRequest) {
    auto d = Dialog();
    HoldDelivery(*d, -1);
    Child<QPushButton>(*d, "btSave")->click();  // returns while the mail is out
    ASSERT_TRUE(QTest::qWaitFor([&] { return started_.load(); }, 5000));
    EXPECT_TRUE(d->Sending());
    EXPECT_TRUE(EventLoopRuns());
    // Saved and certified before the mail goes: the protocol says so already.
    EXPECT_TRUE(Memo().contains(QString::fromUtf8("Отчет сохранен в файле:")));
    EXPECT_TRUE(doc::CheckDocumentFile(File(), options_.CertConst).valid);
    auto* stop = Child<QPushButton>(*d, "btStopMail");
    EXPECT_TRUE(stop->isVisible());
    EXPECT_TRUE(stop->isEnabled());
    EXPECT_FALSE(Child<QPushButton>(*d, "btSave")->isEnabled());
    EXPECT_TRUE(Child<QLabel>(*d, "lbMailState")->text().contains("service@example.ru"));

    QTest::mouseClick(stop, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !d->Sending(); }, 5000));
    EXPECT_TRUE(d->isVisible()) << "a failed mail leaves the dialog open for another try";
    EXPECT_FALSE(stop->isVisible());
    EXPECT_TRUE(Child<QPushButton>(*d, "btSave")->isEnabled());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text.toStdString(),
              "Отчет сохранен в файле \"" + File() +
                  "\", письмо не отправлено: Отправка письма прервана.");
    EXPECT_TRUE(
        Memo().contains(QString::fromUtf8("Не удалось отправить EMail сообщение по адресу:\n"
                                          "\"service@example.ru\"\n"
                                          "Отправка письма прервана.")))
        << Memo().toStdString();

    // Kept in the store as any saved report.
    std::string error;
    auto store = store::Store::Open(tavrel::keeping::StoreLocation(options_), error);
    ASSERT_NE(store, nullptr) << error;
    store::ImportResult kept;
    ASSERT_TRUE(tavrel::keeping::AddFile(*store, File(), options_.CertConst, kept));
    EXPECT_EQ(kept.outcome, store::ImportResult::Outcome::AlreadyThere);
}

TEST_F(SaveDialogMail, ClosingWhileSendingStopsTheSendingFirst) {
    auto d = Dialog();
    HoldDelivery(*d, -1);
    Child<QPushButton>(*d, "btSave")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return started_.load(); }, 5000));
    QTest::keyClick(d.get(), Qt::Key_Escape);  // reject(): stops, the dialog stays
    EXPECT_TRUE(d->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !d->Sending(); }, 5000));
    EXPECT_TRUE(d->isVisible());
    d->reject();  // now it closes
    EXPECT_FALSE(d->isVisible());
}

TEST_F(SaveDialogMail, SentMailClosesTheDialogAsSaved) {
    auto d = Dialog();
    HoldDelivery(*d, 1);
    release_ = true;
    Child<QPushButton>(*d, "btSave")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !d->isVisible(); }, 5000));
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(
        Memo().endsWith(QString::fromUtf8("Заявка отправлена по адресу:\n\"service@example.ru\"")));
}

TEST_F(SaveDialogMail, DestroyedWhileSendingWaitsForTheWorker) {
    auto d = Dialog();
    HoldDelivery(*d, -1);
    Child<QPushButton>(*d, "btSave")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return started_.load(); }, 5000));
    d.reset();  // cancels and joins; nothing touches the dialog afterwards
    EXPECT_TRUE(EventLoopRuns());
}

TEST_F(SaveDialogMail, MailThatCannotLeaveIsRefusedBeforeTheFile) {
    options_.MsgTo.clear();
    auto d = Dialog();
    Child<QPushButton>(*d, "btSave")->click();
    EXPECT_FALSE(d->Sending());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.startsWith(QString::fromUtf8("Не указан адрес получателя письма")))
        << boxes[0].text.toStdString();
    EXPECT_FALSE(std::filesystem::exists(File()));
    EXPECT_TRUE(d->isVisible());
}

// Real servers: one that would take the login in clear (it never sees AUTH), one that never
// answers (stopped by the button).
TEST_F(SaveDialogMail, RealServers) {
    const std::string missing = SmtpToolsMissing();
    if (!missing.empty()) GTEST_SKIP() << missing;
    {
        ScriptedSmtpServer clear("auth-no-starttls", Folder() + "clear.log");
        ASSERT_NE(clear.port(), 0);
        options_.SmtpPort = clear.port();
        auto d = Dialog();
        Child<QPushButton>(*d, "btSave")->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !d->Sending(); }, 20000));
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_TRUE(boxes[0].text.contains(QString::fromUtf8("не предлагает шифрование STARTTLS")))
            << boxes[0].text.toStdString();
        for (const std::string& line : clear.Received()) EXPECT_NE(line.rfind("AUTH", 0), 0u);
    }
    boxes.clear();
    ScriptedSmtpServer silent("silent", Folder() + "silent.log");
    ASSERT_NE(silent.port(), 0);
    options_.SmtpPort = silent.port();
    auto d = Dialog();
    Child<QPushButton>(*d, "btSave")->click();
    ASSERT_TRUE(d->Sending());
    EXPECT_TRUE(EventLoopRuns());
    Child<QPushButton>(*d, "btStopMail")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !d->Sending(); }, 10000));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.endsWith(QString::fromUtf8("Отправка письма прервана.")))
        << boxes[0].text.toStdString();
}

}  // namespace
