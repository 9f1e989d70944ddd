#include "services/search/saved_media_tracker.h"

#include "models/chat/chat_media_url.h"
#include "utils/prefs/preferences.h"

#include <QStringList>

namespace tolvik {

SavedMediaTracker::SavedMediaTracker(Preferences* prefs)
    : _prefs(prefs)
{
}

SavedMediaTracker& SavedMediaTracker::instance()
{
    static SavedMediaTracker tracker;
    return tracker;
}

Preferences& SavedMediaTracker::prefs() const
{
    return _prefs ? *_prefs : Preferences::instance();
}

QString SavedMediaTracker::recordFor(const QString& url, std::optional<MediaGalleryKind>)
{
    return StableMediaCacheKey::stableKey(url);
}

bool SavedMediaTracker::isSaved(const QString& url, std::optional<MediaGalleryKind> gallery) const
{
    const std::optional<QStringList> keys = prefs().getStringList(preferenceKey());
    if (!keys)
        return false;
    if (keys->contains(recordFor(url, gallery)))
        return true;
    const qsizetype query = url.indexOf(QLatin1Char('?'));
    return keys->contains(query >= 0 ? url.left(query) : url);
}

void SavedMediaTracker::markSaved(const QString& url, std::optional<MediaGalleryKind> gallery)
{
    const QString key = recordFor(url, gallery);
    QStringList keys = prefs().getStringList(preferenceKey()).value_or(QStringList());
    if (keys.contains(key))
        return;
    keys.append(key);
    while (keys.size() > kMaxKeys)
        keys.removeFirst();
    prefs().setStringList(preferenceKey(), keys);
}

} // namespace tolvik
