// The test run: connection, diagnostic test, protocol text and, when asked, the archive download.
#include <QCheckBox>
#include <QDateTime>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <exception>
#include <optional>

#include "dokar/TDokar.h"
#include "input_blocker.h"
#include "linkor/TFNrs232.h"
#include "qt_sinks.h"
#include "quillet/datetime.h"
#include "tavrel/diagnostic.h"
#include "tavrel/port_check.h"
#include "tavrel/report_summary.h"
#include "tavrel/report_text.h"
#include "tavrel/shell/main_window.h"
#include "tavrel/shell/summary_card.h"
#include "tavrel/shell/wait_cursor.h"

namespace tavrel::shell {

namespace {

TDateTime LocalNow() {
    const QDateTime now = QDateTime::currentDateTime();
    quillet::DateTimeFields f;
    f.year = now.date().year();
    f.month = now.date().month();
    f.day = now.date().day();
    f.hour = now.time().hour();
    f.minute = now.time().minute();
    f.second = now.time().second();
    TDateTime value;
    quillet::TryEncodeDateTime(f, value);
    return value;
}

}  // namespace

bool TfoTavrelMain::ConnectFN() {
    ConnectSettings cs;
    cs.portName = options_.Port;
    cs.programDir = programFolder_;
    cs.serviceByte = options_.ServiceByte;
    cs.waits = connectWaits_;
    cs.readTimeout = readTimeout_;
    cs.owner = static_cast<WindowHandle>(this);
    const ConnectResult r = tavrel::ConnectFN(cs, connection_);
    if (r.ok()) return true;
    const QString text = QString::fromStdString(r.message);
    SetStatus(1, text);
    MemoLine(text);
    if (r.status == ConnectStatus::NoPort)
        SetStatus(0, QString::fromUtf8("Выберите порт адаптера на странице \"Параметры\"."));
    // A port that does not open: why, after the driver's number.
    if (r.status == ConnectStatus::DriverError && r.errCode >= 0x100 && r.errCode < 0x200) {
        const QStringList why = PortProblem();
        for (const QString& line : why) MemoLine(line);
        SetStatus(0, why.join(QLatin1Char(' ')));
    }
    return false;
}

QStringList TfoTavrelMain::PortProblem() const {
    QStringList lines;
    const std::string device = TFNrs232::DevicePathOf(options_.Port);
    for (const std::string& line : usb::DescribePortProblem(usb::CheckPort(device)))
        lines << QString::fromStdString(line);
    return lines;
}

QString TfoTavrelMain::SilentDriveAdvice() const {
    const std::string device = TFNrs232::DevicePathOf(options_.Port);
    QStringList lines;
    for (const std::string& line : usb::SilentDriveAdvice(device, usb::PortHolders(device)))
        lines << QString::fromStdString(line);
    return lines.join(QLatin1Char(' '));
}

void TfoTavrelMain::btStartClick() {
    if (busy_) return;
    SetStatus(0, {});
    archiveState_ = kArchiveNotDone;
    memProtocol->clear();
    options_ = tavrel::LoadOptions();
    options_.IntfKind = 1;
    report_.reset();  // a second run discards an unsaved report without asking
    btSave->setEnabled(false);
    cardSummary->Clear();
    // From here to the end of the protocol the window takes no input (see BarProgress).
    std::optional<InputBlocker> blocked(std::in_place, *this);
    if (!ConnectFN()) return;

    memProtocol->clear();
    const QString running = QString::fromUtf8("Выполняется тестирование...");
    SetStatus(0, running);
    MemoLine(running);
    bool produced = false;
    {
        WaitCursor wait;
        btStart->setEnabled(false);
        busy_ = true;
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        try {
            report_ = std::make_unique<ReportDocument>();
            produced = true;
            ReportHeader header;
            header.started = LocalNow();
            header.ctoName = options_.OrgCTOName;
            header.ctoInn = options_.OrgCTOINN;
            header.person = options_.ContactPerson;
            header.contactPhone = options_.ContactPhone;
            header.contactEMail = options_.ContactEMail;
            header.appTitle = kTitleLine;
            header.appVersion = version_.toStdString();
            header.fnPresent = cbPresent->isChecked();
            BarProgress progress(*ProgressBar1);
            const DiagnosticResult result =
                RunDiagnosticTest(*connection_, progress, header, *report_);
            if (!result.answered) {
                MemoLine(QString());
                // The protocol memo is the report's text: the hint goes to the status bar.
                SetStatus(0, QString::fromUtf8("Тестирование завершено, нет связи с ФН. ") +
                                 SilentDriveAdvice());
            } else {
                SetStatus(0, QString::fromUtf8("Тестирование завершено"));
            }
            MemoLines memo(*memProtocol);
            if (RenderReportText(memo, *connection_, *report_, false) != RenderResult::Rendered) {
                MemoLine(QString::fromUtf8("Ошибка при формировании отчета, повторите!"));
                produced = false;
            }
            cardSummary->ShowSummary(SummarizeReport(*report_, result.freePages));
            connection_.reset();  // frees the port for the download
            blocked.reset();      // the download can be aborted
            if (cbSaveArc->isChecked()) archiveState_ = DownloadArchive();
        } catch (const std::exception&) {
            MemoLine(QString::fromUtf8("Не удалось создать отчет, ошибка при работе с файлом!"));
            report_.reset();
            cardSummary->Clear();
            produced = false;
        }
        blocked.reset();
        busy_ = false;
        btStart->setEnabled(true);
        RestProgressBar();
        if (produced) btSave->setEnabled(true);
    }
    repaint();
    if (closeAfterRun_) {
        closeAfterRun_ = false;
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    }
}

}  // namespace tavrel::shell
