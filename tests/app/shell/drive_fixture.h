// The window against a virtual drive on a pty, named as the settings' port.
#pragma once

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <memory>
#include <string>

#include "fnemu/virtual_drive.h"
#include "save_form_fill.h"
#include "scenario_files.h"
#include "shell_fixture.h"
#include "tavrel/shell/main_window.h"
#include "tavrel/shell/save_tst_form.h"

namespace drive_fixture {

using tavrel::shell::TfoTavrelMain;

// Returned by value, so a test can alter its own copy, such as adding a fault rule, before moving
// it into StartDrive.
inline fnemu::Scenario DefaultScenario() {
    return scenario_files::Default();
}

inline fnemu::Scenario ScenarioFile(const std::string& path) {
    return scenario_files::Load(path);
}

// Looks up a descendant by both type W and object name. A miss is recorded as a test failure but
// does not stop the test, and the caller then gets null.
template <typename W>
W* Child(const QObject& parent, const char* name) {
    W* child = parent.findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

class DriveTest : public shell_fixture::ShellTest {
protected:
    // Starts the drive and names its pty (and the test's folder) in the settings.
    void StartDrive(fnemu::Scenario scenario = DefaultScenario()) {
        const fnemu::DriveOptions options = scenario_files::Options();
        drive_ = std::make_unique<fnemu::VirtualDrive>(std::move(scenario), options);
        std::string error;
        // A failed start leaves here, before the settings are touched.
        ASSERT_TRUE(drive_->Start(&error)) << error;
        StoreOptions([&](tavrel::TAppOptions& o) {
            o.Port = drive_->PortPath();
            o.ResultFolder = Folder();
            o.OrgCTOName = "ООО \"Сервис\"";
            o.OrgCTOINN = "7707083893";
            o.ContactPerson = "Иванов И.И.";
        });
    }

    // The window is created but not shown, and its connect waits are set to none before any test
    // runs.
    std::unique_ptr<TfoTavrelMain> Window() {
        auto w = std::make_unique<TfoTavrelMain>();
        w->SetConnectWaits(tavrel::ConnectWaits::None());
        return w;
    }

    static QString Memo(const QObject& w, const char* name = "memProtocol") {
        return Child<QPlainTextEdit>(w, name)->toPlainText();
    }

    // Runs the test as the technician does.
    static void RunTest(TfoTavrelMain& w) { Child<QPushButton>(w, "btStart")->click(); }

    // Fills the save dialog once it is open and presses "&1.Выполнить".
    void FillAndSaveWhenAsked(const std::string& tstName) {
        // The zero timer fires only once an event loop runs, which the modal dialog's own loop
        // provides. So call this before the action that opens the dialog; tstName is captured by
        // copy because the lambda outlives this call.
        QTimer::singleShot(0, [tstName] {
            tavrel::shell::TSaveTSTForm* dialog = nullptr;
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<tavrel::shell::TSaveTSTForm*>(top); d && d->isVisible())
                    dialog = d;
            // Ends only the lambda, not the test that armed the timer.
            ASSERT_NE(dialog, nullptr);
            save_form_fill::Fill(*dialog, tstName);
            Child<QCheckBox>(*dialog, "cbSendEMail")->setChecked(false);
            Child<QPushButton>(*dialog, "btSave")->click();
        });
    }

    // Null until StartDrive. As a fixture member it outlives the windows held as locals in a test
    // body.
    std::unique_ptr<fnemu::VirtualDrive> drive_;
};

}  // namespace drive_fixture
