#include "models/work/entity_seen.h"
#include "support/fakes/fake_clock.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"
#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace tolvik {
namespace {

const Instant kSeenBase = Instant::fromSeconds(1714557600);

TEST(EntitySeenState, UnseenComparesWithTheMarkOrTheBaseline)
{
    EntitySeen seen{kSeenBase, {}};
    const QString id = QStringLiteral("t1");
    EXPECT_TRUE(seen.isUnseen(SeenEntityKind::task, id, kSeenBase.plusMillis(1000)));
    EXPECT_FALSE(seen.isUnseen(SeenEntityKind::task, id, kSeenBase));
    EXPECT_FALSE(seen.isUnseen(SeenEntityKind::task, id, std::nullopt));

    seen = seen.marked(SeenEntityKind::task, id, kSeenBase.plusMillis(2000));
    EXPECT_FALSE(seen.isUnseen(SeenEntityKind::task, id, kSeenBase.plusMillis(1000)));
    EXPECT_TRUE(seen.isUnseen(SeenEntityKind::task, id, kSeenBase.plusMillis(2001)));
    // The kinds are kept apart.
    EXPECT_TRUE(seen.isUnseen(SeenEntityKind::document, id, kSeenBase.plusMillis(1000)));
    EXPECT_EQ(seen.seenAt.firstKey(), QStringLiteral("task:t1"));

    // An earlier or equal mark changes nothing.
    EXPECT_EQ(seen.marked(SeenEntityKind::task, id, kSeenBase.plusMillis(500)), seen);
    EXPECT_EQ(seen.marked(SeenEntityKind::task, id, kSeenBase.plusMillis(2000)), seen);
}

TEST(EntitySeenState, The501stMarkForgetsTheOldest)
{
    EntitySeen seen{kSeenBase, {}};
    for (int i = 0; i < 501; ++i)
        seen = seen.marked(SeenEntityKind::document, QString::number(i), kSeenBase.plusMillis(1000 + i));
    EXPECT_EQ(seen.seenAt.size(), EntitySeen::kMaxMarks);
    EXPECT_FALSE(seen.seenAt.contains(QStringLiteral("document:0")));
    EXPECT_TRUE(seen.seenAt.contains(QStringLiteral("document:1")));
    EXPECT_TRUE(seen.seenAt.contains(QStringLiteral("document:500")));
    // Forgotten, it compares against the baseline again.
    EXPECT_TRUE(seen.isUnseen(SeenEntityKind::document, QStringLiteral("0"), kSeenBase.plusMillis(1)));
}

TEST(EntitySeenState, MergeKeepsTheLaterTimePerKey)
{
    const EntitySeen stored{kSeenBase, {{"task:a", kSeenBase.plusMillis(50)}, {"task:b", kSeenBase.plusMillis(10)}}};
    const EntitySeen merged =
        stored.mergedWith({{"task:a", kSeenBase.plusMillis(20)}, {"task:b", kSeenBase.plusMillis(30)},
                           {"document:c", kSeenBase.plusMillis(5)}});
    EXPECT_EQ(merged.installedAt, kSeenBase);
    EXPECT_EQ(merged.seenAt.value(QStringLiteral("task:a")), kSeenBase.plusMillis(50));
    EXPECT_EQ(merged.seenAt.value(QStringLiteral("task:b")), kSeenBase.plusMillis(30));
    EXPECT_EQ(merged.seenAt.value(QStringLiteral("document:c")), kSeenBase.plusMillis(5));
}

TEST(EntitySeenState, StoredFormRoundTripsAsLocalTimesWithoutZone)
{
    const EntitySeen seen{kSeenBase.plusMicros(7), {{"task:x", kSeenBase.plusMillis(1500)}}};
    const QString text = encodeEntitySeen(seen);
    const Json json = *parseJson(text);
    const QString installed = QString::fromStdString(json["installedAt"].get<std::string>());
    EXPECT_FALSE(installed.endsWith(QLatin1Char('Z')));
    EXPECT_EQ(parseIsoStrict(installed, ZonelessAs::Local), seen.installedAt);
    EXPECT_EQ(decodeEntitySeen(text), seen);
}

TEST(EntitySeenState, DecodingNeverFailsAndDropsOnlyWhatItCannotRead)
{
    test::FakeClock clock(kSeenBase.plusMillis(99'000));
    const EntitySeen fresh{clock.now(), {}};
    for (const std::optional<QString>& text :
         {std::optional<QString>(), std::optional<QString>(QString()), std::optional<QString>("{oops"),
          std::optional<QString>("[1]"), std::optional<QString>(R"({"installedAt": 5, "seenAt": {}})")}) {
        SCOPED_TRACE(text.value_or(QStringLiteral("<none>")).toStdString());
        EXPECT_EQ(decodeEntitySeen(text), fresh);
    }

    const EntitySeen partial = decodeEntitySeen(QStringLiteral(
        R"({"installedAt": "2024-05-01T12:00:00", "seenAt": {"task:a": "2024-05-01T13:00:00", "task:b": 7, "task:c": "soon"}})"));
    EXPECT_EQ(partial.installedAt, parseIsoStrict(u"2024-05-01T12:00:00", ZonelessAs::Local));
    EXPECT_EQ(partial.seenAt.keys(), QStringList{"task:a"});

    const EntitySeen noBaseline = decodeEntitySeen(QStringLiteral(R"({"seenAt": "x"})"));
    EXPECT_EQ(noBaseline, fresh);
    EXPECT_EQ(decodeEntitySeen(QStringLiteral(R"({"installedAt": "garbage", "seenAt": {}})")).installedAt, clock.now());
}

TEST(EntitySeenState, StoreUsesOneKeyPerUser)
{
    EXPECT_EQ(entitySeenStorageKey(QStringLiteral("u1")), QStringLiteral("brisko:entity-seen:u1"));
    EXPECT_EQ(entitySeenStorageKey(std::nullopt), QStringLiteral("brisko:entity-seen:anon"));

    QTemporaryDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("prefs.json")));
    const EntitySeen seen{kSeenBase, {{"task:a", kSeenBase.plusMillis(1)}}};
    EntitySeenStore(QStringLiteral("u1"), prefs).write(seen);
    EXPECT_EQ(EntitySeenStore(QStringLiteral("u1"), prefs).read(), seen);
    EXPECT_TRUE(prefs.contains(QStringLiteral("brisko:entity-seen:u1")));
    test::FakeClock clock;
    EXPECT_TRUE(EntitySeenStore(std::nullopt, prefs).read().seenAt.isEmpty());
}

} // namespace
} // namespace tolvik
