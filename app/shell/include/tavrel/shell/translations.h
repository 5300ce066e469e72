// Qt's own Russian texts for its standard buttons and dialogs (Да/Нет, ОК/Отмена, the file,
// folder and font dialogs): the program speaks Russian only, whatever the system's language.
#pragma once

class QCoreApplication;

namespace tavrel::shell {

// Loads Qt's Russian translations (Debian package qt6-translations-l10n) into the application;
// false when they are not installed (the standard texts then stay English).
bool InstallQtTranslations(QCoreApplication& app);

}  // namespace tavrel::shell
