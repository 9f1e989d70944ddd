#include "database/cache/app_databases_path.h"
#include "database/companion/companion_cache_helper.h"
#include "providers/companion/all_companion_notifier.h"
#include "services/account/account_cleanup.h"
#include "services/companion/wendo_companion_service.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/gateway/inbox_events.h"
#include "services/sync/sync_registry.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/async/completer.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <stdexcept>

namespace tolvik {
namespace {

WendoCompanionState companionOf(const QString& userId, qint64 xp)
{
    WendoCompanionState state;
    state.id = state.userId = userId;
    state.totalXp = xp;
    return state;
}

MarketplacePack skinPack(const char* id)
{
    return MarketplacePack::fromJson(Json{{"id", id}, {"pack_type", "avatar_skin"}, {"name", id}});
}

// Answers at once from `next`, or holds each fetch until the test completes it.
class ScriptedCompanionService final : public WendoCompanionService
{
public:
    QCoro::Task<std::optional<WendoCompanionState>> getCompanionState() override
    {
        ++fetches;
        if (!held) {
            if (fail)
                throw std::runtime_error("offline");
            co_return next;
        }
        Completer<std::optional<WendoCompanionState>> answer;
        pending.append(answer);
        co_return co_await answer.task();
    }
    QCoro::Task<QList<MarketplacePack>> getOwnedAvatarSkins() override { co_return skins; }

    bool held = false;
    bool fail = false;
    int fetches = 0;
    std::optional<WendoCompanionState> next;
    QList<MarketplacePack> skins;
    QList<Completer<std::optional<WendoCompanionState>>> pending;
};

class AllCompanionNotifierTest : public ::testing::Test
{
protected:
    void SetUp() override { setAppDatabasesPathForTesting(dir.filePath(QStringLiteral("db"))); }
    void TearDown() override
    {
        holder.reset();
        test::waitForTask(cache.close());
        setAppDatabasesPathForTesting(QString());
    }

    AllCompanionNotifier& make()
    {
        AllCompanionNotifier::Deps deps;
        deps.service = &service;
        deps.cache = &cache;
        deps.registry = &registry;
        deps.events = [this](std::function<void(int)> sink) {
            events = std::move(sink);
            return std::function<void()>([this] { events = nullptr; });
        };
        deps.onConnect = [this](std::function<void()> opened) {
            onOpen = std::move(opened);
            return std::function<void()>([this] { onOpen = nullptr; });
        };
        holder = std::make_unique<AllCompanionNotifier>([this] { return userId; }, std::move(deps));
        return *holder;
    }

