// The save dialog filled in as a technician does: every field its checks ask for.
#pragma once

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <string>

#include "tavrel/shell/save_tst_form.h"

namespace save_form_fill {

template <typename W>
W* Child(const QObject& parent, const char* name) {
    W* child = parent.findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// Every field but the mail's, and the report file `tstName`.
inline void Fill(tavrel::shell::TSaveTSTForm& dialog, const std::string& tstName) {
    auto set = [&](const char* name, const char* text) {
        Child<QLineEdit>(dialog, name)->setText(QString::fromUtf8(text));
    };
    set("xedFNNum", "9999078900012345");
    Child<QComboBox>(dialog, "cbKKMModel")->setEditText(QString::fromUtf8("АТОЛ 11Ф"));
    set("xedKMMNum", "0000123456012345");
    set("edOrgUserName", "ООО \"Ромашка\"");
    set("edOrgUserINN", "7707083893");
    set("edPerson", "Иванов И.И.");
    set("edContactPhone", "+7 495 000-00-00");
    set("edContactEmail", "cto@example.ru");
    Child<QPlainTextEdit>(dialog, "memNotes")->setPlainText(QString::fromUtf8("Не печатает"));
    set("xedDateErr", "16.12.2026 10:30");
    Child<QComboBox>(dialog, "cbLivePhase")->setCurrentIndex(2);
    Child<QLineEdit>(dialog, "edTSTName")->setText(QString::fromStdString(tstName));
}

}  // namespace save_form_fill
