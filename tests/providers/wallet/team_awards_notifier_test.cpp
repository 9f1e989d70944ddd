#include "api_context.h"
#include "dev_backend.h"
#include "database/wallet/snapshot_cache.h"
#include "providers/wallet/team_awards_notifier.h"
#include "services/backend/backend_api_exception.h"
#include "services/wallet/currency_service.h"
#include "store.h"
#include "support/fixtures/contacts_backend_fixture.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"
#include "utils/time/clock.h"

#include <gtest/gtest.h>

#include <map>

namespace tolvik {
namespace {

class AwardsMemoryCache final : public SnapshotCache
{
public:
    QCoro::Task<std::optional<Json>> read(QString key) override
    {
        const auto it = values.find(key);
        co_return it == values.end() ? std::nullopt : std::optional<Json>(it->second);
    }
    QCoro::Task<void> save(QString key, Json value) override
    {
        values[key] = std::move(value);
        co_return;
    }
    std::map<QString, Json> values;
};

class TeamAwardsNotifierTest : public ::testing::Test, protected test::ContactsBackendSession
{
protected:
    void SetUp() override
    {
        bo = backend.createAccount(QStringLiteral("bo@example.com"), QStringLiteral("Bo"));
        team = backend->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), me.userId);
        backend->addTeamMember(team, bo.userId, QStringLiteral("member"));
    }

    std::unique_ptr<TeamAwardsNotifier> holder()
    {
        TeamAwardsNotifier::Deps deps;
        deps.teamId = team;
        deps.userId = me.userId;
        deps.service = &service;
        deps.cache = &cache;
        deps.clock = &Clock::instance();
        auto made = std::make_unique<TeamAwardsNotifier>(std::move(deps));
        TeamAwardsNotifier* raw = made.get();
        EXPECT_TRUE(test::pumpUntil([raw] { return !raw->state().loading; }));
        return made;
    }

    PendingAward pending(const char* id, qint64 amount = 5)
    {
        PendingAward p;
        p.id = QString::fromLatin1(id);
        p.recipientId = bo.userId;
        p.recipientName = QStringLiteral("Bo");
        p.currency = QStringLiteral("knowledge");
        p.amount = amount;
        p.note = QStringLiteral("great work");
        return p;
    }

    int requests(const char* path, const char* method = "GET")
    {
        return int(backend->requestsTo(QStringLiteral("/api/v1") + QString::fromLatin1(path), method).size());
    }

    qint64 balanceOf(const QString& userId, const char* currency)
    {
        return backend->store().walletBalance(userId, QString::fromLatin1(currency));
    }

    static BackendApiException undoRefusal(TeamAwardsNotifier& awards, const CurrencyTransaction& row)
    {
        try {
            test::waitForTask(awards.undo(row));
        } catch (const BackendApiException& error) {
            return error;
        }
        ADD_FAILURE() << "the undo was accepted";
        return BackendApiException(std::nullopt, QString(), QString());
    }

    test::DevBackendAccount bo;
    QString team;
    CurrencyService service{[this] { return token; }};
    AwardsMemoryCache cache;
};

TEST_F(TeamAwardsNotifierTest, AnAnsweredAwardShowsFirstAtOnceAndTheBackendsRowReplacesIt)
{
    auto awards = holder();
    EXPECT_TRUE(awards->state().items.isEmpty());

    // Every state the holder goes through, to see the answered award before the refresh lands.
    std::vector<TeamAwardsState> seen;
    QObject::connect(awards.get(), &StateNotifierBase::changed, awards.get(),
                     [&seen, &awards] { seen.push_back(awards->state()); });
    test::waitForTask(awards->award(pending("req-1")));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front().pending.size(), 1) << "sending shows a pending row at once";
    const TeamAwardsState answered = awards->state();
    ASSERT_EQ(answered.items.size(), 1);
    EXPECT_TRUE(answered.pending.isEmpty());
    const CurrencyTransaction made = answered.items.first();
    EXPECT_EQ(made.reason, QStringLiteral("award"));
    EXPECT_EQ(made.onBehalfOfUserId, std::optional<QString>(me.userId));
    EXPECT_EQ(made.note, std::optional<QString>(QStringLiteral("great work")));
    EXPECT_EQ(balanceOf(bo.userId, "knowledge"), 5);

    // The refresh the award started puts the backend's row in its place.
    ASSERT_TRUE(test::pumpUntil([&] { return requests("/wallet/activity") >= 2 && awards->state().items != answered.items; }));
    ASSERT_EQ(awards->state().items.size(), 1);
    EXPECT_EQ(awards->state().items.first().id, made.id);
    EXPECT_TRUE(cache.values.count(TeamAwardsNotifier::cacheKey(team)));

    // A repeated request id awards nothing twice.
    test::waitForTask(awards->award(pending("req-1")));
    EXPECT_EQ(balanceOf(bo.userId, "knowledge"), 5);
}

