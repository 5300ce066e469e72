#include "tavrel/shell/xedit.h"

#include <QKeyEvent>
#include <QSignalSpy>

#include "shell_fixture.h"
#include "tavrel/shell/regional_locale.h"

namespace {

using namespace tavrel::shell;

struct KeyCase {
    const char* what;
    TXEditStyle style;
    const char* validChars;
    int key;
    const char* text;
    Qt::KeyboardModifiers modifiers;
    const char* expected;  // the edit's text after the key, starting from "12"
    bool refused;
};

const Qt::KeyboardModifiers kNone = Qt::NoModifier;
const Qt::KeyboardModifiers kKeypad = Qt::KeypadModifier;

// The regional separators are the Russian defaults: '.' date, ':' time, ',' decimal.
const KeyCase kKeys[] = {
    {"integer digit", xsInteger, "", Qt::Key_7, "7", kNone, "127", false},
    {"integer minus", xsInteger, "", Qt::Key_Minus, "-", kNone, "12", true},
    {"integer point", xsInteger, "", Qt::Key_Period, ".", kNone, "12", true},
    {"integer backspace", xsInteger, "", Qt::Key_Backspace, "\b", kNone, "1", false},
    {"float comma", xsFloat, "", Qt::Key_Comma, ",", kNone, "12,", false},
    {"float typed point", xsFloat, "", Qt::Key_Period, ".", kNone, "12", true},
    {"float keypad decimal", xsFloat, "", Qt::Key_Period, ".", kKeypad, "12,", false},
    {"float keypad digit", xsFloat, "", Qt::Key_3, "3", kKeypad, "123", false},
    {"integer keypad decimal", xsInteger, "", Qt::Key_Period, ".", kKeypad, "12", true},
    {"date separator", xsDate, "", Qt::Key_Period, ".", kNone, "12.", false},
    {"date refuses time separator", xsDate, "", Qt::Key_Colon, ":", kNone, "12", true},
    {"time separator", xsTime, "", Qt::Key_Colon, ":", kNone, "12:", false},
    {"date-time both separators", xsDateTime, "", Qt::Key_Colon, ":", kNone, "12:", false},
    {"date-time letter", xsDateTime, "", Qt::Key_A, "a", kNone, "12", true},
    {"alpha letter", xsAlpha, "", Qt::Key_Z, "z", kNone, "12z", false},
    {"alpha digit", xsAlpha, "", Qt::Key_5, "5", kNone, "12", true},
    {"alpha Cyrillic", xsAlpha, "", 0x0436, "ж", kNone, "12", true},
    {"alphanumeric digit", xsAlphaNum, "", Qt::Key_5, "5", kNone, "125", false},
    {"all Cyrillic", xsAll, "", 0x0436, "ж", kNone, "12ж", false},
    {"hex lower", xsHex, "", Qt::Key_A, "a", kNone, "12a", false},
    {"hex beyond F", xsHex, "", Qt::Key_G, "G", kNone, "12", true},
    {"user empty refuses backspace", xsUser, "", Qt::Key_Backspace, "\b", kNone, "12", true},
    {"user empty refuses digit", xsUser, "", Qt::Key_3, "3", kNone, "12", true},
    {"user hex set accepts F", xsUser, "0123456789ABCDEFabcdef", Qt::Key_F, "F", kNone, "12F",
     false},
    {"user hex set refuses g", xsUser, "0123456789ABCDEFabcdef", Qt::Key_G, "g", kNone, "12", true},
    {"user hex set backspace", xsUser, "0123456789ABCDEFabcdef", Qt::Key_Backspace, "\b", kNone,
     "1", false},
    {"key without text passes", xsUser, "", Qt::Key_Home, "", kNone, "12", false},
};

class XEditKeys : public shell_fixture::ShellTest {};

TEST_F(XEditKeys, FilterTypedCharactersByStyle) {
    for (const KeyCase& c : kKeys) {
        for (bool beep : {true, false}) {
            TXEdit edit;
            edit.SetXEditStyle(c.style);
            edit.SetValidChars(QString::fromUtf8(c.validChars));
            edit.SetBeepOnErr(beep);
            edit.setText(QStringLiteral("12"));
            QSignalSpy refused(&edit, &TXEdit::keyRefused);
            QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers, QString::fromUtf8(c.text));
            QApplication::sendEvent(&edit, &press);
            SCOPED_TRACE(c.what);
            EXPECT_EQ(edit.text().toStdString(), c.expected);
            ASSERT_EQ(refused.count(), c.refused ? 1 : 0);
            if (c.refused) {
                EXPECT_EQ(refused.first().at(0).toBool(), beep);
            }
        }
    }
}

TEST_F(XEditKeys, DefaultsAndPastedTextIsNotFiltered) {
    TXEdit edit;
    EXPECT_EQ(edit.Style(), xsAll);
    EXPECT_TRUE(edit.ValidChars().isEmpty());
    EXPECT_TRUE(edit.BeepOnErr());

    edit.SetXEditStyle(xsInteger);
    edit.setText(QStringLiteral("abc"));  // set by the program
    EXPECT_EQ(edit.text(), QStringLiteral("abc"));
    edit.clear();
    edit.insert(QStringLiteral("x-1"));  // what a paste does
    EXPECT_EQ(edit.text(), QStringLiteral("x-1"));
}

TEST_F(XEditKeys, SeparatorsFollowTheUsersLocale) {
    struct LocaleCase {
        QLocale locale;
        char date, time, decimal;
    };
    const LocaleCase cases[] = {
        {QLocale(QLocale::Russian, QLocale::Russia), '.', ':', ','},
        {QLocale(QLocale::English, QLocale::UnitedStates), '/', ':', '.'},
        {QLocale(QLocale::German, QLocale::Germany), '.', ':', ','},
    };
    for (const LocaleCase& c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        const quillet::RegionalSettings r = RegionalFromLocale(c.locale);
        EXPECT_EQ(r.dateSeparator, c.date);
        EXPECT_EQ(r.timeSeparator, c.time);
        EXPECT_EQ(r.decimalSeparator, c.decimal);
    }

    // An edit made under an American locale takes its separators.
    quillet::SetRegionalSettings(
        RegionalFromLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
    TXEdit amount, date;
    quillet::SetRegionalSettings({});
    amount.SetXEditStyle(xsFloat);
    date.SetXEditStyle(xsDate);
    for (auto [edit, accepted, refused] :
         {std::tuple{&amount, u'.', u','}, std::tuple{&date, u'/', u'.'}}) {
        EXPECT_TRUE(edit->Accepts(QChar(accepted)));
        EXPECT_FALSE(edit->Accepts(QChar(refused)));
    }
}

}  // namespace
