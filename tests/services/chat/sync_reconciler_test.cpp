#include "services/chat/sync/catchup_cursor.h"
#include "services/chat/sync/sync_reconciler.h"

#include "models/chat/messages/message_placements.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tolvik {
namespace {

ChatMessage reconcilerTestMessage(const QString& id, std::optional<qint64> seq, const QString& room = QStringLiteral("r1"))
{
    ChatMessage message;
    message.id = id;
    message.roomId = room;
    message.content = QStringLiteral("text ") + id;
    message.createdAt = Instant::fromSeconds(1714557600 + seq.value_or(0));
    message.serverSeqId = seq;
    return message;
}

ChatMessage reconcilerTestSeq(qint64 seq)
{
    return reconcilerTestMessage(QStringLiteral("m%1").arg(seq), seq);
}

struct ReconcilerTestRead
{
    QString roomId;
    qint64 first;
    qint64 last;
    std::optional<QString> clearedAt;
};

// The server side of one room: answers a range read with the held messages
// whose sequence in the room lies in it; chosen ranges fail.
class ReconcilerTestSource final : public IMessageSource
{
public:
    QList<ChatMessage> server;
    QList<SeqRange> failing;
    QList<ReconcilerTestRead> reads;
    std::function<void()> duringRead;

    QCoro::Task<ChatMessage> send(ChatMessage message, SendPermit) override { co_return message; }

    QCoro::Task<QList<ChatMessage>> fetchRange(QString roomId, qint64 firstSeq, qint64 lastSeq,
                                               std::optional<QString> clearedAt) override
    {
        reads.append({roomId, firstSeq, lastSeq, clearedAt});
        if (duringRead)
            duringRead();
        if (failing.contains(SeqRange{firstSeq, lastSeq}))
            throw std::runtime_error("range read refused");
        QList<ChatMessage> found;
        for (const ChatMessage& message : server) {
            const std::optional<qint64> seq = roomSeqOf(message, roomId);
            if (seq && *seq >= firstSeq && *seq <= lastSeq)
                found << message;
        }
        co_return found;
    }

    QCoro::Task<QList<ChatMessage>> fetchPage(QString, std::optional<QString>, int) override { co_return {}; }
};

struct ReconcilerTestRoom
{
    std::shared_ptr<OrderedMessageStore> store = std::make_shared<OrderedMessageStore>();
    std::shared_ptr<GapDetector> gaps = std::make_shared<GapDetector>();
    std::shared_ptr<ReconcilerTestSource> source = std::make_shared<ReconcilerTestSource>();
    int clearedAtAsked = 0;
    SyncReconciler reconciler{QStringLiteral("r1"), store, gaps, source, [this] {
                                  ++clearedAtAsked;
                                  return std::optional<QString>(QStringLiteral("2024-04-01T00:00:00Z"));
                              }};

    void receive(std::initializer_list<qint64> seqs)
    {
        for (qint64 seq : seqs)
            reconciler.onEvent({MessageEventType::insert, reconcilerTestSeq(seq)});
    }

    QList<std::pair<qint64, qint64>> readRanges() const
    {
        QList<std::pair<qint64, qint64>> ranges;
        for (const ReconcilerTestRead& read : source->reads)
            ranges.append({read.first, read.last});
        return ranges;
    }
};

} // namespace

TEST(SyncReconciler, EventsAreStoredAndDeletionsBecomeTombstones)
{
    ReconcilerTestRoom room;
    ChatMessage withFile = reconcilerTestSeq(3);
    withFile.fileUrl = QStringLiteral("chat/f.png");
    withFile.fileName = QStringLiteral("f.png");
    withFile.fileSize = 10;
    room.reconciler.onEvent({MessageEventType::deleted, withFile});
    room.reconciler.onEvent({MessageEventType::insert, reconcilerTestSeq(1)});
    room.reconciler.onEvent({MessageEventType::update, reconcilerTestMessage(QStringLiteral("local"), std::nullopt)});

    const ChatMessage tomb = *room.store->getById(QStringLiteral("m3"));
    EXPECT_TRUE(tomb.isDeleted);
    EXPECT_TRUE(tomb.content.isEmpty());
    EXPECT_EQ(tomb.fileUrl, std::nullopt);
    EXPECT_EQ(tomb.fileName, std::nullopt);
    EXPECT_EQ(room.store->length(), 3);
    // The deleted message's sequence counts as seen; the local one records nothing.
    EXPECT_EQ(room.gaps->observedRanges(), (QList<SeqRange>{{1, 1}, {3, 3}}));
}

TEST(SyncReconciler, GapFillReadsEachGapThenTheTail)
{
    ReconcilerTestRoom room;
    room.receive({1, 4, 10});
    room.source->server = {reconcilerTestSeq(3), reconcilerTestSeq(11), reconcilerTestSeq(12)};

    test::waitForTask(room.reconciler.gapFill());

    // (2, 3) held only 3, so 2 stays missing; (5, 9) held nothing and counts as seen;
    // the tail reads 500 sequences past the newest held one.
    EXPECT_EQ(room.readRanges(), (QList<std::pair<qint64, qint64>>{{2, 3}, {5, 9}, {11, 510}}));
    EXPECT_EQ(room.store->length(), 6);
    EXPECT_EQ(room.gaps->detectGaps(), (QList<SeqRange>{{2, 2}}));
    EXPECT_EQ(room.clearedAtAsked, 1);
    for (const ReconcilerTestRead& read : room.source->reads) {
        EXPECT_EQ(read.roomId, QStringLiteral("r1"));
        EXPECT_EQ(read.clearedAt, QStringLiteral("2024-04-01T00:00:00Z"));
    }

    // Next fill: only what is still missing, then the tail from the new newest.
    room.source->reads.clear();
    test::waitForTask(room.reconciler.gapFill());
    EXPECT_EQ(room.readRanges(), (QList<std::pair<qint64, qint64>>{{2, 2}, {13, 512}}));
    EXPECT_TRUE(room.gaps->detectGaps().isEmpty());
    room.source->reads.clear();
    test::waitForTask(room.reconciler.gapFill());
    EXPECT_EQ(room.readRanges(), (QList<std::pair<qint64, qint64>>{{13, 512}}));
}

