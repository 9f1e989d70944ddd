#pragma once

#include "utils/json/json.h"

#include <QString>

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
