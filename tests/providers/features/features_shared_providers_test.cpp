#include "providers/features/release_card_notifier.h"

#include "providers/state/failed_read_retry.h"
#include "services/backend/backend_api_exception.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/async/spawn.h"

#include <gtest/gtest.h>

#include <coroutine>
#include <stdexcept>
#include <string>
#include <vector>

namespace tolvik {

namespace features_shared_test {

// Holds coroutines until the test lets them go.
struct HeldGate
{
    std::vector<std::coroutine_handle<>> waiting;
    bool open = false;

    struct Awaiter
    {
        HeldGate* gate;
        bool await_ready() const noexcept { return gate->open; }
        void await_suspend(std::coroutine_handle<> handle) { gate->waiting.push_back(handle); }
        void await_resume() const noexcept {}
    };
    Awaiter wait() { return Awaiter{this}; }
    void release()
    {
        open = true;
        auto handles = std::move(waiting);
        waiting.clear();
        for (auto handle : handles)
            handle.resume();
    }
};

class ScriptedCards final : public ReleaseCardSource
{
public:
    std::optional<QString> owner = QStringLiteral("u1");
    std::optional<Json> cached;
    Json answer = Json{{"title", "v2"}};
    std::exception_ptr failure;
    std::exception_ptr writeFailure;
    HeldGate gate;
    int fetches = 0;
    std::vector<Json> writes;

    std::optional<QString> ownerId() const override { return owner; }
    QCoro::Task<std::optional<Json>> readCache(QString, QString) override { co_return cached; }
    QCoro::Task<void> writeCache(QString, QString, Json card) override
    {
        writes.push_back(card);
        if (writeFailure)
            std::rethrow_exception(writeFailure);
        co_return;
    }
    QCoro::Task<Json> fetch(QString) override
    {
        ++fetches;
        co_await gate.wait();
        if (failure)
            std::rethrow_exception(failure);
        co_return answer;
    }
};

class ScriptedDeliveries final : public DeliveryStatesSource
{
public:
    std::map<QString, QString> answer{{QStringLiteral("m1"), QStringLiteral("failed")}};
    bool fail = false;
    HeldGate gate;
    int calls = 0;

