#include "providers/calendar/availability_provider.h"
#include "providers/calendar/scheduling_providers.h"

#include "api_context.h"
#include "dev_backend.h"
#include "database/wallet/currency_cache_helper.h"
#include "providers/state/state_container.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/meetings/scheduled_call_service.h"
#include "services/session/account_session.h"
#include "store.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/requests_settled.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "utils/async/spawn.h"
#include "utils/time/iso_time.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <memory>

namespace tolvik {
namespace {

// The scheduling holders of a window signed in over the stand-in, on the fake clock.
class SchedulingState : public ::testing::Test
{
protected:
    void SetUp() override { session = &window.signIn(ada); }

    devbackend::DevBackend& backend() { return process.backend().backend(); }
    qsizetype requests(const char* path, const QByteArray& method = "GET")
    {
        return backend().requestsTo(QString::fromLatin1(path), method).size();
    }
    // Keeps an auto-disposed holder watched for as long as the returned object lives.
    template <typename Holder>
    std::unique_ptr<QObject> watch(Holder& holder)
    {
        auto watcher = std::make_unique<QObject>();
        QObject::connect(&holder, &StateNotifierBase::changed, watcher.get(), [] {});
        return watcher;
    }
    AvailabilityQuery query() const
    {
        const Instant monday = *instantFromDateTime(QDateTime(QDate(2030, 1, 7), QTime(0, 0)));
        return AvailabilityQuery(monday, {ada.account().userId}, {});
    }
    std::optional<Json> snapshot()
    {
        return test::waitForTask(CurrencyCacheHelper::of(*session).read(QString::fromLatin1(BusyHiddenNotifier::kSnapshotKey)));
    }
    void hideOnBackend(int count)
    {
        Json blocks = Json::array();
        for (int i = 0; i < count; ++i)
            blocks.push_back(Json{{"source", "google"}, {"event_id", "ev-" + std::to_string(i)}});
        backend().store().setMeta(QStringLiteral("hidden_busy:") + ada.account().userId, QString::fromStdString(blocks.dump()));
    }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"))};
    test::TestWindow window{process};
    AccountSession* session = nullptr;
};

TEST_F(SchedulingState, AvailabilityAnswersAreSharedAndCachedForAMinute)
{
    StateContainer& state = window.state();
    AvailabilityNotifier& first = state.read(availabilityProvider(query()));
    // An equal query built from the same people in another order is the same holder.
    AvailabilityQuery again = query();
    again = AvailabilityQuery(again.weekStart, {ada.account().userId, ada.account().userId}, {});
    EXPECT_EQ(&state.read(availabilityProvider(again)), &first);
    auto watcher = watch(first);
    ASSERT_TRUE(test::pumpUntil([&] { return first.state().availability && !first.state().loading; }));
    EXPECT_EQ(requests("/api/v1/meetings/availability"), 1) << "two views of one query made one request";
    watcher.reset();
    ASSERT_TRUE(state.releaseIfUnheld(availabilityProvider(query())));

    // 59 s later the stored answer shows without asking.
    process.clock().advanceMs(59'000);
    AvailabilityNotifier& fresh = state.read(availabilityProvider(query()));
    watcher = watch(fresh);
    EXPECT_TRUE(fresh.state().availability);
    EXPECT_FALSE(fresh.state().loading);
    EXPECT_FALSE(fresh.startsLoading()) << "no request for a fresh answer";
    watcher.reset();
    ASSERT_TRUE(state.releaseIfUnheld(availabilityProvider(query())));

    // At 60 s it shows and is asked again at once.
    process.clock().advanceMs(1'000);
    AvailabilityNotifier& stale = state.read(availabilityProvider(query()));
    watcher = watch(stale);
    EXPECT_TRUE(stale.state().availability);
    EXPECT_TRUE(stale.state().loading);
    ASSERT_TRUE(test::pumpUntil([&] { return !stale.state().loading; }));
    EXPECT_EQ(requests("/api/v1/meetings/availability"), 2);

    // A calendar change empties the cache; the open view keeps its answer.
    session->inboxRouter().route(QStringLiteral("calendar.changed"), QString(), Json::object(), std::nullopt);
    EXPECT_TRUE(state.read(availabilityCacheProvider).state().entries.isEmpty());
    EXPECT_TRUE(stale.state().availability);
}

TEST_F(SchedulingState, AFailedRefreshKeepsTheAnswerAndSaysWhy)
{
    AvailabilityNotifier& view = window.state().read(availabilityProvider(query()));
    auto watcher = watch(view);
    ASSERT_TRUE(test::pumpUntil([&] { return view.state().availability && !view.state().loading; }));
    backend().overrideRoute("GET", QStringLiteral("/api/v1/meetings/availability"),
                            devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}}));
    test::waitForTask(view.load());
    EXPECT_TRUE(view.state().availability);
    EXPECT_FALSE(view.state().loading);
    ASSERT_TRUE(view.state().error);
    EXPECT_TRUE(view.state().error->contains(QStringLiteral("Failed to read availability")));
    test::waitForTask(view.load());
    EXPECT_EQ(view.state().error, std::nullopt) << "the next refresh clears it";
}

TEST_F(SchedulingState, ARefusedBookingSavePutsTheEarlierSettingsBack)
{
    BookingPageNotifier& page = window.state().read(bookingPageProvider);
    ASSERT_TRUE(test::pumpUntil([&] { return page.state().settings.has_value(); }));
    const BookingPageSettings before = *page.state().settings;

    BookingPageSettings longer = before;
    longer.durations = {30, 60};
    longer.enabled = true;
    EXPECT_TRUE(test::waitForTask(page.save(longer)));
    EXPECT_EQ(page.state().settings->durations, (QList<int>{30, 60}));
    EXPECT_FALSE(page.state().saving);

    // The stand-in refuses a length under five minutes; the page shows what it had.
    BookingPageSettings refused = *page.state().settings;
    refused.durations = {1};
    bool sawSaving = false;
    QObject context;
    QObject::connect(&page, &StateNotifierBase::changed, &context, [&] {
        sawSaving = sawSaving || (page.state().saving && page.state().settings == refused);
    });
    EXPECT_FALSE(test::waitForTask(page.save(refused)));
    EXPECT_TRUE(sawSaving) << "the new settings showed at once";
    EXPECT_EQ(page.state().settings->durations, (QList<int>{30, 60}));
    EXPECT_FALSE(page.state().saving);
    EXPECT_TRUE(page.state().error);
}

TEST_F(SchedulingState, HiddenBusyReadsEveryPageAndStoresTheWholeSet)
{
    hideOnBackend(7 * 200 - 5);
    BusyHiddenNotifier& busy = window.state().read(busyHiddenProvider);
    ASSERT_TRUE(test::pumpUntil([&] { return busy.state().hidden.size() == 7 * 200 - 5; }));
    EXPECT_TRUE(busy.state().loaded);
    EXPECT_EQ(requests("/api/v1/calendar/busy/hidden"), 7);
    ASSERT_TRUE(test::pumpUntil([&] {
        const std::optional<Json> stored = snapshot();
        return stored && stored->size() == 7 * 200 - 5;
    }));
    EXPECT_EQ(busyHiddenFromJson(*snapshot()), busy.state().hidden);
}

TEST_F(SchedulingState, HiddenBusyKeepsTheLocalCopyWhenTheFirstPageFails)
{
    const QSet<HiddenBusyBlock> local{{QStringLiteral("m1"), QStringLiteral("meeting")}};
    test::waitForTask(CurrencyCacheHelper::of(*session).save(QString::fromLatin1(BusyHiddenNotifier::kSnapshotKey),
                                                             busyHiddenToJson(local)));
    hideOnBackend(3);
    devbackend::ScriptedAnswer down = devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}});
    down.times = 0;
    backend().overrideRoute("GET", QStringLiteral("/api/v1/calendar/busy/hidden"), down);
    BusyHiddenNotifier& busy = window.state().read(busyHiddenProvider);
    test::waitForTask(busy.hydrate());
    test::waitForTask(busy.load());
    EXPECT_EQ(busy.state().hidden, local);
    EXPECT_TRUE(busy.state().loaded);
    EXPECT_EQ(busyHiddenFromJson(*snapshot()), local);
}

