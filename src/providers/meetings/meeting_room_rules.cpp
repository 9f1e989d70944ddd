#include "providers/meetings/meeting_room_rules.h"

#include "models/chat/agents/call_facts.h"
#include "models/chat/rooms/chat_room.h"
#include "models/chat/rooms/meeting_rooms.h"
#include "providers/chat/history/messages_notifier.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/chat/rooms/room_by_id_provider.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/meetings/live_transcript.h"
#include "providers/state/state_container.h"

namespace tolvik {

ChatMessage freshCallRow(StateContainer& state, const ChatMessage& message)
{
    if (!message.roomId || message.roomId->isEmpty())
        return message;
    for (const ChatMessage& cached : state.read(roomMessagesProvider(*message.roomId)).state().items) {
        if (cached.id == message.id)
            return cached;
    }
    return message;
}

bool followsLiveTranscript(StateContainer& state, const ChatMessage& message)
{
    const CallFacts facts = callFactsOf(message);
    if (!facts.sessionPk || facts.sessionPk->isEmpty())
        return false;
    if (!message.roomId || message.roomId->isEmpty())
        return true;
    return !viewerIsRoomGuest(state.read(chatParticipantsByRoomProvider(*message.roomId)).state(),
                              state.read(chatViewerIdProvider).state());
}

std::optional<QString> transcriptDocumentOf(StateContainer& state, const CallFacts& facts)
{
    if (facts.transcriptDocId && !facts.transcriptDocId->isEmpty())
        return facts.transcriptDocId;
    if (facts.sessionPk && !facts.sessionPk->isEmpty()) {
        const std::optional<QString>& live = state.read(liveTranscriptProvider(*facts.sessionPk)).state().documentId;
        if (live && !live->isEmpty())
            return live;
    }
    return std::nullopt;
}

bool offersCallTranscript(StateContainer& state, const ChatMessage& message,
                          const std::optional<QString>& transcriptDocument)
{
    if (!followsLiveTranscript(state, message))
        return false;
    return transcriptDocument.has_value() || state.read(isCallCaptionsAvailableProvider).state();
}

std::optional<CallSpeakersSource> callSpeakersSourceOf(StateContainer& state, const CallFacts& facts,
                                                       const std::optional<QString>& transcriptDocument)
{
    if (!facts.sessionPk || facts.sessionPk->isEmpty() || !state.read(isMeetingCaptureAvailableProvider).state())
        return std::nullopt;
    CallSpeakersSource source;
    source.key = CallSpeakersKey{transcriptDocument.value_or(QString()), *facts.sessionPk};
    source.guesses = facts.speakerGuesses;
    if (const std::optional<CallSpeakersSource> ofFacts = CallSpeakersSource::ofFacts(facts))
        source.people = ofFacts->people;
    else if (!facts.callerId.isEmpty())
        source.people = {facts.callerId};
    return source;
}

QStringList callPeopleOf(const CallFacts& facts)
{
    QStringList people;
    for (const QStringList& group : {QStringList{facts.callerId}, facts.joinedIds, facts.inviteeIds}) {
        for (const QString& id : group) {
            if (!id.isEmpty() && !people.contains(id))
                people << id;
        }
    }
    return people;
}

std::optional<QString> callTeamOf(StateContainer& state, const ChatMessage& message)
{
    if (!message.roomId || message.roomId->isEmpty())
        return std::nullopt;
    const std::optional<ChatRoom>& room = state.read(roomByIdProvider(*message.roomId)).state();
    if (room && room->teamId && !room->teamId->isEmpty())
        return QString(*room->teamId);
    return std::nullopt;
}

} // namespace tolvik
