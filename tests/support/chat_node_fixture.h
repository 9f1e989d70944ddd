#pragma once

// A window whose chat state is the chat holder fixture's, signed in as ada,
// with a group room shared with bob, bob's message "src-1" in it and the
// pending thread on that message; node sessions opened with a recorded
// reconnect hook, notices and created rooms.
#include "support/chat_holder_fixture.h"

#include "models/chat/rooms/pending_rooms.h"
#include "providers/chat/rooms/chat_node_session.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/chat/threads/thread_notifier.h"
#include "services/chat/data/pending_thread_store.h"

#include "support/pump_until.h"
#include "support/wait_for_task.h"

#include <memory>

namespace tolvik {

// A signed-in window whose chat state is the fixture's holder, a group room
// shared with bob holding bob's message "src-1", and the pending thread on it.
class ChatNodeFixture : public ChatHolderFixture
{
protected:
    ChatNodeFixture() : ChatHolderFixture({.listPeople = true, .holderInScope = true}) {}

    ~ChatNodeFixture() override
    {
        quiesce();
        sessions.clear();
        // The holder lives in the scope, so the scope goes before the engine it uses.
        quiesce();
        scope.reset();
    }

    void SetUp() override
    {
        window = scope.get();
        test::waitForTask(client->signInWithPassword(ada.email, ada.password));
        holder = static_cast<ChatHolderProbe*>(&ChatNotifier::of(*window));
        holder->_hooks.loadChatRooms = [] {};
        AuthNotifier& auth = scope->read(authProvider);
        ASSERT_TRUE(test::pumpUntil([&] { return auth.state().isAuthenticated; }));
        test::waitForTask(db->bindOwner(ada.userId));
        test::drainEvents();
        quiesce();
        parent = chatHolderRoom(otherRoomId, ChatRoomType::group);
        parent.participantIds = {ada.userId, bob.userId};
        rooms().setRooms({parent});
        backend->chat().send(bob.userId, Json{{"id", "src-1"}, {"room_id", otherRoomId.toStdString()},
                                             {"content", "Ship it?"}},
                             QString());
        source.id = QStringLiteral("src-1");
        source.roomId = otherRoomId;
        source.content = QStringLiteral("Ship it?");
        pending = buildPendingThreadRoom(ada.userId, parent, false, source, Instant::fromMicros(1767607200000000));
    }

    std::shared_ptr<ChatNodeSession> open(const ChatRoom& node)
    {
        ChatNodeSessionHost host;
        host.chatService = chatService;
        host.onReconnect = [this](std::function<void()> hook) {
            reconnectHooks.append(std::move(hook));
            const qsizetype at = reconnectHooks.size() - 1;
            return std::function<void()>([this, at] {
                if (at < reconnectHooks.size())
                    reconnectHooks[at] = nullptr;
            });
        };
        std::shared_ptr<ChatNodeSession> session = ChatNodeSession::create(*window, node, host);
        QObject::connect(session.get(), &ChatNodeSession::notice, session.get(),
                         [this](const QString& text, int ms) { notices.append(text + QStringLiteral(" / ") + QString::number(ms)); });
        QObject::connect(session.get(), &ChatNodeSession::created, session.get(),
                         [this](const ChatRoom& room) { createdRooms.append(room.id); });
        sessions.append(session);
        test::waitForTask(session->restored());
        return session;
    }

    void reconnect()
    {
        for (const std::function<void()>& hook : std::as_const(reconnectHooks)) {
            if (hook)
                hook();
        }
    }

    QCoro::Task<void> sendText(std::shared_ptr<ChatNodeSession> session, QString text)
    {
        NodeSend values;
        values.authorId = ada.userId;
        co_await session->send(std::move(text), MessageType::text, std::move(values));
    }

    int threadCreations() { return int(backend->requestsTo(QStringLiteral("/api/v1/chat/threads"), "POST").size()); }

    QList<ChatMessage> transcript(const QString& id) { return window->read(threadMessagesProvider(id)).state().messages; }

    std::optional<ChatMessage> row(const QString& roomId, const QString& id)
    {
        return chatHolderRow(transcript(roomId), id);
    }

    QStringList serverContents(const QString& room)
    {
        QStringList contents;
        for (const Json& message : backend->roomMessages(room))
            contents.append(QString::fromStdString(message.value("content", std::string())));
        return contents;
    }

    PendingThreadStore store() { return PendingThreadStore(prefs); }

    StateContainer* window = nullptr;
    ChatHolderProbe* holder = nullptr;
    ChatRoom parent;
    ChatMessage source;
    ChatRoom pending;
    QList<std::function<void()>> reconnectHooks;
    QStringList notices;
    QStringList createdRooms;
    QList<std::shared_ptr<ChatNodeSession>> sessions;
};

} // namespace tolvik
