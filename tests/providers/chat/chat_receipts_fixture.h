#pragma once

#include "core/config/app_constants.h"
#include "database/chat/chat_database_helper.h"
#include "models/chat/chat_message.h"
#include "models/chat/chat_participant.h"
#include "models/chat/chat_room.h"
#include "providers/chat/message_cache_notifier.h"
#include "providers/chat/messages_notifier.h"
#include "providers/chat/own_message_ticks.h"
#include "providers/chat/own_reads.h"
#include "providers/chat/room_history_stores.h"
#include "providers/chat/rooms_notifier.h"
#include "providers/state/state_container.h"
#include "services/chat/chat_service.h"
#include "services/http/http_transport.h"
#include "support/devbackend_fixture.h"
#include "support/fake_clock.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

namespace tolvik::test {

// The receipt and own-read rules over a window's lists, a chat cache file and
// the stand-in, signed in as alice, with bob as the other person. Virtual time.
class ChatReceiptsFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppConstants::setBackendUrl(backend.baseUrl().toString());
        HttpTransport::setTrustedHosts({QStringLiteral("127.0.0.1")});
        alice = backend.createAccount(QStringLiteral("alice@example.com"), QStringLiteral("Alice"));
        bob = backend.createAccount(QStringLiteral("bob@example.com"), QStringLiteral("Bob"));
        signedIn = alice.userId;
        const QString file = dir.filePath(QStringLiteral("brisko_chat.db"));
        database = std::make_unique<ChatDatabaseHelper>([file] { return file; });
        waitForTask(database->bindOwner(alice.userId));
        service = serviceFor(alice);
        bobService = serviceFor(bob);

        stores = std::make_unique<RoomHistoryStores>(
            RoomHistoryHost{[this] { return selectedId; }, [this](const QString& id) { return selectedId == id; }, [] {}},
            messages(), cache(), *database);
        ticks = std::make_unique<OwnMessageTicks>(host(), window, *stores, *database, *service);
        reads = std::make_unique<OwnReads>(host(), window, *ticks, *database, *service);
    }

    void TearDown() override
    {
        reads.reset();
        ticks.reset();
        stores.reset();
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
    }

    ChatReceiptsHost host()
    {
        ChatReceiptsHost h;
        h.signedInUserId = [this] { return signedIn; };
        h.selectedChatId = [this] { return selectedId; };
        h.selectedChat = [this] { return selectedRoom; };
        h.setSelectedChat = [this](const ChatRoom& room) { selectedRoom = room; };
        h.participants = [this] { return participants; };
        h.clearSelectedChat = [this] {
            selectedRoom.reset();
            selectedId.reset();
        };
        h.appOnScreen = [this] { return onScreen; };
        h.clearBannersForRoom = [this](QString roomId) -> QCoro::Task<void> {
            bannersCleared.append(roomId);
            co_return;
        };
        h.roomsWithDeliveredBanners = [this]() -> QCoro::Task<QSet<QString>> { co_return bannerRooms; };
        h.clearMissedCallRoom = [this](const QString& roomId) { missedCallsCleared.append(roomId); };
        return h;
    }

    std::unique_ptr<ChatService> serviceFor(const DevBackendAccount& account)
    {
        const QString token = account.accessToken;
        const QString userId = account.userId;
        ChatService::Options options{[token] { return std::optional<QString>(token); },
                                     [token]() -> QCoro::Task<std::optional<QString>> { co_return token; },
                                     [userId] { return std::optional<QString>(userId); }, nullptr, 0};
        options.chatCache = database.get();
        auto made = std::make_unique<ChatService>(options);
        made->setReceiptGateway([] { return nullptr; }); // marks over HTTP
        return made;
    }

    MessagesNotifier& messages() { return window.read(messagesNotifierProvider); }
    MessageCacheNotifier& cache() { return window.read(messageCacheNotifierProvider); }
    RoomsNotifier& rooms() { return window.read(roomsNotifierProvider); }

    ChatRoom room(const QString& id, ChatRoomType type)
    {
        ChatRoom r;
        r.id = id;
        r.type = type;
        r.createdBy = alice.userId;
        r.createdAt = clock.now();
        r.updatedAt = r.createdAt;
        return r;
    }

    ChatMessage ownMessage(const QString& id, const QString& roomId)
    {
        ChatMessage m;
        m.id = id;
        m.roomId = roomId;
        m.senderId = alice.userId;
        m.senderName = QStringLiteral("Alice");
        m.content = QStringLiteral("hello");
        m.createdAt = clock.now();
        m.status = MessageStatus::sent;
        m.isDelivered = false;
        return m;
    }

    static ChatParticipant person(const QString& id, std::optional<Instant> joinedAt = std::nullopt)
    {
        ChatParticipant p;
        p.id = id;
        p.name = id;
        p.joinedAt = joinedAt;
        return p;
    }

    const ChatMessage* active(const QString& id)
    {
        for (const ChatMessage& m : messages().state().messages) {
            if (m.id == id)
                return &m;
        }
        return nullptr;
    }

    qsizetype requests(const QString& path, const QByteArray& method = "POST")
    {
        return backend->requestsTo(path, method).size();
    }

    FakeClock clock;
    QTemporaryDir dir;
    DevBackendFixture backend;
    DevBackendAccount alice;
    DevBackendAccount bob;
    std::unique_ptr<ChatDatabaseHelper> database;
    std::unique_ptr<ChatService> service;
    std::unique_ptr<ChatService> bobService;
    StateContainer window;
    std::unique_ptr<RoomHistoryStores> stores;
    std::unique_ptr<OwnMessageTicks> ticks;
    std::unique_ptr<OwnReads> reads;

    std::optional<QString> signedIn;
    std::optional<QString> selectedId;
    std::optional<ChatRoom> selectedRoom;
    QList<ChatParticipant> participants;
    bool onScreen = true;
    QStringList bannersCleared;
    QSet<QString> bannerRooms;
    QStringList missedCallsCleared;
};

} // namespace tolvik::test
