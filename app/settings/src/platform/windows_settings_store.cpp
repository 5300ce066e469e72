// The settings store of Windows: the registry (tavrel/settings/registry_store.h). DPAPI keeps the
// passwords' key with the user's account, so there is no key file.
#include "settings_store.h"
#include "tavrel/settings/registry_store.h"

namespace tavrel::settings_store {

StoredValues Load() {
    return settings::LoadFromRegistry();
}

bool Save(const StoredValues& values) {
    return settings::SaveToRegistry(values);
}

std::string KeyFilePath() {
    return {};
}

}  // namespace tavrel::settings_store
