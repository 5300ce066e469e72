// What the SMTP exchange said, as far as a failure report needs it: the last command (its verb,
// and the address of a RCPT), the server's last reply, and whether the whole message went out.
// Fed from libcurl's protocol trace; the arguments of AUTH and the lines that follow it (the
// login in base64) are never kept.
#pragma once

#include <curl/curl.h>

#include <string>
#include <string_view>

#include "tavrel/documents/mail.h"

namespace tavrel::documents {

class SmtpDialogue {
public:
    void Sent(std::string_view lines);      // commands, as the trace shows them
    void Received(std::string_view lines);  // replies
    void MessageSent() { messageSent_ = true; }

    const std::string& command() const { return command_; }
    const std::string& argument() const { return argument_; }
    // The last complete reply ("550 5.1.1 <a@x.org>: User unknown"), continuation lines joined
    // with blanks; empty when none came.
    const std::string& reply() const { return reply_; }
    // The reply's code (550), 0 when none.
    int code() const;
    // The message went out whole and the server has said nothing since.
    bool Unanswered() const { return messageSent_ && !answered_; }

private:
    std::string command_, argument_, reply_, pending_;
    bool messageSent_ = false;
    bool answered_ = false;
    bool quitting_ = false;
};

// What went wrong, for the user: the cause in words, the server's own reply where it gave one,
// and what to do where the user can act. `detail` is libcurl's message.
std::string FailureText(CURLcode code, long verifyResult, const MailServer& server,
                        const SmtpDialogue& dialogue, const char* detail);

}  // namespace tavrel::documents
