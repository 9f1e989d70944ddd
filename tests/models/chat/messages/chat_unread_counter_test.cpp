#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/receipt_settle.h"
#include "models/chat/rooms/unread_counter.h"

#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

const QString kUnreadViewer = QStringLiteral("viewer");

Instant unreadTestAt(const char* iso)
{
    return *parseIsoStrict(QString::fromLatin1(iso));
}

ChatMessage unreadTestMessage(const QString& id, const QString& sender = QStringLiteral("other"),
                              std::optional<qint64> seq = std::nullopt, const QString& content = QStringLiteral("hi"))
{
    ChatMessage message;
    message.id = id;
    message.roomId = QStringLiteral("r1");
    message.senderId = sender;
    message.content = content;
    message.createdAt = unreadTestAt("2024-05-01T10:00:00Z");
    message.serverSeqId = seq;
    return message;
}

// m1..m5 oldest first; m5 is the viewer's own.
QList<ChatMessage> unreadTestFive()
{
    QList<ChatMessage> messages;
    for (int i = 1; i <= 4; ++i)
        messages << unreadTestMessage(QStringLiteral("m%1").arg(i));
    messages << unreadTestMessage(QStringLiteral("m5"), kUnreadViewer);
    return messages;
}

} // namespace

TEST(UnreadCounter, DividerSitsAboveTheNthCountingMessageFromTheEnd)
{
    const QList<ChatMessage> five = unreadTestFive();
    EXPECT_EQ(unreadDividerAnchor(five, kUnreadViewer, 2), QStringLiteral("m3"));
    EXPECT_EQ(unreadDividerAnchor(five, kUnreadViewer, 0), std::nullopt);
    // Without a viewer nothing is own: m5 counts too.
    EXPECT_EQ(unreadDividerAnchor(five, std::nullopt, 2), QStringLiteral("m4"));

    // Fewer counting messages than N: the oldest counting one. Suppressed and
    // streaming messages never count; a deleted one that counts is included.
    ChatMessage quiet = unreadTestMessage(QStringLiteral("quiet"));
    quiet.suppressUnread = true;
    ChatMessage streaming = unreadTestMessage(QStringLiteral("streaming"));
    streaming.generationStatus = AgentGenerationStatus::streaming;
    ChatMessage deleted = unreadTestMessage(QStringLiteral("deleted"));
    deleted.isDeleted = true;
    EXPECT_EQ(unreadDividerAnchor({quiet, unreadTestMessage(QStringLiteral("only")), streaming}, kUnreadViewer, 3),
              QStringLiteral("only"));
    EXPECT_EQ(unreadDividerAnchor({unreadTestMessage(QStringLiteral("a")), deleted, quiet}, kUnreadViewer, 1),
              QStringLiteral("deleted"));
}

