#include "services/sync/sync_cursor_store.h"
#include "services/sync/sync_registry.h"
#include "services/sync/sync_status_store.h"
#include "services/sync_test_support.h"

#include <QSignalSpy>

namespace tolvik {

namespace {

DomainSync registryDomain(const char* name, SyncPriority priority)
{
    DomainSync domain;
    domain.name = QString::fromLatin1(name);
    domain.priority = priority;
    return domain;
}

QStringList registryNames(const std::vector<DomainSync>& domains)
{
    QStringList names;
    for (const DomainSync& domain : domains)
        names << domain.name;
    return names;
}

} // namespace

class SyncRegistryTest : public test::SyncTest
{
};

TEST_F(SyncRegistryTest, ASecondRegistrationFailsUnlessTheNameWasUnregisteredFirst)
{
    registry.registerDomain(registryDomain("chat", SyncPriority::high));
    registry.registerDomain(registryDomain("teams", SyncPriority::high));
    try {
        registry.registerDomain(registryDomain("chat", SyncPriority::low));
        FAIL() << "registered twice";
    } catch (const DomainAlreadyRegistered& error) {
        EXPECT_STREQ(error.what(), "Domain \"chat\" already registered");
    }
    ASSERT_EQ(registry.all().size(), 2u);
    EXPECT_EQ(registry.all().front().priority, SyncPriority::high);

    // The way features register: the re-created holder replaces its earlier registration.
    registry.unregister(QStringLiteral("chat"));
    registry.registerDomain(registryDomain("chat", SyncPriority::low));
    EXPECT_EQ(registryNames(registry.all()), (QStringList{QStringLiteral("teams"), QStringLiteral("chat")}));
    EXPECT_EQ(registry.all().back().priority, SyncPriority::low);
    registry.unregister(QStringLiteral("unknown"));
    EXPECT_EQ(registry.all().size(), 2u);
}

TEST_F(SyncRegistryTest, PriorityOrderIsStableWithinAPriority)
{
    registry.registerDomain(registryDomain("chat", SyncPriority::high));
    registry.registerDomain(registryDomain("teams", SyncPriority::high));
    registry.registerDomain(registryDomain("player_profile", SyncPriority::low));
    registry.registerDomain(registryDomain("tasks", SyncPriority::high));
    registry.registerDomain(registryDomain("documents", SyncPriority::normal));
    EXPECT_EQ(registryNames(registry.byPriority()),
              (QStringList{QStringLiteral("chat"), QStringLiteral("teams"), QStringLiteral("tasks"),
                           QStringLiteral("documents"), QStringLiteral("player_profile")}));
    EXPECT_EQ(registryNames(registry.all()).first(), QStringLiteral("chat"));
    EXPECT_EQ(registryNames(registry.all()).last(), QStringLiteral("documents"));
}

TEST_F(SyncRegistryTest, CursorsAreKeptPerDomainAndScopeAndStampedWhenTimeless)
{
    EXPECT_FALSE(test::waitForTask(SyncCursorStore::read(QStringLiteral("chat"), QStringLiteral("t1"))).has_value());

    test::waitForTask(SyncCursorStore::write(QStringLiteral("chat"), QStringLiteral("t1"), SyncCursor{}));
    const Instant written = clock.now();
    clock.advanceMs(10'000);
    const SyncCursor explicitCursor{QStringLiteral("c-9"), Instant::fromMillis(1'700'000'000'000)};
    test::waitForTask(SyncCursorStore::write(QStringLiteral("chat"), QStringLiteral("t2"), explicitCursor));

    const auto first = test::waitForTask(SyncCursorStore::read(QStringLiteral("chat"), QStringLiteral("t1")));
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(*first, (SyncCursor{std::nullopt, written}));
    EXPECT_EQ(test::waitForTask(SyncCursorStore::read(QStringLiteral("chat"), QStringLiteral("t2"))), explicitCursor);
    EXPECT_FALSE(test::waitForTask(SyncCursorStore::read(QStringLiteral("teams"), QStringLiteral("t1"))).has_value());
}

TEST_F(SyncRegistryTest, StatusRowsRecordAttemptsSuccessesAndErrors)
{
    QSignalSpy changes(&status, &SyncStatusStore::changed);
    const QString tasks = QStringLiteral("tasks");

    test::waitForTask(status.markSyncing(tasks));
    auto row = statusRow(tasks);
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->lastAttemptAt, clock.now().millis());
    EXPECT_FALSE(row->lastSuccessAt.has_value());
    EXPECT_EQ(row->isSyncing, 1);

    clock.advanceMs(1000);
    test::waitForTask(status.markSuccess(tasks));
    const qint64 successAt = clock.now().millis();
    clock.advanceMs(1000);
    test::waitForTask(status.markError(tasks, QStringLiteral("boom")));
    row = statusRow(tasks);
    EXPECT_EQ(row->lastSuccessAt, successAt);
    EXPECT_EQ(row->lastAttemptAt, successAt - 1000);
    EXPECT_EQ(row->lastError, QStringLiteral("boom"));
    EXPECT_EQ(row->isSyncing, 0);

    test::waitForTask(status.markSuccess(tasks));
    EXPECT_FALSE(statusRow(tasks)->lastError.has_value());

    test::waitForTask(status.markError(QStringLiteral("chat"), QStringLiteral("first failure")));
    row = statusRow(QStringLiteral("chat"));
    EXPECT_EQ(row->lastError, QStringLiteral("first failure"));
    EXPECT_FALSE(row->lastAttemptAt.has_value());
    EXPECT_EQ(changes.size(), 5);
}

} // namespace tolvik
