#include "services/link_preview/internal_link_preview_cache.h"

#include "utils/logging/logging.h"
#include "utils/prefs/preferences.h"

namespace tolvik {

QString InternalLinkPreviewCache::sharedItemsKey(const QString& userId)
{
    return QStringLiteral("ilp:") + userId + QStringLiteral(":shared-items");
}

QString InternalLinkPreviewCache::writtenKey(const QString& userId)
{
    return QStringLiteral("ilp:") + userId + QStringLiteral(":written");
}

QString InternalLinkPreviewCache::previewKey(const QString& userId, const InternalLinkTarget& target)
{
    return QStringLiteral("ilp:") + userId + QLatin1Char(':') + internalLinkKindName(target.kind) + QLatin1Char(':') +
           target.id;
}

std::optional<InternalLinkPreview> InternalLinkPreviewCache::preview(const QString& userId,
                                                                     const InternalLinkTarget& target) const
{
    const std::optional<QString> stored = prefs().getString(previewKey(userId, target));
    if (!stored || stored->isEmpty())
        return std::nullopt;
    return InternalLinkPreview::fromJson(Json::parse(stored->toStdString(), nullptr, false));
}

void InternalLinkPreviewCache::putPreview(const QString& userId, const InternalLinkTarget& target,
                                          const InternalLinkPreview& preview) const
{
    try {
        const QString key = previewKey(userId, target);
        prefs().setString(key, QString::fromStdString(preview.toJson().dump()));
        noteWritten(userId, key, true);
    } catch (...) {
        logCaughtFailure(logCategory("link_preview"), "link preview cache write");
    }
}

void InternalLinkPreviewCache::removePreview(const QString& userId, const InternalLinkTarget& target) const
{
    try {
        const QString key = previewKey(userId, target);
        prefs().remove(key);
        noteWritten(userId, key, false);
    } catch (...) {
        logCaughtFailure(logCategory("link_preview"), "Link preview cache eviction failed");
    }
}

void InternalLinkPreviewCache::noteWritten(const QString& userId, const QString& key, bool present) const
{
    const QString listKey = writtenKey(userId);
    QStringList written = prefs().getStringList(listKey).value_or(QStringList());
    written.removeAll(key);
    if (present)
        written.append(key);
    while (written.size() > kMaxPreviews)
        prefs().remove(written.takeFirst());
    prefs().setStringList(listKey, written);
}

bool settlePersistedPreview(const InternalLinkPreviewCache& cache, const QString& userId,
                            const InternalLinkTarget& target, const std::optional<InternalLinkPreview>& refreshed)
{
    if (!refreshed)
        return false;
    if (refreshed->locked) {
        cache.removePreview(userId, target);
        return true;
    }
    cache.putPreview(userId, target, *refreshed);
    return false;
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