TEST_F(SchedulingState, HiddenBusyCutShortByItsBoundAddsToWhatItKnewAndStoresNothing)
{
    // One block past a bound of three pages, and a local copy holding a block the pages never reach.
    CurrencyCacheHelper& snapshots = CurrencyCacheHelper::of(*session);
    const QSet<HiddenBusyBlock> local{{QStringLiteral("only-here"), QStringLiteral("meeting")}};
    test::waitForTask(snapshots.save(QString::fromLatin1(BusyHiddenNotifier::kSnapshotKey), busyHiddenToJson(local)));
    hideOnBackend(3 * 200 + 1);
    BusyHiddenNotifier busy(&ScheduledCallService::of(*session), &snapshots, 3);
    test::waitForTask(busy.hydrate());
    test::waitForTask(busy.load());
    EXPECT_EQ(busy.state().hidden.size(), 3 * 200 + 1);
    EXPECT_TRUE(busy.state().hidden.contains(*local.begin()));
    EXPECT_FALSE(busy.state().hidden.contains(HiddenBusyBlock{QStringLiteral("ev-600"), QStringLiteral("google")}));
    EXPECT_EQ(busyHiddenFromJson(*snapshot()), local) << "a partial set is not stored";
}

// The window closes while the first of two pages is out: its answer reads nothing of the freed
// holder (under valgrind: no invalid read) and no second page is asked for.
TEST_F(SchedulingState, HiddenBusyPagesStopWithTheirHolder)
{
    hideOnBackend(200 + 5);
    backend().holdAnswers("GET", QStringLiteral("/api/v1/calendar/busy/hidden"));
    auto busy = std::make_unique<BusyHiddenNotifier>(&ScheduledCallService::of(*session), nullptr, 3);
    ASSERT_TRUE(test::pumpUntil([&] { return backend().heldCount() == 1; }));
    busy.reset();
    backend().stopHolding();
    test::settleRequests();
    test::drainEvents(20);
    EXPECT_EQ(requests("/api/v1/calendar/busy/hidden"), 1);
}

