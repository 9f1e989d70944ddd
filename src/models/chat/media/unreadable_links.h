#pragma once

#include "utils/json/json.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

struct ChatMessage;

// Who an unreadable link would be shared with.
struct UnreadableLinkAudience
{
    QString key;
    QString label;
    bool generic = false;

    bool operator==(const UnreadableLinkAudience&) const = default;
};

// A task or document linked in a draft that some members of the room cannot open.
struct UnreadableLink
{
    QString kind; // "document" or "task"
    QString id;
    std::optional<QString> title;
    qint64 missing = 0;
    bool canShare = false;
    std::optional<UnreadableLinkAudience> audience;

    // None unless an object with "kind" "document" or "task" and a text "id".
    static std::optional<UnreadableLink> fromJson(const Json& value);
    // "<kind>:<id>"
    QString key() const;

    bool operator==(const UnreadableLink&) const = default;
};

// {"kind", "id", "audience"}: what the send request carries as "share_unreadable".
using UnreadableShareRequest = QMap<QString, QString>;

// The key only the outbox's copy of a message carries.
inline constexpr const char* kOutboxShareUnreadableKey = "__outbox_share_unreadable";

// "unreadable_by_room" of the answer, else of its "preview"; unreadable entries dropped.
QList<UnreadableLink> parseUnreadableLinks(const Json& answer);
QString linkKey(const QString& kind, const QString& id);
// "task:<id>" and "document:<id>" of the draft's links and tokens, distinct and sorted.
QStringList draftLinkKeys(const QString& draft);
// Off when the link cannot be shared or has no audience; else the user's
// choice, on when untouched.
bool shareOnSendIsOn(const UnreadableLink& link, const QMap<QString, bool>& choices);
// The links still in the draft whose switch is on.
QList<UnreadableShareRequest> shareUnreadableFor(const QList<UnreadableLink>& links,
                                                 const QMap<QString, bool>& choices, const QString& draft);

Json shareRequestsJson(const QList<UnreadableShareRequest>& requests);
ChatMessage withOutboxShares(const ChatMessage& message, const std::optional<QList<UnreadableShareRequest>>& requests);
ChatMessage withoutOutboxShares(const ChatMessage& message);
QList<UnreadableShareRequest> outboxShareUnreadable(const ChatMessage& message);

// "One person here can't open", "12 people here can't open".
QString missingReaders(qint64 count);
QString audienceInSentence(const UnreadableLinkAudience& audience);
// The notice after the server failed to share some links.
QString unsharedMessage(const QList<std::optional<QString>>& titles);

} // namespace tolvik
