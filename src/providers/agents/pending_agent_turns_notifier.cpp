#include "providers/agents/pending_agent_turns_notifier.h"

#include "core/chat/chat_wire_readers.h"
#include "models/agent_turns/agent_turn_rules.h"
#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/chat_room.h"
#include "providers/state/state_container.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"

#include <QPointer>

#include <algorithm>

namespace tolvik {

namespace {

const QString kPendingTurnFallbackName = QStringLiteral("Wendo");

QString pendingTurnTimerName(const QString& roomId, const QString& key)
{
    return roomId + QLatin1Char('/') + key;
}

QString pendingTurnEventText(const Json& data, const char* key)
{
    if (!data.is_object())
        return {};
    const auto it = data.find(key);
    if (it == data.end())
        return {};
    return JsonRead::text(*it).value_or(QString());
}

const ChatMessage* pendingTurnFindMessage(const QList<ChatMessage>& messages, const QString& id)
{
    for (const ChatMessage& message : messages) {
        if (message.id == id)
            return &message;
    }
    return nullptr;
}

qint64 pendingTurnRestoreMs(const PendingAgentTurn& turn)
{
    return turn.state == PendingAgentTurnState::accepted ? PendingAgentTurnsNotifier::kAcceptedMs
                                                         : PendingAgentTurnsNotifier::kPendingMs;
}

} // namespace

QList<PendingAgentTurn> PendingAgentTurnsNotifier::turnsForRoom(const QString& roomId) const
{
    QList<PendingAgentTurn> turns = state().value(roomId).values();
    std::stable_sort(turns.begin(), turns.end(),
                     [](const PendingAgentTurn& a, const PendingAgentTurn& b) { return a.since < b.since; });
    return turns;
}

void PendingAgentTurnsNotifier::openForSend(const QList<MessageMention>& mentions, const QString& triggerMessageId,
                                            const std::optional<QList<ChatParticipant>>& participants,
                                            const ChatRoom& room, const QList<ChatMessage>& roomMessages,
                                            const QString& senderUserId, const std::optional<QString>& replyToId)
{
    const Instant now = Clock::instance().now();
    // While an agent is answering in the room, no new turn is predicted.
    for (const ChatMessage& message : roomMessages) {
        if (isAgentActor(message.actorKind) && agentMessageIsActive(message, now))
            return;
    }
    std::optional<QString> replyTargetAgentId;
    if (replyToId) {
        if (const ChatMessage* target = pendingTurnFindMessage(roomMessages, *replyToId);
            target && isAgentActor(target->actorKind))
            replyTargetAgentId = target->senderId;
    }
    QStringList mentioned;
    for (const MessageMention& mention : mentions)
        mentioned.append(mention.userId());
    const QStringList actors = guaranteedAgentReplies(mentioned, participants, replyTargetAgentId, room, senderUserId);
    if (actors.isEmpty())
        return;
    const Instant since = Clock::instance().now();
    for (const QString& actorId : actors) {
        QString name;
        if (participants) {
            for (const ChatParticipant& participant : *participants) {
                if (participant.id == actorId) {
                    name = participant.name.trimmed();
                    break;
                }
            }
        }
        if (name.isEmpty())
            name = kPendingTurnFallbackName;
        const PendingAgentTurn turn{room.id, triggerMessageId, actorId, name, since, room.id,
                                    PendingAgentTurnState::pending};
        upsert(turn);
        arm(room.id, turn.key(), kPendingMs);
    }
}

void PendingAgentTurnsNotifier::applyTurnEvent(const QString& roomId, const Json& data,
                                               const std::optional<QString>& userId,
                                               const AgentTurnMessagesByRoom& messagesByRoom,
                                               const QSet<QString>& threadSourceIds)
{
    const QString triggerId = pendingTurnEventText(data, "trigger_message_id");
    const QString actorId = pendingTurnEventText(data, "actor_id");
    if (roomId.isEmpty() || triggerId.isEmpty() || actorId.isEmpty())
        return;
    const QString key = pendingTurnKey(triggerId, actorId);
    const QString turnState = pendingTurnEventText(data, "state");
    const std::optional<PendingAgentTurn> existing =
        state().value(roomId).contains(key) ? std::optional(state().value(roomId).value(key)) : std::nullopt;
    const QString eventName = pendingTurnEventText(data, "agent_name").trimmed();
    const QString name = existing ? existing->agentName
                                  : (eventName.isEmpty() ? kPendingTurnFallbackName : eventName);

    if (turnState == QLatin1String("finished")) {
        forgetStopping(roomId, {key});
        drop(roomId, {key});
        return;
    }
    if (turnState == QLatin1String("declined")) {
        forgetStopping(roomId, {key});
        bool told = existing && existing->state == PendingAgentTurnState::pending;
        if (!told && userId) {
            const ChatMessage* trigger = pendingTurnFindMessage(messagesByRoom.value(roomId), triggerId);
            told = trigger && trigger->senderId == *userId;
        }
        drop(roomId, {key});
        if (told && pendingTurnEventText(data, "reason") == QLatin1String("unavailable"))
            announceDecline(name + QStringLiteral(" can't answer right now."));
        return;
    }
    if (turnState == QLatin1String("accepted")) {
        QString responseRoomId = pendingTurnEventText(data, "response_room_id");
        if (responseRoomId.isEmpty())
            responseRoomId = roomId;
        const PendingAgentTurn turn{roomId, triggerId, actorId, name,
                                    existing ? existing->since : Clock::instance().now(), responseRoomId,
                                    PendingAgentTurnState::accepted};
        upsert(turn);
        arm(roomId, key, responseRoomId == roomId ? kAcceptedMs : kAcceptedElsewhereMs);
        settle(messagesByRoom, threadSourceIds);
    }
}

void PendingAgentTurnsNotifier::settle(const AgentTurnMessagesByRoom& messagesByRoom,
                                       const QSet<QString>& threadSourceIds)
{
    if (state().isEmpty())
        return;
    const PendingAgentTurnsState snapshot = state();
    for (auto room = snapshot.cbegin(); room != snapshot.cend(); ++room) {
        const QList<ChatMessage> roomMessages = messagesByRoom.value(room.key());
        QStringList settled;
        for (const PendingAgentTurn& turn : *room) {
            bool done = turn.responseRoomId != turn.roomId && threadSourceIds.contains(turn.triggerMessageId);
            if (!done) {
                const ChatMessage* trigger = pendingTurnFindMessage(roomMessages, turn.triggerMessageId);
                const QList<ChatMessage> answers = messagesByRoom.value(turn.responseRoomId);
                done = std::any_of(answers.cbegin(), answers.cend(), [&](const ChatMessage& m) {
                    return m.senderId == turn.actorId && agentRunIdOf(m) && !agentTurnHasNothingToShow(m)
                        && agentReplyAnswersAfterTrigger(m, trigger, turn);
                });
            }
            if (done)
                settled.append(turn.key());
        }
        drop(room.key(), settled);
    }
}

void PendingAgentTurnsNotifier::rekeyRoom(const QString& oldRoomId, const QString& newRoomId,
                                          const AgentTurnMessagesByRoom& messagesByRoom,
                                          const QSet<QString>& threadSourceIds)
{
    if (oldRoomId == newRoomId || !state().contains(oldRoomId))
        return;
    const QMap<QString, PendingAgentTurn> old = state().value(oldRoomId);
    const QMap<QString, PendingAgentTurn> target = state().value(newRoomId);
    QList<PendingAgentTurn> moved;
    for (const PendingAgentTurn& turn : old) {
        const auto there = target.constFind(turn.key());
        if (there != target.cend() && there->state == PendingAgentTurnState::accepted
            && turn.state == PendingAgentTurnState::pending)
            continue;
        PendingAgentTurn copy = turn;
        copy.roomId = newRoomId;
        if (copy.responseRoomId == oldRoomId)
            copy.responseRoomId = newRoomId;
        moved.append(copy);
    }
    drop(oldRoomId, old.keys());
    for (const PendingAgentTurn& turn : std::as_const(moved)) {
        upsert(turn);
        arm(newRoomId, turn.key(), pendingTurnRestoreMs(turn));
    }
    settle(messagesByRoom, threadSourceIds);
}

QCoro::Task<void> PendingAgentTurnsNotifier::stopAll(QString roomId, std::function<QCoro::Task<bool>(QString)> stopper)
{
    const QList<PendingAgentTurn> snapshot = state().value(roomId).values();
    QStringList keys;
    for (const PendingAgentTurn& turn : snapshot) {
        _stopping[roomId].insert(turn.key(), turn);
        keys.append(turn.key());
    }
    drop(roomId, keys);
    const AliveGuard alive = _alive.guard();
    std::exception_ptr error;
    try {
        co_await stopper(roomId);
    } catch (...) {
        error = std::current_exception();
    }
    if (!alive) {
        if (error)
            std::rethrow_exception(error);
        co_return;
    }
    if (error)
        restoreAfterFailedStop(roomId, snapshot);
    forgetStopping(roomId, keys);
    if (error)
        std::rethrow_exception(error);
}

void PendingAgentTurnsNotifier::restoreAfterFailedStop(const QString& roomId,
                                                                          const QList<PendingAgentTurn>& snapshot)
{
    const QMap<QString, PendingAgentTurn> stopping = _stopping.value(roomId);
    for (const PendingAgentTurn& turn : snapshot) {
        // A "finished" or "declined" event meanwhile took it out.
        if (!stopping.contains(turn.key()))
            continue;
        upsert(turn);
        arm(roomId, turn.key(), pendingTurnRestoreMs(turn));
    }
}

void PendingAgentTurnsNotifier::forgetStopping(const QString& roomId, const QStringList& keys)
{
    const auto room = _stopping.find(roomId);
    if (room == _stopping.end())
        return;
    for (const QString& key : keys)
        room->remove(key);
    if (room->isEmpty())
        _stopping.erase(room);
}

void PendingAgentTurnsNotifier::clear()
{
    for (TimerHandle& timer : _timers)
        timer.cancel();
    _timers.clear();
    _stopping.clear();
    setState(PendingAgentTurnsState{});
}

void PendingAgentTurnsNotifier::upsert(const PendingAgentTurn& turn)
{
    const auto room = state().constFind(turn.roomId);
    if (room != state().cend()) {
        const auto held = room->constFind(turn.key());
        if (held != room->cend() && *held == turn)
            return;
    }
    PendingAgentTurnsState next = state();
    next[turn.roomId].insert(turn.key(), turn);
    KeyChanges changes;
    changes.note(turn.roomId, kAllFields);
    setState(std::move(next), changes);
}

void PendingAgentTurnsNotifier::drop(const QString& roomId, const QStringList& keys)
{
    if (keys.isEmpty())
        return;
    for (const QString& key : keys)
        _timers.take(pendingTurnTimerName(roomId, key)).cancel();
    if (!state().contains(roomId))
        return;
    QMap<QString, PendingAgentTurn> turns = state().value(roomId);
    qsizetype removed = 0;
    for (const QString& key : keys)
        removed += turns.remove(key);
    if (removed == 0)
        return;
    PendingAgentTurnsState next = state();
    if (turns.isEmpty())
        next.remove(roomId);
    else
        next.insert(roomId, turns);
    KeyChanges changes;
    changes.note(roomId, kAllFields);
    setState(std::move(next), changes);
}

void PendingAgentTurnsNotifier::arm(const QString& roomId, const QString& key, qint64 lengthMs)
{
    const QString name = pendingTurnTimerName(roomId, key);
    _timers.take(name).cancel();
    _timers.insert(name, Scheduler::instance().singleShot(lengthMs, [this, roomId, key, name] {
        _timers.remove(name);
        drop(roomId, {key});
    }));
}

std::function<void()> PendingAgentTurnsNotifier::listenDeclineNotices(std::function<void(const QString&)> listener)
{
    const quint64 id = _nextDeclineListener++;
    _declineListeners.insert(id, std::move(listener));
    QPointer<PendingAgentTurnsNotifier> self(this);
    return [self, id] {
        if (self)
            self->_declineListeners.remove(id);
    };
}

void PendingAgentTurnsNotifier::announceDecline(const QString& text)
{
    // A copy: a listener may stop listening while it runs.
    const auto listeners = _declineListeners;
    for (const auto& listener : listeners)
        listener(text);
}

void PendingAgentTurnsNotifier::onDispose()
{
    _alive.invalidate();
    for (TimerHandle& timer : _timers)
        timer.cancel();
    _timers.clear();
    _declineListeners.clear();
}

const FamilyProvider<ComputedNotifier<QList<PendingAgentTurn>>, QString> pendingAgentTurnsForRoomProvider{
    "pendingAgentTurnsForRoomProvider",
    [](StateContainer& c, const QString& roomId) {
        return ComputedNotifier<QList<PendingAgentTurn>>::create(c, [roomId](Watch& w) {
            w.watchKey(pendingAgentTurnsProvider, roomId);
            return w.container().read(pendingAgentTurnsProvider).turnsForRoom(roomId);
        });
    },
    FamilyOptions{.autoDispose = true}};

} // namespace tolvik