    QTemporaryDir dir;
    CompanionCacheHelper cache{QStringLiteral("u1")};
    SyncRegistry registry;
    ScriptedCompanionService service;
    std::optional<QString> userId = QStringLiteral("u1");
    std::function<void(int)> events;
    std::function<void()> onOpen;
    std::unique_ptr<AllCompanionNotifier> holder;
};

TEST_F(AllCompanionNotifierTest, ShowsTheCachedCompanionThenTheFetchedOne)
{
    test::waitForTask(cache.saveCompanionState(companionOf(QStringLiteral("u1"), 40)));
    test::waitForTask(cache.saveOwnedSkins({skinPack("p1")}));
    AllCompanionNotifier& companion = make();
    EXPECT_TRUE(companion.state().isLoading);
    ASSERT_TRUE(test::pumpUntil([&] { return !companion.state().isLoading; }));
    EXPECT_EQ(companion.state().companionState->totalXp, 40);
    EXPECT_EQ(companion.state().ownedSkins.size(), 1);

    service.next = companionOf(QStringLiteral("u1"), 640);
    service.skins = {skinPack("p2"), skinPack("p3")};
    EXPECT_TRUE(test::waitForTask(companion.refreshCompanion()));
    EXPECT_EQ(companion.state().companionState->stage(), EvolutionStage::adult);
    EXPECT_EQ(test::waitForTask(cache.getCompanionState())->totalXp, 640);
    EXPECT_EQ(test::waitForTask(cache.getOwnedSkins()).size(), 2);
}

TEST_F(AllCompanionNotifierTest, ALateCacheReadNeverPutsOlderDataBack)
{
    test::waitForTask(cache.saveCompanionState(companionOf(QStringLiteral("u1"), 40)));
    AllCompanionNotifier& companion = make();
    service.next = companionOf(QStringLiteral("u1"), 700);
    EXPECT_TRUE(test::waitForTask(companion.refreshCompanion()));
    // The cache now holds 700; put the older row back to be sure a late read has something to restore.
    test::waitForTask(cache.saveCompanionState(companionOf(QStringLiteral("u1"), 40)));
    test::waitForTask(companion.hydrateFromCache());
    test::drainEvents();
    EXPECT_EQ(companion.state().companionState->totalXp, 700);
}

TEST_F(AllCompanionNotifierTest, RefreshesRunOneAtATimeAndCallersMeanwhileShareOneMore)
{
    AllCompanionNotifier& companion = make();
    service.held = true;
    auto first = std::make_shared<std::optional<bool>>();
    auto second = std::make_shared<std::optional<bool>>();
    auto third = std::make_shared<std::optional<bool>>();
    const auto keep = [](QCoro::Task<bool> task, std::shared_ptr<std::optional<bool>> into) -> QCoro::Task<void> {
        *into = co_await std::move(task);
    };
    auto a = keep(companion.refreshCompanion(), first);
    auto b = keep(companion.refreshCompanion(), second);
    auto c = keep(companion.refreshCompanion(), third);
    ASSERT_TRUE(test::pumpUntil([&] { return service.pending.size() == 1; }));
    test::drainEvents();
    EXPECT_EQ(service.fetches, 1) << "no second fetch while the first runs";

    service.pending[0].complete(companionOf(QStringLiteral("u1"), 100));
    ASSERT_TRUE(test::pumpUntil([&] { return service.pending.size() == 2; }));
    EXPECT_EQ(companion.state().companionState->totalXp, 100);
    service.pending[1].complete(companionOf(QStringLiteral("u1"), 200));
    ASSERT_TRUE(test::pumpUntil([&] { return first->has_value() && second->has_value() && third->has_value(); }));
    EXPECT_EQ(service.fetches, 2);
    EXPECT_TRUE(**first && **second && **third);
    EXPECT_EQ(companion.state().companionState->totalXp, 200) << "the later fetch lands last";
}

TEST_F(AllCompanionNotifierTest, EachChangeEventAndEachReconnectRunOneRefresh)
{
    make();
    ASSERT_TRUE(events && onOpen);
    test::drainEvents();
    EXPECT_EQ(service.fetches, 0) << "no catch-up at creation";
    events(0);
    ASSERT_TRUE(test::pumpUntil([&] { return service.fetches == 1; }));
    onOpen();
    ASSERT_TRUE(test::pumpUntil([&] { return service.fetches == 2; }));
    onOpen();
    ASSERT_TRUE(test::pumpUntil([&] { return service.fetches == 3; }));
    test::drainEvents();
    EXPECT_EQ(service.fetches, 3);

    holder->dispose();
    EXPECT_FALSE(events) << "disposing stops the live catch-up";
}

TEST_F(AllCompanionNotifierTest, ListensToTheInboxRoutersCompanionStream)
{
    AllCompanionNotifier::Deps deps;
    deps.service = &service;
    deps.cache = &cache;
    deps.registry = &registry;
    // The account's router, as the provider hands its companion stream over.
    ChatInboxRouter router;
    deps.events = inboxStreamTicks(router, &ChatInboxRouter::companion);
    deps.onConnect = [](std::function<void()>) { return std::function<void()>([] {}); };
    holder = std::make_unique<AllCompanionNotifier>([this] { return userId; }, std::move(deps));
    Q_EMIT router.companion(InboxEvent{});
    ASSERT_TRUE(test::pumpUntil([&] { return service.fetches == 1; }));
    Q_EMIT router.marketplace(InboxEvent{});
    test::drainEvents();
    EXPECT_EQ(service.fetches, 1) << "other kinds are not the companion's";
    holder.reset();
}

TEST_F(AllCompanionNotifierTest, NoCompanionClearsTheStateButNotTheCache)
{
    test::waitForTask(cache.saveCompanionState(companionOf(QStringLiteral("u1"), 40)));
    AllCompanionNotifier& companion = make();
    ASSERT_TRUE(test::pumpUntil([&] { return companion.state().companionState.has_value(); }));
    service.next.reset();
    EXPECT_TRUE(test::waitForTask(companion.refreshCompanion()));
    EXPECT_FALSE(companion.state().companionState);
    EXPECT_FALSE(companion.state().isLoading);
    EXPECT_TRUE(test::waitForTask(cache.getCompanionState()));
}

TEST_F(AllCompanionNotifierTest, AFailedRefreshStopsLoadingKeepsDataAndAnswersFalse)
{
    AllCompanionNotifier& companion = make();
    test::waitForTask(companion.hydrateFromCache());
    ASSERT_TRUE(companion.state().isLoading) << "an empty cache leaves it loading";
    service.fail = true;
    EXPECT_FALSE(test::waitForTask(companion.refreshCompanion()));
    EXPECT_FALSE(companion.state().isLoading);

    service.fail = false;
    service.next = companionOf(QStringLiteral("u1"), 5);
    EXPECT_TRUE(test::waitForTask(companion.refreshCompanion()));
    service.fail = true;
    EXPECT_FALSE(test::waitForTask(companion.refreshCompanion()));
    EXPECT_EQ(companion.state().companionState->totalXp, 5) << "a failure leaves the shown data";
}

TEST_F(AllCompanionNotifierTest, AnotherAccountsCompanionIsNeverShownAndLeavesAtSignOut)
{
    test::waitForTask(cache.saveCompanionState(companionOf(QStringLiteral("u2"), 900)));
    AllCompanionNotifier& companion = make();
    test::waitForTask(companion.hydrateFromCache());
    EXPECT_TRUE(companion.state().isLoading);
    EXPECT_FALSE(companion.state().companionState);

    service.next = companionOf(QStringLiteral("u1"), 10);
    EXPECT_TRUE(test::waitForTask(companion.refreshCompanion()));
    companion.resetForAccount();
    EXPECT_EQ(companion.state(), CompanionCacheState{});

    // The sign-out slot empties the account's companion cache.
    CompanionCacheHelper& shared = cache;
    test::waitForTask(shared.saveCompanionState(companionOf(QStringLiteral("u1"), 10)));
    test::waitForTask(shared.saveOwnedSkins({skinPack("p1")}));
    AccountSlots slots;
    const auto remove = AllCompanionNotifier::registerAccountSlot(slots, shared);
    test::waitForTask(slots.run(AccountSlot::CompanionCacheClear, AccountSlotContext{QStringLiteral("u1"), std::nullopt}));
    EXPECT_FALSE(test::waitForTask(shared.getCompanionState()));
    EXPECT_TRUE(test::waitForTask(shared.getOwnedSkins()).isEmpty());
    remove();
    test::waitForTask(shared.close());
}

TEST_F(AllCompanionNotifierTest, RegistersItsLowPrioritySyncDomain)
{
    make();
    make(); // a second holder replaces the first's registration
    const std::vector<DomainSync> domains = registry.all();
    ASSERT_EQ(domains.size(), 1u);
    EXPECT_EQ(domains[0].name, QStringLiteral("companion"));
    EXPECT_EQ(domains[0].priority, SyncPriority::low);
    EXPECT_FALSE(domains[0].blocking);
    EXPECT_EQ(domains[0].hydrateTimeoutMs, 3000);
    const QList<SyncScope> scopes = test::waitForTask(domains[0].listScopes());
    ASSERT_EQ(scopes.size(), 1);
    EXPECT_EQ(scopes[0].domain, QStringLiteral("companion"));
    EXPECT_EQ(scopes[0].id, QStringLiteral("global"));
    service.next = companionOf(QStringLiteral("u1"), 1);
    (void)test::waitForTask(domains[0].fetchDelta(scopes[0], std::nullopt));
    EXPECT_EQ(service.fetches, 1);
}

} // namespace
} // namespace tolvik
