#include "models/chat/messages/chat_message.h"
#include "services/chat/message_key.h"
#include "services/chat/message_merger.h"
#include "services/chat/ordered_message_store.h"

#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Instant storeTestAt(const char* iso)
{
    return *parseIsoStrict(QString::fromLatin1(iso));
}

ChatMessage storeTestMessage(const QString& id, const char* createdAt, std::optional<qint64> seq = std::nullopt)
{
    ChatMessage message;
    message.id = id;
    message.roomId = QStringLiteral("r1");
    message.content = QStringLiteral("text of ") + id;
    message.createdAt = storeTestAt(createdAt);
    message.serverSeqId = seq;
    return message;
}

QStringList storeTestIds(const QList<ChatMessage>& messages)
{
    QStringList ids;
    for (const ChatMessage& message : messages)
        ids << message.id;
    return ids;
}

} // namespace

TEST(OrderedMessageStore, OrdersByPositionTimeThenSequenceThenIdText)
{
    OrderedMessageStore store;
    // Same time and sequence: ids compare as text, so a10 comes before a9.
    store.upsert(storeTestMessage(QStringLiteral("a9"), "2024-05-01T10:00:00Z", 5));
    store.upsert(storeTestMessage(QStringLiteral("a10"), "2024-05-01T10:00:00Z", 5));
    // An optimistic copy without a sequence sorts before a server message of the same microsecond.
    store.upsert(storeTestMessage(QStringLiteral("z-local"), "2024-05-01T10:00:00.000001Z"));
    store.upsert(storeTestMessage(QStringLiteral("b-server"), "2024-05-01T10:00:00.000001Z", 1));
    // A placed copy sorts by its placement; a moved one by its move time.
    ChatMessage placed = storeTestMessage(QStringLiteral("placed"), "2024-01-01T00:00:00Z", 900);
    placed.placedAt = storeTestAt("2024-05-01T09:00:00Z");
    placed.placementSeqId = 2;
    store.upsert(placed);
    ChatMessage moved = storeTestMessage(QStringLiteral("moved"), "2024-01-01T00:00:00Z");
    moved.movedAt = storeTestAt("2024-05-01T11:00:00Z");
    store.upsert(moved);

    EXPECT_EQ(storeTestIds(store.toList()),
              (QStringList{"placed", "a10", "a9", "z-local", "b-server", "moved"}));
    EXPECT_EQ(MessageKey::of(placed).sequence, 2);
    EXPECT_EQ(MessageKey::of(placed).time, storeTestAt("2024-05-01T09:00:00Z").micros());
}

TEST(OrderedMessageStore, UpsertRekeysAndEarlierListsStayAsTheyWere)
{
    OrderedMessageStore store;
    store.upsert(storeTestMessage(QStringLiteral("m1"), "2024-05-01T10:00:00Z", 1));
    store.upsert(storeTestMessage(QStringLiteral("m2"), "2024-05-01T10:00:00Z", 2));
    store.upsert(storeTestMessage(QStringLiteral("m3"), "2024-05-01T10:00:00Z", 3));
    const QList<ChatMessage> before = store.toList();

    ChatMessage newer = storeTestMessage(QStringLiteral("m1"), "2024-05-01T10:00:00Z", 9);
    newer.content = QStringLiteral("edited");
    store.upsert(newer);

    EXPECT_EQ(store.length(), 3);
    EXPECT_EQ(storeTestIds(store.toList()), (QStringList{"m2", "m3", "m1"}));
    EXPECT_EQ(store.getById(QStringLiteral("m1"))->content, QStringLiteral("edited"));
    EXPECT_EQ(storeTestIds(before), (QStringList{"m1", "m2", "m3"}));
    EXPECT_EQ(before.first().content, QStringLiteral("text of m1"));
}

