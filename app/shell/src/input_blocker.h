// Throws away the user's input to one window while it works on its own thread (the diagnostic
// test): a click on a disabled button or a tab, or a key, must not wait in the queue and act
// once the work is done. Input to other windows (a message box raised meanwhile) passes.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace tavrel::shell {

class InputBlocker final : public QObject {
public:
    explicit InputBlocker(QWidget& window) : window_(window) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    // Input that arrived while the window repainted without taking input is delivered now, to
    // be dropped here.
    ~InputBlocker() override {
        QCoreApplication::processEvents();
        QCoreApplication::instance()->removeEventFilter(this);
    }
    InputBlocker(const InputBlocker&) = delete;
    InputBlocker& operator=(const InputBlocker&) = delete;

protected:
    bool eventFilter(QObject* target, QEvent* event) override {
        if (!IsInput(event->type())) return false;
        if (auto* widget = qobject_cast<QWidget*>(target)) return widget->window() == &window_;
        if (auto* handle = qobject_cast<QWindow*>(target)) return handle == window_.windowHandle();
        return false;
    }

private:
    static bool IsInput(QEvent::Type type) {
        switch (type) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::Wheel:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::ShortcutOverride:
            case QEvent::Shortcut:
            case QEvent::ContextMenu:
            case QEvent::TouchBegin:
            case QEvent::TouchUpdate:
            case QEvent::TouchEnd:
            case QEvent::TabletPress:
            case QEvent::TabletRelease:
                return true;
            default:
                return false;
        }
    }

    QWidget& window_;
};

}  // namespace tavrel::shell
