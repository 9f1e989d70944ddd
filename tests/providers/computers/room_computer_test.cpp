#include "providers/computers/room_computer.h"

#include "api_context.h"
#include "dev_backend.h"
#include "providers/state/failed_read_retry.h"
#include "services/backend/backend_api_exception.h"
#include "services/session/process_context.h"
#include "store.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "utils/prefs/preferences.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Json roomComputerOf(const char* id, const QString& roomId, const char* status = "ready")
{
    return Json{{"computer_id", id}, {"status", status}, {"kind", "room"}, {"room_id", roomId.toStdString()},
                {"created_at", "2026-01-05T10:00:00Z"}};
}

// Ada's holder of one room's computer over the stand-in, with events the test sends.
class RoomComputerTest : public ::testing::Test
{
protected:
    RoomComputerTest()
    {
        roomId = backend().createRoom(QStringLiteral("group"), QStringLiteral("Launch"), QString(),
                                      ada.account().userId, {ada.account().userId});
        store = make();
    }

    std::unique_ptr<RoomComputerNotifier> make(Scheduler* retries = nullptr)
    {
        RoomComputerDeps deps;
        deps.retries = retries;
        deps.roomId = roomId;
        deps.userId = ada.account().userId;
        deps.tokens = ada.credentials().currentToken;
        deps.preferences = &prefs();
        deps.events = [this](std::function<void(InboxEvent)> sink) {
            eventSink = std::move(sink);
            return std::function<void()>([this] { eventSink = nullptr; });
        };
        return std::make_unique<RoomComputerNotifier>(std::move(deps));
    }
    devbackend::DevBackend& backend() { return process.backend().backend(); }
    Preferences& prefs() { return process.context().preferences; }
    QString key() const { return RoomComputerNotifier::cacheKey(ada.account().userId, roomId); }
    const RoomComputerState& state() const { return store->state(); }
    int reads() { return int(backend().requestsTo(QStringLiteral("/api/v1/rooms/") + roomId + QStringLiteral("/computer"), "GET").size()); }
    void event(const Json& data)
    {
        ASSERT_TRUE(eventSink);
        InboxEvent inbox;
        inbox.kind = QStringLiteral("computer.changed");
        inbox.data = data;
        eventSink(inbox);
    }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    QString roomId;
    std::function<void(InboxEvent)> eventSink;
    std::unique_ptr<RoomComputerNotifier> store;
};

TEST_F(RoomComputerTest, RefreshSetsBusyFromRetryAtEvenWithAComputerAndAnAnswerWithoutOneClearsItAndItsCache)
{
    devbackend::standInPutRoomComputer(backend().store(), roomId, roomComputerOf("c1", roomId));
    devbackend::standInSetCloudComputersBusy(backend().store(), true, QStringLiteral("2026-01-05T15:05:00Z"));
    test::waitForTask(store->hydrate());
    ASSERT_TRUE(state().computer);
    EXPECT_EQ(state().computer->computerId, QStringLiteral("c1"));
    ASSERT_TRUE(state().busy) << "a retry time means busy, whatever the computer";
    EXPECT_EQ(state().busy->retryAt, QStringLiteral("2026-01-05T15:05:00Z"));
    EXPECT_TRUE(prefs().contains(key()));

    // No retry time: a failed computer keeps the notice, a usable one clears it.
    devbackend::standInSetCloudComputersBusy(backend().store(), false);
    devbackend::standInPutRoomComputer(backend().store(), roomId, roomComputerOf("c1", roomId, "failed"));
    test::waitForTask(store->refreshComputer());
    EXPECT_TRUE(state().busy);
    devbackend::standInPutRoomComputer(backend().store(), roomId, Json());
    test::waitForTask(store->refreshComputer());
    EXPECT_FALSE(state().computer);
    EXPECT_TRUE(state().busy) << "no computer keeps the notice";
    EXPECT_FALSE(prefs().contains(key())) << "the cache entry goes with the computer";
    devbackend::standInPutRoomComputer(backend().store(), roomId, roomComputerOf("c2", roomId, "ready"));
    test::waitForTask(store->refreshComputer());
    EXPECT_FALSE(state().busy);
}

TEST_F(RoomComputerTest, HydrationShowsTheCacheOnceAndNeverReplacesAComputerItHolds)
{
    prefs().setString(key(), toJsonString(roomComputerOf("cached", roomId)));
    backend().holdAnswers("GET", QStringLiteral("/api/v1/rooms/"));
    QCoro::Task<void> hydrating = store->hydrate();
    EXPECT_EQ(state().computer->computerId, QStringLiteral("cached")) << "before any answer";
    ASSERT_TRUE(test::pumpUntil([&] { return backend().heldCount() == 1; }));
    backend().stopHolding();
    test::waitForTask(std::move(hydrating));
    EXPECT_FALSE(state().computer) << "the stand-in has none for the room";

    auto second = make();
    devbackend::standInPutRoomComputer(backend().store(), roomId, roomComputerOf("live", roomId));
    test::waitForTask(second->refreshComputer());
    prefs().setString(key(), toJsonString(roomComputerOf("stale", roomId)));
    backend().holdAnswers("GET", QStringLiteral("/api/v1/rooms/"));
    QCoro::Task<void> again = second->hydrate();
    EXPECT_EQ(second->state().computer->computerId, QStringLiteral("live")) << "the held computer stays";
    backend().stopHolding();
    test::waitForTask(std::move(again));
}

