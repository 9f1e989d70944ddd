#pragma once

#include "core/links/internal_links.h"
#include "models/chat/links/internal_link_preview.h"
#include "utils/json/json.h"

#include <QString>

#include <optional>

namespace tolvik {

class Preferences;

// The per-user cache of in-app link previews in the preferences: at most
// kMaxPreviews per user, the oldest written dropped first (their order is kept
// under "ilp:<uid>:written").
class InternalLinkPreviewCache
{
public:
    static constexpr int kMaxPreviews = 500;

    // none: Preferences::instance().
    explicit InternalLinkPreviewCache(Preferences* prefs = nullptr) : _prefs(prefs) {}

    // "ilp:<uid>:shared-items".
    static QString sharedItemsKey(const QString& userId);
    // "ilp:<uid>:written": the user's stored previews, oldest written first.
    static QString writtenKey(const QString& userId);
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
    void noteWritten(const QString& userId, const QString& key, bool present) const;
    Preferences* _prefs;
};

// Settles a refreshed preview against the stored one: a lock removes it (true:
// the shown entry must load again), another preview replaces it, none keeps it.
bool settlePersistedPreview(const InternalLinkPreviewCache& cache, const QString& userId,
                            const InternalLinkTarget& target, const std::optional<InternalLinkPreview>& refreshed);

} // namespace tolvik
