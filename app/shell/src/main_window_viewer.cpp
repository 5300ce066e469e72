// The viewer page: a saved test report as protocol text, an application form as a printed form
// in the print preview.
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include "qt_sinks.h"
#include "quillet/data_files.h"
#include "tavrel/documents/forms.h"
#include "tavrel/documents/forms_render.h"
#include "tavrel/documents/viewer.h"
#include "tavrel/shell/main_window.h"
#include "tavrel/shell/message_box.h"
#include "tavrel/shell/summary_card.h"
#include "tavrel/shell/wait_cursor.h"

namespace tavrel::shell {

namespace doc = tavrel::documents;

void TfoTavrelMain::btPrnClick() {
    const QString typed = edSrcName->text().trimmed();
    // A file typed into the field opens as it is; a folder there is where the dialog starts.
    if (edSrcName->isModified() && !typed.isEmpty() && !QFileInfo(typed).isDir()) {
        OpenTypedFile();
        return;
    }
    const QString name = QFileDialog::getOpenFileName(
        this, QString::fromUtf8("Открытие файлов"),
        typed.isEmpty() ? QString::fromStdString(ResultFolder()) : typed,
        QString::fromUtf8(kViewerFileFilter));
    if (!name.isEmpty()) OpenViewedFile(name);
}

void TfoTavrelMain::OpenTypedFile() {
    OpenViewedFile(edSrcName->text().trimmed());
}

void TfoTavrelMain::OpenViewedFile(const QString& fileName) {
    edSrcName->setText(fileName);
    if (fileName.isEmpty()) {
        Warn(this, QString::fromUtf8("Введите имя файла"), QMessageBox::Critical);
        return;
    }
    doc::ViewOutcome outcome;
    {
        WaitCursor wait;
        memProtocol1->clear();
        MemoLines memo(*memProtocol1);
        doc::OpenViewedFile(fileName.toStdString(), programFolder_, options_.CertConst, memo,
                            outcome);
        memProtocol1->moveCursor(QTextCursor::Start);  // a report is read from its top
    }
    if (outcome.status == doc::ViewStatus::ReportShown)
        cardViewed->ShowSummary(outcome.summary);
    else
        cardViewed->Clear();
    switch (outcome.status) {
        case doc::ViewStatus::ReportShown:
            break;
        case doc::ViewStatus::Ignored:  // a typed name may be anything
            Warn(
                this,
                QString::fromUtf8("Открываются отчеты (*.tst) и заявки (*.faf): %1").arg(fileName));
            break;
        case doc::ViewStatus::FormReady:
            PrintApplicationForm(outcome.form);
            break;
        case doc::ViewStatus::Error:
            Warn(this, QString::fromStdString(outcome.message), QMessageBox::Critical);
            break;
    }
}

void TfoTavrelMain::PrintApplicationForm(const pugi::xml_document& form) {
    std::vector<doc::FormValue> values;
    std::string error;
    if (!doc::ApplicationFormValues(form, values, error)) {
        Warn(this, QString::fromStdString(error), QMessageBox::Critical);
        return;
    }
    const auto found = quillet::FindDataFile(doc::kFormTemplateFile, {programFolder_});
    QString path = QString::fromStdString(found ? found->string()
                                                : programFolder_ + doc::kFormTemplateFile);
    if (!QFileInfo(path).isFile()) {
        Warn(this,
             QString::fromUtf8("Не найден файл шаблона отчета. Укажите место расположения файла"),
             QMessageBox::Critical);
        path = QFileDialog::getOpenFileName(
            this, QString::fromUtf8("Открытие тестового файла"), path,
            QString::fromUtf8("Шаблоны отчетов (*.fr3);;Все файлы (*)"));
    }
    doc::FormTemplate tmpl;
    if (!tmpl.Load(path.toStdString(), error)) {
        Warn(this, QString::fromStdString(error), QMessageBox::Critical);
        return;
    }
    doc::FillTemplate(tmpl, values);
    if (formPreview_) {
        formPreview_(tmpl);
    } else {
        ShowFormPreview(tmpl);
    }
}

void TfoTavrelMain::ShowFormPreview(const doc::FormTemplate& tmpl) {
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog preview(&printer, this);
    preview.setWindowTitle(QString::fromUtf8("Заявка на предварительное тестирование ФН"));
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [&](QPrinter* device) {
        std::string error;
        if (!doc::RenderForm(tmpl, *device, error))
            Warn(this, QString::fromStdString(error), QMessageBox::Critical);
    });
    preview.resize(900, 700);
    preview.exec();
}

}  // namespace tavrel::shell
