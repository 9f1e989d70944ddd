#include "providers/chat/history/room_history_stores.h"

#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_message_store.h"
#include "database/chat/chat_room_store.h"
#include "database/chat/chat_sync_state_store.h"
#include "providers/chat/history/message_cache_notifier.h"
#include "providers/chat/history/messages_notifier.h"
#include "providers/state/state_container.h"
#include "services/chat/sync/i_message_source.h"
#include "utils/time/iso_time.h"

#include "support/fakes/fake_clock.h"
#include "support/record_ids.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <functional>
#include <stdexcept>

namespace tolvik {
namespace {

const QString kHistoryRoom = QStringLiteral("room-1");

Instant historyAt(const char* iso)
{
    return *parseIsoStrict(QString::fromLatin1(iso));
}

ChatMessage historyMessage(const QString& id, std::optional<qint64> seq, const char* createdAt,
                           std::optional<QString> roomId = kHistoryRoom)
{
    ChatMessage message;
    message.id = id;
    message.roomId = roomId;
    message.senderId = QStringLiteral("u-bob");
    message.content = id;
    message.serverSeqId = seq;
    message.createdAt = historyAt(createdAt);
    return message;
}

// Answers history pages from a list; `onPage` runs before the page is handed back.
class HistoryTestSource final : public IMessageSource
{
public:
    QList<ChatMessage> page;
    std::function<void()> onPage;
    bool fail = false;
    int pageSizeAsked = 0;
    std::optional<QString> clearedAtAsked;

    QCoro::Task<ChatMessage> send(ChatMessage message, SendPermit) override { co_return message; }
    QCoro::Task<QList<ChatMessage>> fetchRange(QString, qint64, qint64, std::optional<QString>) override
    {
        co_return QList<ChatMessage>{};
    }
    QCoro::Task<QList<ChatMessage>> fetchPage(QString, std::optional<QString> clearedAt, int pageSize) override
    {
        pageSizeAsked = pageSize;
        clearedAtAsked = clearedAt;
        if (onPage)
            onPage();
        if (fail)
            throw std::runtime_error("unreachable");
        co_return page;
    }
};

class RoomHistoryStoresTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const QString file = dir.filePath(QStringLiteral("brisko_chat.db"));
        database = std::make_unique<ChatDatabaseHelper>([file] { return file; });
        test::waitForTask(database->bindOwner(QStringLiteral("u-alice")));
        RoomHistoryHost host;
        host.selectedChatId = [this] { return selectedChatId; };
        host.showsRoom = [this](const QString& roomId) { return shownRoom == roomId; };
        host.markLoadedNonEmpty = [this] { ++loadedNonEmptyMarks; };
        stores = std::make_unique<RoomHistoryStores>(std::move(host), messages, cache, *database,
                                                     [this] { return source; });
    }

    test::FakeClock clock;
    QTemporaryDir dir;
    std::unique_ptr<ChatDatabaseHelper> database;
    StateContainer container;
    MessagesNotifier& messages = container.read(messagesNotifierProvider);
    MessageCacheNotifier& cache = container.read(messageCacheNotifierProvider);
    std::shared_ptr<HistoryTestSource> source = std::make_shared<HistoryTestSource>();
    std::optional<QString> selectedChatId;
    std::optional<QString> shownRoom;
    int loadedNonEmptyMarks = 0;
    std::unique_ptr<RoomHistoryStores> stores;
};

