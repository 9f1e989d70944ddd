#include "providers/chat/history/message_cache_notifier.h"
#include "providers/chat/history/messages_notifier.h"
#include "providers/state/state_container.h"

#include "core/chat/seat_floors.h"
#include "utils/memory/heap_trim.h"
#include "utils/time/iso_time.h"

#include "support/fakes/fake_clock.h"
#include "support/record_ids.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace tolvik {
namespace {

Instant messageListsAt(const char* iso)
{
    return *parseIsoStrict(QString::fromLatin1(iso));
}

ChatMessage messageListsMessage(const QString& id, const char* createdAt = "2024-05-01T09:00:00Z")
{
    ChatMessage message;
    message.id = id;
    message.roomId = QStringLiteral("r1");
    message.content = QStringLiteral("text of ") + id;
    message.createdAt = messageListsAt(createdAt);
    return message;
}

// A confirmed move marker saying `ids` left the room at 10:00.
ChatMessage messageListsMoveMarker(const QString& id, const QStringList& ids)
{
    ChatMessage marker = messageListsMessage(id, "2024-05-01T10:00:00Z");
    marker.messageType = MessageType::system;
    Json moved = Json::array();
    for (const QString& movedId : ids)
        moved.push_back(movedId.toStdString());
    marker.metadata = Json{{"system_event", "messages_moved"},
                           {"messages_moved", {{"v", 1}, {"move_id", "mv1"}, {"message_ids", moved}, {"count", ids.size()}}}};
    return marker;
}

QList<ChatMessage> messageListsOf(const QStringList& ids)
{
    QList<ChatMessage> out;
    for (const QString& id : ids)
        out.append(messageListsMessage(id));
    return out;
}

class MessageListsTest : public ::testing::Test
{
protected:
    test::FakeClock clock;
    StateContainer container;
    MessagesNotifier& active = container.read(messagesNotifierProvider);
    MessageCacheNotifier& cache = container.read(messageCacheNotifierProvider);
};

TEST_F(MessageListsTest, ActiveListPublishesOnlyRealChangesUnlessForced)
{
    QSignalSpy changes(&active, &StateNotifierBase::changed);
    const QList<ChatMessage> first = messageListsOf({"a", "b", "a", "c"});
    active.setActiveMessages(first);
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(test::idsOf(active.state().messages), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(active.state().messageIds, (QSet<QString>{"a", "b", "c"}));

    // Same ids and update times, other delivery status: only a forced set is taken.
    QList<ChatMessage> read = messageListsOf({"a", "b", "c"});
    read[1].status = MessageStatus::read;
    active.setActiveMessages(read);
    EXPECT_EQ(changes.size(), 1);
    EXPECT_EQ(active.state().messages[1].status, MessageStatus::sent);
    active.setActiveMessages(read, {.force = true});
    EXPECT_EQ(changes.size(), 2);
    EXPECT_EQ(active.state().messages[1].status, MessageStatus::read);

    // A new update time is a change of its own.
    QList<ChatMessage> edited = read;
    edited[2].updatedAt = messageListsAt("2024-05-01T09:30:00Z");
    active.setActiveMessages(edited);
    EXPECT_EQ(changes.size(), 3);

    // An id set given by the caller is taken, unless moved messages were dropped.
    active.setActiveMessages(messageListsOf({"x"}), {.overrideMessageIds = QSet<QString>{"x", "y"}});
    EXPECT_EQ(active.state().messageIds, (QSet<QString>{"x", "y"}));
    active.setActiveMessages({messageListsMessage("m1"), messageListsMoveMarker("mk", {"m1"})},
                             {.overrideMessageIds = QSet<QString>{"m1", "mk"}});
    EXPECT_EQ(test::idsOf(active.state().messages), (QStringList{"mk"}));
    EXPECT_EQ(active.state().messageIds, (QSet<QString>{"mk"}));
}

TEST_F(MessageListsTest, AppendReplaceAndClearActive)
{
    active.setActiveMessages(messageListsOf({"a", "b"}));
    QSignalSpy changes(&active, &StateNotifierBase::changed);

    active.appendActive(messageListsMessage("a"));
    active.replaceActive(messageListsMessage("zz"));
    EXPECT_EQ(changes.size(), 0);

    ChatMessage editedB = messageListsMessage("b");
    editedB.content = QStringLiteral("edited");
    active.replaceActive(editedB);
    EXPECT_EQ(active.state().messages[1].content, QStringLiteral("edited"));

    // A move marker takes away what it moved.
    active.appendActive(messageListsMoveMarker("mk", {"a"}));
    EXPECT_EQ(test::idsOf(active.state().messages), (QStringList{"b", "mk"}));
    EXPECT_EQ(active.state().messageIds, (QSet<QString>{"b", "mk"}));
    EXPECT_EQ(changes.size(), 2);

    active.markDeletedForMe(QStringLiteral("b"));
    active.clearActive();
    EXPECT_TRUE(active.state().messages.isEmpty());
    EXPECT_EQ(active.state().deletedForMeMessageIds, (QSet<QString>{"b"}));
    const qsizetype afterClear = changes.size();
    active.clearActive();
    active.markDeletedForMe(QStringLiteral("b"));
    active.unmarkDeletedForMe(QStringLiteral("nope"));
    EXPECT_EQ(changes.size(), afterClear);
}

TEST_F(MessageListsTest, HiddenForMeShowsAsDeletedWhileTheRowStays)
{
    auto& shown = container.read(activeMessagesProvider);
    auto& roomView = container.read(roomMessagesProvider(QStringLiteral("any-room")));
    active.setActiveMessages(messageListsOf({"a", "b"}));
    EXPECT_TRUE(shown.state().items.isSharedWith(active.state().messages));

    active.markDeletedForMe(QStringLiteral("b"));
    ASSERT_EQ(shown.state().items.size(), 2);
    EXPECT_TRUE(shown.state().items[1].isDeleted);
    EXPECT_TRUE(shown.state().items[1].content.isEmpty());
    EXPECT_FALSE(shown.state().items[0].isDeleted);
    EXPECT_FALSE(active.state().messages[1].isDeleted);
    EXPECT_EQ(active.state().messages[1].content, QStringLiteral("text of b"));
    // The room family follows the active list whatever its id.
    EXPECT_TRUE(roomView.state().items[1].isDeleted);

    active.unmarkDeletedForMe(QStringLiteral("b"));
    EXPECT_FALSE(shown.state().items[1].isDeleted);

    // A pane's scope gives its own room's messages and the active list for any other id.
    const QString thread = QStringLiteral("thread-1");
    StateContainer pane(container, {roomMessagesProvider.overrideWith([thread](StateContainer& c, const QString& roomId) {
        return ComputedNotifier<MessageList>::create(c, [thread, roomId](Watch& w) {
            return roomId == thread ? MessageList{messageListsOf({"t1"})} : activeRoomMessages(w, roomId);
        });
    })});
    EXPECT_EQ(test::idsOf(pane.read(roomMessagesProvider(thread)).state().items), (QStringList{"t1"}));
    EXPECT_EQ(test::idsOf(pane.read(roomMessagesProvider(QStringLiteral("room"))).state().items),
              (QStringList{"a", "b"}));
}

TEST_F(MessageListsTest, SeatFloorsTrimTheActiveListAndCachedLists)
{
    QList<ChatMessage> list = messageListsOf({"old", "new"});
    list[0].createdAt = messageListsAt("2024-04-01T09:00:00Z");
    list[1].createdAt = messageListsAt("2024-05-02T09:00:00Z");
    active.setActiveMessages(list);
    cache.setCacheFor(QStringLiteral("r1"), list);
    QSignalSpy activeChanges(&active, &StateNotifierBase::changed);
    QSignalSpy cacheChanges(&cache, &StateNotifierBase::changed);

    SeatFloors open;
    open.internalVisibleFrom = seatFloorOpen();
    open.externalVisibleFrom = seatFloorOpen();
    active.retainReadableActive(open);
    cache.retainReadableFor(QStringLiteral("r1"), open);
    EXPECT_EQ(activeChanges.size(), 0);
    EXPECT_EQ(cacheChanges.size(), 0);

    SeatFloors late = open;
    late.internalVisibleFrom = messageListsAt("2024-05-01T00:00:00Z");
    active.retainReadableActive(late);
    cache.retainReadableFor(QStringLiteral("r1"), late);
    EXPECT_EQ(test::idsOf(active.state().messages), (QStringList{"new"}));
    EXPECT_EQ(active.state().messageIds, (QSet<QString>{"new"}));
    EXPECT_EQ(test::idsOf(cache.cacheFor(QStringLiteral("r1"))), (QStringList{"new"}));
}

TEST_F(MessageListsTest, CacheKeepsThirtyRoomsLeastRecentlyTouchedOut)
{
    const auto room = [](int n) { return QStringLiteral("room-%1").arg(n); };
    for (int n = 1; n <= 31; ++n)
        cache.setCacheFor(room(n), messageListsOf({room(n) + "-m"}));
    EXPECT_EQ(cache.state().messagesByChatId.size(), 30);
    EXPECT_FALSE(cache.hasCache(room(1)));
    EXPECT_FALSE(cache.state().messageCacheTimestamps.contains(room(1)));
    EXPECT_TRUE(cache.hasCache(room(31)));

    cache.clear();
    for (int n = 1; n <= 30; ++n)
        cache.setCacheFor(room(n), messageListsOf({room(n) + "-m"}));
    // Reading room 1 makes it recent; hasCache touches nothing.
    EXPECT_EQ(test::idsOf(cache.cacheFor(room(1))), (QStringList{room(1) + "-m"}));
    EXPECT_TRUE(cache.hasCache(room(2)));
    cache.append(room(31), messageListsMessage(QStringLiteral("new")));
    EXPECT_TRUE(cache.hasCache(room(1)));
    EXPECT_FALSE(cache.hasCache(room(2)));
    EXPECT_EQ(test::idsOf(cache.cacheFor(room(31))), (QStringList{"new"}));

    // An evicted room leaves the order too: filling again keeps 30 rooms.
    cache.evictChat(room(3));
    cache.setCacheFor(room(40), {});
    cache.setCacheFor(room(41), {});
    EXPECT_EQ(cache.state().messagesByChatId.size(), 30);
}

TEST_F(MessageListsTest, ARoomLeavingTheCacheGivesItsFreedMemoryBackOnceQuiet)
{
    const auto room = [](int n) { return QStringLiteral("trim-%1").arg(n); };
    for (int n = 1; n <= 30; ++n)
        cache.setCacheFor(room(n), messageListsOf({room(n) + "-m"}));
    clock.advanceMs(kHeapTrimQuietMs);
    const int settled = heapTrimsForTesting();
    cache.setCacheFor(room(2), messageListsOf({room(2) + "-again"}));
    clock.advanceMs(kHeapTrimQuietMs);
    EXPECT_EQ(heapTrimsForTesting(), settled) << "nothing let go, nothing to give back";

    cache.setCacheFor(room(31), messageListsOf({room(31) + "-m"}));
    cache.evictChat(room(5));
    clock.advanceMs(kHeapTrimQuietMs);
    EXPECT_EQ(heapTrimsForTesting(), settled + 1) << "one trim for both lists let go";
}

TEST_F(MessageListsTest, CacheEditsPublishOnlyWhatChangesAndStampTimes)
{
    const QString r1 = QStringLiteral("r1");
    cache.setCacheFor(r1, {messageListsMessage("a"), messageListsMessage("b"), messageListsMoveMarker("mk", {"b"})});
    EXPECT_EQ(test::idsOf(cache.cacheFor(r1)), (QStringList{"a", "mk"}));
    EXPECT_EQ(cache.state().messageCacheTimestamps.value(r1), clock.now());

    auto& r1View = container.read(cachedMessagesForChatProvider(r1));
    auto& otherView = container.read(cachedMessagesForChatProvider(QStringLiteral("r2")));
    QSignalSpy r1Changes(&r1View, &StateNotifierBase::changed);
    QSignalSpy otherChanges(&otherView, &StateNotifierBase::changed);
    QSignalSpy cacheChanges(&cache, &StateNotifierBase::changed);

    clock.advanceMs(5000);
    cache.remove(r1, QStringLiteral("zz"));
    cache.remove(QStringLiteral("r9"), QStringLiteral("a"));
    cache.append(r1, messageListsMessage("a"));
    cache.replace(QStringLiteral("r9"), messageListsMessage("a"));
    EXPECT_EQ(cacheChanges.size(), 0);

    ChatMessage editedA = messageListsMessage("a");
    editedA.content = QStringLiteral("edited");
    cache.replace(r1, editedA);
    cache.remove(r1, QStringLiteral("mk"));
    EXPECT_EQ(cacheChanges.size(), 2);
    EXPECT_EQ(r1View.state().items.size(), 1);
    EXPECT_EQ(r1View.state().items[0].content, QStringLiteral("edited"));
    EXPECT_EQ(r1Changes.size(), 2);
    // Neither replace nor remove counts as use.
    EXPECT_EQ(cache.state().messageCacheTimestamps.value(r1), clock.now().plusMillis(-5000));

    cache.append(QStringLiteral("r2"), messageListsMessage("c"));
    EXPECT_EQ(cache.state().messageCacheTimestamps.value(QStringLiteral("r2")), clock.now());
    EXPECT_EQ(otherChanges.size(), 1);
    EXPECT_EQ(r1Changes.size(), 2);
    EXPECT_TRUE(cache.cacheFor(QStringLiteral("nowhere")).isEmpty());
}

TEST_F(MessageListsTest, TrimmingARoomKeepsItsNewestRowsAndEveryRowNotOnTheServer)
{
    const QString r1 = QStringLiteral("r1");
    QList<ChatMessage> list = messageListsOf({"m1", "m2", "m3", "m4", "m5", "m6"});
    list[0].isOptimistic = true;              // never confirmed
    list[1].status = MessageStatus::failed;   // waits for a retry
    list[2].status = MessageStatus::pending;
    cache.setCacheFor(r1, list);
    cache.setCacheFor(QStringLiteral("r2"), messageListsOf({"other"}));
    const Instant stamped = cache.state().messageCacheTimestamps.value(r1);
    clock.advanceMs(1000);
    QSignalSpy changes(&cache, &StateNotifierBase::changed);

    struct Case
    {
        qsizetype rows;
        QStringList left;
    };
    for (const Case& c : {Case{6, {"m1", "m2", "m3", "m4", "m5", "m6"}}, Case{2, {"m1", "m2", "m3", "m5", "m6"}},
                          Case{0, {"m1", "m2", "m3"}}}) {
        cache.trimToNewest(r1, c.rows);
        EXPECT_EQ(test::idsOf(cache.state().messagesByChatId.value(r1)), c.left) << "keeping " << c.rows;
    }
    EXPECT_EQ(changes.size(), 2) << "a list already short enough tells nothing";
    // Trimming is not use: the room keeps its place and its stamp, the other room is untouched.
    EXPECT_EQ(cache.state().messageCacheTimestamps.value(r1), stamped);
    EXPECT_EQ(test::idsOf(cache.state().messagesByChatId.value(QStringLiteral("r2"))), QStringList{"other"});
    cache.trimToNewest(QStringLiteral("nowhere"), 1);
    EXPECT_FALSE(cache.state().messagesByChatId.contains(QStringLiteral("nowhere")));
}

} // namespace
} // namespace tolvik
