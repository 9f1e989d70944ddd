#include "services/chat/data/reply_counts.h"

#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/chat_room.h"
#include "support/wait_for_task.h"
#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

#include <limits>

namespace tolvik {
namespace {

Instant replyAt(const char* text)
{
    return *parseIsoStrict(QString::fromLatin1(text));
}

ChatRoom replyThread(std::optional<qint64> count = std::nullopt)
{
    ChatRoom room;
    room.id = QStringLiteral("thread");
    room.threadDepth = 1;
    room.sourceMessageId = QStringLiteral("source");
    room.replyCount = count;
    return room;
}

ChatMessage replyMessage(const QString& id, std::optional<qint64> seq = std::nullopt)
{
    ChatMessage message;
    message.id = id;
    message.roomId = QStringLiteral("thread");
    message.createdAt = replyAt("2026-01-01T10:00:00Z");
    message.serverSeqId = seq;
    return message;
}

TEST(ThreadReplyCounts, BatchesOfAThousandMergedIntoOneAnswer)
{
    QStringList ids;
    for (int i = 0; i < 2500; ++i)
        ids.append(QStringLiteral("t%1").arg(i));
    QList<int> sizes;
    QList<Json> answers = {
        Json{{"counts", {{"t0", 7.9}, {"t1", "3"}, {"t2", 4}, {"t3", 1e300}, {"t4", -1e300}}},
             {"seqs", {{"t0", 40}, {"t3", 3e9}}},
             {"taken_at", "2026-01-01T10:00:05Z"}},
        Json{{"counts", {{"t1000", 2}}}, {"taken_at", "2026-01-01T10:00:02Z"}},
        Json{{"counts", {{"t2", 9}}}, {"seqs", {{"t2", 12.5}}}},
    };
    const auto counts = test::waitForTask(fetchThreadReplyCounts(
        ids, QStringLiteral("http://127.0.0.1:1"), [&](QUrl url, Json body) -> QCoro::Task<Json> {
            EXPECT_EQ(url.path(), QStringLiteral("/api/v1/chat/reply-counts"));
            sizes.append(int(body["room_ids"].size()));
            co_return answers.takeFirst();
        }));
    EXPECT_EQ(sizes, (QList<int>{1000, 1000, 500}));
    ASSERT_TRUE(counts);
    EXPECT_EQ(counts->counts.value(QStringLiteral("t0")), 7);
    EXPECT_FALSE(counts->counts.contains(QStringLiteral("t1"))) << "a text count is skipped";
    EXPECT_EQ(counts->counts.value(QStringLiteral("t2")), 9) << "a later batch wins";
    EXPECT_EQ(counts->seqs.value(QStringLiteral("t2")), 12);
    // Out of range once meant undefined conversions: clamped now.
    EXPECT_EQ(counts->counts.value(QStringLiteral("t3")), std::numeric_limits<qint64>::max());
    EXPECT_EQ(counts->counts.value(QStringLiteral("t4")), 0);
    EXPECT_EQ(counts->seqs.value(QStringLiteral("t3")), 3000000000);
    EXPECT_EQ(counts->takenAt, replyAt("2026-01-01T10:00:02Z"));

    // One failed batch: nothing at all.
    int calls = 0;
    const auto failed = test::waitForTask(fetchThreadReplyCounts(
        ids, QStringLiteral("http://127.0.0.1:1"), [&](QUrl, Json) -> QCoro::Task<Json> {
            if (++calls == 2)
                throw std::runtime_error("POST /api/v1/chat/reply-counts failed: 500");
            co_return Json{{"counts", {{"t0", 1}}}};
        }));
    EXPECT_EQ(failed, std::nullopt);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(test::waitForTask(fetchThreadReplyCounts({}, QString(), {})), std::nullopt);
}

TEST(ThreadReplyCounts, WhichThreadsAreCountedAndHowACountApplies)
{
    ChatRoom plain = replyThread();
    plain.id = QStringLiteral("plain");
    plain.threadDepth = 0;
    ChatRoom counted = replyThread(3);
    counted.id = QStringLiteral("counted");
    const ChatRoom uncounted = replyThread();
    EXPECT_EQ(threadsToCount({plain, counted, uncounted}, {}), QStringList{QStringLiteral("thread")});
    EXPECT_EQ(threadsToCount({plain, counted, uncounted}, {QStringLiteral("counted"), QStringLiteral("plain")}),
              (QStringList{"counted", "thread"}));

    ChatRoom carried = replyThread(5);
    carried.replyCountAt = replyAt("2026-01-01T09:00:00Z");
    carried.replyCountSeq = 30;
    ThreadReplyCounts fresh;
    fresh.counts.insert(QStringLiteral("thread"), 5);
    fresh.takenAt = replyAt("2026-01-01T10:00:00Z");
    fresh.seqs.insert(QStringLiteral("thread"), 44);

    // The same count keeps its time and sequence.
    ChatRoom applied = withReplyCount(carried, std::nullopt, fresh, {QStringLiteral("thread")});
    EXPECT_EQ(applied.replyCountAt, carried.replyCountAt);
    EXPECT_EQ(applied.replyCountSeq, 30);
    // A new count brings its own; a thread missing from the answer has 0 replies.
    fresh.counts.insert(QStringLiteral("thread"), 6);
    applied = withReplyCount(carried, std::nullopt, fresh, {QStringLiteral("thread")});
    EXPECT_EQ(applied.replyCount, 6);
    EXPECT_EQ(applied.replyCountAt, fresh.takenAt);
    EXPECT_EQ(applied.replyCountSeq, 44);
    fresh.counts.clear();
    fresh.seqs.clear();
    applied = withReplyCount(carried, std::nullopt, fresh, {QStringLiteral("thread")});
    EXPECT_EQ(applied.replyCount, 0);
    EXPECT_EQ(applied.replyCountSeq, std::nullopt);
    // Without fresh counts the cached room fills what the fresh row lacks.
    applied = withReplyCount(replyThread(), carried, std::nullopt, {QStringLiteral("thread")});
    EXPECT_EQ(applied.replyCount, 5);
    EXPECT_EQ(applied.replyCountSeq, 30);
    EXPECT_EQ(withReplyCount(replyThread(), std::nullopt, std::nullopt, {}), replyThread());
}

TEST(ThreadReplyCounts, RealtimeEventsMoveTheCount)
{
    ChatRoom thread = replyThread(4);
    thread.replyCountSeq = 41;
    thread.replyCountAt = replyAt("2026-01-01T10:00:00Z");

    ChatMessage deleted = replyMessage(QStringLiteral("m"), 42);
    deleted.isDeleted = true;
    deleted.updatedAt = replyAt("2026-01-01T10:00:01Z");
    ChatMessage deletedBefore = deleted;
    deletedBefore.updatedAt = replyAt("2026-01-01T09:59:59Z");
    ChatMessage system = replyMessage(QStringLiteral("s"), 43);
    system.messageType = MessageType::system;
    ChatMessage unconfirmed = replyMessage(QStringLiteral("p"));
    unconfirmed.roomId = QStringLiteral("parent");
    ChatMessage placed = unconfirmed;
    placed.placementSeqId = 50;
    ChatMessage streaming = replyMessage(QStringLiteral("ai"), 44);
    streaming.generationStatus = AgentGenerationStatus::streaming;
    ChatMessage done = streaming;
    done.generationStatus = AgentGenerationStatus::complete;

    struct Case
    {
        const char* name;
        QString kind;
        ChatMessage message;
        std::optional<ChatMessage> previous;
        qint64 delta;
    };
    const QList<Case> cases = {
        {"already counted by sequence", QStringLiteral("chat.message"), replyMessage(QStringLiteral("m"), 41), {}, 0},
        {"a new reply", QStringLiteral("chat.message"), replyMessage(QStringLiteral("m"), 42), {}, 1},
        {"the source message", QStringLiteral("chat.message"), replyMessage(QStringLiteral("source"), 42), {}, 0},
        {"a system message", QStringLiteral("chat.message"), system, {}, 0},
        {"an unconfirmed placement", QStringLiteral("chat.message.placed"), unconfirmed, {}, 0},
        {"a confirmed placement", QStringLiteral("chat.message.placed"), placed, {}, 1},
        {"unplaced", QStringLiteral("chat.message.unplaced"), placed, placed, -1},
        {"deleted after the count", QStringLiteral("chat.message.deleted"), deleted, {}, -1},
        {"deleted before the count", QStringLiteral("chat.message.deleted"), deletedBefore, {}, 0},
        {"an agent reply finished", QStringLiteral("chat.message.updated"), done, streaming, 1},
        {"dismissed", QStringLiteral("chat.message.dismissed"), replyMessage(QStringLiteral("m"), 42), {}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(threadReplyDelta(c.kind, c.message, c.previous, thread), c.delta) << c.name;

    // By time when no sequence is known.
    ChatRoom byTime = replyThread(1);
    byTime.replyCountAt = replyAt("2026-01-01T10:00:00Z");
    EXPECT_EQ(threadReplyDelta(QStringLiteral("chat.message"), replyMessage(QStringLiteral("m")), {}, byTime), 0);
    ChatMessage later = replyMessage(QStringLiteral("m"));
    later.createdAt = replyAt("2026-01-01T10:00:00.001Z");
    EXPECT_EQ(threadReplyDelta(QStringLiteral("chat.message"), later, {}, byTime), 1);
    ChatRoom lastOne = byTime;
    lastOne.lastMessageId = QStringLiteral("m");
    EXPECT_EQ(threadReplyDelta(QStringLiteral("chat.message"), later, {}, lastOne), 0);

    ChatRoom empty = replyThread(0);
    EXPECT_EQ(bumpedThread(empty, QStringLiteral("chat.message.deleted"), deleted, {})->replyCount, 0) << "never below 0";
    EXPECT_EQ(bumpedThread(replyThread(), QStringLiteral("chat.message"), later, {}), std::nullopt);
    EXPECT_EQ(bumpedThread(std::nullopt, QStringLiteral("chat.message"), later, {}), std::nullopt);
    EXPECT_EQ(bumpedThread(thread, QStringLiteral("chat.message"), replyMessage(QStringLiteral("m"), 42), {})->replyCount, 5);
}

} // namespace
} // namespace tolvik