TEST_F(RoomComputerTest, ComputerEventsOfThisRoomOrItsComputerApplyASetupWithoutARequest)
{
    devbackend::standInPutRoomComputer(backend().store(), roomId, roomComputerOf("c1", roomId));
    test::waitForTask(store->hydrate());
    const int before = reads();

    event(Json{{"computer_id", "c1"}, {"room_id", "another-room"},
               {"setup", {{"step", "Cloning the repository"}, {"done", Json::array({"Starting the computer", 7})}}}});
    ASSERT_TRUE(test::pumpUntil([&] { return state().computer && state().computer->isSettingUp(); }));
    EXPECT_EQ(state().computer->step, QStringLiteral("Cloning the repository"));
    EXPECT_EQ(state().computer->setup->done, QStringList{QStringLiteral("Starting the computer")});
    EXPECT_EQ(reads(), before) << "the setup came with the event";

    event(Json{{"computer_id", "other"}, {"room_id", "another-room"}});
    test::drainEvents();
    EXPECT_EQ(reads(), before) << "another room's other computer is ignored";

    event(Json{{"computer_id", "c1"}, {"room_id", roomId.toStdString()}, {"setup", {{"step", ""}}}});
    ASSERT_TRUE(test::pumpUntil([&] { return reads() == before + 1; }));
    ASSERT_TRUE(test::pumpUntil([&] { return state().computer && !state().computer->isSettingUp(); }))
        << "no usable setup: read again";
}

TEST_F(RoomComputerTest, EnsureRefusedAsBusyPublishesTheNoticeAndFailsWhileStartingAlwaysEnds)
{
    devbackend::standInSetCloudComputersBusy(backend().store(), true, QStringLiteral("2026-01-05T15:05:00Z"));
    std::optional<QString> code;
    try {
        test::waitForTask(store->ensure());
    } catch (const BackendApiException& failure) {
        code = failure.code();
    }
    EXPECT_EQ(code, QStringLiteral("cloud_computers_busy"));
    ASSERT_TRUE(state().busy);
    EXPECT_EQ(state().busy->retryAt, QStringLiteral("2026-01-05T15:05:00Z"));

    devbackend::standInSetCloudComputersBusy(backend().store(), false);
    QList<bool> startingSeen;
    QObject::connect(store.get(), &StateNotifierBase::changed, [&] { startingSeen.append(state().starting); });
    std::function<QCoro::Task<QString>()> action = [this]() -> QCoro::Task<QString> {
        const CloudComputer computer = co_await store->ensure();
        co_return computer.computerId;
    };
    const QString started = test::waitForTask(store->whileStarting<QString>(action));
    EXPECT_FALSE(started.isEmpty());
    EXPECT_FALSE(state().busy) << "a start clears the notice";
    EXPECT_FALSE(state().starting);
    EXPECT_TRUE(startingSeen.contains(true));
    EXPECT_EQ(state().computer->computerId, started);
    EXPECT_TRUE(prefs().contains(key()));

    std::function<QCoro::Task<QString>()> failing = []() -> QCoro::Task<QString> {
        throw BackendApiException(500, QStringLiteral("boom"), QStringLiteral("Broke"));
        co_return QString();
    };
    EXPECT_THROW(test::waitForTask(store->whileStarting<QString>(failing)), BackendApiException);
    EXPECT_FALSE(state().starting) << "reset after a failure too";
}

TEST_F(RoomComputerTest, AFailedReadIsToldKeepsTheKnownComputerAndIsReadAgainByItselfWhileWatched)
{
    devbackend::ScriptedAnswer down = devbackend::ScriptedAnswer::json(503, Json{{"detail", "Down"}});
    down.times = 0;
    const QString path = QStringLiteral("/api/v1/rooms/") + roomId + QStringLiteral("/computer");
    backend().overrideRoute("GET", path, down);
    store = make(&process.clock());
    QObject view;
    QObject::connect(store.get(), &StateNotifierBase::changed, &view, [] {});
    test::waitForTask(store->hydrate());
    ASSERT_TRUE(state().readError.has_value());
    EXPECT_FALSE(state().computer);
    const int failed = reads();

    backend().clearOverrides();
    devbackend::standInPutRoomComputer(backend().store(), roomId, roomComputerOf("c1", roomId));
    process.clock().advanceMs(FailedReadRetry::kFirstWaitMs - 1);
    EXPECT_EQ(reads(), failed) << "not before the wait is over";
    process.clock().advanceMs(1);
    ASSERT_TRUE(test::pumpUntil([&] { return state().computer.has_value(); })) << "read again without Retry";
    EXPECT_FALSE(state().readError);
    EXPECT_EQ(reads(), failed + 1);

    // A failure beside the known computer keeps it; nobody watching, nothing more is read.
    backend().overrideRoute("GET", path, down);
    test::waitForTask(store->refreshComputer());
    ASSERT_TRUE(state().readError.has_value());
    EXPECT_EQ(state().computer->computerId, QStringLiteral("c1"));
    QObject::disconnect(store.get(), nullptr, &view, nullptr);
    const int unwatched = reads();
    process.clock().advanceMs(FailedReadRetry::kLongestWaitMs);
    EXPECT_FALSE(test::pumpUntil([&] { return reads() > unwatched; }, 300));
}

} // namespace
} // namespace tolvik
