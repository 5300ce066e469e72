// One mail of a saved report in a worker thread of its own, so that the save dialog stays usable
// while the server takes its time. The worker touches nothing of Qt: the dialog polls Done() from
// its own thread, so the hand-over is two atomics and a join (ThreadSanitizer sees all of it).
#pragma once

#include <atomic>
#include <string>
#include <thread>

#include "tavrel/documents/save.h"

namespace tavrel::shell {

class MailJob {
public:
    // Starts at once with copies of the form and the mail settings.
    MailJob(documents::SaveForm form, documents::SaveMail mail);
    // Stops a sending still running and waits for the thread.
    ~MailJob();
    MailJob(const MailJob&) = delete;
    MailJob& operator=(const MailJob&) = delete;

    // Asks the delivery to stop (it looks about once a second).
    void Stop() { stop_ = true; }
    bool Done() const { return done_; }
    // Waits for the thread; whether the mail went out, else `failure` says why.
    bool Finish(std::string& failure);

private:
    std::atomic<bool> stop_{false};
    std::atomic<bool> done_{false};
    bool sent_ = false;    // written by the thread, read after join
    std::string failure_;  // the same
    std::thread thread_;
};

}  // namespace tavrel::shell
