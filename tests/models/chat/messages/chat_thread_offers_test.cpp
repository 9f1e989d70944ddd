#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/chat_room.h"
#include "models/chat/threads/message_thread_offers.h"

#include <gtest/gtest.h>

#include <functional>

namespace tolvik {
namespace {

ChatRoom threadOffersRoom()
{
    ChatRoom room;
    room.id = QStringLiteral("thread-1");
    room.type = ChatRoomType::group;
    room.parentRoomId = QStringLiteral("parent");
    room.sourceMessageId = QStringLiteral("source");
    room.threadDepth = 1;
    return room;
}

ChatMessage threadOffersMessage()
{
    ChatMessage message;
    message.id = QStringLiteral("m1");
    message.roomId = QStringLiteral("thread-1");
    message.content = QStringLiteral("hello");
    return message;
}

struct ReplyCase
{
    const char* name;
    std::function<void(ChatRoom&, ChatMessage&, bool& delegation)> change;
    bool offered;
};

} // namespace

TEST(ThreadOffers, ReplyInThreadFollowsTheRoomAndTheMessage)
{
    const ReplyCase cases[] = {
        {"plain message", [](ChatRoom&, ChatMessage&, bool&) {}, true},
        {"depth 4", [](ChatRoom& r, ChatMessage&, bool&) { r.threadDepth = 4; }, true},
        {"depth 5", [](ChatRoom& r, ChatMessage&, bool&) { r.threadDepth = 5; }, false},
        {"external source", [](ChatRoom& r, ChatMessage&, bool&) { r.externalSource = QStringLiteral("slack"); }, false},
        {"empty external source", [](ChatRoom& r, ChatMessage&, bool&) { r.externalSource = QString(); }, true},
        {"mail room", [](ChatRoom& r, ChatMessage&, bool&) { r.type = ChatRoomType::mail; }, false},
        {"embed room", [](ChatRoom& r, ChatMessage&, bool&) { r.type = ChatRoomType::embed; }, false},
        {"the thread's source message", [](ChatRoom&, ChatMessage& m, bool&) { m.id = QStringLiteral("source"); }, false},
        {"delegation row", [](ChatRoom&, ChatMessage&, bool& d) { d = true; }, false},
        {"deleted", [](ChatRoom&, ChatMessage& m, bool&) { m.isDeleted = true; }, false},
        {"system message", [](ChatRoom&, ChatMessage& m, bool&) { m.messageType = MessageType::system; }, false},
    };
    for (const ReplyCase& c : cases) {
        ChatRoom room = threadOffersRoom();
        ChatMessage message = threadOffersMessage();
        bool delegation = false;
        c.change(room, message, delegation);
        EXPECT_EQ(offersReplyInThread(&room, message, delegation), c.offered) << c.name;
    }
    EXPECT_FALSE(offersReplyInThread(nullptr, threadOffersMessage(), false));
}

TEST(ThreadOffers, MovesNeedTheFeatureAndARealRoom)
{
    ChatRoom room = threadOffersRoom();
    EXPECT_EQ(roomOfferingMoves(true, &room), &room);
    EXPECT_EQ(roomOfferingMoves(false, &room), nullptr);
    EXPECT_EQ(roomOfferingMoves(true, nullptr), nullptr);

    ChatRoom pending = room;
    pending.isPending = true;
    ChatRoom bridged = room;
    bridged.externalSource = QStringLiteral("whatsapp");
    ChatRoom emptySource = room;
    emptySource.externalSource = QString();
    ChatRoom embed = room;
    embed.type = ChatRoomType::embed;
    EXPECT_EQ(roomOfferingMoves(true, &pending), nullptr);
    EXPECT_EQ(roomOfferingMoves(true, &bridged), nullptr);
    EXPECT_EQ(roomOfferingMoves(true, &emptySource), &emptySource);
    EXPECT_EQ(roomOfferingMoves(true, &embed), nullptr);

    // Without a room offering moves, neither row shows for any message.
    ChatMessage placed = threadOffersMessage();
    placed.roomId = QStringLiteral("parent");
    EXPECT_FALSE(offersMoveToThread(nullptr, threadOffersMessage(), false));
    EXPECT_FALSE(offersRemoveFromThread(nullptr, placed));
}

TEST(ThreadOffers, OnlyMessagesOfTheRoomThatAreSettledAndOwnedHereMove)
{
    const ReplyCase cases[] = {
        {"plain message", [](ChatRoom&, ChatMessage&, bool&) {}, true},
        {"delegation row", [](ChatRoom&, ChatMessage&, bool& d) { d = true; }, false},
        {"placed from the parent", [](ChatRoom&, ChatMessage& m, bool&) { m.roomId = QStringLiteral("parent"); }, false},
        {"deleted", [](ChatRoom&, ChatMessage& m, bool&) { m.isDeleted = true; }, false},
        {"private", [](ChatRoom&, ChatMessage& m, bool&) { m.audience = QStringLiteral("private"); }, false},
        {"external audience", [](ChatRoom&, ChatMessage& m, bool&) { m.audience = QStringLiteral("external"); }, true},
        {"system", [](ChatRoom&, ChatMessage& m, bool&) { m.messageType = MessageType::system; }, false},
        {"call", [](ChatRoom&, ChatMessage& m, bool&) { m.messageType = MessageType::call; }, false},
        {"poll", [](ChatRoom&, ChatMessage& m, bool&) { m.messageType = MessageType::poll; }, false},
        {"image", [](ChatRoom&, ChatMessage& m, bool&) { m.messageType = MessageType::image; }, true},
        {"mail", [](ChatRoom&, ChatMessage& m, bool&) { m.mailSource = QStringLiteral("gmail"); }, false},
        {"whatsapp", [](ChatRoom&, ChatMessage& m, bool&) { m.whatsappDirection = QStringLiteral("inbound"); }, false},
        {"still sending", [](ChatRoom&, ChatMessage& m, bool&) { m.status = MessageStatus::pending; }, false},
        {"failed", [](ChatRoom&, ChatMessage& m, bool&) { m.status = MessageStatus::failed; }, false},
        {"read", [](ChatRoom&, ChatMessage& m, bool&) { m.status = MessageStatus::read; }, true},
    };
    for (const ReplyCase& c : cases) {
        ChatRoom room = threadOffersRoom();
        ChatMessage message = threadOffersMessage();
        bool delegation = false;
        c.change(room, message, delegation);
        EXPECT_EQ(offersMoveToThread(roomOfferingMoves(true, &room), message, delegation), c.offered) << c.name;
    }
}

TEST(ThreadOffers, OnlyAPlacedMessageThatIsNotTheSourceIsRemoved)
{
    ChatRoom room = threadOffersRoom();
    ChatMessage own = threadOffersMessage();
    ChatMessage placed = own;
    placed.roomId = QStringLiteral("parent");
    ChatMessage placedSource = placed;
    placedSource.id = QStringLiteral("source");
    ChatMessage homeless = own;
    homeless.roomId.reset();

    const ChatRoom* moves = roomOfferingMoves(true, &room);
    EXPECT_TRUE(offersRemoveFromThread(moves, placed));
    EXPECT_FALSE(offersRemoveFromThread(moves, own));
    EXPECT_FALSE(offersRemoveFromThread(moves, placedSource));
    EXPECT_FALSE(offersRemoveFromThread(moves, homeless));
}

} // namespace tolvik
