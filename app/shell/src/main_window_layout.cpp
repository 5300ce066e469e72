// The controls of the five pages, their captions, hints, names and tab order.
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "make_widget.h"
#include "tavrel/shell/archives_page.h"
#include "tavrel/shell/main_window.h"
#include "tavrel/shell/summary_card.h"
#include "tavrel/shell/xedit.h"

namespace tavrel::shell {

namespace {

// Shared by the test and viewer pages, so that both protocols look and scroll alike. The memo
// belongs to parent, so the returned pointer must not be deleted by the caller.
QPlainTextEdit* MakeMemo(const char* name, QWidget* parent) {
    auto* memo = Make<QPlainTextEdit>(name, parent);
    memo->setReadOnly(true);
    // The protocol lines up its values in columns.
    memo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Wrapping would continue a long row under its own first column and break the alignment. A
    // long row runs past the edge instead, and the scroll bar reaches the rest of it.
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    return memo;
}

// A "..." button that picks what the edit holds, to its right.
QHBoxLayout* PickerRow(QLineEdit* edit, QToolButton* button, const char* hint) {
    button->setText(QStringLiteral("..."));
    button->setToolTip(QString::fromUtf8(hint));
    auto* row = new QHBoxLayout;
    // The stretch of 1 gives the edit all the spare width, and the button keeps its own size. The
    // row has no owner yet: it gets one when the caller adds it to a form layout, so a returned
    // row that is not added would leak.
    row->addWidget(edit, 1);
    row->addWidget(button);
    return row;
}

}  // namespace

// Each group box is created first and then passed as parent to its controls, so the layout
// installed on a box holds widgets that are already its children. Layouts made without a parent
// here (rows, generalForm, columns) are owned once they are added to another layout.
void TfoTavrelMain::BuildSettingsPage(QWidget* page) {
    auto* general = Make<QGroupBox>("GroupBox1", page, QString::fromUtf8("Общие"));

    auto* org = Make<QGroupBox>("GroupBox2", general,
                                QString::fromUtf8("Реквизиты организации, обслуживающей ККТ"));
    edOrgCTOName = Make<QLineEdit>("edOrgCTOName", org);
    edOrgCTOINN = Make<QLineEdit>("edOrgCTOINN", org);
    // Passing the box to the constructor installs the form as the layout of that box, which then
    // owns it.
    auto* orgForm = new QFormLayout(org);
    orgForm->addRow(QString::fromUtf8("Наименование организации:"), edOrgCTOName);
    orgForm->addRow(QString::fromUtf8("ИНН:"), edOrgCTOINN);

    auto* contacts = Make<QGroupBox>("GroupBox3", general, QString::fromUtf8("Контакты"));
    edContactPhone = Make<QLineEdit>("edContactPhone", contacts);
    edContactEMail = Make<QLineEdit>("edContactEMail", contacts);
    edContactPerson = Make<QLineEdit>("edContactPerson", contacts);
    auto* contactForm = new QFormLayout(contacts);
    contactForm->addRow(QString::fromUtf8("Телефон:"), edContactPhone);
    contactForm->addRow(QString::fromUtf8("E-mail:"), edContactEMail);
    contactForm->addRow(QString::fromUtf8("ФИО техника"), edContactPerson);

    SpeedButton3 = Make<QToolButton>("SpeedButton3", general);
    SpeedButton3->setText(QString::fromUtf8("Аа"));
    SpeedButton3->setToolTip(QString::fromUtf8("Изменить шрифт"));
    lblFont = Make<QLabel>("lblFont", general);
    auto* fontRow = new QHBoxLayout;
    fontRow->addWidget(lblFont, 1);
    fontRow->addWidget(SpeedButton3);

    edResultFolder = Make<QLineEdit>("edResultFolder", general);
    Button4 = Make<QToolButton>("Button4", general);
    QHBoxLayout* folderRow = PickerRow(edResultFolder, Button4, "Выбор имени файла");

    cbPortRs = Make<QComboBox>("cbPortRs", general);
    // An editable box lets the user type a port that is not in the list. NoInsert keeps the typed
    // text in the edit without adding it as a new item when Enter is pressed.
    cbPortRs->setEditable(true);
    cbPortRs->setInsertPolicy(QComboBox::NoInsert);
    // Reserves width for 28 characters whatever the list holds, so an empty port list does not
    // shrink the box.
    cbPortRs->setMinimumContentsLength(28);

    // Created without a parent because a widget takes only one layout of its own, and for this box
    // that is generalBox below. The form is nested in it under the two inner boxes.
    auto* generalForm = new QFormLayout;
    generalForm->addRow(QString::fromUtf8("Шрифт для отчетов:"), fontRow);
    generalForm->addRow(QString::fromUtf8("Папка для выгрузки данных:"), folderRow);
    generalForm->addRow(QString::fromUtf8("Коммуникационный порт:"), cbPortRs);
    auto* generalBox = new QVBoxLayout(general);
    generalBox->addWidget(org);
    generalBox->addWidget(contacts);
    generalBox->addLayout(generalForm);

    GroupBox7 = Make<QGroupBox>("GroupBox7", page, QString::fromUtf8("Параметры EMail:"));
    edUserId = Make<QLineEdit>("edUserId", GroupBox7);
    edHost = Make<QLineEdit>("edHost", GroupBox7);
    edPassword = Make<QLineEdit>("edPassword", GroupBox7);
    // Only the display is masked; text() still returns the characters as typed.
    edPassword->setEchoMode(QLineEdit::Password);
    xedPort = Make<TXEdit>("xedPort", GroupBox7);
    xedPort->SetXEditStyle(xsInteger);
    edMsgTo = Make<QLineEdit>("edMsgTo", GroupBox7);
    edCAFile = Make<QLineEdit>("edCAFile", GroupBox7);
    // The placeholder is visible only while the field is empty, and tells the user that an empty
    // field means the system's certificates alone.
    edCAFile->setPlaceholderText(QString::fromUtf8("только сертификаты системы"));
    btCAFile = Make<QToolButton>("btCAFile", GroupBox7);
    QHBoxLayout* caRow = PickerRow(edCAFile, btCAFile, "Выбор файла сертификатов");
    cbSSL = Make<QCheckBox>("cbSSL", GroupBox7, QString::fromUtf8("Использовать SSL"));
    cbSSL->setChecked(true);
    cbSendEMail = Make<QCheckBox>("cbSendEMail", GroupBox7,
                                  QString::fromUtf8("Автоматически отправлять сообщение"));
    auto* mailForm = new QFormLayout(GroupBox7);
    // Some platform styles keep form fields at their size hint. This policy lets the fields fill
    // the column under every style.
    mailForm->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    mailForm->addRow(QString::fromUtf8("Пользователь:"), edUserId);
    mailForm->addRow(QString::fromUtf8("Хост:"), edHost);
    mailForm->addRow(QString::fromUtf8("Пароль:"), edPassword);
    mailForm->addRow(QString::fromUtf8("Порт:"), xedPort);
    mailForm->addRow(QString::fromUtf8("Адрес для посылки:"), edMsgTo);
    mailForm->addRow(QString::fromUtf8("Сертификаты УЦ:"), caRow);
    // A row with a single widget spans both columns, which suits a check box that carries its own
    // caption.
    mailForm->addRow(cbSSL);
    mailForm->addRow(cbSendEMail);

    // Side by side: one above the other they do not fit the window's least height.
    auto* columns = new QHBoxLayout;
    // Equal stretches split the width in half. AlignTop keeps each box at its own height; without
    // it the shorter box would be drawn out to match the taller one.
    columns->addWidget(general, 1, Qt::AlignTop);
    columns->addWidget(GroupBox7, 1, Qt::AlignTop);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(columns);
    // Takes the height left over, so the columns stay at the top when the window grows.
    layout->addStretch(1);

    // Each call places its second control right after its first, so the calls form a chain and
    // have to stay in this order. To insert a control X between A and B, replace the pair A, B
    // with A, X and X, B. The controls must already share a window, so the chain comes after they
    // are all created.
    QWidget::setTabOrder(edOrgCTOName, edOrgCTOINN);
    QWidget::setTabOrder(edOrgCTOINN, edContactPhone);
    QWidget::setTabOrder(edContactPhone, edContactEMail);
    QWidget::setTabOrder(edContactEMail, edContactPerson);
    QWidget::setTabOrder(edContactPerson, SpeedButton3);
    QWidget::setTabOrder(SpeedButton3, edResultFolder);
    QWidget::setTabOrder(edResultFolder, Button4);
    QWidget::setTabOrder(Button4, cbPortRs);
    QWidget::setTabOrder(cbPortRs, edUserId);
    QWidget::setTabOrder(edUserId, edHost);
    QWidget::setTabOrder(edHost, edPassword);
    QWidget::setTabOrder(edPassword, xedPort);
    QWidget::setTabOrder(xedPort, edMsgTo);
    QWidget::setTabOrder(edMsgTo, edCAFile);
    QWidget::setTabOrder(edCAFile, btCAFile);
    QWidget::setTabOrder(btCAFile, cbSSL);
    QWidget::setTabOrder(cbSSL, cbSendEMail);
}

void TfoTavrelMain::BuildTestPage(QWidget* page) {
    btStart = Make<QPushButton>("btStart", page, QString::fromUtf8("&1.Выполнить"));
    btSave = Make<QPushButton>("btSave", page, QString::fromUtf8("&2.Сохранить"));
    // There is nothing to save before a run. btStartClick turns the button on once a report has
    // been produced, and off again at the next start.
    btSave->setEnabled(false);
    cbSaveArc = Make<QCheckBox>("cbSaveArc", page, QString::fromUtf8("Сохранить архив ФН."));
    cbFullDocs = Make<QCheckBox>("cbFullDocs", page,
                                 QString::fromUtf8("Полные документы (с позициями чеков)"));
    cbFullDocs->setToolTip(QString::fromUtf8(
        "Каждый документ целиком, как его хранит ФН: чеки с наименованиями, количествами и НДС. "
        "Выгрузка идет в несколько раз дольше."));
    cbFullDocs->setEnabled(false);  // with the archive box
    btBreak = Make<QPushButton>("btBreak", page, QString::fromUtf8("&3.Прервать"));
    // A hidden widget takes no room in the row below, so the other buttons close up until it is
    // shown.
    btBreak->hide();
    btBreak->setEnabled(false);  // only a running download can be aborted
    cbPresent = Make<QCheckBox>("cbPresent", page, QString::fromUtf8("ФН подключен"));
    cbPresent->setChecked(true);
    // Hidden but still read: btStartClick copies its checked state into the header of the report,
    // so the initial check mark above reaches every report unless something changes it.
    cbPresent->hide();
    cardSummary = new TSummaryCard(page);
    memProtocol = MakeMemo("memProtocol", page);
    ProgressBar1 = Make<QProgressBar>("ProgressBar1", page);
    // Puts the bar in the same resting state that btStartClick returns it to after a run. It comes
    // after the bar has been created.
    RestProgressBar();

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btStart);
    buttons->addWidget(btSave);
    buttons->addSpacing(16);
    buttons->addWidget(cbSaveArc);
    buttons->addWidget(cbFullDocs);
    buttons->addWidget(btBreak);
    buttons->addWidget(cbPresent);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(buttons);
    layout->addWidget(cardSummary);
    // The only stretch in this column: the protocol takes all the spare height, while the buttons,
    // the card and the bar keep theirs.
    layout->addWidget(memProtocol, 1);
    layout->addWidget(ProgressBar1);