TEST(UnreadCounter, CountsBelowTheDividerAndAfterTheReadSequence)
{
    QList<ChatMessage> messages;
    for (int i = 1; i <= 4; ++i)
        messages << unreadTestMessage(QStringLiteral("m%1").arg(i));
    EXPECT_EQ(unreadBelowDivider(messages, QStringLiteral("m1"), kUnreadViewer, 2), 4);
    EXPECT_EQ(unreadBelowDivider(messages, QStringLiteral("m3"), kUnreadViewer, 1), 2);
    EXPECT_EQ(unreadBelowDivider(messages, QStringLiteral("m4"), kUnreadViewer, 3), 3); // never below N
    EXPECT_EQ(unreadBelowDivider(messages, QStringLiteral("gone"), kUnreadViewer, 2), 2);
    EXPECT_EQ(unreadBelowDivider(messages, std::nullopt, kUnreadViewer, 2), 2);
    EXPECT_EQ(unreadBelowDivider(messages, QStringLiteral("m1"), kUnreadViewer, 0), 0);

    ChatMessage placed = unreadTestMessage(QStringLiteral("placed"), QStringLiteral("other"), 900);
    placed.roomId = QStringLiteral("elsewhere");
    placed.placementSeqId = 12; // its sequence in r1
    const QList<ChatMessage> sequenced{unreadTestMessage(QStringLiteral("a"), QStringLiteral("other"), 10),
                                       unreadTestMessage(QStringLiteral("b"), QStringLiteral("other"), 11),
                                       unreadTestMessage(QStringLiteral("own"), kUnreadViewer, 13),
                                       unreadTestMessage(QStringLiteral("local")), placed};
    EXPECT_EQ(unreadAfterReadSeq(sequenced, kUnreadViewer, 10, QStringLiteral("r1")), 2);
    EXPECT_EQ(unreadAfterReadSeq(sequenced, kUnreadViewer, 12, QStringLiteral("r1")), 0);
    EXPECT_EQ(unreadAfterReadSeq(sequenced, kUnreadViewer, 0, QStringLiteral("r1")), 0);
    EXPECT_EQ(unreadAfterReadSeq(sequenced, kUnreadViewer, std::nullopt, QStringLiteral("r1")), 0);

    UnreadCounter counter;
    EXPECT_EQ(counter.count(QStringLiteral("r1")), 0);
    counter.setCount(QStringLiteral("r1"), 3);
    EXPECT_EQ(counter.count(QStringLiteral("r1")), 3);
}

TEST(UnreadCounter, MentionsOfTheViewer)
{
    struct Case
    {
        const char* content;
        bool mentions;
    };
    const Case cases[] = {
        {"hey @ann lee, look", true},
        {"thanks @Ann Lee", true},
        {"@Ann Leeds was here", false},
        {"ann lee without the at sign", false},
        {"ping @[user:viewer:Ann] now", true},
        {"ping @[user:viewer2:Bo] now", false},
        {"@everyone stand-up", true},
        {"ann@Ann Lee", true},
        {"@ANN LEE!", true},
        {"@ann leex", false},
        {"@[user:viewer:Ann", true},
        {"@[everyone:all:Everyone]", true},
        {"mail ann at lee@example.com", false},
        {"", false},
    };
    // One matcher answers every message as a fresh call does.
    const ViewerMentions viewer(kUnreadViewer, QStringLiteral("Ann Lee"));
    for (const Case& c : cases) {
        const ChatMessage message = unreadTestMessage(QStringLiteral("m"), QStringLiteral("other"), std::nullopt,
                                                      QString::fromUtf8(c.content));
        EXPECT_EQ(messageMentionsUser(message, kUnreadViewer, QStringLiteral("Ann Lee")), c.mentions) << c.content;
        EXPECT_EQ(viewer.mentionedIn(message), c.mentions) << c.content;
    }
    EXPECT_TRUE(viewer.isFor(kUnreadViewer, QStringLiteral("Ann Lee")));
    EXPECT_FALSE(viewer.isFor(kUnreadViewer, QStringLiteral("Ann")));
    EXPECT_FALSE(viewer.isFor(QStringLiteral("other"), QStringLiteral("Ann Lee")));
    // A display name is taken literally, not as a pattern.
    const ChatMessage dotted = unreadTestMessage(QStringLiteral("m"), QStringLiteral("o"), std::nullopt,
                                                 QStringLiteral("@AxB hello"));
    EXPECT_FALSE(messageMentionsUser(dotted, kUnreadViewer, QStringLiteral("A.B")));
    EXPECT_FALSE(messageMentionsUser(dotted, kUnreadViewer, QStringLiteral("")));
    ChatMessage recorded = unreadTestMessage(QStringLiteral("m"), QStringLiteral("o"), std::nullopt, QStringLiteral("x"));
    recorded.mentions = {MessageMention(kUnreadViewer, QStringLiteral("ann"), 0, 1)};
    EXPECT_TRUE(messageMentionsUser(recorded, kUnreadViewer, std::nullopt));

    ChatMessage deleted = unreadTestMessage(QStringLiteral("deleted"), QStringLiteral("o"), std::nullopt,
                                            QStringLiteral("@everyone"));
    deleted.isDeleted = true;
    const QList<ChatMessage> messages{
        unreadTestMessage(QStringLiteral("before"), QStringLiteral("o"), std::nullopt, QStringLiteral("@everyone")),
        unreadTestMessage(QStringLiteral("divider"), QStringLiteral("o"), std::nullopt, QStringLiteral("@Ann Lee")),
        unreadTestMessage(QStringLiteral("own"), kUnreadViewer, std::nullopt, QStringLiteral("@Ann Lee")),
        deleted,
        unreadTestMessage(QStringLiteral("plain"), QStringLiteral("o")),
        unreadTestMessage(QStringLiteral("all"), QStringLiteral("o"), std::nullopt, QStringLiteral("@all ship it"))};
    const QString ann = QStringLiteral("Ann Lee");
    EXPECT_EQ(unreadMentionIds(messages, QStringLiteral("divider"), kUnreadViewer, ann, 5),
              (QStringList{"divider", "all"}));
    EXPECT_EQ(unreadMentionIds(messages, QStringLiteral("divider"), kUnreadViewer, ann, 0), QStringList());
    EXPECT_EQ(unreadMentionIds(messages, QStringLiteral("gone"), kUnreadViewer, ann, 5), std::nullopt);
    EXPECT_EQ(unreadMentionIds(messages, std::nullopt, kUnreadViewer, ann, 5), std::nullopt);
    EXPECT_EQ(unreadMentionIds(messages, QStringLiteral("divider"), std::nullopt, ann, 5), std::nullopt);
    EXPECT_EQ(unreadMentionIds({}, QStringLiteral("divider"), kUnreadViewer, ann, 5), std::nullopt);
}

