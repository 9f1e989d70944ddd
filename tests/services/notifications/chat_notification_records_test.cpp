#include "services/notifications/chat_notification_payload_store.h"
#include "services/notifications/chat_notification_read_guard.h"
#include "services/notifications/room_card_lines.h"

#include "support/fakes/fake_clock.h"
#include "utils/prefs/preferences.h"
#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace tolvik {
namespace {

struct RecordsFixture : ::testing::Test
{
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    test::FakeClock clock;
};

using ReadGuardTest = RecordsFixture;
using RoomCardLinesTest = RecordsFixture;
using PayloadStoreTest = RecordsFixture;

TEST_F(ReadGuardTest, ReadThroughNeverMovesBackAndRaisingMovesTheRoomNewest)
{
    ChatNotificationReadGuard::recordReadThrough(prefs, QStringLiteral("r1"), 10);
    ChatNotificationReadGuard::recordReadThrough(prefs, QStringLiteral("r2"), 3);
    ChatNotificationReadGuard::recordReadThrough(prefs, QStringLiteral("r1"), 7);
    EXPECT_EQ(ChatNotificationReadGuard::readThroughSeqFor(prefs, QStringLiteral("r1")), 10);
    ChatNotificationReadGuard::recordReadThrough(prefs, QStringLiteral("r1"), 12);
    EXPECT_EQ(prefs.getString(ChatNotificationReadGuard::kReadThroughKey), QStringLiteral(R"([["r2",3],["r1",12]])"));
    ChatNotificationReadGuard::recordReadThrough(prefs, QString(), 99);
    EXPECT_EQ(ChatNotificationReadGuard::decode(prefs.getString(ChatNotificationReadGuard::kReadThroughKey)).size(), 2);

    struct Case
    {
        std::optional<QString> room;
        Json seq;
        bool read;
    };
    const Case cases[] = {
        {QStringLiteral("r1"), 12, true},          {QStringLiteral("r1"), 13, false},
        {QStringLiteral("r1"), "12", true},        {QStringLiteral("r1"), "x", false},
        {QStringLiteral("r1"), "", false},         {QStringLiteral("r9"), 1, false},
        {std::nullopt, 1, false},                  {QString(), 1, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChatNotificationReadGuard::isPushAlreadyRead(prefs, c.room, c.seq), c.read)
            << c.room.value_or(QStringLiteral("-")).toStdString() << " " << c.seq.dump();
    }
}

TEST_F(ReadGuardTest, AtMostFiveHundredRoomsLeastRecentlyRaisedDropped)
{
    ChatNotificationReadGuard::ReadThroughMap map;
    for (int i = 0; i < 500; ++i)
        map = ChatNotificationReadGuard::merge(map, QStringLiteral("r%1").arg(i), i);
    // Raising the oldest keeps it; the next oldest goes when a 501st room comes.
    map = ChatNotificationReadGuard::merge(map, QStringLiteral("r0"), 1);
    map = ChatNotificationReadGuard::merge(map, QStringLiteral("new"), 1);
    ASSERT_EQ(map.size(), 500);
    EXPECT_EQ(map.front().first, "r2");
    EXPECT_EQ(map[map.size() - 2].first, "r0");
    EXPECT_EQ(map.back().first, "new");
}

TEST_F(ReadGuardTest, DecodeKeepsWellFormedPairsAndTheFirstPlaceOfARepeatedRoom)
{
    const auto map = ChatNotificationReadGuard::decode(
        QStringLiteral(R"([["a","5"],["b",1,2],[3,4],["c",""],["d",2],["a",9],"x"])"));
    EXPECT_EQ(map, (ChatNotificationReadGuard::ReadThroughMap{{QStringLiteral("a"), 9}, {QStringLiteral("d"), 2}}));
    EXPECT_TRUE(ChatNotificationReadGuard::decode(QStringLiteral("{")).isEmpty());
    EXPECT_TRUE(ChatNotificationReadGuard::decode(QStringLiteral(R"({"a":1})")).isEmpty());
}

TEST_F(ReadGuardTest, PanelReadsByIdAndByAllReadTime)
{
    ChatNotificationReadGuard::recordPanelRead(prefs, {QStringLiteral("p1"), QString(), QStringLiteral("p2")}, false);
    ChatNotificationReadGuard::recordPanelRead(prefs, {QStringLiteral("p1")}, false);
    EXPECT_EQ(prefs.getString(ChatNotificationReadGuard::kPanelReadKey),
              QStringLiteral(R"({"ids":["p2","p1"],"all_at":null})"));
    const std::optional<QString> never;
    EXPECT_TRUE(ChatNotificationReadGuard::isPanelAlreadyRead(prefs, never, QStringLiteral("p1")));
    EXPECT_FALSE(ChatNotificationReadGuard::isPanelAlreadyRead(prefs, never, QStringLiteral("p3")));

    ChatNotificationReadGuard::recordPanelRead(prefs, {}, true);
    const Instant at = clock.now();
    const auto created = [](Instant when) { return std::optional<QString>(formatWireTime(when)); };
    EXPECT_TRUE(ChatNotificationReadGuard::isPanelAlreadyRead(prefs, created(at), QStringLiteral("p3")));
    EXPECT_FALSE(ChatNotificationReadGuard::isPanelAlreadyRead(prefs, created(at.plusMillis(1)), QStringLiteral("p3")));
    EXPECT_FALSE(ChatNotificationReadGuard::isPanelAlreadyRead(prefs, QStringLiteral("soon"), QStringLiteral("p3")));
    EXPECT_TRUE(ChatNotificationReadGuard::isPanelAlreadyRead(prefs, QStringLiteral("soon"), QStringLiteral("p2")));
    EXPECT_FALSE(ChatNotificationReadGuard::isPanelAlreadyRead(prefs, created(at), QString()));
}

TEST_F(ReadGuardTest, PanelIdsKeepTheNewestFiveHundred)
{
    QStringList ids;
    for (int i = 0; i < 502; ++i)
        ids << QStringLiteral("p%1").arg(i);
    ChatNotificationReadGuard::recordPanelRead(prefs, ids, false);
    EXPECT_FALSE(ChatNotificationReadGuard::isPanelAlreadyRead(prefs, std::nullopt, QStringLiteral("p1")));
    EXPECT_TRUE(ChatNotificationReadGuard::isPanelAlreadyRead(prefs, std::nullopt, QStringLiteral("p2")));
    EXPECT_TRUE(ChatNotificationReadGuard::isPanelAlreadyRead(prefs, std::nullopt, QStringLiteral("p501")));
}

TEST_F(RoomCardLinesTest, AppendKeepsTheNewestSixPrunesReadLinesAndSkipsARepeatedId)
{
    Json lines = Json::array();
    for (int i = 1; i <= 6; ++i)
        lines.push_back({{"id", "l" + std::to_string(i)}, {"text", "t"}});
    const Json merged = RoomCardLines::mergeRoomBuffer(lines, {{"id", "l7"}});
    ASSERT_EQ(merged.size(), 6u);
    EXPECT_EQ(merged.front()["id"], "l2");
    EXPECT_EQ(merged.back()["id"], "l7");
    EXPECT_EQ(RoomCardLines::mergeRoomBuffer(lines, {{"id", "l3"}}), lines);

    const Json seqLines = Json::parse(R"([{"id":"a","seq":"5"},{"id":"b","seq":6},{"id":"c"},{"id":"d","seq":"x"}])");
    EXPECT_EQ(RoomCardLines::pruneReadFromBuffer(seqLines, 5),
              Json::parse(R"([{"id":"b","seq":6},{"id":"c"},{"id":"d","seq":"x"}])"));
    EXPECT_EQ(RoomCardLines::pruneReadFromBuffer(seqLines, std::nullopt), seqLines);

    const QString key = RoomCardLines::kKeyPrefix + QStringLiteral("r1");
    prefs.setString(key, QString::fromStdString(seqLines.dump()));
    ChatNotificationReadGuard::recordReadThrough(prefs, QStringLiteral("r1"), 5);
    const Json stored =
        RoomCardLines::appendRoomMessage(prefs, QStringLiteral("r1"), QStringLiteral("reply-q1"), true,
                                         QStringLiteral("me"), QStringLiteral("On my way"));
    ASSERT_EQ(stored.size(), 4u);
    const Json& own = stored.back();
    EXPECT_EQ(own["senderId"], "self");
    EXPECT_EQ(own["senderName"], "You");
    EXPECT_TRUE(own["avatar"].is_null());
    EXPECT_EQ(own["recipientId"], "me");
    EXPECT_EQ(own["notSent"], true);
    EXPECT_EQ(own["ts"], clock.now().millis());
    EXPECT_EQ(parseJson(*prefs.getString(key)), stored);

    // The same reply again stores nothing.
    prefs.setString(key, QStringLiteral(R"([{"id":"reply-q1","text":"old"}])"));
    RoomCardLines::appendRoomMessage(prefs, QStringLiteral("r1"), QStringLiteral("reply-q1"), false, std::nullopt,
                                     QStringLiteral("new"));
    EXPECT_EQ(prefs.getString(key), QStringLiteral(R"([{"id":"reply-q1","text":"old"}])"));
}

TEST_F(RoomCardLinesTest, DroppingOneAccountsLines)
{
    const QString key = RoomCardLines::kKeyPrefix + QStringLiteral("r1");
    prefs.setString(key, QStringLiteral(R"([{"id":"a","recipientId":"me"},{"id":"b","recipientId":"you"},{"id":"c"}])"));
    RoomCardLines::dropLinesOf(prefs, QStringLiteral("r1"), QStringLiteral("me"));
    EXPECT_EQ(prefs.getString(key), QStringLiteral(R"([{"id":"b","recipientId":"you"},{"id":"c"}])"));
    RoomCardLines::dropLinesOf(prefs, QStringLiteral("r1"), std::nullopt);
    EXPECT_EQ(prefs.getString(key), QStringLiteral(R"([{"id":"b","recipientId":"you"}])"));
    RoomCardLines::dropLinesOf(prefs, QStringLiteral("r1"), QStringLiteral("you"));
    EXPECT_FALSE(prefs.contains(key));
    prefs.setString(key, QStringLiteral("{"));
    EXPECT_ANY_THROW(RoomCardLines::dropLinesOf(prefs, QStringLiteral("r1"), std::nullopt));
}

TEST_F(PayloadStoreTest, TakeAnswersOnceAndRemovesBrokenRecords)
{
    const QString key = ChatNotificationPayloadStore::kKeyPrefix + QStringLiteral("m1");
    prefs.setString(key, QStringLiteral(R"({"sender_id":"u1","_stored_at_ms":5})"));
    EXPECT_EQ(ChatNotificationPayloadStore::take(prefs, QStringLiteral("m1")), (Json{{"sender_id", "u1"}}));
    EXPECT_EQ(ChatNotificationPayloadStore::take(prefs, QStringLiteral("m1")), std::nullopt);
    prefs.setString(key, QStringLiteral("not json"));
    EXPECT_EQ(ChatNotificationPayloadStore::take(prefs, QStringLiteral("m1")), std::nullopt);
    EXPECT_FALSE(prefs.contains(key));
}

} // namespace
} // namespace tolvik
