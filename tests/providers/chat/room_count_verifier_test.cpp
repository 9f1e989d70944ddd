#include "providers/chat/rooms/room_count_verifier.h"

#include "chat_state_backend_fixture.h"

#include "chat/chat_service.h"

#include "database/chat/chat_room_store.h"
#include "services/gateway/chat_gateway.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/fakes/recording_analytics.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

class RoomCountVerifierTest : public test::ChatStateBackendTest
{
protected:
    void SetUp() override
    {
        ChatStateBackendTest::SetUp();
        RoomCountVerifierHost host;
        host.signedInUserId = [this] { return std::optional<QString>(alice.userId); };
        host.displayName = [] { return std::optional<QString>(QStringLiteral("Alice")); };
        host.holdsLocalRead = [this](const QString& roomId) { return locallyRead.contains(roomId); };
        host.isViewing = [this](const QString& roomId) { return viewing.contains(roomId); };
        host.raiseReadSeq = [this](const QString& roomId, qint64 seq) { readSeqs.insert(roomId, seq); };
        host.clearBannersForReadRooms = [this](QList<ChatRoom>, QSet<QString> verified) {
            return noteBanners(std::move(verified));
        };
        host.takeStateSnapshot = [this] { return gateway.takeStateSnapshot(); };
        verifier = std::make_unique<RoomCountVerifier>(std::move(host), *service, *cache, rooms, lists);
    }

    QCoro::Task<void> noteBanners(QSet<QString> verified)
    {
        QStringList ids(verified.cbegin(), verified.cend());
        ids.sort();
        bannerCalls.append(ids.join(QLatin1Char(',')));
        co_return;
    }

    static ChatRoom shown(const QString& id, qint64 unread, qint64 mentions = 0, bool markedUnread = false)
    {
        ChatRoom room;
        room.id = id;
        room.name = id;
        room.type = ChatRoomType::group;
        room.unreadCount = unread;
        room.unreadMentionCount = mentions;
        room.markedUnread = markedUnread;
        return room;
    }
    ChatRoom listed(const QString& id) const
    {
        const std::optional<ChatRoom> room = listedRoom(rooms.state().chatRooms, id);
        EXPECT_TRUE(room) << id.toStdString();
        return room.value_or(ChatRoom());
    }
    int countReads()
    {
        return int(backend->requestsTo(QStringLiteral("/api/v1/chat/unread-counts"), "GET").size());
    }
    ChatMessage said(const QString& id, const QString& roomId, const QString& sender, const QString& text)
    {
        ChatMessage m = message(id, roomId, std::nullopt, "2025-01-01T00:00:00Z");
        m.senderId = sender;
        m.content = text;
        return m;
    }

    test::FakeClock clock;
    ChatGateway gateway;
    std::unique_ptr<RoomCountVerifier> verifier;
    QSet<QString> locallyRead;
    QSet<QString> viewing;
    QMap<QString, qint64> readSeqs;
    QStringList bannerCalls;
};

