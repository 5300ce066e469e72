// Placeholder until the notification download worker lands: sessions of this family cannot open.
#include "workers.h"

namespace sorrel {

std::unique_ptr<TSaveThread> MakeNotificationWorker(const SessionParams&) {
    return nullptr;
}

}  // namespace sorrel
