#include "models/chat/composer/composer_audience.h"

#include "models/chat/rooms/chat_room.h"

#include <algorithm>

namespace tolvik {
namespace {

const QList<ComposerAudience>& composerAudienceBothWays()
{
    static const QList<ComposerAudience> options = {ComposerAudience::internal, ComposerAudience::external};
    return options;
}

} // namespace

QString composerAudienceName(ComposerAudience audience)
{
    switch (audience) {
    case ComposerAudience::internal:
        return QStringLiteral("internal");
    case ComposerAudience::private_:
        return QStringLiteral("private");
    case ComposerAudience::external:
        return QStringLiteral("external");
    }
    return QStringLiteral("internal");
}

TaggedActorKind taggedActorKindOf(const ChatParticipant& participant, const QStringList& ownAgentIds)
{
    if (participant.actorKind == QLatin1String("agent"))
        return ownAgentIds.contains(participant.id) ? TaggedActorKind::ownAgent : TaggedActorKind::agent;
    return participant.isExternalMember() ? TaggedActorKind::externalPerson : TaggedActorKind::internalPerson;
}

std::optional<EmbedComposer> embedComposerOf(const ChatRoom& room)
{
    if (!room.embed)
        return std::nullopt;
    return room.embed->group == EmbedRoomGroup::desk ? EmbedComposer::desk : EmbedComposer::notes;
}

ComposerAudience defaultAudienceOf(const ChatRoom& room)
{
    return defaultRoomAudience(embedComposerOf(room), room.externalSource, room.hasExternalParticipants,
                               room.hasInboundEmail, room.hasOutboundEmail, room.parentRoomId.has_value());
}

ComposerAudience defaultRoomAudience(std::optional<EmbedComposer> embed, const std::optional<QString>& externalSource,
                                     bool hasExternalParticipants, bool hasInboundEmail, bool hasOutboundEmail,
                                     bool isThread)
{
    if (embed)
        return *embed == EmbedComposer::desk && !isThread ? ComposerAudience::external : ComposerAudience::internal;
    // A messenger bridge sends every message out itself; the default stays inside.
    if (externalSource == QLatin1String("whatsapp"))
        return ComposerAudience::internal;
    if (!hasExternalParticipants && !hasInboundEmail && !hasOutboundEmail)
        return ComposerAudience::internal;
    return ComposerAudience::external;
}

AudienceBar audienceBarFor(bool composerFocused, bool privateAllowed, ComposerAudience defaultAudience,
                           const QList<TaggedActorKind>& tagged, std::optional<EmbedComposer> embed)
{
    if (embed == EmbedComposer::notes)
        return AudienceBar{false, ComposerAudience::internal, {}};
    if (embed == EmbedComposer::desk)
        return AudienceBar{true, defaultAudience, composerAudienceBothWays()};

    const bool defaultExternal = defaultAudience == ComposerAudience::external;
    if (tagged.isEmpty() || (!privateAllowed && !defaultExternal)) {
        const bool visible = composerFocused && defaultExternal;
        return AudienceBar{visible, defaultAudience, visible ? composerAudienceBothWays() : QList<ComposerAudience>{}};
    }

    QList<ComposerAudience> options = {ComposerAudience::internal};
    if (defaultExternal)
        options.append(ComposerAudience::external);
    if (privateAllowed)
        options.append(ComposerAudience::private_);
    ComposerAudience selected = ComposerAudience::internal;
    if (tagged.contains(TaggedActorKind::externalPerson))
        selected = ComposerAudience::external;
    else if (privateAllowed
             && std::all_of(tagged.begin(), tagged.end(), [](TaggedActorKind kind) { return kind == TaggedActorKind::ownAgent; }))
        selected = ComposerAudience::private_;
    return AudienceBar{true, selected, options};
}

AudienceBar startingThreadBar(const AudienceBar& bar, const QList<TaggedActorKind>& tagged)
{
    if (bar.audience != ComposerAudience::external || tagged.contains(TaggedActorKind::externalPerson))
        return bar;
    AudienceBar internal = bar;
    internal.audience = ComposerAudience::internal;
    return internal;
}

ComposerAudience effectiveAudience(const AudienceBar& bar, bool hasTaggedPeople,
                                   std::optional<ComposerAudience> chosen, bool privateAllowed,
                                   ComposerAudience defaultAudience)
{
    if (!chosen)
        return bar.audience;
    switch (*chosen) {
    case ComposerAudience::internal:
        return ComposerAudience::internal;
    case ComposerAudience::external:
        if (defaultAudience == ComposerAudience::external || bar.options.contains(ComposerAudience::external))
            return ComposerAudience::external;
        return bar.audience;
    case ComposerAudience::private_:
        return privateAllowed && hasTaggedPeople ? ComposerAudience::private_ : bar.audience;
    }
    return bar.audience;
}

QString privateAudienceDescription(const QStringList& names)
{
    if (names.isEmpty())
        return QStringLiteral("Only you see this.");
    if (names.size() == 1)
        return QStringLiteral("Only you and ") + names.first() + QStringLiteral(" see this.");
    return QStringLiteral("Only you and ") + names.mid(0, names.size() - 1).join(QStringLiteral(", "))
        + QStringLiteral(" and ") + names.last() + QStringLiteral(" see this.");
}

bool showsAudienceLabel(const std::optional<QString>& messageAudience, ComposerAudience roomDefault)
{
    return !messageAudience || *messageAudience != composerAudienceName(roomDefault);
}

} // namespace tolvik
