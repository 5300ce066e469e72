#include "tavrel/shell/message_box.h"

#include <QApplication>
#include <QThread>
#include <utility>

#include "quillet/prompt.h"

namespace tavrel::shell {

namespace {

BoxHandler& Handler() {
    static BoxHandler handler;
    return handler;
}

QMessageBox::StandardButton RealBox(QWidget* owner, const BoxRequest& r) {
    QMessageBox box(r.icon, r.caption, r.text, r.buttons, owner);
    box.setWindowModality(Qt::ApplicationModal);
    return QMessageBox::StandardButton(box.exec());
}

}  // namespace

BoxHandler SetBoxHandler(BoxHandler handler) {
    return std::exchange(Handler(), std::move(handler));
}

QMessageBox::StandardButton ShowBox(QWidget* owner, const BoxRequest& request) {
    if (Handler()) return Handler()(owner, request);
    return RealBox(owner, request);
}

void Warn(QWidget* owner, const QString& text, QMessageBox::Icon icon) {
    ShowBox(owner, {QString::fromUtf8(kBoxCaption), text, icon, QMessageBox::Ok});
}

void InstallLibraryPrompt() {
    quillet::SetPromptHandler([](const quillet::PromptRequest& p) {
        BoxRequest r;
        r.caption = QString::fromStdString(p.caption);
        r.text = QString::fromStdString(p.text);
        switch (p.icon) {
            case quillet::PromptIcon::Information:
                r.icon = QMessageBox::Information;
                break;
            case quillet::PromptIcon::Question:
                r.icon = QMessageBox::Question;
                break;
            case quillet::PromptIcon::Error:
                r.icon = QMessageBox::Critical;
                break;
            default:
                r.icon = QMessageBox::Warning;
                break;
        }
        const bool yesNo = p.buttons == quillet::PromptButtons::YesNo;
        r.buttons = yesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok;
        // Library code may ask from a worker thread; boxes live on the window's thread.
        QMessageBox::StandardButton answer = QMessageBox::Ok;
        if (QThread::currentThread() == qApp->thread()) {
            answer = ShowBox(QApplication::activeWindow(), r);
        } else {
            QMetaObject::invokeMethod(
                qApp, [&] { answer = ShowBox(QApplication::activeWindow(), r); },
                Qt::BlockingQueuedConnection);
        }
        if (!yesNo) return quillet::PromptAnswer::Ok;
        return answer == QMessageBox::Yes ? quillet::PromptAnswer::Yes : quillet::PromptAnswer::No;
    });
}

}  // namespace tavrel::shell
