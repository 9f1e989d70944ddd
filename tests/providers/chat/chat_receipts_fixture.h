#pragma once

#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/chat_participant.h"
#include "models/chat/rooms/chat_room.h"
#include "providers/chat/history/message_cache_notifier.h"
#include "providers/chat/history/messages_notifier.h"
#include "providers/chat/sends/own_message_ticks.h"
#include "providers/chat/sends/own_reads.h"
#include "providers/chat/history/room_history_stores.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/state/state_container.h"
#include "services/chat/chat_service_backend_fixture.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"

#include <memory>

namespace tolvik::test {

// The receipt and own-read rules over a window's lists, the chat cache and
// the stand-in, signed in as alice, with bob as the other person. Virtual time.
class ChatReceiptsFixture : public ChatServiceBackendTest
{
protected:
    void SetUp() override
    {
        ChatServiceBackendTest::SetUp();
        service->setReceiptGateway([] { return nullptr; }); // marks over HTTP
        bob = backend.createAccount(QStringLiteral("bob@example.com"), QStringLiteral("Bob"));
        signedIn = alice.userId;
        ChatService::Options bobOptions = optionsFor([this] { return std::optional<QString>(bob.userId); });
        const QString bobToken = bob.accessToken;
        bobOptions.currentToken = [bobToken] { return std::optional<QString>(bobToken); };
        bobOptions.freshToken = [bobToken]() -> QCoro::Task<std::optional<QString>> { co_return bobToken; };
        bobService = std::make_unique<ChatService>(bobOptions);
        bobService->setReceiptGateway([] { return nullptr; });

        stores = std::make_unique<RoomHistoryStores>(
            RoomHistoryHost{[this] { return selectedId; }, [this](const QString& id) { return selectedId == id; }, [] {}},
            messages(), messageCache(), *cache, aliceSources());
        ticks = std::make_unique<OwnMessageTicks>(host(), window, *stores, *cache, *service);
        reads = std::make_unique<OwnReads>(host(), window, *ticks, *cache, *service);
    }

    void TearDown() override
    {
        reads.reset();
        ticks.reset();
        stores.reset();
        ChatServiceBackendTest::TearDown();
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

    MessagesNotifier& messages() { return window.read(messagesNotifierProvider); }
    MessageCacheNotifier& messageCache() { return window.read(messageCacheNotifierProvider); }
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
    DevBackendAccount bob;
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
