#include "tavrel/shell/xedit.h"

#include <QApplication>
#include <QKeyEvent>

#include "quillet/regional.h"

namespace tavrel::shell {

namespace {

// ASCII classification: Cyrillic and other letters count as neither letters nor digits.
bool IsDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}
bool IsLetter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}
bool IsControl(QChar c) {
    return c.unicode() < 0x20 || c.unicode() == 0x7F;
}

}  // namespace

TXEdit::TXEdit(QWidget* parent) : QLineEdit(parent) {
    const quillet::RegionalSettings regional = quillet::GetRegionalSettings();
    dateSeparator_ = QChar::fromLatin1(regional.dateSeparator);
    timeSeparator_ = QChar::fromLatin1(regional.timeSeparator);
    decimalSeparator_ = QChar::fromLatin1(regional.decimalSeparator);
}

void TXEdit::SetValidChars(const QString& chars) {
    validChars_ = chars;
    update();
}

void TXEdit::SetXEditStyle(TXEditStyle style) {
    if (style == style_) return;
    style_ = style;
    update();
}

void TXEdit::SetBeepOnErr(bool beep) {
    if (beep == beepOnErr_) return;
    beepOnErr_ = beep;
    update();
}

bool TXEdit::Accepts(QChar c) const {
    if (style_ == xsUser)
        return !validChars_.isEmpty() && (IsControl(c) || validChars_.contains(c));
    if (IsControl(c)) return true;
    switch (style_) {
        case xsDate:
            return IsDigit(c) || c == dateSeparator_;
        case xsTime:
            return IsDigit(c) || c == timeSeparator_;
        case xsDateTime:
            return IsDigit(c) || c == dateSeparator_ || c == timeSeparator_;
        case xsInteger:
            return IsDigit(c);
        case xsFloat:
            return IsDigit(c) || c == decimalSeparator_;
        case xsAlpha:
            return IsLetter(c);
        case xsAlphaNum:
            return IsLetter(c) || IsDigit(c);
        case xsAll:
            return true;
        case xsHex:
            return IsDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        case xsUser:
            break;
    }
    return false;
}

void TXEdit::keyPressEvent(QKeyEvent* event) {
    QString text = event->text();
    if (text.isEmpty()) {  // navigation and editing keys carry no character
        QLineEdit::keyPressEvent(event);
        return;
    }
    // The keypad's decimal key types the regional separator, whatever the keyboard layout says.
    const bool keypadDecimal = style_ == xsFloat && (event->modifiers() & Qt::KeypadModifier) &&
                               (event->key() == Qt::Key_Period || event->key() == Qt::Key_Comma ||
                                event->key() == Qt::Key_Delete);
    if (keypadDecimal) text = QString(decimalSeparator_);

    bool accepted = true;
    for (QChar c : text) accepted = accepted && Accepts(c);
    if (!accepted) {
        event->accept();  // swallowed: neither typed nor passed to the parent
        if (beepOnErr_) QApplication::beep();
        emit keyRefused(beepOnErr_);
        return;
    }
    if (keypadDecimal) {
        QKeyEvent translated(event->type(), event->key(), event->modifiers(), text,
                             event->isAutoRepeat(), ushort(event->count()));
        QLineEdit::keyPressEvent(&translated);
        event->setAccepted(translated.isAccepted());
        return;
    }
    QLineEdit::keyPressEvent(event);
}

}  // namespace tavrel::shell
