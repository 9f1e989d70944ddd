#pragma once

#include "utils/json/json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace tolvik {

// Someone in a call without an account; in the media room as "guest:<request id>".
struct CallGuest
{
    QString requestId; // never empty
    QString name;      // "Guest" when the backend gave none

    QString identity() const { return QStringLiteral("guest:") + requestId; }
    // None without a non-empty "request_id" text.
    static std::optional<CallGuest> fromJson(const Json& element);
    bool operator==(const CallGuest&) const = default;
};

struct CallInviteLink
{
    QString url; // empty when the backend sent null
    bool operator==(const CallInviteLink&) const = default;
};

// What inviting people by e-mail came to.
struct CreateCallInvitesResult
{
    QStringList failed;
    QList<CallInviteLink> links;

    // A reply that is not an object is an empty result; std::invalid_argument when "sent",
    // "failed" or "links" is present and not a list, or a link's "url"/"email" is not text.
    static CreateCallInvitesResult fromReply(const Json& reply);
};

// Where knocks come from, with the path segment of their endpoints.
enum class JoinRequestSource { meeting, invite };
QString joinRequestSourceName(JoinRequestSource source);
QString joinRequestSourceSegment(JoinRequestSource source);

// One knock: someone asking to join a call.
struct PendingJoinRequest
{
    QString id;
    QString scheduledCallId;
    std::optional<QString> sessionId;
    QString userId;
    QString userName = QStringLiteral("Guest");
    std::optional<QString> userEmail;
    QString status = QStringLiteral("pending");
    std::optional<QString> createdAt;

    // std::invalid_argument for a value of another kind than text.
    static PendingJoinRequest fromJson(const Json& object);
    QString toString() const;
    bool operator==(const PendingJoinRequest&) const = default;
};

// The knocks of a pending reply: a bare list or an object's "requests"; other shapes give none.
QList<PendingJoinRequest> pendingJoinRequestsOf(const Json& reply);

} // namespace tolvik
