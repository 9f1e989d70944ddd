#pragma once

#include "utils/json/json.h"
#include "utils/time/instant.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace tolvik {

// How to join a call's media room: all four are non-blank and trimmed, or
// there are no credentials at all.
struct CallMediaCredentials
{
    QString url;
    QString room;
    QString token;
    QString identity;

    // Credentials only from an object holding a valid media block.
    static std::optional<CallMediaCredentials> tryParse(const Json& value);
    // A push's "media" entry: JSON text is decoded first, else read as the block.
    static std::optional<CallMediaCredentials> fromPushData(const Json& data);
    Json toJson() const;
    // The token stays out of logs.
    QString toString() const;

    bool operator==(const CallMediaCredentials&) const = default;
};

// A call as the backend reports it; it keeps no status of its own.
struct CallSession
{
    QString id;        // the backend's row key; "" when the source has none
    QString sessionId; // the call id every path, event and store is keyed by
    QString callerId;
    QString callType = QStringLiteral("voice"); // "voice" or "video"
    Instant createdAt;
    QStringList participants;
    std::optional<QString> callTitle;
    std::optional<CallMediaCredentials> media;
    std::optional<QString> roomName;
    std::optional<QString> chatRoomId;

    bool isVideo() const { return callType == QLatin1String("video"); }
    // The media block for the call surfaces; an empty object without credentials.
    Json mediaCredentials() const { return media ? media->toJson() : Json::object(); }

    // The call-session object; throws std::invalid_argument on a missing or
    // mistyped required key or a time that does not parse.
    static CallSession fromJson(const Json& object);
    // A session row, read leniently; throws std::invalid_argument without
    // "call_id" or "status" text, or on an optional key of another kind.
    // `now` stands in for a missing or unparsable creation time.
    static CallSession fromSnapshot(const Json& row, Instant now, std::optional<CallMediaCredentials> media = std::nullopt,
                                    std::optional<QString> callTitle = std::nullopt,
                                    std::optional<QString> chatRoomId = std::nullopt);
};

// The status words of calls and the sets callers test them against.
namespace CallStatuses {
// "initiated", "ringing", "ongoing": worth showing as active.
bool isLive(const QString& status);
// The live ones and "active".
bool isJoinableGroupCall(const QString& status);
// "ongoing" or "active"; no status at all also counts.
bool isAccepted(const std::optional<QString>& status);
// "ended", "cancelled", "declined", "missed", "no_answer".
bool isConfirmedOver(const QString& status);
} // namespace CallStatuses

// A signed-in person's media identity is their user id; a guest's begins "guest:".
std::optional<QString> userIdOfIdentity(const QString& identity);
// The key under which a seen ring is marked.
QString ringClaimKey(const QString& callId);

// Creating a call while the caller is already in one.
class UserBusyException : public std::runtime_error
{
public:
    UserBusyException() : std::runtime_error("You are already in a call") {}
};

// Ringing more people into a call was refused; `reason` is the backend's code.
class CallInviteException : public std::runtime_error
{
public:
    explicit CallInviteException(std::optional<QString> reason = std::nullopt)
        : std::runtime_error("ring refused"), _reason(std::move(reason))
    {
    }
    const std::optional<QString>& reason() const { return _reason; }

private:
    std::optional<QString> _reason;
};

} // namespace tolvik
