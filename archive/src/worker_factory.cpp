// The factory that sessions use unless a test installs its own.
#include "workers.h"

namespace sorrel {

SessionFactory DefaultSessionFactory() {
    return [](Family family, const SessionParams& params) {
        return family == Family::Archive ? MakeArchiveWorker(params)
                                         : MakeNotificationWorker(params);
    };
}

}  // namespace sorrel
