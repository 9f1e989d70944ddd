#pragma once

#include "models/chat/composer/message_attachments.h"
#include "utils/json/json_fwd.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

// A mention the backend could not seat in the room.
struct UnseatedMention
{
    QString actor;  // the name to show: the mention's user name, else the actor id
    QString reason; // the backend's code, or empty

    // "isn't in this workspace" for "not_in_team", else "can't be added to this chat".
    QString reasonPhrase() const;

    bool operator==(const UnseatedMention&) const = default;
};

// What the backend did about the people a sent message mentioned, and the
// shared items it failed to share.
struct MentionSeatingOutcome
{
    QString roomId;
    QStringList seatedActorIds;
    QList<UnseatedMention> unseatedMentions;
    QList<std::optional<QString>> shareFailures; // titles

    // Throws ChatFormatError when one of the three lists is neither a list nor absent.
    static MentionSeatingOutcome fromSendResponse(const Json& response, const QList<MessageMention>& mentions,
                                                  const QString& roomId);
    bool isEmpty() const;

    bool operator==(const MentionSeatingOutcome&) const = default;
};

} // namespace tolvik
