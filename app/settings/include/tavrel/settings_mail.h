// The mail server and sender of a saved report, taken from the settings: the one mapping that the
// window's save dialog and `tavrel-cli save` both use. It lives in the settings library because
// that library already builds on the documents library (for the certificate constant); the
// documents library stays free of settings and Qt.
#pragma once

#include "tavrel/documents/save.h"
#include "tavrel/settings.h"

namespace tavrel {

// Server: SSL, Host, SmtpPort, UserId, Password and CAFile. Sender: ContactEMail, named
// "ContactPerson ContactPhone".
documents::SaveMail MailFromSettings(const TAppOptions& options);

}  // namespace tavrel