TEST(OrderedMessageStore, FailedCopyNeedsRemoveFirstAndMissingIdsAreIgnored)
{
    OrderedMessageStore store;
    ChatMessage sent = storeTestMessage(QStringLiteral("m1"), "2024-05-01T10:00:00Z", 1);
    store.upsert(sent);
    ChatMessage failed = sent;
    failed.status = MessageStatus::failed;
    store.upsert(failed);
    EXPECT_EQ(store.getById(QStringLiteral("m1"))->status, MessageStatus::sent);
    store.remove(QStringLiteral("m1"));
    store.upsert(failed);
    EXPECT_EQ(store.getById(QStringLiteral("m1"))->status, MessageStatus::failed);

    store.remove(QStringLiteral("nobody"));
    EXPECT_EQ(store.length(), 1);
    EXPECT_FALSE(store.contains(QStringLiteral("nobody")));
    EXPECT_EQ(store.getById(QStringLiteral("nobody")), std::nullopt);
    store.clear();
    store.clear();
    EXPECT_EQ(store.length(), 0);
    EXPECT_TRUE(store.toList().isEmpty());
}

TEST(MessageMerger, DeliveryStateOnlyMovesForward)
{
    struct Case
    {
        MessageStatus stored;
        MessageStatus incoming;
        MessageStatus expected;
    };
    const Case cases[] = {
        {MessageStatus::pending, MessageStatus::failed, MessageStatus::pending},
        {MessageStatus::failed, MessageStatus::pending, MessageStatus::pending},
        {MessageStatus::failed, MessageStatus::failed, MessageStatus::failed},
        {MessageStatus::read, MessageStatus::delivered, MessageStatus::read},
        {MessageStatus::sent, MessageStatus::delivered, MessageStatus::delivered},
    };
    const MessageMerger merger;
    for (const Case& c : cases) {
        ChatMessage stored = storeTestMessage(QStringLiteral("m"), "2024-05-01T10:00:00Z");
        stored.status = c.stored;
        ChatMessage incoming = stored;
        incoming.status = c.incoming;
        EXPECT_EQ(merger.merge(stored, incoming).status, c.expected)
            << int(c.stored) << " + " << int(c.incoming);
    }

    ChatMessage read = storeTestMessage(QStringLiteral("m"), "2024-05-01T10:00:00Z", 4);
    read.status = MessageStatus::read;
    read.isRead = true;
    read.isDelivered = false;
    ChatMessage delivered = read;
    delivered.status = MessageStatus::delivered;
    delivered.isRead = false;
    delivered.isDelivered = true;
    const ChatMessage merged = merger.merge(read, delivered);
    EXPECT_EQ(merged.status, MessageStatus::read);
    EXPECT_TRUE(merged.isRead);
    EXPECT_TRUE(merged.isDelivered);
}

TEST(MessageMerger, StaleServerCopyOnlyRaisesDeliveryState)
{
    const MessageMerger merger;
    ChatMessage stored = storeTestMessage(QStringLiteral("m"), "2024-05-01T10:00:00Z", 7);
    stored.updatedAt = storeTestAt("2024-05-01T10:00:05Z");
    stored.content = QStringLiteral("newest text");
    stored.reactions = {{QStringLiteral("👍"), {QStringLiteral("u1")}}};
    ChatMessage older = stored;
    older.updatedAt = storeTestAt("2024-05-01T10:00:01Z");
    older.content = QStringLiteral("old text");
    older.reactions = {};
    older.isRead = true;
    older.status = MessageStatus::read;

    const ChatMessage merged = merger.merge(stored, older);
    EXPECT_EQ(merged.content, QStringLiteral("newest text"));
    EXPECT_EQ(merged.reactions, stored.reactions);
    EXPECT_TRUE(merged.isRead);
    EXPECT_EQ(merged.status, MessageStatus::read);

    // Without an updated time the incoming copy is not stale: it is the base.
    older.updatedAt.reset();
    EXPECT_EQ(merger.merge(stored, older).content, QStringLiteral("old text"));

    // A local echo never overwrites the stored text or sequence, but brings its reactions.
    ChatMessage echo = storeTestMessage(QStringLiteral("m"), "2024-05-01T10:00:00Z");
    echo.content = QStringLiteral("local text");
    echo.reactions = {{QStringLiteral("🎉"), {QStringLiteral("u2")}}};
    const ChatMessage fromEcho = merger.merge(stored, echo);
    EXPECT_EQ(fromEcho.content, QStringLiteral("newest text"));
    EXPECT_EQ(fromEcho.serverSeqId, 7);
    EXPECT_EQ(fromEcho.reactions, echo.reactions);
}

