#pragma once

#include "utils/json/json.h"

#include <QString>

#include <optional>

namespace tolvik {

// The key under which every ring carrier (gateway, chat message, sweep, push)
// claims a call, so one call rings once.
inline QString ringClaimKey(const QString& sessionId)
{
    return QStringLiteral("broadcast_") + sessionId;
}

// Where and how to join a call's media room.
struct CallMediaCredentials
{
    QString url;
    QString room;
    QString token;
    QString identity;

    // Nothing unless the value is an object with non-empty string "url",
    // "room", "token" and "identity".
    static std::optional<CallMediaCredentials> tryParse(const Json& value);
    // From a push's "media", an object or its JSON text.
    static std::optional<CallMediaCredentials> fromPushData(const Json& data);
};

} // namespace tolvik
