#include "tavrel/settings_mail.h"

namespace tavrel {

documents::SaveMail MailFromSettings(const TAppOptions& o) {
    documents::SaveMail mail;
    mail.server.useTls = o.SSL;
    mail.server.host = o.Host;
    mail.server.port = o.SmtpPort;
    mail.server.userName = o.UserId;
    mail.server.password = o.Password;
    mail.server.caFile = o.CAFile;
    mail.senderAddress = o.ContactEMail;
    mail.senderName = o.ContactPerson + " " + o.ContactPhone;
    return mail;
}

}  // namespace tavrel