TEST(UnreadCounter, CacheIsStaleWhenTheRoomMovedOnPastItsNewestMessage)
{
    ChatMessage placed = unreadTestMessage(QStringLiteral("placed"));
    placed.placedAt = unreadTestAt("2024-05-01T12:00:00Z"); // created 10:00, placed 12:00
    const QList<ChatMessage> held{unreadTestMessage(QStringLiteral("a")), placed};
    EXPECT_FALSE(isMessageCacheStale(held, std::nullopt));
    EXPECT_TRUE(isMessageCacheStale({}, unreadTestAt("2024-05-01T10:00:00Z")));
    EXPECT_FALSE(isMessageCacheStale(held, unreadTestAt("2024-05-01T12:00:00Z")));
    EXPECT_TRUE(isMessageCacheStale(held, unreadTestAt("2024-05-01T12:00:01Z")));
}

TEST(ReceiptSettle, OwnUnreadMessagesOfTheLastTenMinutes)
{
    const Instant now = unreadTestAt("2024-05-01T10:20:00Z");
    ChatMessage nineMinutes = unreadTestMessage(QStringLiteral("nine"), kUnreadViewer);
    nineMinutes.createdAt = unreadTestAt("2024-05-01T10:11:00Z");
    ChatMessage elevenMinutes = nineMinutes;
    elevenMinutes.id = QStringLiteral("eleven");
    elevenMinutes.createdAt = unreadTestAt("2024-05-01T10:09:00Z");
    ChatMessage exactlyTen = nineMinutes;
    exactlyTen.id = QStringLiteral("ten");
    exactlyTen.createdAt = unreadTestAt("2024-05-01T10:10:00Z");
    ChatMessage read = nineMinutes;
    read.id = QStringLiteral("read");
    read.isRead = true;
    ChatMessage others = nineMinutes;
    others.id = QStringLiteral("others");
    others.senderId = QStringLiteral("other");
    ChatMessage second = nineMinutes;
    second.id = QStringLiteral("second");
    EXPECT_EQ(unsettledOwnMessageIds({nineMinutes, elevenMinutes, exactlyTen, read, others, second}, now, kUnreadViewer),
              (QStringList{"nine", "second"}));
}

} // namespace tolvik