TEST_F(RoomHistoryStoresTest, SeedingTakesTheHeldListWholeAndTopUpsKeepTheClearTime)
{
    stores->setClearedAt(kHistoryRoom, QStringLiteral("2024-05-01T10:00:00Z"));
    const QList<ChatMessage> held{historyMessage("before-clear", 1, "2024-05-01T09:00:00Z"),
                                  historyMessage("after-clear", 3, "2024-05-01T11:00:00Z")};
    cache.setCacheFor(kHistoryRoom, held);
    const auto store = stores->getOrSeedDmStore(kHistoryRoom, held);
    EXPECT_EQ(test::idsOf(store->toList()), (QStringList{"before-clear", "after-clear"}));
    EXPECT_EQ(stores->getOrCreateGapDetector(kHistoryRoom)->detectGaps(), (QList<SeqRange>{{2, 2}}));

    // Topping up: the clear time itself and earlier are out, rows of other rooms
    // only from the room's own cached list (placed rows), rows without a room never.
    const ChatMessage atClear = historyMessage("at-clear", 4, "2024-05-01T10:00:00Z");
    ChatMessage placedHere = historyMessage("placed-here", 10, "2024-05-01T12:00:00Z", QStringLiteral("room-home"));
    placedHere.placementSeqId = 5;
    const ChatMessage otherRoom = historyMessage("other-room", 6, "2024-05-01T12:00:00Z", QStringLiteral("room-x"));
    const ChatMessage noRoom = historyMessage("no-room", 7, "2024-05-01T12:00:00Z", std::nullopt);
    cache.setCacheFor(kHistoryRoom, held + QList<ChatMessage>{atClear, placedHere, noRoom});
    selectedChatId = kHistoryRoom;
    messages.setActiveMessages({otherRoom, historyMessage("open-row", 8, "2024-05-01T12:30:00Z")});
    stores->getOrSeedDmStore(kHistoryRoom, {otherRoom});

    EXPECT_EQ(test::idsOf(store->toList()), (QStringList{"before-clear", "after-clear", "placed-here", "open-row"}));
    // The placed row counts by its placement sequence here.
    EXPECT_EQ(stores->getOrCreateGapDetector(kHistoryRoom)->detectGaps(), (QList<SeqRange>{{2, 2}, {4, 4}, {6, 7}}));
}

TEST_F(RoomHistoryStoresTest, UpsertObservesSequencesAndProjectsIntoTheLists)
{
    const QList<ChatMessage> list = stores->dmStoreUpsert(
        kHistoryRoom,
        {historyMessage("m3", 3, "2024-05-01T10:03:00Z"), historyMessage("m1", 1, "2024-05-01T10:01:00Z")}, {});
    EXPECT_EQ(test::idsOf(list), (QStringList{"m1", "m3"}));
    EXPECT_EQ(stores->getOrCreateGapDetector(kHistoryRoom)->detectGaps(), (QList<SeqRange>{{2, 2}}));

    // Another room's store projects into its cached list only.
    stores->syncActiveFromReconcilerStore(kHistoryRoom);
    EXPECT_EQ(test::idsOf(cache.state().messagesByChatId.value(kHistoryRoom)), (QStringList{"m1", "m3"}));
    EXPECT_TRUE(messages.state().messages.isEmpty());
    EXPECT_EQ(loadedNonEmptyMarks, 0);

    shownRoom = kHistoryRoom;
    selectedChatId = kHistoryRoom;
    stores->syncActiveFromReconcilerStore(kHistoryRoom);
    EXPECT_EQ(test::idsOf(messages.state().messages), (QStringList{"m1", "m3"}));
    EXPECT_EQ(loadedNonEmptyMarks, 1);

    // An empty store empties both lists and leaves the load state alone.
    const QString empty = QStringLiteral("room-empty");
    stores->dmStoreUpsert(empty, {}, {});
    cache.setCacheFor(empty, {historyMessage("stale", 1, "2024-05-01T10:00:00Z", empty)});
    shownRoom = empty;
    selectedChatId = QStringLiteral("room-elsewhere");
    stores->syncActiveFromReconcilerStore(empty);
    EXPECT_TRUE(cache.state().messagesByChatId.value(empty).isEmpty());
    EXPECT_TRUE(messages.state().messages.isEmpty());
    EXPECT_EQ(loadedNonEmptyMarks, 1);
}

TEST_F(RoomHistoryStoresTest, ReconcilerFollowsItsStoreAcrossEviction)
{
    const auto first = stores->getOrCreateReconciler(kHistoryRoom);
    EXPECT_EQ(stores->getOrCreateReconciler(kHistoryRoom), first);

    // Eight other rooms push the room's store out; it is seeded anew from the cached list.
    cache.setCacheFor(kHistoryRoom, {historyMessage("kept", 1, "2024-05-01T10:00:00Z")});
    for (int n = 0; n < 8; ++n)
        stores->dmStoreUpsert(QStringLiteral("other-%1").arg(n), {}, {});
    const auto second = stores->getOrCreateReconciler(kHistoryRoom);
    EXPECT_NE(second, first);
    EXPECT_NE(second->store(), first->store());
    EXPECT_EQ(test::idsOf(second->store()->toList()), (QStringList{"kept"}));
}

