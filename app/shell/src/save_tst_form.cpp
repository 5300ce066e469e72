#include "tavrel/shell/save_tst_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "mail_job.h"
#include "make_widget.h"
#include "qt_sinks.h"
#include "quillet/data_files.h"
#include "quillet/regional.h"
#include "tavrel/documents/forms.h"
#include "tavrel/documents/model_list.h"
#include "tavrel/keeping.h"
#include "tavrel/settings_mail.h"
#include "tavrel/shell/message_box.h"
#include "tavrel/shell/wait_cursor.h"
#include "tavrel/shell/xedit.h"
#include "tavrel/verdicts.h"

namespace tavrel::shell {

namespace {

namespace doc = tavrel::documents;

constexpr int kPhaseItems = 6;
constexpr const char* kArcStates[] = {"Выгрузка не проводилась", "Выгрузка выполнена неудачно",
                                      "Выгрузка выполнена успешно"};

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}
std::string S(const QString& s) {
    return s.toStdString();
}

}  // namespace

TSaveTSTForm::TSaveTSTForm(ReportDocument& report, QPlainTextEdit& memo, const TAppOptions& options,
                           ulong32 arcState, const std::string& programFolder, QWidget* parent)
    : QDialog(parent),
      report_(report),
      memo_(memo),
      options_(options),
      mail_(MailFromSettings(options)) {
    setObjectName(QStringLiteral("SaveTSTForm"));
    setWindowTitle(QString::fromUtf8("Сохранение отчета о тестировании"));
    Build();
    Fill(arcState, programFolder);
    mailPoll_.setInterval(50);
    connect(&mailPoll_, &QTimer::timeout, this, [this] {
        if (mailJob_ && mailJob_->Done()) MailFinished();
    });
}

// A sending still running is stopped and waited for by its job.
TSaveTSTForm::~TSaveTSTForm() = default;

