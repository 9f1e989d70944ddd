#include "services/notifications/chat_notification_payload_store.h"

#include "utils/prefs/preferences.h"

namespace tolvik {

std::optional<Json> ChatNotificationPayloadStore::take(Preferences& prefs, const QString& messageId)
{
    const QString key = kKeyPrefix + messageId;
    const std::optional<QString> text = prefs.getString(key);
    if (!text)
        return std::nullopt;
    // Removed before decoding: used at most once, and a broken one does not linger.
    prefs.remove(key);
    std::optional<Json> payload = parseJson(*text);
    if (!payload || !payload->is_object())
        return std::nullopt;
    payload->erase("_stored_at_ms");
    return payload;
}

void ChatNotificationPayloadStore::clearAll(Preferences& prefs)
{
    removePreferencesWithPrefix(prefs, kKeyPrefix);
}

void removePreferencesWithPrefix(Preferences& prefs, const QString& prefix)
{
    for (const QString& key : prefs.keys()) {
        if (key.startsWith(prefix))
            prefs.remove(key);
    }
}

} // namespace tolvik
