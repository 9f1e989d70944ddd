#include "models/chat/composer/composer_audience_view.h"

#include "models/chat/rooms/chat_room.h"
#include "models/chat/composer/draft_seat_mentions.h"

namespace tolvik {

namespace {

QString composerAudienceFirstNamed(std::initializer_list<std::optional<QString>> candidates, const QString& fallback)
{
    for (const std::optional<QString>& candidate : candidates) {
        if (candidate && !candidate->trimmed().isEmpty())
            return *candidate;
    }
    return fallback;
}

std::optional<ComposerAudienceView> composerEmbedAudienceView(const ComposerAudienceFacts& facts,
                                                              const ComposerAudienceInputs& inputs,
                                                              ComposerAudience defaultAudience, EmbedComposer embed)
{
    if (!facts.viewerInternal)
        return std::nullopt;
    const ChatRoom& room = *facts.room;
    AudienceBar bar = audienceBarFor(true, false, defaultAudience, {}, embed);
    if (inputs.startingThread)
        bar = startingThreadBar(bar, {});
    ComposerAudienceView view;
    view.roomId = room.id;
    view.defaultAudience = defaultAudience;
    view.bar = bar;
    view.effective = effectiveAudience(bar, false, facts.pick, false, defaultAudience);
    const std::optional<EmbedRoomInfo>& info = room.embed;
    view.embedNames = ComposerEmbedNames{
        composerAudienceFirstNamed({info ? info->companyName : std::nullopt, room.name}, QStringLiteral("the company")),
        composerAudienceFirstNamed({info ? info->staffCompany : std::nullopt}, QStringLiteral("your team"))};
    return view;
}

} // namespace

QStringList ComposerAudienceView::privateNames() const
{
    QStringList names;
    for (const ChatParticipant& person : tagged)
        names.append(person.name);
    return names;
}

std::optional<ComposerAudienceView> composerAudienceViewFor(const ComposerAudienceFacts& facts,
                                                            const ComposerAudienceInputs& inputs)
{
    if (inputs.isPrivateReply || !facts.room)
        return std::nullopt;
    const ChatRoom& room = *facts.room;
    const ComposerAudience defaultAudience = defaultAudienceOf(room);
    if (const std::optional<EmbedComposer> embed = embedComposerOf(room))
        return composerEmbedAudienceView(facts, inputs, defaultAudience, *embed);

    const QList<ChatParticipant> seats = retainedSeatMentions(inputs.seatMentions, inputs.text);
    if (defaultAudience == ComposerAudience::internal && seats.isEmpty())
        return std::nullopt;
    if (!facts.viewerInternal)
        return std::nullopt;
    const bool privateAllowed = inputs.privateComposeAllowed && facts.privateFeatureAvailable;

    QList<ChatParticipant> tagged;
    for (const ChatParticipant& seat : seats) {
        if (facts.viewerId && seat.id == *facts.viewerId)
            continue;
        ChatParticipant person = seat;
        for (const ChatParticipant& member : facts.roomParticipants) {
            if (member.id == seat.id) {
                person = member;
                break;
            }
        }
        tagged.append(person);
    }
    QSet<QString> own = facts.ownAgentIds;
    own.unite(inputs.searchedOwnAgentIds);
    const QStringList ownIds(own.cbegin(), own.cend());
    QList<TaggedActorKind> kinds;
    for (const ChatParticipant& person : std::as_const(tagged))
        kinds.append(taggedActorKindOf(person, ownIds));

    AudienceBar bar = audienceBarFor(inputs.composerFocused, privateAllowed, defaultAudience, kinds);
    if (inputs.startingThread)
        bar = startingThreadBar(bar, kinds);

    ComposerAudienceView view;
    view.roomId = room.id;
    view.defaultAudience = defaultAudience;
    view.bar = bar;
    view.effective = effectiveAudience(bar, !tagged.isEmpty(), facts.pick, privateAllowed, defaultAudience);
    view.tagged = std::move(tagged);
    return view;
}

std::optional<QString> composerTypingAudience(const std::optional<ComposerAudienceView>& view)
{
    if (!view || view->effective == ComposerAudience::external)
        return std::nullopt;
    return QStringLiteral("internal");
}

std::optional<QStringList> composerPrivateRecipients(const std::optional<ComposerAudienceView>& view,
                                                     const std::optional<QString>& viewerId)
{
    if (!view || view->effective != ComposerAudience::private_)
        return std::nullopt;
    QStringList ids;
    if (viewerId)
        ids.append(*viewerId);
    for (const ChatParticipant& person : view->tagged) {
        if (!ids.contains(person.id))
            ids.append(person.id);
    }
    return ids;
}

bool composerExternalAudienceActive(const std::optional<ComposerAudienceView>& view)
{
    return view && !view->embedNames && view->effective == ComposerAudience::external;
}

std::optional<QString> composerEmbedSendAudience(const std::optional<ComposerAudienceView>& view)
{
    if (view && view->embedNames && view->effective == ComposerAudience::external)
        return QStringLiteral("external");
    return std::nullopt;
}

} // namespace tolvik
