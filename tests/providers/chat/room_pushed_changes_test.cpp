#include "providers/chat/history/room_pushed_changes.h"

#include "chat_state_backend_fixture.h"

#include "database/chat/chat_media_store.h"
#include "database/chat/chat_message_store.h"
#include "database/chat/chat_participant_store.h"
#include "database/chat/chat_room_store.h"
#include "database/sqlite_db.h"
#include "models/chat/messages/message_moves.h"
#include "providers/chat/rooms/starred_messages_notifier.h"
#include "services/gateway/inbox_events.h"
#include "services/media/chat_media_stack.h"
#include "support/pump_until.h"
#include "support/record_ids.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QFile>

#include <stdexcept>

namespace tolvik {
namespace {

const QString kPushRoom = QStringLiteral("room-p");
const QString kOtherRoom = QStringLiteral("room-q");

// The holder's rosters and open room as the pushed changes see them.
class PushedRosterSeam final : public RosterStateSeam
{
public:
    explicit PushedRosterSeam(const std::optional<QString>* openRoom, QString userId)
        : _openRoom(openRoom), _userId(std::move(userId))
    {
    }
    const RoomRosterMap& participantsByChatId() const override { return byRoom; }
    const QList<ChatParticipant>& participants() const override { return open; }
    void publishRosters(RoomRosterMap rosters, QList<ChatParticipant> participants) override
    {
        byRoom = std::move(rosters);
        open = std::move(participants);
        ++publishes;
    }
    std::optional<QString> openRoomId() const override { return *_openRoom; }
    std::optional<QString> signedInUserId() const override { return _userId; }

    RoomRosterMap byRoom;
    QList<ChatParticipant> open;
    int publishes = 0;

private:
    const std::optional<QString>* _openRoom;
    QString _userId;
};

class RoomPushedChangesTest : public test::ChatStateBackendTest
{
protected:
    void SetUp() override
    {
        ChatStateBackendTest::SetUp();
        seam = std::make_unique<PushedRosterSeam>(&openRoomId, alice.userId);
        scope = std::make_unique<StateContainer>(
            window, std::vector<ProviderOverride>{starredMessagesProvider.overrideWith(
                        [this](StateContainer& c, const QString& id) {
                            return std::make_unique<StarredMessagesNotifier>(
                                id, StarredMessagesNotifier::siblingsIn(c, id), service.get());
                        })});
        RoomPushedHost host;
        host.selectedChatId = [this] { return selectedChatId; };
        host.updateRoomEverywhere = [this](const QString& roomId,
                                           const std::function<ChatRoom(const ChatRoom&)>& change) {
            rooms.updateRoomBy(roomId, change);
        };
        host.setBlockState = [this](const QString& roomId, std::optional<bool> byPeer, std::optional<bool> blocks) {
            if (blockFails)
                throw std::runtime_error("block refused");
            rooms.updateRoomBy(roomId, [&](const ChatRoom& room) {
                ChatRoom next = room;
                if (byPeer)
                    next.viewerBlockedByPeer = byPeer;
                if (blocks)
                    next.viewerBlocksPeer = blocks;
                return next;
            });
        };
        host.countPlacement = [this](const QString& roomId, const ChatMessage& m, const std::optional<QString>& by,
                                     std::optional<qint64> seq) {
            counted.append(roomId + QLatin1Char('/') + m.id + QLatin1Char('/') + by.value_or(QStringLiteral("-"))
                           + QLatin1Char('/') + (seq ? QString::number(*seq) : QStringLiteral("-")));
        };
        host.uncountPlacement = [this](const QString& roomId, const QString& id) {
            uncounted.append(roomId + QLatin1Char('/') + id);
        };
        host.applyArrivalActivity = [this](const QString& roomId, const ChatMessage& m) {
            arrivals.append(roomId + QLatin1Char('/') + m.id);
        };
        host.countRowThatBecameReadable = [this](const QString& roomId, const ChatMessage& m) {
            readable.append(roomId + QLatin1Char('/') + m.id);
        };
        host.changeSavedRoomElsewhere = [this](QString roomId, std::function<ChatRoom(const ChatRoom&)> change) {
            return changeSavedRoom(std::move(roomId), std::move(change));
        };
        host.markRoomReadLocally = [this](QString roomId) {
            readLocally.append(roomId);
            return pushedTestDone();
        };
        host.deviceId = [] { return pushedTestDeviceId(); };
        host.starredHolder = [this](const QString& roomId) -> StarredMessagesNotifier* {
            if (!scope->contains(starredMessagesProvider(roomId)))
                return nullptr;
            return &scope->read(starredMessagesProvider(roomId));
        };
        pushed = std::make_unique<RoomPushedChanges>(std::move(host), *seam, *stores, *writes, messages, lists, rooms,
                                                     *cache, &media.manager);
    }
    void TearDown() override
    {
        // Saves and evictions the handlers started finish before the chat caches go.
        for (int round = 0; round < 3; ++round) {
            test::drainEvents();
            for (ChatDatabaseHelper* db : {cache.get(), &media.db}) {
                std::shared_ptr<SqliteDb> file = test::waitForTask(db->database());
                test::waitForTask(file->read([](SqliteConnection&) {}));
            }
        }
        pushed.reset();
        scope.reset();
        ChatStateBackendTest::TearDown();
    }