    // cbPresent is left out of the chain because it stays hidden.
    QWidget::setTabOrder(btStart, btSave);
    QWidget::setTabOrder(btSave, cbSaveArc);
    QWidget::setTabOrder(cbSaveArc, cbFullDocs);
    QWidget::setTabOrder(cbFullDocs, btBreak);
    QWidget::setTabOrder(btBreak, memProtocol);
}

void TfoTavrelMain::BuildViewerPage(QWidget* page) {
    edSrcName = Make<QLineEdit>("edSrcName", page);
    edSrcName->setPlaceholderText(QString::fromUtf8("путь к файлу *.tst или *.faf"));
    // Enter opens the text of the field directly and shows no file dialog, unlike btPrnClick. With
    // an empty field it ends in the request for a file name made by OpenViewedFile.
    connect(edSrcName, &QLineEdit::returnPressed, this, &TfoTavrelMain::OpenTypedFile);
    btPrn = Make<QPushButton>("btPrn", page, QString::fromUtf8("Открыть"));
    cardViewed = new TSummaryCard(page);
    // The test page has a card of the same class, so this one gets a name of its own to be found
    // by.
    cardViewed->setObjectName(QStringLiteral("ViewedCard"));
    memProtocol1 = MakeMemo("memProtocol1", page);
    ProgressBar2 = Make<QProgressBar>("ProgressBar2", page);
    ProgressBar2->setRange(0, 10);
    // Moves the bar to its state before the first step, where it shows no progress at all; a value
    // of 0 would count as a started run.
    ProgressBar2->reset();

    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QString::fromUtf8("Имя файла:"), page));
    row->addWidget(edSrcName, 1);
    row->addWidget(btPrn);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(row);
    layout->addWidget(cardViewed);
    layout->addWidget(memProtocol1, 1);
    layout->addWidget(ProgressBar2);

    QWidget::setTabOrder(edSrcName, btPrn);
    QWidget::setTabOrder(btPrn, memProtocol1);
}