TEST(SyncReconciler, FailedReadsLeaveTheirRangeForTheNextFill)
{
    ReconcilerTestRoom room;
    room.receive({1, 5, 9});
    room.source->server = {reconcilerTestSeq(3), reconcilerTestSeq(7), reconcilerTestSeq(10)};
    room.source->failing = {{2, 4}, {10, 509}};

    test::waitForTask(room.reconciler.gapFill());
    EXPECT_EQ(room.readRanges(), (QList<std::pair<qint64, qint64>>{{2, 4}, {6, 8}, {10, 509}}));
    EXPECT_FALSE(room.store->contains(QStringLiteral("m3")));
    EXPECT_TRUE(room.store->contains(QStringLiteral("m7")));
    EXPECT_EQ(room.gaps->detectGaps(), (QList<SeqRange>{{2, 4}, {6, 6}, {8, 8}}));

    room.source->failing.clear();
    room.source->reads.clear();
    test::waitForTask(room.reconciler.gapFill());
    EXPECT_TRUE(room.store->contains(QStringLiteral("m3")));
    EXPECT_TRUE(room.store->contains(QStringLiteral("m10")));
}

TEST(SyncReconciler, PlacedMessagesRecordTheirSequenceInTheRoom)
{
    ReconcilerTestRoom room;
    room.receive({38});
    ChatMessage placed = reconcilerTestMessage(QStringLiteral("placed"), 900, QStringLiteral("home"));
    placed.placementSeqId = 40;
    placed.placedAt = Instant::fromSeconds(1714557700);
    room.source->server = {placed};

    // A placed copy arriving as an event marks 40 seen, not its home room's 900.
    ChatMessage placedEvent = placed;
    placedEvent.id = QStringLiteral("placed-event");
    placedEvent.placementSeqId = 42;
    room.reconciler.onEvent({MessageEventType::insert, placedEvent});
    EXPECT_EQ(room.gaps->detectGaps(), (QList<SeqRange>{{39, 41}}));

    test::waitForTask(room.reconciler.gapFill());
    EXPECT_EQ(room.readRanges(), (QList<std::pair<qint64, qint64>>{{39, 41}, {43, 542}}));
    EXPECT_EQ(room.gaps->observedRanges(), (QList<SeqRange>{{38, 38}, {40, 40}, {42, 42}}));
    EXPECT_TRUE(room.store->contains(QStringLiteral("placed")));
}

TEST(SyncReconciler, NothingHeldMeansNoTailAndDisposeStopsARunningFill)
{
    ReconcilerTestRoom empty;
    empty.reconciler.onEvent({MessageEventType::insert, reconcilerTestMessage(QStringLiteral("local"), std::nullopt)});
    test::waitForTask(empty.reconciler.gapFill());
    EXPECT_TRUE(empty.source->reads.isEmpty());

    ReconcilerTestRoom room;
    room.receive({1, 5, 9});
    room.source->server = {reconcilerTestSeq(3), reconcilerTestSeq(7)};
    room.source->duringRead = [&room] { room.reconciler.dispose(); };
    test::waitForTask(room.reconciler.gapFill());
    EXPECT_EQ(room.source->reads.size(), 1);
    EXPECT_EQ(room.store->length(), 3);
    room.reconciler.onEvent({MessageEventType::insert, reconcilerTestSeq(2)});
    EXPECT_EQ(room.store->length(), 3);
}

TEST(CatchupCursor, NewestRoomSequenceAndTheRoomsToCatchUp)
{
    ChatMessage placed = reconcilerTestMessage(QStringLiteral("placed"), 900, QStringLiteral("home"));
    placed.placementSeqId = 40;
    EXPECT_EQ(nextCatchupSeqCursor({}, QStringLiteral("r1")), std::nullopt);
    EXPECT_EQ(nextCatchupSeqCursor({reconcilerTestMessage(QStringLiteral("a"), std::nullopt)}, QStringLiteral("r1")),
              std::nullopt);
    EXPECT_EQ(nextCatchupSeqCursor({reconcilerTestSeq(7), placed, reconcilerTestSeq(3)}, QStringLiteral("r1")), 40);
    EXPECT_EQ(nextCatchupSeqCursor({reconcilerTestSeq(7), placed}, QStringLiteral("home")), 900);

    const CatchupPartition partition = partitionCatchupRooms(
        {{QStringLiteral("a"), 12}, {QStringLiteral("b"), 0}, {QStringLiteral("c"), -1}});
    EXPECT_EQ(partition.bySequence, (QMap<QString, qint64>{{QStringLiteral("a"), 12}}));
    EXPECT_EQ(partition.reload, (QStringList{"b", "c"}));
}

} // namespace tolvik