void TSaveTSTForm::Build() {
    xedFNNum = Make<TXEdit>("xedFNNum", this);
    xedFNNum->SetXEditStyle(xsInteger);
    xedFNNum->setMaxLength(16);
    cbKKMModel = Make<QComboBox>("cbKKMModel", this);
    cbKKMModel->setEditable(true);
    cbKKMModel->setInsertPolicy(QComboBox::NoInsert);
    xedKMMNum = Make<TXEdit>("xedKMMNum", this);
    xedKMMNum->SetXEditStyle(xsInteger);
    xedKMMNum->setMaxLength(20);
    auto* drive = new QFormLayout;
    drive->addRow(QString::fromUtf8("Заводской номер ФН:"), xedFNNum);
    drive->addRow(QString::fromUtf8("Модель ККТ:"), cbKKMModel);
    drive->addRow(QString::fromUtf8("Регистрационный номер ККТ:"), xedKMMNum);

    auto* user = Make<QGroupBox>("GroupBox1", this, QString::fromUtf8("Организация-владелец ФН"));
    edOrgUserName = Make<QLineEdit>("edOrgUserName", user);
    edOrgUserINN = Make<QLineEdit>("edOrgUserINN", user);
    edOrgUserINN->setMaxLength(12);
    auto* userForm = new QFormLayout(user);
    userForm->addRow(QString::fromUtf8("Наименование организации:"), edOrgUserName);
    userForm->addRow(QString::fromUtf8("ИНН:"), edOrgUserINN);

    auto* cto =
        Make<QGroupBox>("GroupBox2", this, QString::fromUtf8("Организация, обслуживающая ФН"));
    edOrgCTOName = Make<QLineEdit>("edOrgCTOName", cto);
    edOrgCTOINN = Make<QLineEdit>("edOrgCTOINN", cto);
    edOrgCTOINN->setMaxLength(12);
    edPerson = Make<QLineEdit>("edPerson", cto);
    edContactPhone = Make<QLineEdit>("edContactPhone", cto);
    edContactEmail = Make<QLineEdit>("edContactEmail", cto);
    auto* ctoForm = new QFormLayout(cto);
    ctoForm->addRow(QString::fromUtf8("Наименование организации:"), edOrgCTOName);
    ctoForm->addRow(QString::fromUtf8("ИНН:"), edOrgCTOINN);
    ctoForm->addRow(QString::fromUtf8("ФИО техника:"), edPerson);
    ctoForm->addRow(QString::fromUtf8("Номер контактного телефона:"), edContactPhone);
    ctoForm->addRow(QString::fromUtf8("Email:"), edContactEmail);

    memNotes = Make<QPlainTextEdit>("memNotes", this);
    memNotes->setTabChangesFocus(true);
    memNotes->setFixedHeight(72);
    cbArcState = Make<QComboBox>("cbArcState", this);
    for (const char* item : kArcStates) cbArcState->addItem(QString::fromUtf8(item));
    // A date, optionally followed by a blank and the time.
    const quillet::RegionalSettings regional = quillet::GetRegionalSettings();
    xedDateErr = Make<TXEdit>("xedDateErr", this);
    xedDateErr->SetXEditStyle(xsUser);
    xedDateErr->SetValidChars(QStringLiteral("0123456789 ") +
                              QChar::fromLatin1(regional.dateSeparator) +
                              QChar::fromLatin1(regional.timeSeparator));
    cbOpCond = Make<QCheckBox>(
        "cbOpCond", this,
        QString::fromUtf8("Соответствие правилам и условиям эксплуатации ФН подтверджаем"));
    cbLivePhase = Make<QComboBox>("cbLivePhase", this);
    for (int i = 0; i < kPhaseItems; ++i) {
        const std::string_view name = PhaseName(PhaseFromListIndex(i));
        cbLivePhase->addItem(QString::fromUtf8(name.data(), qsizetype(name.size())));
    }
    auto* details = new QFormLayout;
    details->addRow(QString::fromUtf8("Внешние признаки проявления неисправности:"), memNotes);
    details->addRow(QString::fromUtf8("Состояние архива ФН:"), cbArcState);
    details->addRow(QString::fromUtf8("Дата обнаружения неисправности:"), xedDateErr);
    details->addRow(QString::fromUtf8("Фаза жизненного цикла ФН:"), cbLivePhase);
    details->addRow(cbOpCond);

    edTSTName = Make<QLineEdit>("edTSTName", this);
    Button4 = Make<QPushButton>("Button4", this, QString::fromUtf8("Обновить"));
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(edTSTName, 1);
    fileRow->addWidget(Button4);
    cbSendEMail = Make<QCheckBox>("cbSendEMail", this,
                                  QString::fromUtf8("Отправить отчет по  EMail на адрес:"));
    edEMail = Make<QLineEdit>("edEMail", this);
    auto* delivery = new QFormLayout;
    delivery->addRow(QString::fromUtf8("Файл отчета:"), fileRow);
    delivery->addRow(cbSendEMail, edEMail);

    btSave = Make<QPushButton>("btSave", this, QString::fromUtf8("&1.Выполнить"));
    btSave->setDefault(true);
    btCancel = Make<QPushButton>("btCancel", this, QString::fromUtf8("Отмена"));
    lbMailState = Make<QLabel>("lbMailState", this);
    btStopMail = Make<QPushButton>("btStopMail", this, QString::fromUtf8("Прервать отправку"));
    lbMailState->hide();
    btStopMail->hide();
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(lbMailState, 1);
    buttons->addWidget(btStopMail);
    buttons->addStretch(1);
    buttons->addWidget(btSave);
    buttons->addWidget(btCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(drive);
    layout->addWidget(user);
    layout->addWidget(cto);
    layout->addLayout(details);
    layout->addLayout(delivery);
    layout->addLayout(buttons);
    resize(640, sizeHint().height());

    connect(Button4, &QPushButton::clicked, this, &TSaveTSTForm::Button4Click);
    connect(btSave, &QPushButton::clicked, this, &TSaveTSTForm::btSaveClick);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btStopMail, &QPushButton::clicked, this, &TSaveTSTForm::btStopMailClick);
}

void TSaveTSTForm::Fill(ulong32 arcState, const std::string& programFolder) {
    const auto models = quillet::FindDataFile(doc::kModelListFile, {programFolder});
    for (const std::string& model :
         doc::LoadModelList(models ? models->string() : programFolder + doc::kModelListFile))
        cbKKMModel->addItem(Q(model));
    cbKKMModel->setCurrentIndex(-1);
    cbLivePhase->setCurrentIndex(-1);

    doc::SaveForm form;
    if (doc::FormFromReport(report_, form)) {
        xedFNNum->setText(Q(form.fnNum));
        cbKKMModel->setEditText(Q(form.kkmModel));
        xedKMMNum->setText(Q(form.kkmNum));
        edOrgUserName->setText(Q(form.orgUserName));
        edOrgUserINN->setText(Q(form.orgUserInn));
        edOrgCTOName->setText(Q(form.orgCtoName));
        edOrgCTOINN->setText(Q(form.orgCtoInn));
        edPerson->setText(Q(form.person));
        edContactPhone->setText(Q(form.contactPhone));
        edContactEmail->setText(Q(form.contactEmail));
        memNotes->setPlainText(Q(form.failureDesc));
        cbOpCond->setChecked(form.opCond);
        cbArcState->setCurrentIndex(arcState <= 2 ? int(arcState) : 0);
        const auto errDate = report_.HeaderText(HeaderField::ErrDate);
        if (errDate) xedDateErr->setText(Q(doc::FormDateText(*errDate)));
        cbLivePhase->setCurrentIndex(form.livePhaseIndex);
        Button4Click();
    }
    cbSendEMail->setChecked(options_.SendEMail);
    edEMail->setText(Q(options_.MsgTo));
}

