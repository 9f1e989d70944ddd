#include "services/notifications/entry_trace.h"

#include "core/config/app_constants.h"
#include "services/http/http_transport.h"
#include "utils/prefs/preferences.h"

#include "support/fixtures/devbackend_fixture.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QUuid>

namespace tolvik {
namespace {

class EntryTraceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        account = backend.createAccount(QStringLiteral("entry@example.com"));
        AppConstants::setBackendUrl(backend.baseUrl().toString());
        HttpTransport::setTrustedHosts({backend.baseUrl().toString()});
        AppConstants::loadEnvironment({});
    }
    void TearDown() override
    {
        AppConstants::unloadEnvironmentForTesting();
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
    }

    std::unique_ptr<EntryTrace> makeTrace()
    {
        DurableTraceQueueOptions o;
        o.tokenSource = [this]() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(account.accessToken); };
        o.rootFolder = dir.path();
        return std::make_unique<EntryTrace>(o, &prefs, [this] { return ready; });
    }

    // Every event the stand-in received, oldest first.
    QList<Json> postedEvents()
    {
        QList<Json> events;
        for (const auto& request : backend->requestsTo(QStringLiteral("/api/v1/client/entry-trace"))) {
            const Json body = Json::parse(request.body.toStdString());
            for (const Json& event : body["events"])
                events.append(event);
        }
        return events;
    }
    QList<Json> sentAfterFlush(EntryTrace& trace, qsizetype count)
    {
        trace.flush();
        EXPECT_TRUE(test::pumpUntil([&] { return postedEvents().size() >= count && !trace.queue().isPosting(); }));
        return postedEvents();
    }

    test::FakeClock clock;
    test::DevBackendFixture backend;
    test::DevBackendAccount account;
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    bool ready = true;
};

TEST_F(EntryTraceTest, AnAttemptBecomesOneEventWithItsStagesFieldsAndFirstOutcome)
{
    auto trace = makeTrace();
    EntryBeginOptions begin;
    begin.target = EntryTarget::chat;
    begin.roomId = QStringLiteral("r1");
    begin.messageId = QString();
    EntryAttemptPtr attempt = trace->begin(EntryPoint::macosNativeTap, begin);
    const qint64 began = clock.now().millis();
    clock.advanceMs(5);
    attempt->stage(QStringLiteral("wait_navigator"));
    clock.advanceMs(7);
    attempt->stage(QStringLiteral("wait_ready"));
    clock.advanceMs(18);
    attempt->stage(QStringLiteral("navigate"));
    attempt->field(QStringLiteral("room_cached"), true);
    attempt->field(QStringLiteral("thread"), false);
    attempt->field(QStringLiteral("thread"), true);
    attempt->field(QStringLiteral("nothing"), Json());
    attempt->finish(EntryOutcome::opened);
    attempt->finish(EntryOutcome::failed, EntryReason::exception, QStringLiteral("late"));
    attempt->field(QStringLiteral("after"), 1);
    attempt->stage(QStringLiteral("after"));
    EXPECT_EQ(attempt->outcome(), EntryOutcome::opened);

    const QList<Json> events = sentAfterFlush(*trace, 1);
    ASSERT_EQ(events.size(), 1);
    const Json& event = events[0];
    EXPECT_EQ(event["entry_point"], "macos_native_tap");
    EXPECT_EQ(event["launch"], "warm");
    EXPECT_EQ(event["target"], "chat");
    EXPECT_EQ(event["outcome"], "opened");
    EXPECT_FALSE(event.contains("reason"));
    EXPECT_EQ(event["room_id"], "r1");
    EXPECT_FALSE(event.contains("message_id")) << "an empty message id is left out";
    EXPECT_TRUE(event["client_ts"].is_number_integer());
    EXPECT_EQ(event["client_ts"], began);
    EXPECT_TRUE(event["duration_ms"].is_number_float());
    EXPECT_EQ(event["duration_ms"].get<double>(), 30.0);
    EXPECT_EQ(event["fields"], (Json{{"wait_navigator_ms", 5}, {"wait_ready_ms", 7}, {"navigate_ms", 18},
                                     {"room_cached", true}, {"thread", true}}));
    EXPECT_EQ(QUuid::fromString(event["entry_id"].get<std::string>()).version(), QUuid::Random);
    // Keys in the event's order.
    QStringList keys;
    for (const auto& item : event.items())
        keys.append(QString::fromStdString(item.key()));
    EXPECT_EQ(keys, (QStringList{"entry_id", "entry_point", "launch", "target", "outcome", "room_id", "client_ts",
                                 "duration_ms", "fields"}));
}

