#pragma once

#include "calls/media_service_token.h"

#include "json_util.h"

#include <QString>

#include <optional>

namespace tolvik::devbackend {

class Store;
struct ApiContext;

// Who a media join token lets into which call's media room.
struct MediaTokenGrant
{
    QString callId;
    QString room;     // "call-<call id>"
    QString identity; // the user id
};

// A fresh join token for `identity` in the call's media room, valid `lifetimeSeconds`: the media
// service's own token, signed with `key`. The store keeps only its hash, so neither the store nor
// a log line can be replayed as it.
QString issueMediaToken(Store& store, const QString& callId, const QString& identity, qint64 lifetimeSeconds,
                        const MediaServiceKey& key);

// The grant of a token, checked against the call store at `atMicros`: the token is one issued here
// and not expired, or one the service's own server SDK made with `key` for room "call-<id>" (its
// signature and expiry checked); the call is not over, and its holder is in the call now (joined
// and not left). None otherwise.
std::optional<MediaTokenGrant> admitMediaToken(Store& store, const QString& token, qint64 atMicros,
                                               const MediaServiceKey& key);

// The media block of one person in a call: the media stand-in's address and a join token of
// their own, which the stand-in checks against this store.
Json callMediaBlock(ApiContext& context, const QString& callId, const QString& identity);

} // namespace tolvik::devbackend
