#pragma once

#include "models/chat/rooms/chat_participant.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

struct ChatRoom;

// Who a message in a room with outside members is for, and the audience bar
// the composer shows above its text field. Pure.

// The name is also the audience text messages carry ("internal" is sent as none).
enum class ComposerAudience { internal, private_, external };
QString composerAudienceName(ComposerAudience audience);

// How the composer sees a tagged participant.
enum class TaggedActorKind { internalPerson, externalPerson, agent, ownAgent };
// Agents by whether they are the viewer's own, people by their membership class.
TaggedActorKind taggedActorKindOf(const ChatParticipant& participant, const QStringList& ownAgentIds);

// The composer of a room fed by an embedded site.
enum class EmbedComposer { desk, notes };

struct AudienceBar
{
    bool visible = false;
    ComposerAudience audience = ComposerAudience::internal;
    QList<ComposerAudience> options; // display order

    bool operator==(const AudienceBar&) const = default;
};

std::optional<EmbedComposer> embedComposerOf(const ChatRoom& room);
ComposerAudience defaultAudienceOf(const ChatRoom& room);
ComposerAudience defaultRoomAudience(std::optional<EmbedComposer> embed, const std::optional<QString>& externalSource,
                                     bool hasExternalParticipants, bool hasInboundEmail, bool hasOutboundEmail,
                                     bool isThread);

AudienceBar audienceBarFor(bool composerFocused, bool privateAllowed, ComposerAudience defaultAudience,
                           const QList<TaggedActorKind>& tagged, std::optional<EmbedComposer> embed = std::nullopt);
// A thread starts internal unless an outside person is tagged.
AudienceBar startingThreadBar(const AudienceBar& bar, const QList<TaggedActorKind>& tagged);
// The audience actually sent: the user's choice where the bar allows it, else the bar's.
ComposerAudience effectiveAudience(const AudienceBar& bar, bool hasTaggedPeople,
                                   std::optional<ComposerAudience> chosen, bool privateAllowed,
                                   ComposerAudience defaultAudience);

// "Only you see this.", "Only you and Ann see this.", "Only you and Ann, Bo and Cy see this."
QString privateAudienceDescription(const QStringList& names);
// Whether a bubble names its audience: its audience text (none = internal)
// differs from the room's default.
bool showsAudienceLabel(const std::optional<QString>& messageAudience, ComposerAudience roomDefault);

} // namespace tolvik
