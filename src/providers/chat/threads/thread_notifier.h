#pragma once

#include "models/chat/messages/chat_message.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "services/chat/ordered_message_store.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QMetaObject>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace tolvik {

class ChatService;
class StateContainer;
struct InboxEvent;
struct RoomRemoval;

// The message list of one chat node shown outside the main room pane.
struct ThreadState
{
    QList<ChatMessage> messages;             // oldest first, without messages moved away
    std::optional<QString> lastSeenMessageId; // the last read message when opened with unread
    bool isLoading = false;                  // nothing known yet and the first fetch runs
    std::optional<QString> error;            // "thread load failed" when nothing could be shown
    std::exception_ptr lastSendError;        // what markFailed last recorded

    // Absent keeps the field; `clearError` empties `error` whatever `error` says.
    struct Changes
    {
        std::optional<QList<ChatMessage>> messages;
        std::optional<QString> lastSeenMessageId;
        std::optional<bool> isLoading;
        std::optional<QString> error;
        std::optional<std::exception_ptr> lastSendError;
        bool clearError = false;
    };
    ThreadState copyWith(const Changes& changes) const;

    bool operator==(const ThreadState&) const = default;
};

// What a thread holder uses of the chat state and the realtime services.
// Every member may be left empty; the step that needs it is then skipped.
struct ThreadNotifierHost
{
    using Remover = std::function<void()>;

    std::function<std::optional<QString>()> signedInUserId;
    ChatService* chatService = nullptr; // the account's; none (signed out): its reads fail as not signed in
    std::function<Remover(const QString& roomId)> showRoomOnScreen;
    std::function<QCoro::Task<void>(QString roomId)> markRoomReadLocally;
    std::function<QCoro::Task<bool>(QString roomId)> sendRoomRead;
    std::function<void(const QString& roomId, const QString& userId, const QString& messageId)> scheduleOpenRoomRead;
    std::function<QList<ChatMessage>(const QString& roomId)> keptIn;
    std::function<bool(const QString& roomId)> isLiveSinceLastOpen;
    std::function<void(const QString& roomId, int epoch)> markCaughtUp;
    std::function<int()> gatewayEpoch;
    // The inbox's "chat.message*" stream (starting the inbox for the current user) and the gateway's reconnects.
    std::function<Remover(std::function<void(const InboxEvent&)>)> subscribeMessages;
    std::function<Remover(std::function<void()>)> onReconnect;
    // Removals of the account's messages from rooms.
    std::function<Remover(std::function<void(const RoomRemoval&)>)> subscribeRemovals;

    // Everything from the window's chat state holder and its account's inbox and gateway.
    static ThreadNotifierHost forContainer(StateContainer& container);
};

// The row an inbox event carries for `roomId`, or none (other rooms, other kinds).
std::optional<Json> threadRowFrom(const InboxEvent& event, const QString& roomId);

// One room's messages for a thread pane: opened from the per-room cache,
// fetched when that may be stale, kept live from the inbox and the cache,
// paged back on demand, marked read. A pending room id only shows what is
// put into it locally.
class ThreadNotifier final : public StateNotifier<ThreadState>
{
public:
    static constexpr int kPageSize = 50;

    ThreadNotifier(StateContainer& container, QString roomId, ThreadNotifierHost host);
    ~ThreadNotifier() override;

    const QString& roomId() const { return _roomId; }

    [[nodiscard]] QCoro::Task<void> refreshMessages(); // the newest page again (refresh() is the state layer's)
    // True only when at least one message was added.
    [[nodiscard]] QCoro::Task<bool> loadOlder();
    void markFailed(const QString& messageId, std::exception_ptr error);
    void upsertLocal(const ChatMessage& message);
    // Takes a local row out again (a draft's rows whose room could not be opened).
    void removeLocal(const QString& messageId);

protected:
    void onDispose() override;

private:
    [[nodiscard]] QCoro::Task<void> open();
    [[nodiscard]] QCoro::Task<void> captureLastSeen();
    void subscribe();
    void applyRow(const std::optional<Json>& row);
    void applyRemoval(const RoomRemoval& removal);
    void scheduleAdoption();
    void adoptCached();
    void publish();
    bool raisesUnread(const ChatMessage& message) const;
    std::optional<ChatMessage> newestArrival(const QList<ChatMessage>& page) const;
    void acknowledge(const QString& messageId);
    void markRead();
    std::optional<QString> userId() const;
    ChatService& chatService() const;
    QList<ChatMessage> cachedList() const;

    StateContainer* _container;
    QString _roomId;
    ThreadNotifierHost _host;
    OrderedMessageStore _store;
    bool _pending = false;
    bool _adoptScheduled = false;
    bool _subscribed = false;
    bool _readMarked = false;
    ThreadNotifierHost::Remover _inboxSubscription;
    std::function<void()> _removalSubscription;
    ThreadNotifierHost::Remover _reconnectHook;
    ThreadNotifierHost::Remover _screenRelease;
};

// Room id -> its thread holder; made on first watch, gone when nothing watches it.
extern const FamilyProvider<ThreadNotifier, QString> threadMessagesProvider;

} // namespace tolvik
