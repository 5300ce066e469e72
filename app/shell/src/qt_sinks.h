// The window's memo and progress bar behind the plain interfaces of the test and the documents.
#pragma once

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <string_view>

#include "tavrel/line_sink.h"
#include "tavrel/progress.h"

namespace tavrel::shell {

class MemoLines final : public LineSink {
public:
    explicit MemoLines(QPlainTextEdit& memo) : memo_(memo) {}
    void Line(std::string_view text) override {
        memo_.appendPlainText(QString::fromUtf8(text.data(), qsizetype(text.size())));
    }

private:
    QPlainTextEdit& memo_;
};

// Moves the bar and lets the window repaint without taking user input; the test run throws that
// input away at its end (InputBlocker), so that nothing starts a second test or closes the window
// under it, then or later.
class BarProgress final : public Progress {
public:
    explicit BarProgress(QProgressBar& bar) : bar_(bar) {}
    void Start(int maximum) override {
        bar_.setRange(0, maximum > 0 ? maximum : 1);
        bar_.setValue(0);
        Repaint();
    }
    void Advance() override {
        if (bar_.value() < bar_.maximum()) bar_.setValue(bar_.value() + 1);
        Repaint();
    }
    void Complete() override {
        bar_.setValue(bar_.maximum());
        Repaint();
    }

private:
    static void Repaint() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }
    QProgressBar& bar_;
};

}  // namespace tavrel::shell
