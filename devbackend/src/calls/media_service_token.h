#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace tolvik::devbackend {

// The media service's own access tokens: an HS256 JWT signed with an API secret, issued ("iss")
// by its API key, naming the participant's identity in "sub" and what it may do in the "video"
// grant. What the service's server SDKs make with the same key and secret is admitted.
struct MediaServiceKey
{
    QString key;
    QByteArray secret;
};

struct MediaServiceGrant
{
    QString room;
    QString identity;
    bool canPublish = false;
    bool canSubscribe = false;
    bool canPublishData = false;
};

// The grant of a token whose signature holds for `key`, that has not expired at nowSeconds (a
// token without an expiry is refused) and that lets its holder join a named room; nothing
// otherwise. Whether that room takes the holder is the caller's to say.
std::optional<MediaServiceGrant> admitMediaServiceToken(const QString& token, const MediaServiceKey& key,
                                                        qint64 nowSeconds);

// A token as the service makes it, for `identity` in `room` until expiresAtSeconds.
QByteArray makeMediaServiceToken(const MediaServiceKey& key, const MediaServiceGrant& grant, qint64 expiresAtSeconds);

} // namespace tolvik::devbackend