    static Json row(const char* id, const char* createdAt, const QString& roomId = kPushRoom, qint64 seq = 1)
    {
        return Json{{"id", id},
                    {"room_id", roomId.toStdString()},
                    {"sender_id", "u-bob"},
                    {"sender_name", "Bob"},
                    {"content", id},
                    {"created_at", createdAt},
                    {"server_seq_id", seq}};
    }
    ChatMessage held(const char* id, const char* createdAt, const QString& roomId = kPushRoom, qint64 seq = 1)
    {
        return *ChatService::mapServerRow(row(id, createdAt, roomId, seq), std::nullopt);
    }
    ChatRoom listedRoomWithLast(const QString& id, const ChatMessage& last)
    {
        ChatRoom room;
        room.id = id;
        room.type = ChatRoomType::group;
        room.name = id;
        room.createdAt = at("2025-01-01T00:00:00Z");
        room.updatedAt = room.createdAt;
        room.lastMessageId = last.id;
        room.lastMessageContent = last.content;
        room.lastMessageAt = last.createdAt;
        room.lastMessageSenderId = last.senderId;
        return room;
    }
    ChatRoom listed(const QString& id) const { return *listedRoom(rooms.state().chatRooms, id); }
    InboxEvent event(const char* kind, Json data, const QString& roomId = kPushRoom) const
    {
        return InboxEvent{QString::fromLatin1(kind), roomId, std::move(data), alice.userId};
    }
    QStringList cachedIds(const QString& roomId = kPushRoom) const
    {
        return test::idsOf(lists.state().messagesByChatId.value(roomId));
    }
    QStringList openIds() const { return test::idsOf(messages.state().messages); }
    std::optional<ChatMessage> stored(const char* id)
    {
        return test::waitForTask(cache->messages().getMessageById(QString::fromLatin1(id)));
    }
    void openRoom(const QString& roomId, const QList<ChatMessage>& rows)
    {
        selectedChatId = roomId;
        openRoomId = roomId;
        messages.setActiveMessages(rows);
    }
    // The saved room changed in the chat cache when it is there.
    QCoro::Task<void> changeSavedRoom(QString roomId, std::function<ChatRoom(const ChatRoom&)> change)
    {
        const std::optional<ChatRoom> saved = co_await cache->rooms().getCachedChatRoom(roomId);
        if (!saved)
            co_return;
        QList<ChatRoom> changed;
        changed.append(change(*saved));
        co_await cache->rooms().saveChatRooms(std::move(changed));
    }
    static QCoro::Task<void> pushedTestDone() { co_return; }
    static QCoro::Task<std::optional<QString>> pushedTestDeviceId() { co_return QStringLiteral("device-here"); }
    // Work the handlers started and did not wait for: the chat cache's worker has run it.
    void settle()
    {
        test::drainEvents();
        test::waitForTask(cache->messages().getMessageById(QStringLiteral("none")));
        test::drainEvents();
    }

