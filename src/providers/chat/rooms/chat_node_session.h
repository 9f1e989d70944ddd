#pragma once

#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/chat_room.h"
#include "providers/chat/rooms/chat_node_source.h"
#include "services/chat/data/pending_thread_store.h"
#include "utils/async/completer.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class ChatNotifier;
class AccountSession;
class ChatService;
class StateContainer;
class ThreadNotifier;
struct ThreadFirstReply;

// What a node session reaches outside the window's chat state; the hook is required.
struct ChatNodeSessionHost
{
    // Registers a hook run at every gateway reconnect; answers its remover.
    std::function<std::function<void()>(std::function<void()>)> onReconnect;
    ChatService* chatService = nullptr;
};

// The account's chat service and gateway; signed out (none) its sends fail as not signed in.
ChatNodeSessionHost chatNodeSessionHostOf(AccountSession* session);
// The window's account's as above.
ChatNodeSessionHost chatNodeSessionHostOf(StateContainer& window);

// One chat node shown in a pane (a room, a thread, a pending thread or a
// new-chat draft) and the node source its room screen sends through. The
// messages live in the node's own transcript (`threadMessagesProvider`). A
// pending node holds its first reply and the replies typed behind it, keeps
// text replies on the device, creates the thread, adopts the created room and
// sends the queue into it in order under the messages' own ids.
//
// Held by shared pointer: a creation under way keeps the session alive, so a
// thread started before its view went away is still created and its queued
// replies still sent (for the same account). Rows are marked failed and
// failures reported only while the view is on screen.
class ChatNodeSession final : public QObject,
                              public ChatNodeSource,
                              public std::enable_shared_from_this<ChatNodeSession>
{
    Q_OBJECT

public:
    static constexpr int kSendFailureMs = 6000;
    static constexpr int kDraftFailureMs = 4000;

    // Starts at once: follows the account, the gateway's reconnects, restores a
    // kept first reply and takes the composer's first reply meant for the node.
    static std::shared_ptr<ChatNodeSession> create(StateContainer& window, ChatRoom node,
                                                   ChatNodeSessionHost host);
    ~ChatNodeSession() override;

    // The node shown now: the given node, or the room created for it.
    const ChatRoom& room() const { return _room; }
    // A new node with another id replaces the shown one; the same id is ignored.
    void setNode(const ChatRoom& node);
    // The view shows (true) or has left the screen (false; the reconnect hook goes too).
    void setOnScreen(bool onScreen);
    bool onScreen() const { return _onScreen; }

    // The pending start, as the view shows it.
    const std::optional<ChatMessage>& held() const { return _held; }
    const QList<ChatMessage>& queued() const { return _queued; }
    bool isStarting() const { return _starting; }
    bool isFailed() const { return _failed; }
    bool isRetryable() const { return _retryable; }
    // Pending nodes take no files until the thread exists: their id is unknown to the server.
    bool acceptsFiles() const { return !_room.isPending; }
    // Completes when the restore of a kept reply has run.
    [[nodiscard]] QCoro::Task<void> restored();

    // ChatNodeSource
    QCoro::Task<void> send(QString text, MessageType type, NodeSend values) override;
    QCoro::Task<void> replacePending(QString pendingId, QString fileUrl, QString fileName, qint64 fileSize) override;
    QCoro::Task<void> refresh() override;
    QCoro::Task<std::optional<bool>> loadOlder() override;
    std::function<void(const ChatMessage& reply)> retryFirstReply() override;
    QCoro::Task<bool> sendThroughNode(std::function<QCoro::Task<void>(QString roomId)> send,
                                      std::optional<QString> subject = std::nullopt) override;

Q_SIGNALS:
    // The shown room changed (a new node or the created room); the view shows it afresh.
    void roomChanged(const tolvik::ChatRoom& room);
    // A pending thread or draft became this real room (adopted while on screen).
    void created(const tolvik::ChatRoom& room);
    // A floating notice for the view's snack bar.
    void notice(const QString& text, int ms);

private:
    ChatNodeSession(StateContainer& window, ChatRoom node, ChatNodeSessionHost host);
    void begin();

    using AccountCheck = std::function<bool()>;
    AccountCheck accountCheck() const;
    std::optional<QString> signedInUserId() const;
    ChatNotifier* chat() const;
    ChatService& chatService() const;
    ThreadNotifier* transcriptOf(const QString& roomId);
    void watchTranscript();
    void takeFirstReply(const std::optional<ThreadFirstReply>& reply);
    void onReconnect();
    void emptyForNextAccount();
    void keepPendingReply();
    std::optional<PendingThreadReply> recordOf(const ChatMessage& message) const;
    void adoptCreated(const ChatRoom& made);
    void reportSendFailure(const std::exception_ptr& error);
    // Marked failed and reported while on screen; left alone otherwise.
    void failThreadSend(const QString& roomId, const QString& messageId, const std::exception_ptr& error);
    void showDraftFailure(const std::exception_ptr& error);
    void upsert(const QString& roomId, const ChatMessage& message);
    void markFailed(const QString& roomId, const QString& messageId, const std::exception_ptr& error);

    [[nodiscard]] QCoro::Task<void> runFirstReply(ThreadFirstReply reply, AccountCheck check);
    [[nodiscard]] QCoro::Task<void> restorePendingReply();
    [[nodiscard]] QCoro::Task<void> start(ChatMessage message);
    struct DraftOpening
    {
        std::optional<ChatRoom> room;
        std::exception_ptr failure;
    };
    [[nodiscard]] QCoro::Task<DraftOpening> openDraftRoom(QString draftId, std::optional<QString> subject);
    [[nodiscard]] QCoro::Task<void> startDraftRoom(ChatMessage message);
    [[nodiscard]] QCoro::Task<void> sendHeld(ChatRoom created, QList<ChatMessage> messages);
    [[nodiscard]] QCoro::Task<void> sendDirect(ChatMessage row, NodeSend values, AccountCheck check);
    void retry(const ChatMessage& message);

    QPointer<StateContainer> _window;
    ChatNodeSessionHost _host;
    ChatRoom _room;
    QString _nodeId; // the id of the last node given
    std::optional<ChatMessage> _held;
    bool _starting = false;
    bool _failed = false;
    bool _retryable = false;
    bool _onScreen = true;
    QList<ChatMessage> _queued;
    std::optional<QString> _userId;
    std::function<void()> _offReconnect;
    Completer<void> _restoreDone;
    QPointer<ThreadNotifier> _transcript;
    QMetaObject::Connection _transcriptHold;
    QMetaObject::Connection _firstReplyWatch;
    QMetaObject::Connection _userWatch;
};

} // namespace tolvik