    QCoro::Task<std::map<QString, QString>> deliveryStates(QString) override
    {
        ++calls;
        co_await gate.wait();
        if (fail)
            throw std::runtime_error("offline");
        co_return answer;
    }
};

} // namespace features_shared_test

namespace {

using features_shared_test::ScriptedCards;
using features_shared_test::ScriptedDeliveries;

TEST(FeaturesReleaseCard, SecondLoadWhileLoadingReturnsAtOnce)
{
    auto cards = std::make_shared<ScriptedCards>();
    ReleaseCardNotifier notifier(cards, QStringLiteral("t1"));
    auto first = notifier.load();
    test::waitForTask(notifier.load());
    EXPECT_EQ(cards->fetches, 1);
    EXPECT_TRUE(notifier.state().loading);
    cards->gate.release();
    test::waitForTask(std::move(first));
    EXPECT_EQ(notifier.state(), (ReleaseCardState{Json{{"title", "v2"}}, false, std::nullopt}));
    ASSERT_EQ(cards->writes.size(), 1u);
    EXPECT_EQ(cards->writes[0], (Json{{"title", "v2"}}));
}

TEST(FeaturesReleaseCard, CachedCardStaysWhenTheFetchFails)
{
    auto cards = std::make_shared<ScriptedCards>();
    cards->cached = Json{{"card", {{"title", "cached"}}}};
    cards->failure = std::make_exception_ptr(std::runtime_error("offline"));
    ReleaseCardNotifier notifier(cards, QStringLiteral("t1"));
    auto loading = notifier.load();
    EXPECT_EQ(notifier.state().card, (Json{{"title", "cached"}}));
    EXPECT_TRUE(notifier.state().loading);
    cards->gate.release();
    test::waitForTask(std::move(loading));
    EXPECT_EQ(notifier.state(), (ReleaseCardState{Json{{"title", "cached"}}, false, ReleaseCardNotifier::fallbackError()}));

    // A refusal with its own message shows that message.
    cards->failure = std::make_exception_ptr(BackendApiException(403, QStringLiteral("forbidden"), QStringLiteral("No access")));
    test::waitForTask(notifier.load());
    EXPECT_EQ(notifier.state().error, QStringLiteral("No access"));
}

// A card shown while the service was away loads by itself after the wait and at once on the
// reconnect; a refusal, and a card fetched whose cache could not be written, are not read again.
TEST(FeaturesReleaseCard, AFetchWithNoAnswerIsMadeAgainByItselfWhileShown)
{
    auto cards = std::make_shared<ScriptedCards>();
    cards->gate.open = true;
    cards->failure = std::make_exception_ptr(BackendApiException::networkError(QStringLiteral("offline")));
    test::FakeClock clock;
    std::function<void()> reconnect;
    GatewayConnectHook hook = [&reconnect](std::function<void()> callback) {
        reconnect = std::move(callback);
        return std::function<void()>([&reconnect] { reconnect = {}; });
    };
    ReleaseCardNotifier notifier(cards, QStringLiteral("t1"), &clock, hook);
    QObject view;
    QObject::connect(&notifier, &StateNotifierBase::changed, &view, [] {});
    test::waitForTask(notifier.load());
    ASSERT_TRUE(notifier.state().error);

    cards->failure = nullptr;
    clock.advanceMs(FailedReadRetry::kFirstWaitMs - 1);
    EXPECT_EQ(cards->fetches, 1);
    clock.advanceMs(1);
    ASSERT_TRUE(test::pumpUntil([&] { return !notifier.state().error && !notifier.state().loading; }))
        << "fetched again without Retry";
    EXPECT_EQ(cards->fetches, 2);
    EXPECT_EQ(notifier.state().card, (Json{{"title", "v2"}}));

    cards->failure = std::make_exception_ptr(BackendApiException::networkError(QStringLiteral("offline")));
    test::waitForTask(notifier.load());
    ASSERT_TRUE(notifier.state().error);
    cards->failure = nullptr;
    ASSERT_TRUE(reconnect);
    reconnect();
    ASSERT_TRUE(test::pumpUntil([&] { return !notifier.state().error && !notifier.state().loading; }))
        << "the reconnect fetches";
    EXPECT_EQ(cards->fetches, 4);

    struct Case
    {
        const char* name;
        std::exception_ptr fetchFailure;
        std::exception_ptr writeFailure;
    };
    const std::vector<Case> cases{
        {"a refusal", std::make_exception_ptr(BackendApiException(403, QStringLiteral("forbidden"), QStringLiteral("No access"))), {}},
        {"a cache not written", {}, std::make_exception_ptr(BackendApiException::networkError(QStringLiteral("disk")))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cards->failure = c.fetchFailure;
        cards->writeFailure = c.writeFailure;
        const int before = cards->fetches;
        test::waitForTask(notifier.load());
        ASSERT_TRUE(notifier.state().error);
        clock.advanceMs(FailedReadRetry::kLongestWaitMs);
        test::pumpUntil([] { return false; }, 20);
        EXPECT_EQ(cards->fetches, before + 1) << "left to Retry";
    }
}

TEST(FeaturesReleaseCard, ASeedEqualAsACardChangesNothing)
{
    auto cards = std::make_shared<ScriptedCards>();
    ReleaseCardNotifier notifier(cards, QStringLiteral("t1"));
    const Json card{{"v", 1}, {"sha", "abc"}, {"status", "go"}, {"stages", Json::array()}, {"facts", 1}};
    notifier.seed(card);
    ASSERT_EQ(cards->writes.size(), 1u);

    // Other facts and another key order read as the same card.
    const Json reordered{{"status", "go"}, {"facts", 2}, {"v", 1}, {"stages", Json::array()}, {"sha", "abc"}};
    notifier.seed(reordered);
    EXPECT_EQ(cards->writes.size(), 1u);
    EXPECT_EQ(notifier.state().card, card);

    Json held = card;
    held["status"] = "held";
    notifier.seed(held);
    EXPECT_EQ(cards->writes.size(), 2u);
    EXPECT_EQ(notifier.state().card, held);
}

TEST(FeaturesReleaseCard, AFailedSeedWriteIsReportedNotDropped)
{
    auto cards = std::make_shared<ScriptedCards>();
    cards->writeFailure = std::make_exception_ptr(std::runtime_error("disk full"));
    std::vector<std::string> reported;
    setSpawnFailureObserver([&](const std::exception_ptr&, const char* what) { reported.emplace_back(what); });
    ReleaseCardNotifier notifier(cards, QStringLiteral("t1"));
    notifier.seed(Json{{"title", "seeded"}});
    setSpawnFailureObserver({});
    EXPECT_EQ(notifier.state().card, (Json{{"title", "seeded"}}));
    EXPECT_EQ(reported, std::vector<std::string>{"release card cache write"});
}

TEST(FeaturesReleaseCard, NonObjectAnswersClearTheCardAndEqualSeedsWriteNothing)
{
    auto cards = std::make_shared<ScriptedCards>();
    cards->gate.open = true;
    ReleaseCardNotifier notifier(cards, QStringLiteral("t1"));
    notifier.seed(Json{{"title", "seeded"}});
    EXPECT_EQ(cards->writes.size(), 1u);
    notifier.seed(Json{{"title", "seeded"}});
    EXPECT_EQ(cards->writes.size(), 1u);

    cards->answer = Json::array();
    test::waitForTask(notifier.load());
    EXPECT_EQ(notifier.state(), ReleaseCardState{});
    EXPECT_EQ(cards->writes.back(), Json());

    // Signed out: nothing loads.
    cards->owner.reset();
    test::waitForTask(notifier.load());
    EXPECT_EQ(cards->fetches, 1);
}

TEST(FeaturesExternalDelivery, OneRefreshAtATimeAndFailuresKeepTheStates)
{
    auto deliveries = std::make_shared<ScriptedDeliveries>();
    ExternalDeliveryNotifier notifier(deliveries, QStringLiteral("r1"));
    auto first = notifier.refreshStates();
    test::waitForTask(notifier.refreshStates());
    EXPECT_EQ(deliveries->calls, 1);
    deliveries->gate.release();
    test::waitForTask(std::move(first));
    EXPECT_EQ(notifier.state().at(QStringLiteral("m1")), QStringLiteral("failed"));

    deliveries->fail = true;
    test::waitForTask(notifier.refreshStates());
    EXPECT_EQ(deliveries->calls, 2);
    EXPECT_EQ(notifier.state().size(), 1u);
}

} // namespace

} // namespace tolvik
