#pragma once

#include "utils/json/json.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <compare>
#include <deque>
#include <optional>
#include <QSet>

namespace tolvik {

// Close codes of the gateway socket.
inline constexpr int kGatewayCloseNormal = 1000;
inline constexpr int kGatewayClosePolicy = 1008;
inline constexpr int kGatewayCloseNotAllowed = 4004;
inline constexpr int kGatewayCloseSilent = 4900;

// The largest text frame the client takes, in UTF-8 bytes; the socket refuses a
// larger one (close 1009) and the client reconnects. Room for a message of several
// megabytes with every character escaped, which must still arrive live.
inline constexpr qsizetype kGatewayFrameLimitBytes = 16 * 1024 * 1024;
// Frames longer than this (UTF-16 units) are parsed on the CPU pool.
inline constexpr qsizetype kGatewayInlineFrameChars = 32 * 1024;
// Frames are taken in for at most this long a turn; the rest wait for the next turns, in
// arrival order, so input and painting go on during a long replay.
inline constexpr qint64 kGatewayFrameSliceMs = 8;
inline constexpr int kGatewayCloseTooBig = 1009;

// Whether a text frame is within kGatewayFrameLimitBytes.
bool gatewayFrameFits(const QString& text, qsizetype limitBytes = kGatewayFrameLimitBytes);

// A text frame as the JSON object the client reads: nothing for text over the
// limit, text that is not JSON, or JSON that is not an object.
std::optional<Json> readGatewayFrame(const QString& text, qsizetype limitBytes = kGatewayFrameLimitBytes);

// The subprotocols offered on the upgrade: "bearer", then the token itself.
QStringList bearerProtocols(const QString& token);

// Plain "http://" addresses are allowed only to a loopback host (decided on
// the parsed, lower-cased scheme and host); anything else is used as it is.
bool allowsPlainSocket(const QString& backendUrl);

// "<backend with http -> ws>/ws/v1/stream", no query.
QUrl gatewayStreamUrl(const QString& backendUrl);

// An inbox id: milliseconds and a sequence number joined by "-".
struct InboxId
{
    qint64 ms = 0;
    qint64 seq = 0;

    // Nothing unless the text is two decimal integers joined by one hyphen.
    static std::optional<InboxId> parse(const QString& text);
    QString toString() const;
    auto operator<=>(const InboxId&) const = default;
};

// Whether `id` is later than `cursor`: an unreadable id never is; a readable
// one is later than a missing or unreadable cursor.
bool isInboxIdAfter(const QString& id, const std::optional<QString>& cursor);

// The last `capacity` distinct ids in arrival order; an empty id always counts
// as new.
class RecentInboxIds
{
public:
    explicit RecentInboxIds(int capacity = 256) : _capacity(capacity) {}
    // True (and remembered) when the id was not among the recent ones.
    bool add(const QString& id);
    bool contains(const QString& id) const;
    int size() const { return int(_order.size()); }

private:
    int _capacity;
    std::deque<QString> _order;
    QSet<QString> _set;
};

} // namespace tolvik
