// The window's message boxes. Every box of the window and its dialogs goes through one
// replaceable handler: the program shows a QMessageBox, tests answer it themselves. The library
// prompt (quillet/prompt.h) is routed here too once InstallLibraryPrompt has run.
#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>

class QWidget;

namespace tavrel::shell {

// Caption of the window's own warnings and questions.
inline constexpr const char* kBoxCaption = "ВНИМАНИЕ";

struct BoxRequest {
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::Warning;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
};

using BoxHandler = std::function<QMessageBox::StandardButton(QWidget* owner, const BoxRequest&)>;

// Replaces the handler; an empty one restores the QMessageBox. Returns the previous handler.
BoxHandler SetBoxHandler(BoxHandler handler);

// Shows a box owned by `owner` (application-modal) and returns the button pressed.
QMessageBox::StandardButton ShowBox(QWidget* owner, const BoxRequest& request);

// A warning with the window's caption and an OK button.
void Warn(QWidget* owner, const QString& text, QMessageBox::Icon icon = QMessageBox::Warning);

// Routes the libraries' prompts (captions "В Н И М А Н И Е") to ShowBox.
void InstallLibraryPrompt();

}  // namespace tavrel::shell
