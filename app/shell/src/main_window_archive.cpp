// The archive download after a test, through the archive library's C interface: the worker
// thread writes the file, the window polls its state with a timer and stays usable meanwhile so
// that "&3.Прервать" can be pressed.
#include <QCheckBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <array>
#include <filesystem>

#include "sorrel/sorrel.h"
#include "tavrel/documents/save.h"
#include "tavrel/keeping.h"
#include "tavrel/shell/archive_estimate.h"
#include "tavrel/shell/main_window.h"
#include "tavrel/shell/message_box.h"

namespace tavrel::shell {

namespace {

// The archive file: the result folder joined with the drive number, made safe as a file name
// (the number comes from the drive).
std::string ArchiveFileName(const std::string& folder, const char* fnNumber) {
    const std::string file = documents::FileNameNumber(fnNumber) + ".fnc";
    if (folder.empty()) return file;
    const std::u8string joined =
        (std::filesystem::path(std::u8string(folder.begin(), folder.end())) /
         std::u8string(file.begin(), file.end()))
            .u8string();
    return std::string(joined.begin(), joined.end());
}

}  // namespace

ulong32 TfoTavrelMain::DownloadArchive() {
    FNA_Close_Session();  // whatever an earlier run left
    if (const QString problem = PrepareResultFolder(); !problem.isEmpty()) {
        const QString text = QString::fromUtf8("Выгрузка архива ФН не выполнена: ") + problem;
        SetStatus(0, text);
        MemoLine(text);
        return kArchiveNotDone;
    }
    SessionInfo info{};
    const std::string appText = std::string(kTitleLine) + " " + version_.toStdString();
    std::string fileName;
    if (FNA_Open_Session(options_.Port.c_str(), appText.c_str(), &info) == SORREL_OK) {
        const std::uint32_t count = info.LastDocNumber;
        const QDateTime started = QDateTime::currentDateTime();
        ProgressBar1->setRange(0, int(std::min<std::uint32_t>(count, INT32_MAX)));
        ProgressBar1->setValue(0);
        info.FnNumber[sizeof info.FnNumber - 1] = '\0';
        fileName = ArchiveFileName(ResultFolder(), info.FnNumber);
        if (!MayWriteArchive(fileName)) {
            const QString text =
                QString::fromUtf8("Выгрузка архива ФН не выполнена: файл %1 уже существует")
                    .arg(QString::fromStdString(fileName));
            SetStatus(0, text);
            MemoLine(text);
            FNA_Close_Session();
            return kArchiveNotDone;
        }

        // Resumable: a download into this file that stopped (the cable, the power, an abort)
        // goes on from where it stopped.
        const std::int32_t startResult =
            FNA_Start_Resumable(1, count, fileName.c_str(),
                                options_.FullDocuments ? SORREL_OPTION_FULL_DOCUMENTS : 0);
        // 11: nothing to download (count 0), the file holds its header and is complete.
        if (startResult != SORREL_OK && startResult != SORREL_NO_MORE_DATA) {
            Warn(this, startResult == SORREL_FILE_ERROR
                           ? QString::fromUtf8(
                                 "Недопустимое имя файла или закрыт доступ к указанной папке")
                           : QString::fromUtf8("Изменился ФН или возникла фатальная "
                                               "неисправность, выполните \"Подключение\" заново!"));
            FNA_Close_Session();
            return kArchiveFailed;
        }

        const QString begin = QString::fromUtf8("Начало выгрузки архива ФН ...");
        SetStatus(0, begin);
        MemoLine(QString());
        MemoLine(begin);
        if (options_.FullDocuments)
            MemoLine(QString::fromUtf8("Документы целиком, чеки с позициями"));
        ResumeInfo resume{};
        std::array<char, 512> resumeText{};
        FNA_GetResume(&resume, resumeText.data(), std::uint16_t(resumeText.size()));
        if (resumeText[0] != '\0') {
            SetStatus(0, QString::fromUtf8(resumeText.data()));
            MemoLine(QString::fromUtf8(resumeText.data()));
        }
        // The estimate counts what this run reads.
        const std::uint32_t before =
            resume.Outcome == SORREL_RESUME_CONTINUED ? resume.FromDocument - 1 : 0;
        repaint();

        QElapsedTimer estimateClock;
        estimateClock.start();
        std::uint32_t done = 0;
        QEventLoop loop;
        QTimer timer;
        timer.setInterval(pollInterval_);
        auto poll = [&] {
            const std::int32_t state = FNA_GetState(&done);
            ProgressBar1->setValue(int(std::min<std::uint32_t>(done, INT32_MAX)));
            const std::uint32_t left = count > done ? count - done : 0;
            const auto estimate = EstimateSecondsLeft(estimateClock.elapsed() / 1000.0,
                                                      done > before ? done - before : 0, left);
            // Until this run has read a document, the status keeps what it began with.
            if (done > before) {
                SetStatus(0, QString::fromUtf8("%1 документов из %2 считано, осталось - %3 секунд")
                                 .arg(done)
                                 .arg(count)
                                 .arg(estimate));
            }
            emit archivePolled(done, count);
            if (done >= count || state != SORREL_OK) loop.quit();
            return done >= count || state != SORREL_OK;
        };
        downloading_ = true;
        btBreak->setEnabled(true);
        cbFullDocs->setEnabled(false);  // the download runs as it began
        if (!poll()) {
            connect(&timer, &QTimer::timeout, &loop, poll);
            pollTimer_ = &timer;
            timer.start();
            loop.exec();
            pollTimer_ = nullptr;
        }
        downloading_ = false;
        btBreak->setEnabled(false);
        cbSaveArcClick();  // the abort button follows the box again
        MemoLine(QString::fromUtf8("Окончание выгрузки архива ФН"));
        MemoLine(QString::fromUtf8("Всего документов: %1").arg(done));
        MemoLine(QString::fromUtf8("Общее время выполнения: ") +
                 FormatDuration(started.secsTo(QDateTime::currentDateTime())));
    }

    std::array<char, 256> message{};
    const std::int32_t state = FNA_GetLastError(message.data(), std::uint16_t(message.size()));
    ulong32 outcome = kArchiveSaved;
    QString text;
    if (state != SORREL_OK && state != SORREL_NO_MORE_DATA) {
        text = QString::fromUtf8(message.data());
        // No session at all (it could not be created) leaves no message of its own.
        if (text.isEmpty())
            text = QString::fromUtf8("Выгрузка архива ФН не выполнена, код %1").arg(state);
        outcome = state == SORREL_ABORTED ? kArchiveNotDone : kArchiveFailed;
    } else {
        text = QString::fromUtf8("Архив сохранен в файле ") + QString::fromStdString(fileName);
    }
    SetStatus(0, text);
    MemoLine(text);
    FNA_Close_Session();  // waits for a worker still closing its file
    if (outcome == kArchiveSaved) {
        for (const std::string& line : keeping::KeepingLines(
                 keeping::KeepWrittenFile(options_, fileName), keeping::WindowKeepingTexts()))
            MemoLine(QString::fromStdString(line));
    }
    abortRequested_ = false;
    return outcome;
}

bool TfoTavrelMain::MayWriteArchive(const std::string& fileName) {
    std::error_code ec;
    const std::filesystem::path path(std::u8string(fileName.begin(), fileName.end()));
    if (!std::filesystem::exists(path, ec)) return true;
    const BoxRequest question{QString::fromUtf8(kBoxCaption),
                              QString::fromUtf8("Файл архива уже существует:\n%1\nЗаменить его?")
                                  .arg(QString::fromStdString(fileName)),
                              QMessageBox::Question, QMessageBox::Yes | QMessageBox::No};
    return ShowBox(this, question) == QMessageBox::Yes;
}

void TfoTavrelMain::btBreakClick() {
    std::uint32_t done = 0;
    // Nothing to abort without a session, nor once its download has ended (or was aborted).
    if (FNA_GetState(&done) != SORREL_OK) return;
    const BoxRequest question{
        QString::fromUtf8(kBoxCaption),
        QString::fromUtf8("Уже прочитанные данные не будут сохранены. Продолжить?"),
        QMessageBox::Question, QMessageBox::Ok | QMessageBox::Cancel};
    if (ShowBox(this, question) != QMessageBox::Ok) return;
    FNA_Abort_Downloading();  // returns once the worker has stopped
    abortRequested_ = true;
    if (pollTimer_ != nullptr) pollTimer_->setInterval(0);  // report the end at once
}

}  // namespace tavrel::shell