TEST_F(RoomCountVerifierTest, AFreshSnapshotCorrectsTheListedRoomsWithoutAskingTheBackend)
{
    test::RecordingAnalytics analytics;
    rooms.setRooms({shown("viewed", 0), shown("read-here", 0), shown("marked", 0, 0, true),
                    shown("marked-more", 1, 0, true), shown("mentions", 4, 2), shown("unlisted-in-snapshot", 7)});
    GatewayStateSnapshot snapshot;
    snapshot.rooms = {"viewed", "read-here", "marked", "marked-more", "mentions"};
    snapshot.unread = {{"viewed", 3}, {"read-here", 2}, {"marked", 0}, {"marked-more", 2}, {"mentions", 5}};
    snapshot.mention = {{"viewed", 0}, {"read-here", 0}, {"marked", 0}, {"marked-more", 0}, {"mentions", 0}};
    snapshot.watermark = {{"marked", 12}};
    gateway.holdStateSnapshot(snapshot);
    viewing.insert(QStringLiteral("viewed"));
    locallyRead.insert(QStringLiteral("read-here"));
    clock.advanceMs(15000);

    test::waitForTask(verifier->verifyCounts(alice.userId));

    struct Expected
    {
        const char* id;
        qint64 unread;
        qint64 mentions;
        bool markedUnread;
    };
    for (const Expected& e : {Expected{"viewed", 0, 0, false}, Expected{"read-here", 0, 0, false},
                              Expected{"marked", 0, 0, false}, Expected{"marked-more", 2, 0, true},
                              Expected{"mentions", 5, 2, false}, Expected{"unlisted-in-snapshot", 7, 0, false}}) {
        const ChatRoom room = listed(QString::fromLatin1(e.id));
        EXPECT_EQ(room.unreadCount, e.unread) << e.id;
        EXPECT_EQ(room.unreadMentionCount, e.mentions) << e.id << ": a mention count is never lowered";
        EXPECT_EQ(room.markedUnread, e.markedUnread) << e.id;
    }
    const auto reports = analytics.captured(QStringLiteral("chat_unread_resurrected"));
    ASSERT_EQ(reports.size(), 2);
    for (const auto& report : reports) {
        EXPECT_EQ(report.properties.value("reason", ""), "antirace_suppressed");
        EXPECT_EQ(report.properties.value("local_count", -1), 0);
    }
    EXPECT_EQ(reports[0].properties.value("room_id", ""), "viewed");
    EXPECT_EQ(reports[0].properties.value("server_count", -1), 3);
    EXPECT_EQ(readSeqs, (QMap<QString, qint64>{{"marked", 12}}));
    EXPECT_EQ(countReads(), 0);
    EXPECT_EQ(bannerCalls, QStringList{"marked,marked-more,mentions,read-here,viewed"});
    // The corrected list is saved to the chat cache.
    EXPECT_TRUE(test::pumpUntil([&] {
        const std::optional<ChatRoom> saved = test::waitForTask(cache->rooms().getCachedChatRoom(QStringLiteral("marked")));
        return saved && !saved->markedUnread;
    }));
    EXPECT_FALSE(gateway.takeStateSnapshot()) << "taking it emptied the slot";
}

TEST_F(RoomCountVerifierTest, AStaleOrTruncatedSnapshotFallsBackToTheBatchReads)
{
    const auto bob = backend.createAccount(QStringLiteral("bob@example.com"), QStringLiteral("Bob"));
    const QString busy = backend->createRoom(QStringLiteral("group"), QStringLiteral("Busy"), QString(), alice.userId,
                                             {alice.userId, bob.userId});
    const QString quiet = backend->createRoom(QStringLiteral("group"), QStringLiteral("Quiet"), QString(),
                                              alice.userId, {alice.userId, bob.userId});
    for (const char* id : {"b1", "b2"})
        backend->chat().send(bob.userId, Json{{"id", id}, {"room_id", busy.toStdString()}, {"content", id}}, QString());

    GatewayStateSnapshot snapshot;
    snapshot.rooms = {busy, quiet};
    snapshot.unread = {{busy, 9}, {quiet, 9}};
    snapshot.mention = {{busy, 0}, {quiet, 0}};
    for (const bool truncated : {false, true}) {
        SCOPED_TRACE(truncated ? "truncated" : "16 s old");
        rooms.setRooms({shown(busy, 0), shown(quiet, 3)});
        backend->clearRequestLog();
        snapshot.truncated = truncated;
        gateway.holdStateSnapshot(snapshot);
        if (!truncated)
            clock.advanceMs(16000);
        test::waitForTask(verifier->verifyCounts(alice.userId));

        EXPECT_EQ(countReads(), 1);
        EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/chat/mention-counts"), "GET").size(), 1);
        EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/chat/read-watermarks"), "GET").size(), 1);
        EXPECT_EQ(listed(busy).unreadCount, 2) << "the server's counts, not the snapshot's";
        EXPECT_EQ(listed(quiet).unreadCount, 0);
        EXPECT_FALSE(gateway.takeStateSnapshot()) << "gone for the next verification too";
    }
}

