#include "models/work/entity_seen.h"
#include "providers/state/computed.h"
#include "providers/state/state_container.h"
#include "providers/work/entity_seen_notifier.h"
#include "support/fakes/fake_clock.h"
#include "utils/prefs/preferences.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

namespace tolvik {
namespace {

using SeenUserIds = ValueNotifier<std::optional<QString>>;

const Instant kNotifierBase = Instant::fromSeconds(1714557600);

void runPostedReads()
{
    QCoreApplication::sendPostedEvents();
}

struct EntitySeenNotifierTest : ::testing::Test
{
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    test::FakeClock clock{kNotifierBase.plusMillis(60'000)};
    SeenUserIds userIds{QStringLiteral("u1")};
};

TEST_F(EntitySeenNotifierTest, ReadsTheStoredStateAndWritesEachNewMark)
{
    const EntitySeen stored{kNotifierBase, {{"task:old", kNotifierBase.plusMillis(10)}}};
    EntitySeenStore(QStringLiteral("u1"), prefs).write(stored);

    EntitySeenNotifier seen(userIds, prefs);
    runPostedReads();
    EXPECT_EQ(seen.state(), stored);

    // An update one second after the baseline counts until the task is opened.
    const auto updated = kNotifierBase.plusMillis(1000);
    EXPECT_TRUE(seen.state().isUnseen(SeenEntityKind::task, QStringLiteral("t"), updated));
    seen.markSeen(SeenEntityKind::task, QStringLiteral("t"));
    EXPECT_FALSE(seen.state().isUnseen(SeenEntityKind::task, QStringLiteral("t"), updated));
    EXPECT_EQ(EntitySeenStore(QStringLiteral("u1"), prefs).read(), seen.state());

    // A second mark at the same moment changes and writes nothing.
    prefs.remove(entitySeenStorageKey(QStringLiteral("u1")));
    int changes = 0;
    QObject::connect(&seen, &StateNotifierBase::changed, [&changes] { ++changes; });
    seen.markSeen(SeenEntityKind::task, QStringLiteral("t"));
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(prefs.contains(entitySeenStorageKey(QStringLiteral("u1"))));
}

TEST_F(EntitySeenNotifierTest, AMarkMadeBeforeTheReadSurvivesItAndKeepsTheStoredMarks)
{
    const EntitySeen stored{kNotifierBase, {{"task:old", kNotifierBase.plusMillis(10)},
                                            {"task:early", kNotifierBase.plusMillis(90'000)}}};
    EntitySeenStore(QStringLiteral("u1"), prefs).write(stored);

    EntitySeenNotifier seen(userIds, prefs);
    seen.markSeen(SeenEntityKind::task, QStringLiteral("early"));
    seen.markSeen(SeenEntityKind::document, QStringLiteral("new"));
    // Nothing is written over the stored marks before they were read.
    EXPECT_EQ(EntitySeenStore(QStringLiteral("u1"), prefs).read(), stored);

    runPostedReads();
    const EntitySeen& now = seen.state();
    EXPECT_EQ(now.installedAt, kNotifierBase);
    EXPECT_EQ(now.seenAt.value(QStringLiteral("task:old")), kNotifierBase.plusMillis(10));
    EXPECT_EQ(now.seenAt.value(QStringLiteral("task:early")), kNotifierBase.plusMillis(90'000)); // the later one
    EXPECT_EQ(now.seenAt.value(QStringLiteral("document:new")), clock.now());
    EXPECT_EQ(EntitySeenStore(QStringLiteral("u1"), prefs).read(), now);
}

TEST_F(EntitySeenNotifierTest, AFreshStateIsNotWrittenAndAnotherUserGetsTheirOwnStore)
{
    EntitySeenStore(QStringLiteral("u2"), prefs)
        .write(EntitySeen{kNotifierBase, {{"task:theirs", kNotifierBase.plusMillis(5)}}});
    EntitySeenNotifier seen(userIds, prefs);
    runPostedReads();
    EXPECT_FALSE(prefs.contains(entitySeenStorageKey(QStringLiteral("u1"))));
    seen.markSeen(SeenEntityKind::task, QStringLiteral("mine"));

    userIds.setState(QStringLiteral("u2"));
    runPostedReads();
    EXPECT_EQ(seen.store().userId(), QStringLiteral("u2"));
    EXPECT_EQ(seen.state().seenAt.keys(), QStringList{"task:theirs"});

    userIds.setState(std::nullopt);
    seen.markSeen(SeenEntityKind::document, QStringLiteral("d"));
    runPostedReads();
    EXPECT_EQ(seen.store().userId(), std::nullopt);
    EXPECT_TRUE(prefs.contains(QStringLiteral("brisko:entity-seen:anon")));
    EXPECT_EQ(EntitySeenStore(QStringLiteral("u1"), prefs).read().seenAt.keys(), QStringList{"task:mine"});
}

inline const Provider<SeenUserIds> entitySeenTestUserProvider{
    "entitySeenTestUserProvider", [](StateContainer&) { return std::make_unique<SeenUserIds>(QStringLiteral("a")); }};

TEST_F(EntitySeenNotifierTest, TheProviderFollowsTheSignedInUserId)
{
    StateContainer root;
    StateContainer state(root, {entitySeenUserIdProvider.overrideWith(
                                    [](Watch& w) { return w.watch(entitySeenTestUserProvider); }),
                                entitySeenProvider.inScope()});
    EntitySeenNotifier& seen = state.read(entitySeenProvider);
    runPostedReads();
    EXPECT_EQ(seen.store().userId(), QStringLiteral("a"));
    state.read(entitySeenTestUserProvider).setState(QStringLiteral("b"));
    runPostedReads();
    EXPECT_EQ(seen.store().userId(), QStringLiteral("b"));
}

} // namespace
} // namespace tolvik
