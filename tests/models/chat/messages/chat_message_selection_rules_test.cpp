#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/chat_room.h"
#include "models/chat/messages/message_selection_rules.h"

#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

#include <QDateTime>

namespace tolvik {
namespace {

Instant selectionRulesLocalAt(int hour, int minute)
{
    return *instantFromDateTime(QDateTime(QDate(2026, 3, 4), QTime(hour, minute), Qt::LocalTime));
}

ChatMessage selectionRulesMessage(const QString& id, const QString& sender, const QString& content, Instant at)
{
    ChatMessage m;
    m.id = id;
    m.roomId = QStringLiteral("r1");
    m.senderId = sender.toLower();
    m.senderName = sender;
    m.content = content;
    m.createdAt = at;
    return m;
}

TEST(MessageSelectionRules, TranscriptTextOrdersByTimeAndSpellsFilesAndEmptyBodies)
{
    ChatMessage hello = selectionRulesMessage(QStringLiteral("a"), QStringLiteral("Ana"), QStringLiteral("Hello"),
                                              selectionRulesLocalAt(9, 5));
    ChatMessage photo = selectionRulesMessage(QStringLiteral("b"), QStringLiteral("Ben"), QString(),
                                              selectionRulesLocalAt(14, 30));
    photo.messageType = MessageType::image;
    photo.fileUrl = QStringLiteral("https://files.example/a.jpg");
    photo.fileName = QStringLiteral("a.jpg");
    const QString expected = QStringLiteral("[09:05] Ana: Hello\n[14:30] Ben: a.jpg\n  [File]: a.jpg");
    EXPECT_EQ(messageTranscriptText({hello, photo}), expected);
    // Picked out of order, copied by creation time.
    EXPECT_EQ(messageTranscriptText({photo, hello}), expected);

    // No content and no file name: "[Attachment]"; a file address without a name names the address;
    // a nameless sender is "Unknown"; trailing blanks of the last body go.
    ChatMessage bare = selectionRulesMessage(QStringLiteral("c"), QString(), QString(), selectionRulesLocalAt(0, 7));
    ChatMessage unnamed = selectionRulesMessage(QStringLiteral("d"), QStringLiteral("Cy"), QStringLiteral("see  "),
                                                selectionRulesLocalAt(23, 59));
    unnamed.fileUrl = QStringLiteral("https://files.example/x");
    EXPECT_EQ(messageTranscriptText({unnamed, bare}),
              QStringLiteral("[00:07] Unknown: [Attachment]\n[23:59] Cy: see  \n  [File]: https://files.example/x"));
    EXPECT_EQ(messageTranscriptText({selectionRulesMessage(QStringLiteral("e"), QStringLiteral("Di"),
                                                           QStringLiteral("tail \n"), selectionRulesLocalAt(8, 0))}),
              QStringLiteral("[08:00] Di: tail"));
    EXPECT_EQ(messageTranscriptText({}), QString());
}

QList<ChatMessage> selectionRulesMovable(int count)
{
    QList<ChatMessage> list;
    for (int i = 0; i < count; ++i)
        list.append(selectionRulesMessage(QStringLiteral("m%1").arg(i), QStringLiteral("Ana"), QStringLiteral("x"),
                                          Instant::fromSeconds(1'700'000'000 + i)));
    return list;
}

TEST(MessageSelectionRules, MoveIsOfferedForOneToTwentyFiveMovableMessagesOnly)
{
    ChatRoom room;
    room.id = QStringLiteral("r1");
    EXPECT_TRUE(canMoveSelection(room, selectionRulesMovable(1), true));
    EXPECT_TRUE(canMoveSelection(room, selectionRulesMovable(25), true));
    EXPECT_FALSE(canMoveSelection(room, selectionRulesMovable(26), true));
    EXPECT_FALSE(canMoveSelection(room, {}, true));
    EXPECT_FALSE(canMoveSelection(room, selectionRulesMovable(3), false));

    struct Case
    {
        const char* what;
        std::function<void(ChatMessage&)> spoil;
    };
    const QList<Case> spoilers = {
        {"private", [](ChatMessage& m) { m.audience = QStringLiteral("private"); }},
        {"poll", [](ChatMessage& m) { m.messageType = MessageType::poll; }},
        {"system", [](ChatMessage& m) { m.messageType = MessageType::system; }},
        {"call", [](ChatMessage& m) { m.messageType = MessageType::call; }},
        {"failed", [](ChatMessage& m) { m.status = MessageStatus::failed; }},
        {"pending", [](ChatMessage& m) { m.status = MessageStatus::pending; }},
        {"deleted", [](ChatMessage& m) { m.isDeleted = true; }},
    };
    for (const Case& c : spoilers) {
        QList<ChatMessage> list = selectionRulesMovable(25);
        c.spoil(list[12]);
        EXPECT_FALSE(canMoveSelection(room, list, true)) << c.what;
    }

    ChatRoom mirrored = room;
    mirrored.externalSource = QStringLiteral("slack");
    EXPECT_FALSE(canMoveSelection(mirrored, selectionRulesMovable(2), true));
    ChatRoom emptySource = room;
    emptySource.externalSource = QString();
    EXPECT_TRUE(canMoveSelection(emptySource, selectionRulesMovable(2), true));
    ChatRoom pending = room;
    pending.isPending = true;
    EXPECT_FALSE(canMoveSelection(pending, selectionRulesMovable(2), true));
}

TEST(MessageSelectionRules, DeleteForEveryoneEditPinAndShareOffers)
{
    QList<ChatMessage> own = selectionRulesMovable(2);
    for (ChatMessage& m : own)
        m.senderId = QStringLiteral("me");
    EXPECT_TRUE(offersDeleteForEveryone(own, QStringLiteral("me")));
    EXPECT_FALSE(offersDeleteForEveryone(own, std::nullopt));
    QList<ChatMessage> mixed = own;
    mixed[1].senderId = QStringLiteral("bob");
    EXPECT_FALSE(offersDeleteForEveryone(mixed, QStringLiteral("me")));

    EXPECT_TRUE(offersSelectionEdit({own[0]}, QStringLiteral("me")));
    EXPECT_FALSE(offersSelectionEdit(own, QStringLiteral("me")));
    EXPECT_FALSE(offersSelectionEdit({mixed[1]}, QStringLiteral("me")));
    ChatMessage call = own[0];
    call.messageType = MessageType::call;
    EXPECT_FALSE(offersSelectionEdit({call}, QStringLiteral("me")));

    EXPECT_TRUE(offersSelectionPinAndShare(own));
    EXPECT_FALSE(offersSelectionPinAndShare({}));
    own[1].audience = QStringLiteral("private");
    EXPECT_FALSE(offersSelectionPinAndShare(own));
}

TEST(MessageSelectionRules, CountTexts)
{
    EXPECT_EQ(copiedMessagesText(1), QStringLiteral("Copied 1 message"));
    EXPECT_EQ(copiedMessagesText(2), QStringLiteral("Copied 2 messages"));
    EXPECT_EQ(pinnedMessagesText(0), QStringLiteral("No messages pinned (may already be pinned)"));
    EXPECT_EQ(pinnedMessagesText(1), QStringLiteral("1 message pinned"));
    EXPECT_EQ(pinnedMessagesText(3), QStringLiteral("3 messages pinned"));
    EXPECT_EQ(notDeletedText(1), QStringLiteral("1 message couldn't be deleted"));
    EXPECT_EQ(notDeletedText(2), QStringLiteral("2 messages couldn't be deleted"));
    EXPECT_EQ(notRestoredText(1), QStringLiteral("Couldn't restore the message"));
    EXPECT_EQ(notRestoredText(4), QStringLiteral("Couldn't restore 4 messages"));
}

} // namespace
} // namespace tolvik
