// TSaveTSTForm "Сохранение отчета о тестировании": completes the descriptive fields of a test
// report, checks them, writes the certified report file and, when asked, mails it. Closes as
// accepted when the report was saved (and sent, when sending was asked); the protocol lines go
// to the window's memo. The mail goes out on a worker thread: the dialog stays responsive,
// shows that it is sending and offers "Прервать отправку"; closing the dialog meanwhile stops
// the sending instead.
#pragma once

#include <QDialog>
#include <QTimer>
#include <memory>
#include <string>

#include "quillet/types.h"
#include "tavrel/documents/save.h"
#include "tavrel/report_document.h"
#include "tavrel/settings.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tavrel::shell {

class TXEdit;
class MailJob;

class TSaveTSTForm : public QDialog {
    Q_OBJECT
public:
    // `arcState` presets the archive-state list (the outcome of the window's download);
    // "KKMReg.txt" in `programFolder` (else the installed one) fills the model list.
    TSaveTSTForm(ReportDocument& report, QPlainTextEdit& memo, const TAppOptions& options,
                 ulong32 arcState, const std::string& programFolder, QWidget* parent = nullptr);
    ~TSaveTSTForm() override;  // stops a sending still running and waits for it

    // The fields as typed.
    documents::SaveForm Form() const;

    // Mail delivery (tests replace it); SendMail by default.
    void SetMailDelivery(documents::SaveMail mail) { mail_ = std::move(mail); }

    bool Sending() const { return mailJob_ != nullptr; }

public slots:
    void Button4Click();     // "Обновить": the default report file name
    void btSaveClick();      // "&1.Выполнить": check, save, send
    void btStopMailClick();  // "Прервать отправку"
    void reject() override;  // while sending: stops the sending, the dialog stays

private:
    void Build();
    void Fill(ulong32 arcState, const std::string& programFolder);
    void StartMail(const documents::SaveForm& form, const documents::SaveOutcome& outcome);
    void MailFinished();
    void ShowSending(bool sending);

    ReportDocument& report_;
    QPlainTextEdit& memo_;
    const TAppOptions options_;
    documents::SaveMail mail_;
    // While a mail is out: its worker, form and outcome so far, and the timer that looks
    // whether the worker is done.
    std::unique_ptr<MailJob> mailJob_;
    documents::SaveForm mailForm_;
    documents::SaveOutcome mailOutcome_;
    QTimer mailPoll_;

    TXEdit* xedFNNum = nullptr;
    QComboBox* cbKKMModel = nullptr;
    TXEdit* xedKMMNum = nullptr;
    QLineEdit *edOrgUserName = nullptr, *edOrgUserINN = nullptr;
    QLineEdit *edOrgCTOName = nullptr, *edOrgCTOINN = nullptr;
    QLineEdit *edPerson = nullptr, *edContactPhone = nullptr, *edContactEmail = nullptr;
    QPlainTextEdit* memNotes = nullptr;
    QComboBox* cbArcState = nullptr;
    TXEdit* xedDateErr = nullptr;
    QCheckBox* cbOpCond = nullptr;
    QComboBox* cbLivePhase = nullptr;
    QLineEdit* edTSTName = nullptr;
    QPushButton* Button4 = nullptr;
    QCheckBox* cbSendEMail = nullptr;
    QLineEdit* edEMail = nullptr;
    QPushButton *btSave = nullptr, *btCancel = nullptr;
    QLabel* lbMailState = nullptr;
    QPushButton* btStopMail = nullptr;
};

}  // namespace tavrel::shell
