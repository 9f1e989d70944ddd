#include "services/link_preview/internal_link_preview_cache.h"

#include "utils/logging/logging.h"
#include "utils/prefs/preferences.h"

namespace tolvik {

QString InternalLinkPreviewCache::sharedItemsKey(const QString& userId)
{
    return QStringLiteral("ilp:") + userId + QStringLiteral(":shared-items");
}

Preferences& InternalLinkPreviewCache::prefs() const
{
    return _prefs ? *_prefs : Preferences::instance();
}

Json InternalLinkPreviewCache::sharedItems(const QString& userId) const
{
    const std::optional<QString> stored = prefs().getString(sharedItemsKey(userId));
    if (!stored)
        return Json::object();
    Json map = Json::parse(stored->toStdString(), nullptr, false);
    return map.is_object() ? map : Json::object();
}

void InternalLinkPreviewCache::putSharedItems(const QString& userId, const Json& map) const
{
    try {
        prefs().setString(sharedItemsKey(userId), QString::fromStdString(map.dump()));
    } catch (...) {
        logCaughtFailure(logCategory("link_preview"), "shared items cache write");
    }
}

} // namespace tolvik
