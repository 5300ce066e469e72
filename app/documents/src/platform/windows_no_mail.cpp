// Mail on Windows: the SMTP client is libcurl, which has no package for the cross compiler, so
// the Windows build sends no mail and says where the saved report is, for the user's own mail
// program. Composing (mail_compose.cpp) is the same on both systems.
#include <string>

#include "tavrel/documents/mail.h"

namespace tavrel::documents {

int SendMail(const MailServer&, const MailMessage& message, std::string* failure,
             const std::atomic<bool>*) {
    if (failure) {
        *failure = "Отправка почты в версии для Windows недоступна.";
        for (const std::string& file : message.attachmentFiles)
            *failure += " Отчет сохранен в файле \"" + file + "\": отправьте его своей почтовой "
                        "программой.";
    }
    return -1;
}

}  // namespace tavrel::documents
