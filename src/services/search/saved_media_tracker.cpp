#include "services/search/saved_media_tracker.h"

#include "models/chat/media/chat_media_url.h"
#include "utils/prefs/preferences.h"

#include <QStringList>
#include <QUrl>

namespace tolvik {

SavedMediaTracker::SavedMediaTracker(Preferences* prefs)
    : _prefs(prefs)
{
}

Preferences& SavedMediaTracker::prefs() const
{
    return _prefs ? *_prefs : Preferences::instance();
}

QString SavedMediaTracker::recordFor(const QString& url, std::optional<MediaGalleryKind>)
{
    return StableMediaCacheKey::stableKey(url);
}

QString SavedMediaTracker::legacyKeyFor(const QString& url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || !parsed.hasQuery())
        return url;
    // The query emptied, its question mark kept (and any fragment after it).
    const qsizetype mark = url.indexOf(QLatin1Char('?'));
    const qsizetype fragment = url.indexOf(QLatin1Char('#'), mark);
    return url.left(mark + 1) + (fragment >= 0 ? url.mid(fragment) : QString());
}

bool SavedMediaTracker::isSaved(const QString& url, std::optional<MediaGalleryKind> gallery) const
{
    try {
        const std::optional<QStringList> keys = prefs().getStringList(preferenceKey());
        if (!keys)
            return false;
        return keys->contains(recordFor(url, gallery)) || keys->contains(legacyKeyFor(url));
    } catch (const std::exception&) {
        return false; // an unreadable record counts as not saved
    }
}

void SavedMediaTracker::markSaved(const QString& url, std::optional<MediaGalleryKind> gallery)
{
    try {
        const QString key = recordFor(url, gallery);
        QStringList keys = prefs().getStringList(preferenceKey()).value_or(QStringList());
        if (keys.contains(key))
            return;
        keys.append(key);
        if (keys.size() > kMaxKeys)
            keys.erase(keys.begin(), keys.begin() + (keys.size() - kMaxKeys));
        prefs().setStringList(preferenceKey(), keys);
    } catch (const std::exception&) {
        return; // the record is a convenience: a save never fails because of it
    }
}

} // namespace tolvik
