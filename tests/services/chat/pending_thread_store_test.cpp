#include "services/chat/data/pending_thread_store.h"

#include "models/chat/messages/chat_message.h"
#include "utils/prefs/preferences.h"
#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace tolvik {
namespace {

PendingThreadReply pendingThreadTestReply(const QString& source, const QString& messageId)
{
    PendingThreadReply reply;
    reply.sourceMessageId = source;
    reply.parentRoomId = QStringLiteral("room-1");
    reply.messageId = messageId;
    reply.content = QStringLiteral("first reply");
    reply.senderId = QStringLiteral("u1");
    reply.senderName = QStringLiteral("Alice");
    reply.createdAt = *parseIsoStrict(u"2024-05-01T10:00:00.123456Z");
    return reply;
}

} // namespace

class PendingThreadStoreTest : public ::testing::Test
{
protected:
    QString path() const { return dir.filePath(QStringLiteral("prefs.json")); }

    QTemporaryDir dir;
    Preferences preferences{path()};
    PendingThreadStore store{preferences};
    const QString key = PendingThreadStore::keyFor(QStringLiteral("u1"));
};

TEST_F(PendingThreadStoreTest, RepliesSurviveARestartAndTheMapGoesWithItsLastEntry)
{
    PendingThreadReply reply = pendingThreadTestReply(QStringLiteral("src-1"), QStringLiteral("local_1"));
    reply.isPrivate = true;
    reply.senderAvatar = QStringLiteral("https://x/a.png");
    reply.audience = QStringLiteral("private");
    reply.mentions.append(MessageMention(QStringLiteral("u2"), QStringLiteral("Bo"), 0, 3));
    reply = reply.withHeld({pendingThreadTestReply(QStringLiteral("src-1"), QStringLiteral("local_2"))});
    store.save(QStringLiteral("u1"), reply);
    store.save(QStringLiteral("u1"), pendingThreadTestReply(QStringLiteral("src-2"), QStringLiteral("local_3")));
    ASSERT_TRUE(preferences.flush());

    Preferences reopened(path());
    PendingThreadStore again(reopened);
    const auto found = again.find(QStringLiteral("u1"), QStringLiteral("src-1"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->toJson(), reply.toJson());
    EXPECT_EQ(found->createdAt, reply.createdAt);
    ASSERT_EQ(found->held.size(), 1);
    EXPECT_EQ(found->held[0].messageId, QStringLiteral("local_2"));
    EXPECT_EQ(again.find(QStringLiteral("u2"), QStringLiteral("src-1")), std::nullopt); // per user

    // Removing what is not there writes nothing; removing the last entry removes the key.
    int writes = 0;
    QObject::connect(&reopened, &Preferences::changed, [&](const QString&) { ++writes; });
    again.remove(QStringLiteral("u1"), QStringLiteral("absent"));
    EXPECT_EQ(writes, 0);
    again.remove(QStringLiteral("u1"), QStringLiteral("src-1"));
    again.remove(QStringLiteral("u1"), QStringLiteral("src-2"));
    EXPECT_FALSE(reopened.contains(key));
}

TEST_F(PendingThreadStoreTest, TheStoredFormLeavesOutWhatIsAbsent)
{
    store.save(QStringLiteral("u1"), pendingThreadTestReply(QStringLiteral("src-1"), QStringLiteral("local_1")));
    const Json stored = *parseJson(*preferences.getString(key));
    const Json& entry = stored["src-1"];
    std::vector<std::string> keys;
    for (const auto& [name, value] : entry.items())
        keys.push_back(name);
    EXPECT_EQ(keys, (std::vector<std::string>{"source_message_id", "parent_room_id", "private", "message_id", "content",
                                              "sender_id", "sender_name", "created_at", "mentions"}));
    EXPECT_EQ(entry["mentions"], Json::array());
    EXPECT_EQ(entry["private"], false);
}

TEST_F(PendingThreadStoreTest, UnreadableEntriesAndStoredTextsReadAsNothing)
{
    struct Case
    {
        const char* what;
        Json entry;
        bool readable;
    };
    Json base = pendingThreadTestReply(QStringLiteral("src"), QStringLiteral("m")).toJson();
    Json noTime = base;
    noTime.erase("created_at");
    Json badTime = base;
    badTime["created_at"] = "yesterday";
    Json numericId = base;
    numericId["message_id"] = 5;
    Json zoneless = base;
    zoneless["created_at"] = "2024-05-01T10:00:00";
    zoneless["content"] = 42;
    zoneless["private"] = "yes";
    const Case cases[] = {{"no created_at", noTime, false}, {"an unreadable time", badTime, false},
                          {"a numeric message id", numericId, false}, {"lenient fields", zoneless, true}};
    for (const Case& c : cases) {
        const auto reply = PendingThreadReply::fromJson(c.entry);
        EXPECT_EQ(reply.has_value(), c.readable) << c.what;
        if (reply) {
            EXPECT_EQ(reply->content, QStringLiteral("42"));
            EXPECT_FALSE(reply->isPrivate);
            EXPECT_EQ(reply->createdAt, *parseIsoStrict(u"2024-05-01T10:00:00Z"));
        }
    }

    // A held reply without its message id is dropped, the others stay.
    Json withHeld = base;
    Json brokenHeld = base;
    brokenHeld.erase("message_id");
    withHeld["held"] = Json::array({brokenHeld, base, "text"});
    EXPECT_EQ(PendingThreadReply::fromJson(withHeld)->held.size(), 1);

    // A stored text that is no JSON object counts as empty, and the next save overwrites it.
    for (const char* text : {"not json", "[1,2]"}) {
        preferences.setString(key, QString::fromLatin1(text));
        EXPECT_EQ(store.find(QStringLiteral("u1"), QStringLiteral("src")), std::nullopt) << text;
    }
    store.save(QStringLiteral("u1"), pendingThreadTestReply(QStringLiteral("src"), QStringLiteral("m")));
    EXPECT_TRUE(store.find(QStringLiteral("u1"), QStringLiteral("src")));
    store.forgetUser(QStringLiteral("u1"));
    EXPECT_FALSE(preferences.contains(key));
}

TEST_F(PendingThreadStoreTest, ARestoredReplyBecomesAnOrdinaryTextMessage)
{
    PendingThreadReply reply = pendingThreadTestReply(QStringLiteral("src"), QStringLiteral("local_9"));
    const ChatMessage message = reply.toMessage(QStringLiteral("pending-thread:src"), MessageStatus::pending);
    EXPECT_EQ(message.id, QStringLiteral("local_9"));
    EXPECT_EQ(message.roomId, QStringLiteral("pending-thread:src"));
    EXPECT_EQ(message.audience, QStringLiteral("internal"));
    EXPECT_EQ(message.status, MessageStatus::pending);
    EXPECT_EQ(message.messageType, MessageType::text);
    EXPECT_TRUE(message.isDelivered);
    EXPECT_FALSE(message.isOptimistic);
    EXPECT_EQ(message.createdAt, reply.createdAt);
    reply.audience = QStringLiteral("external");
    EXPECT_EQ(reply.toMessage(QStringLiteral("r"), MessageStatus::sent).audience, QStringLiteral("external"));
}

} // namespace tolvik
