#pragma once

#include "models/chat/rooms/chat_participant.h"
#include "models/chat/rooms/chat_room.h"
#include "models/chat/composer/composer_audience.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {


// The company and staff names an embed room's composer speaks of.
struct ComposerEmbedNames
{
    QString company;
    QString staff;

    bool operator==(const ComposerEmbedNames&) const = default;
};

// Who the next message of a room's composer is for, computed afresh on every
// rebuild from the room, the draft's tags and the user's pick.
struct ComposerAudienceView
{
    QString roomId;
    ComposerAudience defaultAudience = ComposerAudience::internal;
    AudienceBar bar;
    ComposerAudience effective = ComposerAudience::internal;
    // Those a private message goes to, in the order of the draft's seat mentions.
    QList<ChatParticipant> tagged;
    // Present only in embed rooms.
    std::optional<ComposerEmbedNames> embedNames;

    QStringList privateNames() const;
    bool operator==(const ComposerAudienceView&) const = default;
};

// What the composer itself contributes.
struct ComposerAudienceInputs
{
    // The reply target is a private message: no audience choice at all.
    bool isPrivateReply = false;
    // False in a room that exists only here.
    bool privateComposeAllowed = true;
    bool composerFocused = false;
    QList<ChatParticipant> seatMentions;
    QString text;
    QSet<QString> searchedOwnAgentIds;
    // A thread is being started from a message.
    bool startingThread = false;
};

// What the window's state says about the room and the viewer.
struct ComposerAudienceFacts
{
    std::optional<ChatRoom> room;
    bool viewerInternal = false;
    // The feature policy lets private messages be written.
    bool privateFeatureAvailable = false;
    QList<ChatParticipant> roomParticipants;
    QSet<QString> ownAgentIds;
    std::optional<QString> viewerId;
    std::optional<ComposerAudience> pick;
};

// Pure: none when the composer offers no audience choice.
std::optional<ComposerAudienceView> composerAudienceViewFor(const ComposerAudienceFacts& facts,
                                                            const ComposerAudienceInputs& inputs);

// What the send paths derive from a view.
// "internal" while Internal or Private is effective, else (External, or no view) none.
std::optional<QString> composerTypingAudience(const std::optional<ComposerAudienceView>& view);
// None unless Private is effective; then the viewer first, then the tagged people.
std::optional<QStringList> composerPrivateRecipients(const std::optional<ComposerAudienceView>& view,
                                                     const std::optional<QString>& viewerId);
// External is effective outside an embed room: the message goes out by e-mail.
bool composerExternalAudienceActive(const std::optional<ComposerAudienceView>& view);
// "external" when External is effective in an embed room (the ordinary send carries it).
std::optional<QString> composerEmbedSendAudience(const std::optional<ComposerAudienceView>& view);

} // namespace tolvik