TEST(MessageMerger, DeletionSticksAndStaysEntombedUnlessRestored)
{
    const MessageMerger merger;
    ChatMessage deleted = storeTestMessage(QStringLiteral("m"), "2024-05-01T10:00:00Z", 3);
    deleted = entomb(deleted, storeTestAt("2024-05-01T10:00:05Z"));

    for (const char* incomingUpdate : {"2024-05-01T10:00:01Z", "2024-05-01T10:00:05Z"}) {
        ChatMessage older = storeTestMessage(QStringLiteral("m"), "2024-05-01T10:00:00Z", 3);
        older.updatedAt = storeTestAt(incomingUpdate);
        older.content = QStringLiteral("secret text");
        older.fileUrl = QStringLiteral("https://files.example/a.png");
        older.fileName = QStringLiteral("a.png");
        older.fileSize = 12;
        const ChatMessage merged = merger.merge(deleted, older);
        EXPECT_TRUE(merged.isDeleted) << incomingUpdate;
        EXPECT_EQ(merged.content, QString()) << incomingUpdate;
        EXPECT_EQ(merged.fileUrl, std::nullopt) << incomingUpdate;
        EXPECT_EQ(merged.fileName, std::nullopt) << incomingUpdate;
        EXPECT_EQ(merged.fileSize, std::nullopt) << incomingUpdate;
    }

    ChatMessage restored = storeTestMessage(QStringLiteral("m"), "2024-05-01T10:00:00Z", 3);
    restored.updatedAt = storeTestAt("2024-05-01T10:00:09Z");
    restored.content = QStringLiteral("back again");
    const ChatMessage merged = merger.merge(deleted, restored);
    EXPECT_FALSE(merged.isDeleted);
    EXPECT_EQ(merged.content, QStringLiteral("back again"));
}

TEST(MessageMerger, EntombAndServerMetadata)
{
    ChatMessage message = storeTestMessage(QStringLiteral("m"), "2024-05-01T10:00:00Z", 3);
    message.updatedAt = storeTestAt("2024-05-01T10:00:02Z");
    message.fileUrl = QStringLiteral("https://files.example/a.png");
    const ChatMessage kept = entomb(message);
    EXPECT_TRUE(kept.isDeleted);
    EXPECT_EQ(kept.updatedAt, message.updatedAt);
    EXPECT_EQ(kept.fileUrl, std::nullopt);

    ChatMessage local = storeTestMessage(QStringLiteral("m"), "2024-05-01T10:00:00Z");
    local.metadata = Json{{"a", 1}, {"b", Json::array({1, 2})}};
    ChatMessage server = local;
    server.serverSeqId = 4;
    server.metadata = Json{{"b", Json::array({1, 2})}, {"a", 1}};
    EXPECT_FALSE(carriesServerMetadata(local, server)); // same maps, other key order
    server.metadata = Json{{"a", 1}, {"b", Json::array({2, 1})}};
    EXPECT_TRUE(carriesServerMetadata(local, server));
    server.serverSeqId.reset();
    EXPECT_FALSE(carriesServerMetadata(local, server));
    local.metadata.reset();
    server.serverSeqId = 4;
    EXPECT_TRUE(carriesServerMetadata(local, server));
}

} // namespace tolvik