TEST_F(TeamAwardsNotifierTest, AFailedAwardStaysPendingWithItsSentenceAndARetryGoesFirstWithoutIt)
{
    auto awards = holder();
    PendingAward self = pending("req-self");
    self.recipientId = me.userId;
    test::waitForTask(awards->award(self));
    test::waitForTask(awards->award(pending("req-other", 0)));
    ASSERT_EQ(awards->state().pending.size(), 2);
    EXPECT_EQ(awards->state().pending.at(1).id, QStringLiteral("req-self"));
    EXPECT_EQ(awards->state().pending.at(1).error, std::optional<QString>(QStringLiteral("You can't award yourself.")));

    // The retry moves the award back to the top, without its error while it sends.
    std::optional<PendingAward> whileSending;
    QObject::connect(awards.get(), &StateNotifierBase::changed, awards.get(), [&] {
        if (!whileSending && !awards->state().pending.isEmpty())
            whileSending = awards->state().pending.first();
    });
    test::waitForTask(awards->award(self));
    ASSERT_TRUE(whileSending);
    EXPECT_EQ(whileSending->id, QStringLiteral("req-self"));
    EXPECT_FALSE(whileSending->error);
    EXPECT_EQ(awards->state().pending.size(), 2) << "one row per request id";

    awards->dismiss(QStringLiteral("req-self"));
    ASSERT_EQ(awards->state().pending.size(), 1);
    EXPECT_EQ(awards->state().pending.first().id, QStringLiteral("req-other"));
}

TEST_F(TeamAwardsNotifierTest, UndoRefusalsWordTheirCauseAndBlockedRowsSendNothing)
{
    auto awards = holder();
    test::waitForTask(awards->award(pending("req-a")));
    ASSERT_TRUE(test::pumpUntil([&] {
        return requests("/wallet/activity") >= 2 && !awards->state().items.isEmpty()
               && awards->state().items.first().reason == QLatin1String("award");
    }, 20000));
    const CurrencyTransaction award = awards->state().items.first();

    // Bo spent some of it: have 3 of the 5.
    devbackend::standInSetWalletBalance(backend->store(), bo.userId, QStringLiteral("knowledge"), 3);
    const BackendApiException poor = undoRefusal(*awards, award);
    EXPECT_EQ(poor.code(), QStringLiteral("insufficient_balance"));
    EXPECT_EQ(awardErrorMessage(std::make_exception_ptr(poor)),
              QStringLiteral("They hold 3 of the 5 awarded, so it cannot be undone."));
    EXPECT_EQ(awardErrorMessage(std::make_exception_ptr(BackendApiException(409, QStringLiteral("insufficient_balance"),
                                                                           QStringLiteral("no")))),
              QStringLiteral("They no longer hold all of it, so it cannot be undone."));
    const CurrencyTransaction marked = awards->state().items.first();
    EXPECT_EQ(marked.undoBlocked, std::optional<QString>(QStringLiteral("spent")));
    EXPECT_TRUE(awards->state().undoing.isEmpty());

    // No further undo of a spent, reversed or reversal row reaches the backend.
    const int undos = requests(("/wallet/awards/" + award.id.toStdString() + "/undo").c_str(), "POST");
    EXPECT_EQ(undos, 1);
    CurrencyTransaction reversed = award;
    reversed.reversedById = QStringLiteral("r1");
    CurrencyTransaction reversal = award;
    reversal.reason = QStringLiteral("award_reversed");
    for (const CurrencyTransaction& blocked : {marked, reversed, reversal})
        test::waitForTask(awards->undo(blocked));
    EXPECT_EQ(requests(("/wallet/awards/" + award.id.toStdString() + "/undo").c_str(), "POST"), undos);
}

