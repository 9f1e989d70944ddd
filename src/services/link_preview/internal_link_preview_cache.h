#pragma once

#include "core/links/internal_links.h"
#include "models/chat/links/internal_link_preview.h"
#include "utils/json/json.h"

#include <QString>

#include <optional>

namespace tolvik {

class Preferences;

// The per-user cache of in-app link previews in the preferences.
class InternalLinkPreviewCache
{
public:
    // none: Preferences::instance().
    explicit InternalLinkPreviewCache(Preferences* prefs = nullptr) : _prefs(prefs) {}

    // "ilp:<uid>:shared-items".
    static QString sharedItemsKey(const QString& userId);
    // "ilp:<uid>:<kind name>:<id>".
    static QString previewKey(const QString& userId, const InternalLinkTarget& target);
    // The stored preview; none when absent or unreadable.
    std::optional<InternalLinkPreview> preview(const QString& userId, const InternalLinkTarget& target) const;
    // Failures are ignored (a cache).
    void putPreview(const QString& userId, const InternalLinkTarget& target, const InternalLinkPreview& preview) const;
    void removePreview(const QString& userId, const InternalLinkTarget& target) const;

    // The user's shared items, key to raw item object (null: asked and not returned);
    // an empty object when absent or unreadable.
    Json sharedItems(const QString& userId) const;
    // Writes the map; a failure is ignored.
    void putSharedItems(const QString& userId, const Json& map) const;

private:
    Preferences& prefs() const;
    Preferences* _prefs;
};

} // namespace tolvik
