#pragma once

#include "models/chat/media/media_gallery_kind.h"

#include <QString>

#include <optional>

namespace tolvik {

class Preferences;

// Which media this device has saved, as a list of save keys in the device
// preferences ("brisko.saved_media_keys_v1", newest last, at most 2000).
class SavedMediaTracker
{
public:
    static constexpr int kMaxKeys = 2000;
    static QString preferenceKey() { return QStringLiteral("brisko.saved_media_keys_v1"); }

    // `prefs` null: Preferences::instance() at each call.
    explicit SavedMediaTracker(Preferences* prefs = nullptr);

    // The save key of a medium: the address's stable media key (the kind does not enter it).
    static QString recordFor(const QString& url, std::optional<MediaGalleryKind> gallery = std::nullopt);
    // An address as an earlier version recorded it: its query emptied, the
    // question mark kept; an address without a query as it is.
    static QString legacyKeyFor(const QString& url);
    // The save key is listed, or the address's legacy key; failures answer no.
    bool isSaved(const QString& url, std::optional<MediaGalleryKind> gallery = std::nullopt) const;
    // Failures are swallowed.
    void markSaved(const QString& url, std::optional<MediaGalleryKind> gallery = std::nullopt);

private:
    Preferences& prefs() const;
    Preferences* _prefs;
};

} // namespace tolvik
