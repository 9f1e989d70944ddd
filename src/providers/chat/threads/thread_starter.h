#pragma once

#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/chat_room.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "services/api/api_service.h"
#include "services/chat/data/pending_thread_store.h"
#include "utils/async/alive_token.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tolvik {

class ChatService;
class StateContainer;

// Pending thread id -> the source message shown as its anchor while the cache lacks it.
using PendingThreadAnchors = QHash<QString, ChatMessage>;
// Pending thread id -> the actor ids to seat in the new thread.
using PendingThreadSeats = QHash<QString, QStringList>;
// Pending thread id -> the task the thread is about.
using PendingThreadTasks = QHash<QString, QString>;

// The three are rebuilt empty when the signed-in user or the workspace version changes.
extern const Provider<ValueNotifier<PendingThreadAnchors>> pendingThreadAnchorsProvider;
extern const Provider<ValueNotifier<PendingThreadSeats>> pendingThreadSeatsProvider;
extern const Provider<ValueNotifier<PendingThreadTasks>> pendingThreadTasksProvider;

// Room id -> the message a thread is to be started from; its one reader sets it back to none.
extern const FamilyProvider<ValueNotifier<std::optional<ChatMessage>>, QString> beginThreadRequestProvider;

// The first reply typed in start-a-thread mode, until the pending thread's pane takes it.
struct ThreadFirstReply
{
    std::optional<QString> audience;
    QString content;
    QList<MessageMention> mentions;
    QString roomId; // the pending thread id

    bool operator==(const ThreadFirstReply&) const = default;
};
extern const Provider<ValueNotifier<std::optional<ThreadFirstReply>>> threadFirstReplyProvider;

// What the starter reaches outside the room list and the message caches.
struct ThreadStarterHost
{
    std::function<std::optional<QString>()> signedInUserId;
    std::function<QCoro::Task<Json>(StartThreadRequest)> startThread;
    std::function<QCoro::Task<Json>(StandaloneThreadRequest)> startStandaloneThread;
    ChatService* chatService = nullptr;                       // required
    std::function<void(const ChatRoom&)> saveRoom;            // into the chat database, not awaited
    std::function<void()> reloadRoomList;                     // not awaited
    std::function<PendingThreadStore()> openStore;            // none: the process's preferences
    // The pending agent replies moved from the placeholder to the created room; unset does nothing.
    std::function<void(const QString& fromRoomId, const QString& toRoomId)> rekeyAgentTurns;
};

// Creates threads on the backend together with their first reply and lists
// the created room in place of its placeholder.
class ThreadStarter
{
public:
    ThreadStarter(StateContainer& container, ThreadStarterHost host);

    struct Started
    {
        ChatMessage sent;
        ChatRoom thread;
    };
    // Fails with SendStateError "pending standalone thread has no parent room"
    // (before any request) or "the thread create returned no row", with
    // AccountChangedException when the signed-in account is not the reply's
    // sender (checked before and after) or the starter went meanwhile, or with the error of the creation or
    // the send. A standalone thread created before a failed send is remembered
    // for its placeholder, so a retry sends only the reply.
    [[nodiscard]] QCoro::Task<Started> startWithReply(ChatRoom placeholder, ChatMessage reply);

    // Creates the thread first (for sends the creation call cannot carry),
    // lists it, hands it to `opened`, then awaits `send` with its id. None
    // when the creation failed or the account changed or the starter went meanwhile.
    [[nodiscard]] QCoro::Task<std::optional<QString>> startThreadAndSend(
        ChatMessage sourceMessage, std::function<QCoro::Task<void>(QString roomId)> send,
        std::function<void(const ChatRoom&)> opened, bool isPrivate);

    // The first reply the signed-in user keeps on this device for the message.
    [[nodiscard]] QCoro::Task<std::optional<PendingThreadReply>> pendingReplyFor(QString sourceMessageId);
    [[nodiscard]] QCoro::Task<void> keepPendingReply(PendingThreadReply reply);

    // The created room read from a creation answer's "thread".
    static ChatRoom threadOf(const Json& response);

private:
    void list(const ChatRoom& room);
    PendingThreadStore store() const;
    ChatService& chatService() const;

    struct CreatedStandalone
    {
        QString userId;
        ChatRoom thread;
    };

    StateContainer* _container;
    ThreadStarterHost _host;
    // Placeholder id -> the standalone thread made for it whose first reply is not sent yet.
    QHash<QString, CreatedStandalone> _createdStandalone;
    // The chat holder owning the starter is rebuilt at a sign-out and goes with its window.
    AliveToken _alive;
};

} // namespace tolvik