TEST_F(TeamAwardsNotifierTest, AnAwardUndoneElsewhereReloadsAndSaysSo)
{
    auto awards = holder();
    test::waitForTask(awards->award(pending("req-b")));
    // The refresh after the award is read back, not only asked for.
    ASSERT_TRUE(test::pumpUntil([&] {
        return requests("/wallet/activity") >= 2 && !awards->state().items.isEmpty()
               && awards->state().items.first().reason == QLatin1String("award");
    }, 20000));
    const CurrencyTransaction award = awards->state().items.first();
    // Undone in another window: this one still offers it.
    test::waitForTask(service.undoAward(award.id));
    const int reads = requests("/wallet/activity");
    const BackendApiException again = undoRefusal(*awards, award);
    EXPECT_EQ(awardErrorMessage(std::make_exception_ptr(again)), QStringLiteral("This award was already undone."));
    // The reload's answer laid over the list: the reversal stands above the award.
    ASSERT_TRUE(test::pumpUntil([&] {
        const QList<CurrencyTransaction>& items = awards->state().items;
        return requests("/wallet/activity") > reads && items.size() >= 2
               && items.first().reason == QLatin1String("award_reversed");
    }, 20000));
    QStringList reasons;
    for (const CurrencyTransaction& item : awards->state().items)
        reasons.append(item.reason + QLatin1Char(':') + item.reversedById.value_or(QString()));
    // The reload shows the reversal above the award it took back.
    EXPECT_EQ(reasons, QStringList({QStringLiteral("award_reversed:"), QStringLiteral("award:") + *awards->state().items.at(1).reversedById}));
    EXPECT_TRUE(awards->state().undoing.isEmpty());

    // A successful undo marks the row reversed at once.
    test::waitForTask(awards->award(pending("req-c")));
    ASSERT_TRUE(test::pumpUntil([&] { return awards->state().items.first().reason == QLatin1String("award")
                                             && !awards->state().items.first().reversedById; }));
    const CurrencyTransaction fresh = awards->state().items.first();
    test::waitForTask(awards->undo(fresh));
    bool found = false;
    for (const CurrencyTransaction& item : awards->state().items)
        if (item.id == fresh.id) {
            found = true;
            EXPECT_TRUE(item.reversedById.has_value());
        }
    EXPECT_TRUE(found);
}

TEST_F(TeamAwardsNotifierTest, TheCacheShowsFirstAndPagesAddOnlyNewIds)
{
    CurrencyTransaction cached;
    cached.id = QStringLiteral("cached-1");
    cached.currency = QStringLiteral("credits");
    cached.amount = 2;
    cached.reason = QStringLiteral("award");
    cached.createdAt = Instant::fromMicros(1'700'000'000'000'000);
    cache.values[TeamAwardsNotifier::cacheKey(team)] = Json::array({cached.toJson(), Json("not a row")});
    // The backend is slow to answer: the cached row shows while it loads.
    devbackend::ScriptedAnswer page = devbackend::ScriptedAnswer::json(
        200, Json{{"items", Json::array({Json{{"id", "x1"}, {"currency", "credits"}, {"amount", 1}, {"reason", "award"},
                                              {"created_at", "2024-05-01T09:00:00Z"}}})},
                  {"next_cursor", "c1"}});
    backend->overrideRoute("GET", QStringLiteral("/api/v1/wallet/activity"), page);
    TeamAwardsNotifier::Deps deps;
    deps.teamId = team;
    deps.userId = me.userId;
    deps.service = &service;
    deps.cache = &cache;
    TeamAwardsNotifier awards(std::move(deps));
    // The cached list shows while the backend's is asked for.
    ASSERT_EQ(awards.state().items.size(), 1) << "the unreadable cached element is skipped";
    EXPECT_EQ(awards.state().items.first().id, QStringLiteral("cached-1"));
    EXPECT_TRUE(awards.state().loading);
    ASSERT_TRUE(test::pumpUntil([&] { return !awards.state().loading; }));
    EXPECT_EQ(awards.state().items.first().id, QStringLiteral("x1"));
    EXPECT_EQ(awards.state().nextCursor, std::optional<QString>(QStringLiteral("c1")));

    // The next page repeats x1: only x2 is added, and the last page ends the paging.
    backend->overrideRoute(
        "GET", QStringLiteral("/api/v1/wallet/activity"),
        devbackend::ScriptedAnswer::json(
            200, Json{{"items", Json::array({Json{{"id", "x1"}, {"currency", "credits"}, {"amount", 1}, {"reason", "award"},
                                                  {"created_at", "2024-05-01T09:00:00Z"}},
                                             Json{{"id", "x2"}, {"currency", "credits"}, {"amount", 1}, {"reason", "award"},
                                                  {"created_at", "2024-05-01T08:00:00Z"}}})},
                      {"next_cursor", nullptr}}));
    test::waitForTask(awards.loadMore());
    ASSERT_EQ(awards.state().items.size(), 2);
    EXPECT_EQ(awards.state().items.at(1).id, QStringLiteral("x2"));
    EXPECT_FALSE(awards.state().nextCursor);
    EXPECT_FALSE(awards.state().loadingMore);
    const int reads = requests("/wallet/activity");
    test::waitForTask(awards.loadMore());
    EXPECT_EQ(requests("/wallet/activity"), reads) << "no cursor, no page";
}

} // namespace
} // namespace tolvik
