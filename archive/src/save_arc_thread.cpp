// Placeholder until the archive download worker lands: sessions of this family cannot open.
#include "workers.h"

namespace sorrel {

std::unique_ptr<TSaveThread> MakeArchiveWorker(const SessionParams&) {
    return nullptr;
}

}  // namespace sorrel
