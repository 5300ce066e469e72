// The download workers of this build, one file each: the archive download (save_arc_thread.cpp)
// and the marking-notification download (save_mc_thread.cpp). Each returns the opened worker
// (whatever state its opening left) or null when none can be made.
#pragma once

#include <memory>

#include "session_worker.h"

namespace sorrel {

std::unique_ptr<TSaveThread> MakeArchiveWorker(const SessionParams& params);
std::unique_ptr<TSaveThread> MakeNotificationWorker(const SessionParams& params);

}  // namespace sorrel