TEST_F(SchedulingState, HiddenToggles)
{
    BusyHiddenNotifier& busy = window.state().read(busyHiddenProvider);
    ASSERT_TRUE(test::pumpUntil([&] { return busy.state().loaded; }));
    const HiddenBusyBlock standup{QStringLiteral("standup"), QStringLiteral("meeting")};
    const HiddenBusyBlock review{QStringLiteral("review"), QStringLiteral("task")};
    EXPECT_TRUE(test::waitForTask(busy.setHidden(standup, true)));
    ASSERT_TRUE(test::pumpUntil([&] {
        const std::optional<Json> stored = snapshot();
        return stored && busyHiddenFromJson(*stored) == QSet<HiddenBusyBlock>{standup};
    }));

    // A second toggle of an event in flight is not applied, and says so.
    backend().holdAnswers("PUT", QStringLiteral("/api/v1/calendar/busy/hidden"));
    std::optional<bool> first;
    spawn([](BusyHiddenNotifier& holder, HiddenBusyBlock key, std::optional<bool>& out) -> QCoro::Task<void> {
        out = co_await holder.setHidden(key, false);
    }(busy, standup, first), "first toggle");
    ASSERT_TRUE(test::pumpUntil([&] { return backend().heldCount() == 1; }));
    EXPECT_FALSE(busy.state().hidden.contains(standup)) << "shown at once";
    EXPECT_FALSE(test::waitForTask(busy.setHidden(standup, true)));
    EXPECT_FALSE(busy.state().hidden.contains(standup));
    backend().stopHolding();
    ASSERT_TRUE(test::pumpUntil([&] { return first.has_value(); }));
    EXPECT_TRUE(*first);
    ASSERT_TRUE(test::pumpUntil([&] { return busyHiddenFromJson(*snapshot()).isEmpty(); }));

    // A refused toggle puts the switch back, is thrown on, and leaves the local copy as it was.
    backend().overrideRoute("PUT", QStringLiteral("/api/v1/calendar/busy/hidden"),
                            devbackend::ScriptedAnswer::json(403, Json{{"detail", "Not yours"}}));
    EXPECT_THROW(test::waitForTask(busy.setHidden(review, true)), CommandRefusal);
    EXPECT_FALSE(busy.state().hidden.contains(review));
    EXPECT_FALSE(busy.state().saving.contains(review));
    EXPECT_TRUE(busyHiddenFromJson(*snapshot()).isEmpty());
}

TEST_F(SchedulingState, InvitesFollowTheirMeetingsEventsOnly)
{
    MeetingInvitesNotifier& invites = window.state().read(meetingInvitesProvider(QStringLiteral("m-1")));
    auto watcher = watch(invites);
    test::waitForTask(invites.load());
    EXPECT_EQ(invites.state(), std::nullopt) << "an unknown meeting reads as nothing";
    const auto route = [this](Json data) {
        session->inboxRouter().route(QStringLiteral("meetings.invites"), QString(), std::move(data), std::nullopt);
    };
    route(Json{{"scheduled_call_id", "m-2"}, {"invites", Json::array({Json{{"email", "a@x.io"}}})}});
    EXPECT_EQ(invites.state(), std::nullopt);
    route(Json{{"scheduled_call_id", "m-1"}, {"invites", "none"}});
    EXPECT_EQ(invites.state(), std::nullopt);
    route(Json{{"scheduled_call_id", "m-1"}, {"invites", Json::array({Json{{"email", "a@x.io"}, {"state", "sent"}}})}});
    ASSERT_TRUE(invites.state());
    ASSERT_EQ(invites.state()->size(), 1);
    EXPECT_EQ(invites.state()->at(0).state, InviteState::sent);
}

} // namespace
} // namespace tolvik