void TfoTavrelMain::BuildArchivesPage(QWidget* page) {
    pgArchives = new TArchivesPage(page);
    // A drive's last report, taken from the store, opens as a file chosen in the viewer does.
    connect(pgArchives, &TArchivesPage::reportOpened, this, [this](const QString& file) {
        // The page is switched first, so that a message or a print preview raised by
        // OpenViewedFile appears over the viewer and not over the archive list.
        PageControl1->setCurrentIndex(kViewerPage);
        OpenViewedFile(file);
    });
    auto* layout = new QVBoxLayout(page);
    // Without this the default margins of the layout would put an extra frame around the page
    // inside its tab.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pgArchives);
}

void TfoTavrelMain::BuildAboutPage(QWidget* page) {
    lblAppName = Make<QLabel>("lblAppName", page);
    QFont big = lblAppName->font();
    // Scaled from the current font and not set to a fixed size, so the title follows the system
    // setting: 10 points give 14. The fractional variant keeps sizes such as 12.6, which come from
    // 9 points.
    big.setPointSizeF(big.pointSizeF() * 1.4);
    big.setBold(true);
    lblAppName->setFont(big);
    lblAppVer = Make<QLabel>("lblAppVer", page);
    // Not made by MakeMemo, because this is running text: it keeps the proportional font and wraps
    // at the width of the window.
    memReadme = Make<QPlainTextEdit>("memReadme", page);
    memReadme->setReadOnly(true);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(lblAppName);
    layout->addWidget(lblAppVer);
    layout->addWidget(memReadme, 1);
}

}  // namespace tavrel::shell
