// TXEdit: a one-line edit that filters the characters typed into it by a style (digits, a date
// or time, a decimal number, letters, a given character set, hexadecimal digits, or anything).
// Only typed characters are filtered: pasted text and text set by the program are taken as they
// are. Keys without text (arrows, Delete, Home) and control characters (Backspace, Enter, the
// Ctrl shortcuts) always pass, except in style xsUser with no valid characters, which refuses
// every character key.
#pragma once

#include <QLineEdit>
#include <QString>

namespace tavrel::shell {

enum TXEditStyle {
    xsDate,
    xsTime,
    xsDateTime,
    xsInteger,
    xsFloat,
    xsAlpha,
    xsAlphaNum,
    xsAll,
    xsUser,
    xsHex,
};

class TXEdit : public QLineEdit {
    Q_OBJECT
public:
    // Takes the regional separators (quillet/regional.h) as they are now.
    explicit TXEdit(QWidget* parent = nullptr);

    const QString& ValidChars() const { return validChars_; }
    TXEditStyle Style() const { return style_; }
    bool BeepOnErr() const { return beepOnErr_; }
    void SetValidChars(const QString& chars);
    void SetXEditStyle(TXEditStyle style);
    void SetBeepOnErr(bool beep);

    // Whether the style lets character `c` in (the keypad's decimal key already translated).
    bool Accepts(QChar c) const;

signals:
    // A typed key was refused; `beeped` tells whether the beep sounded.
    void keyRefused(bool beeped);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString validChars_;
    TXEditStyle style_ = xsAll;
    bool beepOnErr_ = true;
    QChar dateSeparator_, timeSeparator_, decimalSeparator_;
};

}  // namespace tavrel::shell
