// A control created with its parent and its object name (the name the tests and the layout know
// it by).
#pragma once

#include <QString>
#include <QWidget>
#include <utility>

namespace tavrel::shell {

template <typename W, typename... Args>
W* Make(const char* name, QWidget* parent, Args&&... args) {
    W* w = new W(std::forward<Args>(args)..., parent);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

}  // namespace tavrel::shell
