#pragma once

#include <QString>

#include <optional>

namespace tolvik::devbackend {

class Store;

// Who a media join token lets into which call's media room.
struct MediaTokenGrant
{
    QString callId;
    QString room;     // "call-<call id>"
    QString identity; // the user id
};

// A fresh join token for `identity` in the call's media room, valid `lifetimeSeconds`. Random;
// the store keeps only its hash, so neither the store nor a log line can be replayed as it.
QString issueMediaToken(Store& store, const QString& callId, const QString& identity, qint64 lifetimeSeconds);

// The grant of a token, checked against the call store at `atMicros`: the token is known and not
// expired, the call is not over, and its holder is in the call now (joined and not left). None
// otherwise.
std::optional<MediaTokenGrant> admitMediaToken(Store& store, const QString& token, qint64 atMicros);

} // namespace tolvik::devbackend
