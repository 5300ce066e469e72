// The download workers of this build. The archive (TSaveArcThread) and notification
// (TSaveMcThread) workers register here; until they do, sessions cannot be opened and the open
// functions answer SORREL_NO_SESSION.
#include "session_worker.h"

namespace sorrel {

SessionFactory DefaultSessionFactory() {
    return nullptr;
}

}  // namespace sorrel
