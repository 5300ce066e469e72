/*
 * Sends one saved report by mail on a separate thread and collects the result by joining it.
 */
#include "mail_job.h"

namespace tavrel::shell {

MailJob::MailJob(documents::SaveForm form, documents::SaveMail mail) {
    thread_ = std::thread([this, form = std::move(form), mail = std::move(mail)] {
        sent_ = documents::SendSavedReport(form, mail, failure_, &stop_);
        // Set last: once Done() is true, the result is already written.
        done_ = true;
    });
}

MailJob::~MailJob() {
    Stop();
    if (thread_.joinable()) thread_.join();
}

bool MailJob::Finish(std::string& failure) {
    if (thread_.joinable()) thread_.join();
    failure = failure_;
    return sent_;
}

}  // namespace tavrel::shell