doc::SaveForm TSaveTSTForm::Form() const {
    doc::SaveForm f;
    f.fnNum = S(xedFNNum->text());
    f.kkmModel = S(cbKKMModel->currentText());
    f.kkmNum = S(xedKMMNum->text());
    f.orgUserName = S(edOrgUserName->text());
    f.orgUserInn = S(edOrgUserINN->text());
    f.orgCtoName = S(edOrgCTOName->text());
    f.orgCtoInn = S(edOrgCTOINN->text());
    f.person = S(edPerson->text());
    f.contactPhone = S(edContactPhone->text());
    f.contactEmail = S(edContactEmail->text());
    f.failureDesc = S(memNotes->toPlainText());
    f.arcState = std::max(cbArcState->currentIndex(), 0);
    f.errDate = S(xedDateErr->text().trimmed());
    f.opCond = cbOpCond->isChecked();
    f.livePhaseIndex = cbLivePhase->currentIndex();
    f.tstName = S(edTSTName->text());
    f.sendEMail = cbSendEMail->isChecked();
    f.eMail = S(edEMail->text().trimmed());
    return f;
}

void TSaveTSTForm::Button4Click() {
    edTSTName->setText(Q(doc::DefaultReportFileName(options_.ResultFolder, S(xedFNNum->text()))));
}

void TSaveTSTForm::btSaveClick() {
    if (Sending()) return;
    const doc::SaveForm form = Form();
    const std::string_view problem = doc::ValidateSaveForm(form);
    if (!problem.empty()) {
        Warn(this, QString::fromUtf8(problem.data(), qsizetype(problem.size())));
        return;
    }
    doc::SaveOutcome outcome;
    {
        WaitCursor wait;
        MemoLines memo(memo_);
        outcome = doc::SaveReportFile(form, report_, memo, options_.CertConst, mail_);
    }
    for (const std::string& warning : outcome.warnings) Warn(this, Q(warning));
    if (!outcome.saved) return;
    // The report is saved whatever the store or the mail say; a store out of reach is only
    // reported.
    for (const std::string& line : keeping::KeepingLines(
             keeping::KeepWrittenFile(options_, form.tstName), keeping::WindowKeepingTexts()))
        memo_.appendPlainText(Q(line));
    if (form.sendEMail)
        StartMail(form, outcome);
    else
        accept();
}

void TSaveTSTForm::StartMail(const doc::SaveForm& form, const doc::SaveOutcome& outcome) {
    mailForm_ = form;
    mailOutcome_ = outcome;
    mailJob_ = std::make_unique<MailJob>(form, mail_);
    ShowSending(true);
    mailPoll_.start();
}

void TSaveTSTForm::MailFinished() {
    mailPoll_.stop();
    std::string failure;
    const bool sent = mailJob_->Finish(failure);
    mailJob_.reset();
    ShowSending(false);
    {
        MemoLines memo(memo_);
        doc::RecordMailOutcome(mailForm_, sent, failure, memo, mailOutcome_);
    }
    for (const std::string& warning : mailOutcome_.warnings) Warn(this, Q(warning));
    // A failed mail leaves the dialog open: the address can be corrected and the report sent
    // again, or the dialog closed (the file is saved either way).
    if (sent) accept();
}

void TSaveTSTForm::ShowSending(bool sending) {
    for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w != lbMailState && w != btStopMail) w->setEnabled(!sending);
    lbMailState->setText(sending ? QString::fromUtf8("Отправка письма по адресу ") +
                                       Q(mailForm_.eMail) + "…"
                                 : QString());
    lbMailState->setVisible(sending);
    btStopMail->setEnabled(sending);
    btStopMail->setVisible(sending);
}

void TSaveTSTForm::btStopMailClick() {
    if (!mailJob_) return;
    mailJob_->Stop();
    btStopMail->setEnabled(false);
    lbMailState->setText(QString::fromUtf8("Отправка прерывается…"));
}

void TSaveTSTForm::reject() {
    if (Sending()) {
        btStopMailClick();
        return;
    }
    QDialog::reject();
}

}  // namespace tavrel::shell