TEST_F(RoomCountVerifierTest, WithoutTheUnreadBatchNoCountChangesButTheReadCursorsRise)
{
    const auto bob = backend.createAccount(QStringLiteral("bob@example.com"), QStringLiteral("Bob"));
    const QString roomId = backend->createRoom(QStringLiteral("group"), QStringLiteral("R"), QString(), alice.userId,
                                               {alice.userId, bob.userId});
    for (const char* id : {"m1", "m2"})
        backend->chat().send(bob.userId, Json{{"id", id}, {"room_id", roomId.toStdString()}, {"content", id}}, QString());
    service->setReceiptGateway([] { return nullptr; });
    ASSERT_TRUE(test::waitForTask(service->markRoomAsRead(roomId)));
    backend->chat().send(bob.userId, Json{{"id", "m3"}, {"room_id", roomId.toStdString()}, {"content", "m3"}}, QString());
    rooms.setRooms({shown(roomId, 4, 1)});
    backend->overrideRoute("GET", QStringLiteral("/api/v1/chat/unread-counts"),
                           devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}}));

    test::waitForTask(verifier->verifyCounts(alice.userId));

    EXPECT_EQ(listed(roomId).unreadCount, 4);
    EXPECT_EQ(listed(roomId).unreadMentionCount, 1);
    EXPECT_EQ(readSeqs.value(roomId), 2) << "the watermark still applies";
    EXPECT_EQ(bannerCalls, QStringList{QString()}) << "no room verified";
}

TEST_F(RoomCountVerifierTest, MentionsAreRecountedFromTheLastUnreadCachedMessages)
{
    const QString bob = QStringLiteral("u-bob");
    rooms.setRooms({shown("few", 5), shown("read", 0, 1), shown("counted", 2), shown("higher", 2, 3)});
    QList<ChatMessage> few;
    for (int i = 0; i < 4; ++i)
        few.append(said(QStringLiteral("f%1").arg(i), "few", bob, QStringLiteral("@Alice look")));
    lists.setCacheFor(QStringLiteral("few"), few);
    // Of the last two: alice's own mention does not count, bob's "@ALICE!" does; the older one is read.
    lists.setCacheFor(QStringLiteral("counted"),
                      {said("c0", "counted", bob, "@Alice old"), said("c1", "counted", alice.userId, "@Alice me"),
                       said("c2", "counted", bob, "hey @ALICE!"), said("c3", "counted", bob, "@Alicex no")});
    lists.setCacheFor(QStringLiteral("higher"),
                      {said("h1", "higher", bob, "@Alice"), said("h2", "higher", bob, "@Alice")});

    verifier->rescanRoomMentionCountsFromCache(alice.userId);

    EXPECT_EQ(listed("few").unreadMentionCount, 0) << "fewer cached than unread: unchanged";
    EXPECT_EQ(listed("read").unreadMentionCount, 0) << "nothing unread: no mention";
    EXPECT_EQ(listed("counted").unreadMentionCount, 1);
    EXPECT_EQ(listed("higher").unreadMentionCount, 3) << "never lowered";
}

TEST_F(RoomCountVerifierTest, TheImmediateVerificationRunsAfterTheCurrentStep)
{
    rooms.setRooms({shown("r", 2)});
    GatewayStateSnapshot snapshot;
    snapshot.rooms = {"r"};
    snapshot.unread = {{"r", 0}};
    snapshot.mention = {{"r", 0}};
    gateway.holdStateSnapshot(snapshot);
    verifier->runImmediateCountVerification(alice.userId);
    EXPECT_EQ(listed("r").unreadCount, 2) << "not within the step that asked";
    EXPECT_TRUE(test::pumpUntil([&] { return listed("r").unreadCount == 0; }));

    // Nothing listed: nothing taken, nothing asked.
    rooms.setRooms({});
    gateway.holdStateSnapshot(snapshot);
    test::waitForTask(verifier->verifyCounts(alice.userId));
    EXPECT_TRUE(gateway.takeStateSnapshot());
    EXPECT_EQ(countReads(), 0);
}

} // namespace
} // namespace tolvik
