// Real widgets on the offscreen platform, settings and the archive store in a fresh folder per
// test, and message boxes answered by the test (each one recorded).
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <functional>
#include <string>
#include <vector>

#include "tavrel/settings.h"
#include "tavrel/shell/message_box.h"

namespace shell_fixture {

inline QApplication& App() {
    static int argc = 1;
    static char name[] = "tavrel_shell_tests";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Kept to the end of the process: destroying it among the other statics at exit crashes.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        ASSERT_TRUE(dir_.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.path());
        qputenv("XDG_DATA_HOME", dir_.path().toLocal8Bit());
        previous_ =
            tavrel::shell::SetBoxHandler([this](QWidget*, const tavrel::shell::BoxRequest& r) {
                boxes.push_back(r);
                if (answer) return answer(r);
                // Unless told otherwise: OK to a message, No or Cancel to a question.
                if (r.buttons & QMessageBox::No) return QMessageBox::No;
                if (r.buttons & QMessageBox::Cancel) return QMessageBox::Cancel;
                return QMessageBox::Ok;
            });
    }
    void TearDown() override { tavrel::shell::SetBoxHandler(previous_); }

    // Writes settings as another program (or an earlier session) would.
    static void StoreOptions(const std::function<void(tavrel::TAppOptions&)>& change) {
        tavrel::TAppOptions o = tavrel::LoadOptions();
        change(o);
        ASSERT_TRUE(tavrel::SaveOptions(o));
    }
    static QSettings Raw() {
        return QSettings(QSettings::NativeFormat, QSettings::UserScope, "Tavrel", "CurrentVersion");
    }
    std::string Folder() const { return dir_.path().toStdString() + "/"; }

    std::vector<tavrel::shell::BoxRequest> boxes;
    std::function<QMessageBox::StandardButton(const tavrel::shell::BoxRequest&)> answer;

private:
    QTemporaryDir dir_;
    tavrel::shell::BoxHandler previous_;
};

}  // namespace shell_fixture
