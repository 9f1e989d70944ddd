#include "providers/linked_work/cached_linked_work_notifier.h"

#include "utils/async/spawn.h"
#include "utils/prefs/preferences.h"

namespace tolvik {

std::optional<Json> CachedLinkedWorkBase::readStoredJson(const QString& key)
{
    if (key.isEmpty())
        return std::nullopt;
    const std::optional<QString> text = Preferences::instance().getString(key);
    if (!text)
        return std::nullopt;
    return parseJson(*text);
}

void CachedLinkedWorkBase::storeJson(const QString& key, const Json& json)
{
    if (key.isEmpty())
        return;
    try {
        Preferences::instance().setString(key, toJsonString(json));
    } catch (const std::exception&) {
    }
}

void spawnLinkedWorkRefresh(QCoro::Task<void> task)
{
    spawn(std::move(task), "linked work refresh");
}

} // namespace tolvik
