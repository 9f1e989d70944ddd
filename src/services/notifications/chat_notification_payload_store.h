#pragma once

#include "utils/json/json.h"

#include <QString>

#include <optional>

namespace tolvik {

class Preferences;

// Chat payloads stored per message ("brisko_chat_payload_<message>") by the
// host, taken once when their banner is tapped and cleared at sign-out.
class ChatNotificationPayloadStore
{
public:
    static inline const QString kKeyPrefix = QStringLiteral("brisko_chat_payload_");

    ChatNotificationPayloadStore() = delete;

    // The payload without "_stored_at_ms"; the record is removed even when broken.
    static std::optional<Json> take(Preferences& prefs, const QString& messageId);
    static void clearAll(Preferences& prefs);
};

// Removes every preference whose key starts with the prefix.
void removePreferencesWithPrefix(Preferences& prefs, const QString& prefix);

} // namespace tolvik