TEST_F(EntryTraceTest, AttemptsBeforeTheAppIsReadyAreColdWithTheirTimeSinceLaunch)
{
    EntryTrace::markLaunch();
    auto trace = makeTrace();
    ready = false;
    trace->record(EntryPoint::fcmInitial, EntryOutcome::dropped, {}, EntryReason::notSignedIn, QStringLiteral("why"));
    ready = true;
    trace->record(EntryPoint::appLink, EntryOutcome::opened);
    EntryBeginOptions forced;
    forced.cold = true;
    trace->record(EntryPoint::localTap, EntryOutcome::opened, forced);

    const QList<Json> events = sentAfterFlush(*trace, 3);
    ASSERT_EQ(events.size(), 3);
    EXPECT_EQ(events[0]["launch"], "cold");
    EXPECT_TRUE(events[0]["fields"]["since_launch_ms"].is_number_integer());
    EXPECT_EQ(events[0]["reason"], "not_signed_in");
    EXPECT_EQ(events[0]["fields"]["detail"], "why");
    EXPECT_EQ(events[1]["launch"], "warm");
    EXPECT_FALSE(events[1]["fields"].contains("since_launch_ms"));
    EXPECT_EQ(events[2]["launch"], "cold");
}

TEST_F(EntryTraceTest, OpenAttemptsOfAnEndedProcessAreReportedOnceAfterTheNextSignIn)
{
    {
        auto previous = makeTrace();
        EntryAttemptPtr navigated = previous->begin(EntryPoint::macosNativeTap, {.target = EntryTarget::chat});
        EntryAttemptPtr waiting = previous->begin(EntryPoint::fcmOpened, {.target = EntryTarget::chat});
        EntryAttemptPtr finished = previous->begin(EntryPoint::inApp);
        clock.advanceMs(40);
        navigated->navigated();
        finished->finish(EntryOutcome::opened);
        EXPECT_EQ(previous->openAttemptCount(), 2);
        EXPECT_TRUE(prefs.contains(QLatin1String(EntryTrace::kOpenAttemptsKey)));
        // The process ends here, with two attempts open.
    }
    auto next = makeTrace();
    // Begun before sign-in: its write must not lose the stored array.
    EntryAttemptPtr early = next->begin(EntryPoint::appLink);
    next->bindUser(account.userId);
    const Json stored = Json::parse(prefs.getString(QLatin1String(EntryTrace::kOpenAttemptsKey)).value_or("[]").toStdString());
    ASSERT_EQ(stored.size(), 1u) << "the stored array is this run's own now";
    EXPECT_EQ(stored[0]["entry_id"], early->entryId().toStdString());
    const QList<Json> events = sentAfterFlush(*next, 2);
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0]["entry_point"], "macos_native_tap");
    EXPECT_EQ(events[0]["outcome"], "opened");
    EXPECT_EQ(events[0]["fields"]["verified"], false);
    EXPECT_FALSE(events[0].contains("reason"));
    EXPECT_EQ(events[0]["duration_ms"].get<double>(), 40.0);
    EXPECT_EQ(events[1]["entry_point"], "fcm_opened");
    EXPECT_EQ(events[1]["outcome"], "failed");
    EXPECT_EQ(events[1]["reason"], "abandoned");

    next->bindUser(account.userId);
    const test::DevBackendAccount other = backend.createAccount(QStringLiteral("other@example.com"));
    next->bindUser(other.userId);
    next->flush();
    clock.advanceMs(60000);
    test::drainEvents();
    EXPECT_EQ(postedEvents().size(), 2) << "the leftovers go out once";
}

TEST_F(EntryTraceTest, WithTheQueueOffAttemptsStillFinishButNothingIsKeptOrSent)
{
    AppConstants::loadEnvironment({{QStringLiteral("CLIENT_ENTRY_TRACES_ENABLED"), QStringLiteral("off")}});
    auto trace = makeTrace();
    EntryAttemptPtr attempt = trace->begin(EntryPoint::inApp);
    attempt->navigated();
    EXPECT_EQ(trace->openAttemptCount(), 0);
    EXPECT_FALSE(prefs.contains(QLatin1String(EntryTrace::kOpenAttemptsKey)));
    attempt->finish(EntryOutcome::opened);
    EXPECT_TRUE(attempt->isFinished());
    trace->flush();
    clock.advanceMs(1000);
    test::drainEvents();
    EXPECT_TRUE(postedEvents().isEmpty());
}

TEST_F(EntryTraceTest, ClearingForTheUserForgetsOpenAttemptsAndLeftovers)
{
    {
        auto previous = makeTrace();
        previous->begin(EntryPoint::inApp);
    }
    auto trace = makeTrace();
    trace->begin(EntryPoint::appLink);
    trace->clearForUser();
    EXPECT_EQ(trace->openAttemptCount(), 0);
    EXPECT_FALSE(prefs.contains(QLatin1String(EntryTrace::kOpenAttemptsKey)));
    trace->bindUser(account.userId);
    trace->flush();
    clock.advanceMs(1000);
    test::drainEvents();
    EXPECT_TRUE(postedEvents().isEmpty());
}

} // namespace
} // namespace tolvik
