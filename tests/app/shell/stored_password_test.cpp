// The window and a stored mail password that cannot be opened (its key file damaged): the user is
// told once, and leaving pages or closing never writes the empty value over the stored one.
#include <QFile>
#include <QTabWidget>

#include "shell_fixture.h"
#include "tavrel/shell/main_window.h"

namespace {

using tavrel::shell::TfoTavrelMain;

class StoredPassword : public shell_fixture::ShellTest {};

TEST_F(StoredPassword, UnreadablePasswordIsReportedOnceAndKept) {
    StoreOptions([](tavrel::TAppOptions& o) {
        o.Host = "smtp.example.ru";
        o.Password = "s3cr3t";
    });
    const QString stored = Raw().value("eml/Password").toString();
    QFile key(QString::fromStdString(Folder()) + "Tavrel/tavrel.key");
    ASSERT_TRUE(key.open(QIODevice::WriteOnly | QIODevice::Truncate));
    key.write("damaged");
    key.close();
    {
        TfoTavrelMain w;
        auto* pages = w.findChild<QTabWidget*>(QStringLiteral("PageControl1"));
        ASSERT_NE(pages, nullptr);
        pages->setCurrentIndex(tavrel::shell::kSettingsPage);
        pages->setCurrentIndex(tavrel::shell::kViewerPage);  // saves the settings page
        EXPECT_TRUE(w.close());
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QString::fromUtf8(tavrel::kPasswordUnreadableMessage));
    EXPECT_EQ(Raw().value("eml/Password").toString(), stored);
    EXPECT_EQ(tavrel::LoadOptions().Host, "smtp.example.ru");
}

}  // namespace