    test::ChatMediaStack media;
    std::unique_ptr<PushedRosterSeam> seam;
    std::unique_ptr<StateContainer> scope;
    std::unique_ptr<RoomPushedChanges> pushed;
    bool blockFails = false;
    QStringList counted;
    QStringList arrivals;
    QStringList readable;
    QStringList readLocally;
};

// ---- updates and deletions ----

TEST_F(RoomPushedChangesTest, AnUpdateChangesOnlyViewsThatHoldTheMessageButIsAlwaysStored)
{
    // Neither selected, cached nor stored: no list, but stored and offered to the counter.
    Json edited = row("m1", "2025-03-01T10:00:00Z");
    edited["content"] = "edited";
    pushed->applyMessageUpdate(kPushRoom, edited);
    settle();
    EXPECT_FALSE(lists.state().messagesByChatId.contains(kPushRoom));
    ASSERT_TRUE(stored("m1"));
    EXPECT_EQ(stored("m1")->content, QStringLiteral("edited"));
    EXPECT_EQ(readable, QStringList{kPushRoom + "/m1"});

    // Cached elsewhere: the cached row changes.
    lists.setCacheFor(kOtherRoom, {held("o1", "2025-03-01T10:00:00Z", kOtherRoom)});
    Json other = row("o1", "2025-03-01T10:00:00Z", kOtherRoom);
    other["content"] = "changed";
    pushed->applyMessageUpdate(kOtherRoom, other);
    EXPECT_EQ(lists.state().messagesByChatId.value(kOtherRoom).first().content, QStringLiteral("changed"));

    // The selected room shows it even before holding it, and never counts it.
    openRoom(kPushRoom, {});
    pushed->applyMessageUpdate(kPushRoom, row("m2", "2025-03-01T10:01:00Z"));
    EXPECT_EQ(openIds(), QStringList{"m2"});
    EXPECT_EQ(readable.size(), 2);

    // A row that cannot be mapped is dropped.
    pushed->applyMessageUpdate(kPushRoom, Json{{"id", "m3"}});
    pushed->applyMessageUpdate(kPushRoom, Json::array());
    EXPECT_EQ(openIds(), QStringList{"m2"});
}

TEST_F(RoomPushedChangesTest, UpdatesMovePreviewTextOnlyForTheLastMessage)
{
    const ChatMessage older = held("m1", "2025-03-01T10:00:00Z");
    const ChatMessage last = held("m2", "2025-03-01T10:01:00Z");
    rooms.setRooms({listedRoomWithLast(kPushRoom, last)});

    Json olderEdit = row("m1", "2025-03-01T10:00:00Z");
    olderEdit["content"] = "older edited";
    pushed->refreshPreviewFromUpdate(kPushRoom, olderEdit);
    EXPECT_EQ(listed(kPushRoom).lastMessageContent, QStringLiteral("m2"));

    Json lastEdit = row("m2", "2025-03-01T10:01:00Z");
    lastEdit["content"] = "last edited";
    pushed->refreshPreviewFromUpdate(kPushRoom, lastEdit);
    EXPECT_EQ(listed(kPushRoom).lastMessageContent, QStringLiteral("last edited"));
    EXPECT_EQ(listed(kPushRoom).lastMessageId, QStringLiteral("m2"));
    settle();
    EXPECT_EQ(test::waitForTask(cache->rooms().getCachedChatRoom(kPushRoom))->lastMessageContent,
              QStringLiteral("last edited"));

    // A room saved here but not listed changes in the chat cache.
    test::waitForTask(cache->rooms().saveChatRooms({listedRoomWithLast(kOtherRoom, held("o1", "2025-03-01T10:00:00Z", kOtherRoom))}));
    Json savedEdit = row("o1", "2025-03-01T10:00:00Z", kOtherRoom);
    savedEdit["content"] = "saved edited";
    pushed->refreshPreviewFromUpdate(kOtherRoom, savedEdit);
    EXPECT_TRUE(test::pumpUntil([&] {
        return test::waitForTask(cache->rooms().getCachedChatRoom(kOtherRoom))->lastMessageContent
            == QStringLiteral("saved edited");
    }));
    Q_UNUSED(older);
}

// A caught-up run of rows (a reconcile page) moves the preview as each row in turn would, in one
// change of the room: each change of a listed room derives again what is made of every room.
TEST_F(RoomPushedChangesTest, ARunOfChangedRowsMovesThePreviewInOneChangeAndKeepsTheCounts)
{
    const ChatMessage first = held("m1", "2025-03-01T10:00:00Z");
    ChatRoom room = listedRoomWithLast(kPushRoom, first);
    room.unreadCount = 4;
    room.unreadMentionCount = 1;
    rooms.setRooms({room, listedRoomWithLast(kOtherRoom, held("o1", "2025-03-01T09:00:00Z", kOtherRoom))});
    ChatMessage lastEdited = held("m3", "2025-03-01T10:02:00Z");
    lastEdited.content = QStringLiteral("m3 edited");
    const QList<ChatMessage> run{held("m2", "2025-03-01T10:01:00Z"), held("m3", "2025-03-01T10:02:00Z"), lastEdited,
                                 held("m0", "2025-03-01T09:59:00Z")};

    const quint64 before = rooms.revision();
    pushed->refreshPreviewFromMessages(kPushRoom, run);
    EXPECT_EQ(rooms.revision(), before + 1) << "one change for the whole run";
    EXPECT_EQ(listed(kPushRoom).lastMessageId, QStringLiteral("m3"));
    EXPECT_EQ(listed(kPushRoom).lastMessageContent, QStringLiteral("m3 edited")) << "an older row never takes it back";
    EXPECT_EQ(listed(kPushRoom).unreadCount, 4);
    EXPECT_EQ(listed(kPushRoom).unreadMentionCount, 1);
    settle();
    EXPECT_EQ(test::waitForTask(cache->rooms().getCachedChatRoom(kPushRoom))->lastMessageContent,
              QStringLiteral("m3 edited"));

    // Rows the preview already shows change nothing at all.
    pushed->refreshPreviewFromMessages(kPushRoom, {held("m2", "2025-03-01T10:01:00Z"), lastEdited});
    pushed->refreshPreviewFromMessages(kPushRoom, {});
    EXPECT_EQ(rooms.revision(), before + 1);
}

TEST_F(RoomPushedChangesTest, DeletingTheLastMessageRewindsThePreview)
{
    const ChatMessage first = held("m1", "2025-03-01T10:00:00Z");
    ChatMessage pending = held("m2", "2025-03-01T10:01:00Z");
    pending.isOptimistic = true;
    const ChatMessage last = held("m3", "2025-03-01T10:02:00Z");
    lists.setCacheFor(kPushRoom, {first, pending, last});

    struct Case
    {
        const char* name;
        const char* deleted;
        QList<ChatMessage> remaining;
        std::optional<QString> previewId; // none: emptied
    };
    const QList<Case> cases{
        {"the newest non-optimistic row wins", "m3", {first, pending, last}, QStringLiteral("m1")},
        {"not the last message: unchanged", "m1", {first, pending, last}, QStringLiteral("m3")},
        {"nothing left: emptied", "m3", {last}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChatRoom room = listedRoomWithLast(kPushRoom, last);
        room.unreadCount = 2;
        rooms.setRooms({room});
        lists.setCacheFor(kPushRoom, c.remaining);
        pushed->rewindPreviewOffDeleted(kPushRoom, QString::fromLatin1(c.deleted));
        const ChatRoom after = listed(kPushRoom);
        EXPECT_EQ(after.unreadCount, 2) << "counts stay";
        if (c.previewId) {
            EXPECT_EQ(after.lastMessageId, c.previewId);
        } else {
            EXPECT_EQ(after.lastMessageId.value_or(QString()), QString());
            EXPECT_EQ(after.lastMessageContent.value_or(QString()), QString());
            EXPECT_EQ(after.lastMessageAt, room.createdAt);
        }
    }

    // Not listed: the saved room rewinds over the stored rows when nothing is cached.
    test::waitForTask(cache->rooms().saveChatRooms({listedRoomWithLast(kOtherRoom, held("o2", "2025-03-01T10:02:00Z", kOtherRoom))}));
    test::waitForTask(cache->messages().saveMessages({held("o1", "2025-03-01T10:00:00Z", kOtherRoom)}));
    test::waitForTask(pushed->rewindSavedPreviewOffDeleted(kOtherRoom, QStringLiteral("o2")));
    EXPECT_EQ(test::waitForTask(cache->rooms().getCachedChatRoom(kOtherRoom))->lastMessageId, QStringLiteral("o1"));
}

TEST_F(RoomPushedChangesTest, ADeletionDropsTheMessagesCachedMediaAndItsFile)
{
    const QString mediaUrl = QStringLiteral("https://cdn.example/del.png");
    const QString fileUrl = QStringLiteral("https://cdn.example/shown.png");
    const QString mediaPath = media.images.putFile(mediaUrl, "a", QStringLiteral("png")).path;
    media.images.putFile(fileUrl, "b", QStringLiteral("png"));
    MediaRecord record;
    record.id = QStringLiteral("rec-1");
    record.messageId = QStringLiteral("del");
    record.remoteUrl = mediaUrl;
    record.localPath = mediaPath;
    test::waitForTask(media.db.media().upsertMedia(record));
    ChatMessage shown = held("del", "2025-03-01T10:00:00Z");
    shown.fileUrl = fileUrl;
    lists.setCacheFor(kPushRoom, {shown});

    // Not marked deleted: nothing goes.
    pushed->forgetDeletedMessage(kPushRoom, row("del", "2025-03-01T10:00:00Z"));
    settle();
    EXPECT_TRUE(test::waitForTask(media.db.media().getMediaByUrl(mediaUrl)));

    Json deleted = row("del", "2025-03-01T10:00:00Z");
    deleted["is_deleted"] = true;
    pushed->forgetDeletedMessage(kPushRoom, deleted);
    EXPECT_TRUE(test::pumpUntil([&] { return !test::waitForTask(media.db.media().getMediaByUrl(mediaUrl)); }));
    EXPECT_TRUE(test::pumpUntil([&] { return !media.images.getFileFromCache(fileUrl); }));
    EXPECT_FALSE(QFile::exists(mediaPath));
    EXPECT_TRUE(test::pumpUntil([&] { return stored("del") && stored("del")->isDeleted; }));
}

// ---- moves and placements ----

TEST_F(RoomPushedChangesTest, MovedMessagesLeaveTheSourceAndArriveInTheDestination)
{
    lists.setCacheFor(kOtherRoom, {held("a", "2025-03-01T10:00:00Z", kOtherRoom), held("b", "2025-03-01T10:01:00Z", kOtherRoom),
                                   held("c", "2025-03-01T10:02:00Z", kOtherRoom)});
    test::waitForTask(cache->messages().saveMessages(lists.state().messagesByChatId.value(kOtherRoom)));

    // Source side: out of the views and the chat cache; no counters.
    pushed->applyMovedEvent(kOtherRoom, Json{{"from_room_id", kOtherRoom.toStdString()}, {"message_ids", {"a"}}});
    EXPECT_EQ(cachedIds(kOtherRoom), (QStringList{"b", "c"}));
    EXPECT_TRUE(test::pumpUntil([&] { return !stored("a"); }));
    EXPECT_TRUE(counted.isEmpty());

    // Destination side: the room is loaded here and is a thread with a known reply count.
    lists.setCacheFor(kPushRoom, {held("p1", "2025-03-01T09:00:00Z")});
    ChatRoom thread = listedRoomWithLast(kPushRoom, held("p1", "2025-03-01T09:00:00Z"));
    thread.replyCount = 1;
    thread.replyCountSeq = 1;
    rooms.setRooms({thread});
    Json movedRow = row("b", "2025-03-01T10:01:00Z", kPushRoom, 7);
    movedRow["moved_from_room_id"] = kOtherRoom.toStdString();
    pushed->applyMovedEvent(kPushRoom, Json{{"from_room_id", kOtherRoom.toStdString()},
                                            {"message_ids", {"b"}},
                                            {"messages", {movedRow, "not a row", Json{{"id", "no-time"}}}}});
    EXPECT_EQ(cachedIds(), (QStringList{"p1", "b"}));
    EXPECT_EQ(counted, QStringList{kPushRoom + "/b/-/7"});
    EXPECT_EQ(arrivals, QStringList{kPushRoom + "/b"});
    EXPECT_EQ(listed(kPushRoom).replyCount, 2);
    EXPECT_EQ(cachedIds(kOtherRoom), QStringList{"c"}) << "the source's views lose it at once";
    EXPECT_TRUE(test::pumpUntil([&] { return stored("b") && stored("b")->roomId == kPushRoom; }));
}

TEST_F(RoomPushedChangesTest, AServerMoveMarkerReplacesTheUsersPendingMarkerForTheSameMessages)
{
    const auto pendingMarker = [&](const char* requestId, const QStringList& ids) {
        ChatMessage marker = localMoveMarker(alice.userId, QStringLiteral("Alice"), ids, QString::fromLatin1(requestId),
                                             kPushRoom, kOtherRoom, std::nullopt, at("2025-03-01T10:05:00Z"));
        return marker;
    };
    const ChatMessage same = pendingMarker("r1", {QStringLiteral("a"), QStringLiteral("b")});
    const ChatMessage wider = pendingMarker("r2", {QStringLiteral("a"), QStringLiteral("x")});
    lists.setCacheFor(kPushRoom, {held("a", "2025-03-01T10:00:00Z"), held("b", "2025-03-01T10:01:00Z"),
                                  held("x", "2025-03-01T10:02:00Z"), same, wider});
    test::waitForTask(cache->messages().saveMessages({held("a", "2025-03-01T10:00:00Z")}));

    // An ordinary message does nothing.
    pushed->applyMoveMarker(kPushRoom, row("y", "2025-03-01T10:06:00Z"));
    EXPECT_EQ(cachedIds().size(), 5);

    Json marker = row("marker", "2025-03-01T10:06:00Z");
    marker["message_type"] = "system";
    marker["metadata"] = Json{{"system_event", "messages_moved"},
                              {"messages_moved", {{"message_ids", {"a", "b"}}, {"count", 2}}}};
    pushed->applyMoveMarker(kPushRoom, marker);
    EXPECT_EQ(cachedIds(), (QStringList{"x", wider.id}));
    EXPECT_TRUE(test::pumpUntil([&] { return !stored("a"); }));
}

TEST_F(RoomPushedChangesTest, PlacementsShowOnlyMessagesOfOtherRoomsAndCountOnlyWithASequence)
{
    lists.setCacheFor(kPushRoom, {held("n1", "2025-03-01T10:00:00Z")});

    // Its own room: ignored.
    pushed->applyPlacedMessage(kPushRoom, row("n2", "2025-03-01T10:01:00Z"), QStringLiteral("u-carol"));
    EXPECT_EQ(cachedIds(), QStringList{"n1"});
    pushed->applyPlacedMessage(kPushRoom, std::nullopt, std::nullopt);
    pushed->applyPlacedMessage(kPushRoom, Json("text"), std::nullopt);

    // Without a sequence: shown, offered to the counter, but no activity.
    pushed->applyPlacedMessage(kPushRoom, row("e1", "2025-03-01T10:02:00Z", kOtherRoom), QStringLiteral("u-carol"));
    EXPECT_EQ(cachedIds(), (QStringList{"n1", "e1"}));
    EXPECT_TRUE(arrivals.isEmpty());

    Json sequenced = row("e2", "2025-03-01T10:03:00Z", kOtherRoom);
    sequenced["placement_seq_id"] = 4;
    sequenced["placed_at"] = "2025-03-01T10:04:00Z";
    pushed->applyPlacedMessage(kPushRoom, sequenced, QStringLiteral("u-carol"));
    EXPECT_EQ(cachedIds(), (QStringList{"n1", "e1", "e2"}));
    EXPECT_EQ(arrivals, QStringList{kPushRoom + "/e2"});
    EXPECT_EQ(counted, (QStringList{kPushRoom + "/e1/u-carol/-", kPushRoom + "/e2/u-carol/-"}));

    // Taking placements back: a home message stays, a placed one goes.
    pushed->applyUnplaced(kPushRoom, QStringLiteral("n1"));
    pushed->applyUnplaced(kPushRoom, QStringLiteral("e2"));
    EXPECT_EQ(cachedIds(), (QStringList{"n1", "e1"}));
    EXPECT_EQ(uncounted, (QStringList{kPushRoom + "/n1", kPushRoom + "/e2"}));
}

// ---- the user's state in a room ----

TEST_F(RoomPushedChangesTest, ASeatEventChangesOnlyTheUsersSeatWhenItsFloorsAreComplete)
{
    ChatParticipant me;
    me.id = alice.userId;
    me.name = QStringLiteral("Alice");
    ChatParticipant bob;
    bob.id = QStringLiteral("u-bob");
    bob.name = QStringLiteral("Bob");
    const Json seat{{"internal_visible_from", "2025-03-01T09:00:00Z"},
                    {"external_visible_from", "-infinity"},
                    {"membership_class", "external"},
                    {"access_level", "view"}};

    struct Case
    {
        const char* name;
        Json data;
        RoomRosterMap rosters;
        bool applies;
    };
    Json noExternal = seat;
    noExternal.erase("external_visible_from");
    const QList<Case> cases{
        {"missing a floor", noExternal, {{kPushRoom, {me, bob}}}, false},
        {"the user not in the roster", seat, {{kPushRoom, {bob}}}, false},
        {"no roster for the room", seat, {{kOtherRoom, {me}}}, false},
        {"complete", seat, {{kPushRoom, {me, bob}}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<RoomRosterMap> next = participantsWithPushedSeat(c.rosters, kPushRoom, alice.userId, c.data);
        ASSERT_EQ(next.has_value(), c.applies);
        if (!next)
            continue;
        const ChatParticipant seated = next->value(kPushRoom).at(0);
        EXPECT_EQ(seated.membershipClass, QStringLiteral("external"));
        EXPECT_EQ(seated.accessLevel, QStringLiteral("view"));
        ASSERT_TRUE(seated.seatFloors);
        EXPECT_EQ(seated.seatFloors->internalVisibleFrom, at("2025-03-01T09:00:00Z"));
        EXPECT_EQ(seated.seatFloors->actorId, alice.userId);
        EXPECT_EQ(next->value(kPushRoom).at(1), bob) << "other members unchanged";
    }

    // Through the handler, for the open room too; a non-text class is ignored while the rest applies.
    seam->byRoom = {{kPushRoom, {me, bob}}};
    seam->open = {me, bob};
    openRoomId = kPushRoom;
    Json mixed = seat;
    mixed["membership_class"] = 5;
    pushed->applyPushedSeat(event("chat.participant", mixed));
    ASSERT_EQ(seam->publishes, 1);
    for (const QList<ChatParticipant>& roster : {seam->byRoom.value(kPushRoom), seam->open}) {
        EXPECT_EQ(roster.at(0).membershipClass, QStringLiteral("internal"));
        EXPECT_EQ(roster.at(0).accessLevel, QStringLiteral("view"));
        EXPECT_TRUE(roster.at(0).seatFloors);
    }
    EXPECT_TRUE(test::pumpUntil([&] {
        const QList<ChatParticipant> saved = test::waitForTask(cache->participants().getParticipants(kPushRoom));
        return saved.size() == 2;
    }));

    // Without floors nothing is published.
    pushed->applyPushedSeat(event("chat.participant", Json{{"access_level", "participate"}}));
    EXPECT_EQ(seam->publishes, 1);
}

TEST_F(RoomPushedChangesTest, RoomFlagsApplyOnlyFromValuesOfTheirType)
{
    ChatRoom room = listedRoomWithLast(kPushRoom, held("m1", "2025-03-01T10:00:00Z"));
    room.listSection = ChatListSection::inbox;
    rooms.setRooms({room, listedRoomWithLast(kOtherRoom, held("o1", "2025-03-01T10:00:00Z", kOtherRoom))});

    // Archive and section in one event.
    pushed->applyPushedParticipant(event("chat.participant", Json{{"is_archived", true}, {"list_section", "updates"}}));
    EXPECT_TRUE(listed(kPushRoom).isArchived);
    EXPECT_EQ(listed(kPushRoom).listSection, ChatListSection::updates);

    struct Case
    {
        const char* name;
        Json data;
        bool archived;
        std::optional<ChatListSection> section;
        std::optional<bool> blocksPeer;
    };
    const QList<Case> cases{
        {"archive as text is ignored", Json{{"is_archived", "true"}}, true, ChatListSection::updates, std::nullopt},
        {"unarchived, section null clears", Json{{"is_archived", false}, {"list_section", nullptr}}, false,
         std::nullopt, std::nullopt},
        {"inbox", Json{{"list_section", "inbox"}}, false, ChatListSection::inbox, std::nullopt},
        {"unknown section clears", Json{{"list_section", "later"}}, false, std::nullopt, std::nullopt},
        {"block flag as text is ignored", Json{{"viewer_blocks_peer", "yes"}}, false, std::nullopt, std::nullopt},
        {"block flag", Json{{"viewer_blocks_peer", true}}, false, std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pushed->applyPushedParticipant(event("chat.participant", c.data));
        EXPECT_EQ(listed(kPushRoom).isArchived, c.archived);
        EXPECT_EQ(listed(kPushRoom).listSection, c.section);
        EXPECT_EQ(listed(kPushRoom).viewerBlocksPeer, c.blocksPeer);
    }

    // "chat_id" names the room; one of another type reads as absent.
    pushed->applyPushedParticipant(
        event("chat.participant", Json{{"chat_id", kOtherRoom.toStdString()}, {"is_archived", true}}));
    EXPECT_TRUE(listed(kOtherRoom).isArchived);
    pushed->applyPushedParticipant(event("chat.participant", Json{{"chat_id", 42}, {"is_archived", true}}));
    EXPECT_TRUE(listed(kPushRoom).isArchived);
}

TEST_F(RoomPushedChangesTest, AFailingParticipantHandlerNeverSkipsTheOthers)
{
    rooms.setRooms({listedRoomWithLast(kPushRoom, held("m1", "2025-03-01T10:00:00Z"))});
    lists.setCacheFor(kPushRoom, {held("m1", "2025-03-01T10:00:00Z")});
    blockFails = true;
    pushed->applyPushedParticipant(event("chat.participant", Json{{"viewer_blocks_peer", true},
                                                                 {"is_archived", true},
                                                                 {"list_section", "updates"},
                                                                 {"cleared_at", "2025-03-01T10:00:00Z"}}));
    EXPECT_TRUE(listed(kPushRoom).isArchived);
    EXPECT_EQ(listed(kPushRoom).listSection, ChatListSection::updates);
    EXPECT_TRUE(cachedIds().isEmpty()) << "the clear after the failing block still ran";
}

TEST_F(RoomPushedChangesTest, AClearRemovesWhatWasCreatedUpToItsTimeOnce)
{
    const QList<ChatMessage> rows{held("m1", "2024-05-01T09:59:00Z"), held("m2", "2024-05-01T10:00:00Z"),
                                  held("m3", "2024-05-01T10:00:01Z"), held("m4", "2024-05-01T11:00:00Z")};
    lists.setCacheFor(kPushRoom, rows);
    stores->getOrSeedDmStore(kPushRoom, rows);
    openRoom(kPushRoom, rows);
    test::waitForTask(cache->messages().saveMessages(rows));

    const InboxEvent clear = event("chat.participant", Json{{"cleared_at", "2024-05-01T10:00:00"}});
    pushed->applyPushedClear(clear);
    EXPECT_EQ(cachedIds(), (QStringList{"m3", "m4"}));
    EXPECT_EQ(openIds(), (QStringList{"m3", "m4"}));
    EXPECT_FALSE(stores->storeFor(kPushRoom)->contains(QStringLiteral("m2")));
    EXPECT_EQ(stores->clearedAtOf(kPushRoom), QStringLiteral("2024-05-01T10:00:00.000Z"));
    EXPECT_TRUE(test::pumpUntil([&] {
        return test::waitForTask(cache->rooms().getRoomClearedAt(kPushRoom)) == QStringLiteral("2024-05-01T10:00:00.000Z");
    }));
    EXPECT_FALSE(stored("m1"));
    EXPECT_TRUE(stored("m3"));

    // The same clear again, or an older one, changes nothing even over rows put back.
    const qsizetype announced = removals.size();
    lists.setCacheFor(kPushRoom, rows);
    pushed->applyPushedClear(clear);
    pushed->applyPushedClear(event("chat.participant", Json{{"cleared_at", "2024-05-01T09:00:00Z"}}));
    EXPECT_EQ(cachedIds().size(), 4);
    EXPECT_EQ(removals.size(), announced);

    // Unreadable or empty times, or a time of another type, are ignored.
    for (const Json& bad : {Json("not a time"), Json(""), Json(12)}) {
        pushed->applyPushedClear(event("chat.participant", Json{{"cleared_at", bad}}));
        EXPECT_EQ(cachedIds().size(), 4);
    }

    // A later clear hides the further rows.
    pushed->applyPushedClear(event("chat.participant", Json{{"cleared_at", "2024-05-01T10:30:00Z"}}));
    EXPECT_EQ(cachedIds(), QStringList{"m4"});
}

// ---- reactions, stars, dismissals ----

TEST_F(RoomPushedChangesTest, ReactionsReplaceTheHeldCopyAndNeverMoveItsUpdateTimeBack)
{
    ChatMessage m = held("m1", "2025-03-01T10:00:00Z");
    m.updatedAt = at("2025-03-01T12:00:00Z");
    lists.setCacheFor(kPushRoom, {m});
    const Json thumbs{{"👍", {"u-bob"}}};

    pushed->applyInboxReaction(event("chat.reaction", Json{{"message_id", "nowhere"}, {"reactions", thumbs}}));
    pushed->applyInboxReaction(event("chat.reaction", Json{{"message_id", 5}, {"reactions", thumbs}}));
    settle();
    EXPECT_FALSE(stored("nowhere"));

    pushed->applyInboxReaction(event(
        "chat.reaction", Json{{"message_id", "m1"}, {"reactions", thumbs}, {"updated_at", "2025-03-01T11:00:00Z"}}));
    ChatMessage after = lists.state().messagesByChatId.value(kPushRoom).first();
    EXPECT_EQ(after.reactions.value(QStringLiteral("👍")), QStringList{"u-bob"});
    EXPECT_EQ(after.updatedAt, at("2025-03-01T12:00:00Z"));

    pushed->applyInboxReaction(event(
        "chat.reaction", Json{{"message_id", "m1"}, {"reactions", "bad"}, {"updated_at", "2025-03-01T13:00:00Z"}}));
    after = lists.state().messagesByChatId.value(kPushRoom).first();
    EXPECT_TRUE(after.reactions.isEmpty());
    EXPECT_EQ(after.updatedAt, at("2025-03-01T13:00:00Z"));
    EXPECT_TRUE(test::pumpUntil([&] { return stored("m1") && stored("m1")->updatedAt == at("2025-03-01T13:00:00Z"); }));
}

TEST_F(RoomPushedChangesTest, StarsReachOnlyStarredListsThatExist)
{
    const QString here = QStringLiteral("pending-thread:a");
    const QString elsewhere = QStringLiteral("pending-thread:b");
    const QString unopened = QStringLiteral("pending-thread:c");
    lists.setCacheFor(elsewhere, {held("m1", "2025-03-01T10:00:00Z", elsewhere)});
    lists.setCacheFor(unopened, {held("m1", "2025-03-01T10:00:00Z", unopened)});
    StarredMessagesNotifier& hereList = scope->read(starredMessagesProvider(here));
    StarredMessagesNotifier& elsewhereList = scope->read(starredMessagesProvider(elsewhere));

    pushed->applyInboxStar(event("chat.star", Json{{"message_id", "m1"}, {"starred", true}}, here));
    EXPECT_EQ(hereList.state(), QStringList{"m1"});
    EXPECT_EQ(elsewhereList.state(), QStringList{"m1"});
    EXPECT_FALSE(scope->contains(starredMessagesProvider(unopened)));

    pushed->applyInboxStar(event("chat.star", Json{{"message_id", "m1"}, {"starred", "true"}}, here));
    EXPECT_TRUE(hereList.state().isEmpty()) << "only exactly true stars";
}

TEST_F(RoomPushedChangesTest, DismissalsMarkTheRoomReadOnlyWhenTheyCoverEverythingHere)
{
    rooms.setRooms({listedRoomWithLast(kPushRoom, held("m2", "2025-03-01T10:00:00Z"))});
    struct Case
    {
        const char* name;
        Json data;
        bool read;
    };
    const QList<Case> cases{
        {"from this device", Json{{"origin_device_id", "device-here"}}, false},
        {"banner only", Json{{"banner_only", true}}, false},
        {"up to an older message", Json{{"up_to_message_id", "m1"}}, false},
        {"up to the last message", Json{{"up_to_message_id", "m2"}, {"origin_device_id", "device-other"}}, true},
        {"everything", Json{{"banner_only", "true"}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        readLocally.clear();
        test::waitForTask(pushed->applyInboxDismissal(event("notification.dismiss", c.data)));
        EXPECT_EQ(readLocally.size(), c.read ? 1 : 0);
    }
    EXPECT_TRUE(pushed->dismissCoversEverythingHere(
        event("notification.dismiss", Json{{"up_to_message_id", "m1"}}, QStringLiteral("room-unlisted"))));
}

} // namespace
} // namespace tolvik