// Arrivals in more rooms than are kept never push out the room being opened:
// its reconciler goes on over the same store and detector.
TEST_F(RoomHistoryStoresTest, TheSelectedRoomOutlastsOtherRoomsArrivals)
{
    selectedChatId = kHistoryRoom;
    cache.setCacheFor(kHistoryRoom, {historyMessage("open", 1, "2024-05-01T10:00:00Z")});
    const auto reconciler = stores->getOrCreateReconciler(kHistoryRoom);
    const auto detector = stores->existingGapDetector(kHistoryRoom);
    ASSERT_TRUE(detector);
    for (std::size_t n = 0; n < RoomHistoryStores::kRooms + 2; ++n) {
        const QString other = QStringLiteral("other-%1").arg(n);
        stores->dmStoreUpsert(other, {historyMessage(other, 1, "2024-05-01T11:00:00Z", other)}, {});
        stores->getOrCreateReconciler(other);
    }
    EXPECT_EQ(stores->storeFor(kHistoryRoom), reconciler->store());
    EXPECT_EQ(stores->existingGapDetector(kHistoryRoom), detector);
    EXPECT_EQ(stores->getOrCreateReconciler(kHistoryRoom), reconciler);

    // Once another room is selected the old one ages out like any other.
    const QString next = QStringLiteral("other-%1").arg(RoomHistoryStores::kRooms + 1);
    selectedChatId = next;
    for (std::size_t n = 0; n < RoomHistoryStores::kRooms; ++n)
        stores->dmStoreUpsert(QStringLiteral("later-%1").arg(n), {}, {});
    EXPECT_FALSE(stores->storeFor(kHistoryRoom));
    EXPECT_TRUE(stores->storeFor(next));
}

TEST_F(RoomHistoryStoresTest, HydrationReadsTheNewestPageForTheRoomStillBeingOpened)
{
    test::waitForTask(database->rooms().setRoomClearedAt(kHistoryRoom, QStringLiteral("2024-05-01T08:00:00Z")));
    selectedChatId = kHistoryRoom;
    shownRoom = kHistoryRoom;
    source->page = {historyMessage("p1", 1, "2024-05-01T10:01:00Z"), historyMessage("p2", 2, "2024-05-01T10:02:00Z")};

    const std::optional<QList<ChatMessage>> page = test::waitForTask(stores->hydrateReconciler(kHistoryRoom));
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(source->pageSizeAsked, RoomHistoryStores::kHydratePageSize);
    ASSERT_TRUE(source->clearedAtAsked.has_value());
    EXPECT_EQ(parseIsoLenient(*source->clearedAtAsked), historyAt("2024-05-01T08:00:00Z"));
    EXPECT_TRUE(stores->reconcilerOwnsRealtime(kHistoryRoom));
    EXPECT_EQ(test::idsOf(messages.state().messages), (QStringList{"p1", "p2"}));
    EXPECT_EQ(test::idsOf(cache.state().messagesByChatId.value(kHistoryRoom)), (QStringList{"p1", "p2"}));
    EXPECT_TRUE(test::waitForTask(database->syncState().isChatFullySynced(kHistoryRoom)));
}

TEST_F(RoomHistoryStoresTest, HydrationForARoomLeftMeanwhileSavesThePageOnly)
{
    selectedChatId = kHistoryRoom;
    source->page = {historyMessage("p1", 1, "2024-05-01T10:01:00Z")};
    source->onPage = [this] { selectedChatId = QStringLiteral("room-2"); };

    EXPECT_FALSE(test::waitForTask(stores->hydrateReconciler(kHistoryRoom)).has_value());
    EXPECT_EQ(test::idsOf(test::waitForTask(database->messages().getMessages(kHistoryRoom))), (QStringList{"p1"}));
    EXPECT_TRUE(test::waitForTask(database->syncState().isChatFullySynced(kHistoryRoom)));
    EXPECT_TRUE(stores->getOrSeedDmStore(kHistoryRoom, {})->toList().isEmpty());
    EXPECT_FALSE(cache.state().messagesByChatId.contains(kHistoryRoom));

    // A failed read answers none; the room stays marked and its clear time recorded.
    const QString failing = QStringLiteral("room-3");
    test::waitForTask(database->rooms().setRoomClearedAt(failing, QStringLiteral("2024-05-01T08:00:00Z")));
    selectedChatId = failing;
    source->onPage = {};
    source->fail = true;
    EXPECT_FALSE(test::waitForTask(stores->hydrateReconciler(failing)).has_value());
    EXPECT_TRUE(stores->reconcilerOwnsRealtime(failing));
    EXPECT_TRUE(stores->clearedAtOf(failing).has_value());
    EXPECT_FALSE(test::waitForTask(database->syncState().isChatFullySynced(failing)));
}

} // namespace
} // namespace tolvik
