#include "providers/chat/threads/assistant_room_title.h"

#include "core/assistant/assistant_names.h"
#include "core/chat/chat_wire_readers.h"
#include "providers/assistant/assistant_home_room.h"
#include "providers/assistant/own_assistant.h"
#include "providers/assistant/own_assistant_participant.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/presence/presence_providers.h"

#include <QPointer>

#include <algorithm>

namespace tolvik {

// The chat holder is never created here: without it nothing is shown yet, and
// it reads the names from the cache the rename also reaches.
const Provider<ValueNotifier<AssistantRosterLabels>> assistantRosterLabelsProvider{
    "assistantRosterLabelsProvider", [](StateContainer& container) {
        QPointer<StateContainer> c(&container);
        AssistantRosterLabels labels;
        labels.relabel = [c](const QString& actorId, const QString& name) {
            if (c && c->contains(chatProvider))
                c->read(chatProvider).rosters().relabelActor(actorId, name);
        };
        labels.persist = [c](const QString& actorId, const QString& name) {
            if (c && c->contains(chatProvider))
                c->read(chatProvider).rosters().persistActorName(actorId, name);
        };
        labels.roster = [c](const QString& roomId) -> QList<ChatParticipant> {
            if (c && c->contains(chatProvider))
                return roomRosterOf(c->read(chatProvider).state(), roomId);
            return {};
        };
        return std::make_unique<ValueNotifier<AssistantRosterLabels>>(std::move(labels));
    }};

namespace {

QList<ChatParticipant> assistantHomeRoster(Watch& w)
{
    if (!w.container().contains(chatProvider))
        return {};
    const std::optional<QString>& homeId = w.watch(ownAssistantHomeIdProvider);
    if (!homeId)
        return {};
    return w.watch(chatParticipantsByRoomProvider(*homeId));
}

} // namespace

const Computed<std::optional<QString>> ownAssistantStoredNameProvider{
    "ownAssistantStoredNameProvider", [](Watch& w) -> std::optional<QString> {
        const OwnAssistantState& state = w.watch(ownAssistantProvider);
        if (!state.assistant)
            return std::nullopt;
        return OwnAssistantNotifier::storedNameOf(state, assistantHomeRoster(w));
    }};

const Computed<QString> ownAssistantDisplayNameProvider{"ownAssistantDisplayNameProvider", [](Watch& w) {
    const OwnAssistantState& state = w.watch(ownAssistantProvider);
    const QString type = state.assistant ? state.assistant->agentType : QStringLiteral("wendo");
    return assistantNameForViewer(type, w.watch(ownAssistantStoredNameProvider));
}};

const Computed<QString> ownAssistantSharedNameProvider{"ownAssistantSharedNameProvider", [](Watch& w) {
    const OwnAssistantState& state = w.watch(ownAssistantProvider);
    const QString type = state.assistant ? state.assistant->agentType : QStringLiteral("wendo");
    return ownerAttributedAssistantName(w.watch(signedInUserNameProvider), type);
}};

const Computed<std::optional<ChatParticipant>> ownAssistantParticipantProvider{
    "ownAssistantParticipantProvider", [](Watch& w) -> std::optional<ChatParticipant> {
        const std::optional<QString> actorId = w.watch(ownAssistantProvider).actorId();
        if (!actorId)
            return std::nullopt;
        ChatParticipant p;
        p.id = *actorId;
        p.name = w.watch(ownAssistantDisplayNameProvider);
        p.actorKind = QStringLiteral("agent");
        p.membershipClass = QStringLiteral("internal");
        p.accessLevel = QStringLiteral("participate");
        p.isOnline = false;
        p.isTyping = false;
        p.isMuted = false;
        p.isPinned = false;
        p.isOrchestrator = false;
        p.purposeBuiltSeat = false;
        return p;
    }};

ChatParticipant ParticipantForViewer::operator()(const ChatParticipant& participant) const
{
    const QString label = agentLabelForViewer(participant.id, participant.name, AgentViewer{ownActorId, ownDisplayName});
    if (label == participant.name)
        return participant;
    ChatParticipant renamed = participant;
    renamed.name = label;
    return renamed;
}

const Computed<ParticipantForViewer> participantForViewerProvider{"participantForViewerProvider", [](Watch& w) {
    const std::optional<QString> actorId = w.watch(ownAssistantProvider).actorId();
    return ParticipantForViewer{actorId, actorId ? std::optional<QString>(w.watch(ownAssistantDisplayNameProvider))
                                                 : std::nullopt};
}};

const Computed<AgentNameForViewer> agentNameForViewerProvider{"agentNameForViewerProvider", [](Watch& w) {
    AgentViewer viewer;
    viewer.ownAssistantActorId = w.watch(ownAssistantProvider).actorId();
    if (viewer.ownAssistantActorId)
        viewer.ownAssistantDisplayName = w.watch(ownAssistantDisplayNameProvider);
    viewer.viewerUserId = w.watch(ownUserIdProvider);
    viewer.viewerName = w.watch(signedInUserNameProvider);
    return AgentNameForViewer{viewer};
}};

bool isOwnAssistantRoom(const ChatRoom& room, const QString& assistantActorId, const QList<ChatParticipant>& participants,
                        const std::optional<QString>& viewerUserId)
{
    if (room.externalSource && !room.externalSource->isEmpty())
        return false;
    if (room.type != ChatRoomType::direct && room.type != ChatRoomType::assistant)
        return false;
    const bool seated = room.participantIds.contains(assistantActorId)
                        || std::any_of(participants.cbegin(), participants.cend(),
                                       [&](const ChatParticipant& p) { return p.id == assistantActorId; });
    if (!seated)
        return false;
    return std::all_of(participants.cbegin(), participants.cend(), [&](const ChatParticipant& p) {
        return (viewerUserId && p.id == *viewerUserId) || isAgentActor(p.actorKind);
    });
}

const FamilyProvider<ComputedNotifier<std::optional<QString>>, QString> ownAssistantRoomTitleProvider{
    "ownAssistantRoomTitleProvider", [](StateContainer& c, const QString& roomId) {
        return ComputedNotifier<std::optional<QString>>::create(c, [roomId](Watch& w) -> std::optional<QString> {
            if (roomId.isEmpty())
                return std::nullopt;
            if (w.watch(ownAssistantHomeIdProvider) == roomId)
                return w.watch(ownAssistantDisplayNameProvider);
            const std::optional<QString> actorId = w.watch(ownAssistantProvider).actorId();
            if (!actorId)
                return std::nullopt;
            // Looked up, not copied out: this runs again on every change to any room.
            const ChatRoom* room = w.watch(allRoomsProvider).find(roomId);
            if (!room)
                return std::nullopt;
            if (!isOwnAssistantRoom(*room, *actorId, w.watch(chatParticipantsByRoomProvider(roomId)),
                                    w.watch(ownUserIdProvider)))
                return std::nullopt;
            return w.watch(ownAssistantDisplayNameProvider);
        });
    },
    FamilyOptions{.autoDispose = true}};

} // namespace tolvik
