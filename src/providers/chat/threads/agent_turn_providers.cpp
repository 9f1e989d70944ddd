// The providers of agent turns that follow the chat state: the pending turns
// settle on the message cache and the room list, the activity reads both.
#include "models/agent_turns/agent_row_filters.h"
#include "models/agent_turns/room_agent_activity.h"
#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/chat_room.h"
#include "providers/agents/agent_activity_provider.h"
#include "providers/agents/agent_budget_notifier.h"
#include "providers/agents/pending_agent_turns_notifier.h"
#include "providers/assistant/own_assistant_participant.h"
#include "providers/auth/auth_notifier.h"
#include "providers/chat/history/message_cache_notifier.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_batch.h"
#include "providers/state/state_container.h"
#include "providers/state/state_hub.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/session/account_session.h"
#include "utils/time/clock.h"

#include <QPointer>

namespace tolvik {

namespace agent_turn_providers_detail {

// The messages threads were started from.
QSet<QString> threadSourceIdsOf(const ChatRoomList& rooms)
{
    QSet<QString> ids;
    for (const ChatRoom& room : rooms) {
        if (room.sourceMessageId)
            ids.insert(*room.sourceMessageId);
    }
    return ids;
}

std::optional<QString> signedInUserIdOf(StateContainer& container)
{
    const auto& user = container.read(authProvider).state().user;
    if (user && !user->id.isEmpty())
        return user->id;
    return std::nullopt;
}

// Bumped when a reply of the rooms turns stale, so their activity is judged again.
const FamilyProvider<ValueNotifier<qint64>, QString> agentActivityTickProvider{
    "agentActivityTickProvider", [](StateContainer&, const QString&) { return std::make_unique<ValueNotifier<qint64>>(0); },
    FamilyOptions{.autoDispose = true}};

// The one expiry timer of an activity value; cancelled when rebuilt or gone.
struct AgentActivityExpiry
{
    TimerHandle timer;
    ~AgentActivityExpiry() { timer.cancel(); }
};

struct AgentActivityInputs
{
    QList<PendingAgentTurn> turns;
    QList<ChatMessage> messages;
};

// Reads the rooms' turns and cached messages, and arms the stale-reply timer.
QList<AgentActivity> watchRoomsActivity(Watch& w, const QString& roomKey,
                                        const std::shared_ptr<AgentActivityExpiry>& expiry)
{
    const QStringList roomIds = agentActivityRoomIds(roomKey);
    expiry->timer.cancel();
    if (roomIds.isEmpty())
        return {};
    const AgentViewer naming = w.watch(agentNameForViewerProvider).viewer;
    AgentActivityInputs in;
    // One room's lists are shared as they are; appending would copy every message.
    const auto gather = [](auto& into, const auto& more) {
        if (into.isEmpty())
            into = more;
        else
            into += more;
    };
    // The turns and cached lists are read by key from the shared holders: a
    // room's value makes no holder of its own beside it (a chat list row binds
    // one per room it shows).
    const PendingAgentTurnsNotifier& pending = w.container().read(pendingAgentTurnsProvider);
    for (const QString& id : roomIds) {
        w.watchKey(pendingAgentTurnsProvider, id);
        gather(in.turns, pending.turnsForRoom(id));
        // Only these rooms' lists: a publish of another room leaves this value alone.
        gather(in.messages,
               w.watchKey(messageCacheNotifierProvider, id, MessageCacheChange::messages).messagesByChatId.value(id));
    }
    const Instant now = Clock::instance().now();
    if (const std::optional<Instant> next = nextAgentActivityExpiryAt(in.messages, now)) {
        // Only a value with a reply that can turn stale follows a tick.
        w.watch(agentActivityTickProvider(roomKey));
        QPointer<ValueNotifier<qint64>> tick(&w.container().read(agentActivityTickProvider(roomKey)));
        expiry->timer = Scheduler::instance().singleShot(std::max<qint64>(0, next->millisSince(now)), [tick] {
            if (tick)
                tick->update([](qint64 n) { return n + 1; });
        });
    }
    return roomAgentActivity(in.turns, in.messages, naming, now);
}

} // namespace agent_turn_providers_detail

const Provider<PendingAgentTurnsNotifier> pendingAgentTurnsProvider{
    "pendingAgentTurnsProvider", [](StateContainer& c) {
        namespace d = agent_turn_providers_detail;
        // Signed out there is no inbox: the holder stays empty until the next account's is built.
        AccountSession* session = sessionOf(c);
        detail::ReadersHidden notDependencies;
        auto notifier = std::make_unique<PendingAgentTurnsNotifier>();
        PendingAgentTurnsNotifier* turns = notifier.get();
        StateContainer* container = &c;
        if (session) {
            QObject::connect(&session->inboxRouter(), &ChatInboxRouter::agentTurns, turns,
                             [turns, container](const InboxEvent& event) {
                                 holdStateUpdatesUntilNextTurn();
                                 turns->applyTurnEvent(
                                     event.roomId, event.data, d::signedInUserIdOf(*container),
                                     container->read(messageCacheNotifierProvider).state().messagesByChatId,
                                     d::threadSourceIdsOf(container->read(roomsNotifierProvider).state().chatRooms));
                             });
        }
        MessageCacheNotifier& cache = c.read(messageCacheNotifierProvider);
        QObject::connect(&cache, &StateNotifierBase::changed, turns, [turns, container] {
            if (turns->isEmpty())
                return;
            turns->settle(container->read(messageCacheNotifierProvider).state().messagesByChatId,
                          d::threadSourceIdsOf(container->read(roomsNotifierProvider).state().chatRooms));
        });
        return notifier;
    }};

// Defined here with the pending turns: it follows the same inbox streams and the message cache.
const Provider<AgentBudgetNotifier> agentBudgetProvider{
    "agentBudgetProvider", [](StateContainer& c) {
        AccountSession* session = sessionOf(c);
        detail::ReadersHidden notDependencies;
        auto notifier = std::make_unique<AgentBudgetNotifier>();
        if (!session)
            return notifier;
        AgentBudgetNotifier* budgets = notifier.get();
        StateContainer* container = &c;
        ChatInboxRouter& inbox = session->inboxRouter();
        // The notifier is the connections' context: both end when it goes.
        QObject::connect(&inbox, &ChatInboxRouter::agentBudgets, budgets,
                         [budgets](const InboxEvent& event) {
                             holdStateUpdatesUntilNextTurn();
                             budgets->apply(event.roomId, event.data);
                         });
        QObject::connect(&inbox, &ChatInboxRouter::agentTurns, budgets,
                         [budgets, container](const InboxEvent& event) {
                             if (budgets->state().isEmpty())
                                 return;
                             budgets->applyTurn(
                                 event.roomId, event.data, agent_turn_providers_detail::signedInUserIdOf(*container),
                                 container->read(messageCacheNotifierProvider).state().messagesByChatId);
                         });
        return notifier;
    }};

const FamilyProvider<ComputedNotifier<std::optional<AgentActivity>>, QString> agentActivityProvider{
    "agentActivityProvider",
    [](StateContainer& c, const QString& roomKey) {
        auto expiry = std::make_shared<agent_turn_providers_detail::AgentActivityExpiry>();
        return ComputedNotifier<std::optional<AgentActivity>>::create(
            c, [roomKey, expiry](Watch& w) -> std::optional<AgentActivity> {
                const QList<AgentActivity> groups = agent_turn_providers_detail::watchRoomsActivity(w, roomKey, expiry);
                if (groups.isEmpty())
                    return std::nullopt;
                return groups.first();
            });
    },
    FamilyOptions{.autoDispose = true}};

const FamilyProvider<ComputedNotifier<std::optional<RoomAgentStatus>>, QString> roomAgentStatusProvider{
    "roomAgentStatusProvider",
    [](StateContainer& c, const QString& roomKey) {
        auto expiry = std::make_shared<agent_turn_providers_detail::AgentActivityExpiry>();
        return ComputedNotifier<std::optional<RoomAgentStatus>>::create(
            c, [roomKey, expiry](Watch& w) -> std::optional<RoomAgentStatus> {
                const QList<AgentActivity> groups = agent_turn_providers_detail::watchRoomsActivity(w, roomKey, expiry);
                if (groups.isEmpty())
                    return std::nullopt;
                const AgentActivity& lead = groups.first();
                return RoomAgentStatus{lead.agents.isEmpty() ? std::nullopt : std::optional(lead.agents.first().name),
                                       lead.phase};
            });
    },
    FamilyOptions{.autoDispose = true}};

} // namespace tolvik
