#include "api_context.h"
#include "providers/features/workspace_source.h"
#include "providers/room_info/room_ways_in_provider.h"
#include "providers/room_info/ways_in_lookups.h"
#include "services/auth_http/send_withheld_exception.h"
#include "providers/state/state_container.h"
#include "services/ways_in/ways_in_service.h"
#include "store.h"
#include "support/fixtures/contacts_backend_fixture.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace tolvik {

namespace {

// "me" owns the Acme workspace and its room "Sales".
class RoomWaysInTest : public ::testing::Test, protected test::ContactsBackendSession
{
protected:
    void SetUp() override
    {
        acme = backend->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), me.userId);
        room = backend->createRoom(QStringLiteral("group"), QStringLiteral("Sales"), acme, me.userId, {me.userId});
    }

    std::unique_ptr<RoomWaysInNotifier> loadedHolder()
    {
        auto holder = std::make_unique<RoomWaysInNotifier>(room, &service, me.userId);
        test::waitForTask(holder->load());
        return holder;
    }

    QString sourcesPath() const { return QStringLiteral("/api/v1/event-sources"); }
    QString sourcePath(const QString& id, const char* action) const
    {
        return sourcesPath() + QLatin1Char('/') + id + QLatin1Char('/') + QLatin1String(action);
    }
    QString intakePath() const { return QStringLiteral("/api/v1/chats/") + room + QStringLiteral("/intake"); }

    Json sourceWire(const char* id, const char* slug, bool canManage = true) const
    {
        return Json{{"id", id}, {"slug", slug}, {"room_id", room.toStdString()}, {"can_manage", canManage}};
    }

    QStringList ids(const RoomWaysInNotifier& holder) const
    {
        QStringList out;
        for (const EventSource& source : holder.state().sources.value_or(QList<EventSource>()))
            out << source.id;
        return out;
    }

    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    WaysInService service{tokens(), nullptr, nullptr, &prefs};
    QString acme, room;
};


TEST_F(RoomWaysInTest, TheSnapshotShowsFirstAndAFailedRefreshKeepsIt)
{
    EventSource cached = EventSource::fromJson(sourceWire("cached", "hook-cached00"));
    service.writeCache(me.userId, room,
                       WaysInSnapshot{RoomIntake{room, {IntakeAddress{QStringLiteral("old"), QStringLiteral("old@x.io"), {}}}},
                                      QList<EventSource>{cached}});
    backend->overrideRoute("GET", sourcesPath(), devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}}));

    RoomWaysInNotifier holder(room, &service, me.userId);
    QCoro::Task<void> loading = holder.load();
    EXPECT_EQ(ids(holder), QStringList{QStringLiteral("cached")}) << "the snapshot shows before any answer";
    EXPECT_EQ(holder.state().intake->addresses.size(), 1);
    EXPECT_FALSE(holder.state().loadFailed);

    test::waitForTask(std::move(loading));
    EXPECT_EQ(ids(holder), QStringList{QStringLiteral("cached")}) << "the failed list keeps what was shown";
    EXPECT_TRUE(holder.state().intake->addresses.isEmpty()) << "the fetched intake replaces the cached one";
    EXPECT_TRUE(holder.state().loadFailed);

    test::waitForTask(holder.refreshWaysIn());
    EXPECT_FALSE(holder.state().loadFailed);
    EXPECT_TRUE(holder.state().sources->isEmpty());
    EXPECT_TRUE(service.readCache(me.userId, room)->sources->isEmpty()) << "the settled lists are cached";

    // Filled by a refresh already: a snapshot read later is not applied.
    service.writeCache(me.userId, room, WaysInSnapshot{std::nullopt, QList<EventSource>{cached}});
    QCoro::Task<void> again = holder.load();
    EXPECT_TRUE(holder.state().sources->isEmpty());
    test::waitForTask(std::move(again));
}

TEST_F(RoomWaysInTest, ANewWebhookRevealsItsUrlOnlyInMemory)
{
    auto holder = loadedHolder();
    QCoro::Task<void> creating = holder->createWebhook();
    EXPECT_TRUE(holder->state().isBusy(kWaysInNewHook));
    test::waitForTask(std::move(creating));

    ASSERT_EQ(holder->state().sources->size(), 1);
    const EventSource created = holder->state().sources->first();
    EXPECT_EQ(created.displayName, QStringLiteral("Webhook"));
    EXPECT_TRUE(created.slug.startsWith(QLatin1String("hook-")));
    EXPECT_TRUE(created.accepting) << "placed again as the rotation answered";
    const QString hookUrl = holder->state().hookUrls.value(created.id);
    EXPECT_TRUE(hookUrl.contains(created.id));
    EXPECT_TRUE(holder->state().busy.isEmpty());
    EXPECT_TRUE(holder->state().errors.isEmpty());

    const QString stored = *prefs.getString(WaysInService::cacheKey(me.userId, room));
    EXPECT_TRUE(stored.contains(created.id));
    EXPECT_FALSE(stored.contains(hookUrl)) << "the secret URL never reaches the snapshot";
}

TEST_F(RoomWaysInTest, CreationFailuresStopWhereTheyHappen)
{
    auto holder = loadedHolder();
    backend->overrideRoute("POST", sourcesPath(),
                           devbackend::ScriptedAnswer::json(500, Json{{"error", {{"message", "Sources are paused."}}}}));
    test::waitForTask(holder->createWebhook());
    EXPECT_EQ(holder->state().errors.value(kWaysInNewHook), QStringLiteral("Sources are paused."));
    EXPECT_TRUE(holder->state().sources->isEmpty());

    // Created, but the new source is unknown to the token route: it stays first, off, with the error under its id.
    holder = loadedHolder();
    test::waitForTask(holder->createWebhook());
    backend->overrideRoute("POST", sourcesPath(),
                           devbackend::ScriptedAnswer::json(201, Json{{"source", sourceWire("ghost", "hook-ghost000")}}));
    test::waitForTask(holder->createWebhook());
    EXPECT_EQ(ids(*holder).value(0), QStringLiteral("ghost"));
    EXPECT_EQ(ids(*holder).size(), 2);
    EXPECT_FALSE(holder->state().sources->first().accepting);
    EXPECT_EQ(holder->state().errors.value(QStringLiteral("ghost")), QStringLiteral("Event source not found"));
    EXPECT_FALSE(holder->state().hookUrls.contains(QStringLiteral("ghost")));
    EXPECT_FALSE(holder->state().errors.contains(kWaysInNewHook)) << "the old error went when the next try started";
}

TEST_F(RoomWaysInTest, FormsGetTheDefaultFormAndSaveTheirEdits)
{
    auto holder = loadedHolder();
    test::waitForTask(holder->createForm(QStringLiteral("Sales form")));
    ASSERT_EQ(holder->state().sources->size(), 1);
    const EventSource form = holder->state().sources->first();
    EXPECT_EQ(form.displayName, QStringLiteral("Sales form"));
    EXPECT_EQ(form.form(), defaultFormSettings(QStringLiteral("Sales form")));
    EXPECT_TRUE(form.accepting);
    EXPECT_EQ(sourceKind(form), SourceKind::form);

    SourceFormSettings edited = *form.form();
    edited.fields[1] = edited.fields[1].copyWith(std::nullopt, QStringLiteral("Work email"));
    const std::optional<SourceFormSettings> cleaned = normalizeForm(edited);
    ASSERT_TRUE(cleaned);
    EXPECT_TRUE(test::waitForTask(holder->saveForm(form, *cleaned)));
    const EventSource saved = holder->state().sources->first();
    EXPECT_EQ(saved.form()->fields[1].key, QStringLiteral("work_email"));
    EXPECT_EQ(saved.form()->refs, QStringList{QStringLiteral("email:{body.work_email}")});

    backend->overrideRoute("PUT", sourcePath(form.id, "settings"),
                           devbackend::ScriptedAnswer::json(403, Json{{"error", {{"message", "Not yours."}}}}));
    EXPECT_FALSE(test::waitForTask(holder->saveForm(saved, defaultFormSettings(QStringLiteral("X")))));
    EXPECT_EQ(holder->state().errors.value(form.id), QStringLiteral("Not yours."));
}

TEST_F(RoomWaysInTest, NotifyIsShownAtOnceAndPutBackWhenRefused)
{
    auto holder = loadedHolder();
    test::waitForTask(holder->createWebhook());
    const EventSource source = holder->state().sources->first();
    backend->overrideRoute("PUT", sourcePath(source.id, "settings"),
                           devbackend::ScriptedAnswer::json(500, Json{{"error", {{"message", "Try later."}}}}));
    QCoro::Task<void> switching = holder->setNotify(source, true);
    EXPECT_TRUE(holder->state().sources->first().notify());
    EXPECT_TRUE(holder->state().isBusy(source.id));
    test::waitForTask(std::move(switching));
    EXPECT_FALSE(holder->state().sources->first().notify());
    EXPECT_EQ(holder->state().errors.value(source.id), QStringLiteral("Try later."));

    test::waitForTask(holder->setNotify(source, true));
    EXPECT_TRUE(holder->state().sources->first().notify());
    EXPECT_FALSE(holder->state().errors.contains(source.id));
}

TEST_F(RoomWaysInTest, TheGitHubRouteUsesTheLastManagedSourceAndStopsUnderItsItem)
{
    backend->overrideRoute("GET", sourcesPath(),
                           devbackend::ScriptedAnswer::json(200, Json{{"items", Json::array({sourceWire("g1", "github"),
                                                                                           sourceWire("g2", "github", false)})}}));
    auto holder = loadedHolder();
    backend->overrideRoute("POST", sourcePath(QStringLiteral("g1"), "token"),
                           devbackend::ScriptedAnswer::json(200, Json{{"source", sourceWire("g1", "github")},
                                                                      {"hook_url", "https://in.tolvik.io/g1/secret"}}));
    test::waitForTask(holder->routeGitHubHere());
    EXPECT_EQ(backend->requestsTo(sourcePath(QStringLiteral("g1"), "token")).size(), 1);
    EXPECT_TRUE(backend->requestsTo(sourcesPath(), "POST").isEmpty());
    EXPECT_TRUE(holder->state().hookUrls.isEmpty()) << "the route's URL is not kept";

    // None that can be managed: a new "github" source is made and turned on.
    holder = loadedHolder();
    test::waitForTask(holder->routeGitHubHere());
    ASSERT_EQ(backend->requestsTo(sourcesPath(), "POST").size(), 1);
    const EventSource route = holder->state().sources->first();
    EXPECT_EQ(route.slug, QStringLiteral("github"));
    EXPECT_EQ(route.displayName, QStringLiteral("GitHub"));
    EXPECT_TRUE(route.accepting);
    EXPECT_EQ(sourceKind(route), SourceKind::github);

    test::waitForTask(holder->rotate(route));
    EXPECT_TRUE(holder->state().hookUrls.contains(route.id));
    QCoro::Task<void> stopping = holder->disable(route, kWaysInGitHub);
    EXPECT_TRUE(holder->state().isBusy(kWaysInGitHub));
    EXPECT_FALSE(holder->state().isBusy(route.id));
    test::waitForTask(std::move(stopping));
    EXPECT_FALSE(holder->state().sources->first().accepting);
    EXPECT_FALSE(holder->state().hookUrls.contains(route.id));
    EXPECT_TRUE(holder->state().busy.isEmpty());
}

TEST_F(RoomWaysInTest, IntakeBindsAndReleaseLeavesNoAddress)
{
    devbackend::standInPutMailAddress(
        backend->store(), Json{{"address_id", "addr-1"}, {"address", "desk@acme.io"},
                               {"managers", Json::array({me.userId.toStdString()})}});
    auto holder = loadedHolder();
    EXPECT_TRUE(test::waitForTask(holder->bindIntake(QStringLiteral("addr-1"))));
    EXPECT_EQ(holder->state().intake->addresses.value(0).address, QStringLiteral("desk@acme.io"));
    EXPECT_FALSE(test::waitForTask(holder->bindIntake(QStringLiteral("addr-unknown"))));
    EXPECT_TRUE(holder->state().errors.contains(kWaysInIntake));

    backend->overrideRoute("PUT", intakePath(),
                           devbackend::ScriptedAnswer::json(200, Json::parse(R"({"room_id": "x", "addresses": [
                               {"address_id": "addr-1", "address": "desk@acme.io"}]})")));
    test::waitForTask(holder->releaseIntake());
    EXPECT_TRUE(holder->state().intake->addresses.isEmpty());
    EXPECT_EQ(holder->state().intake->roomId, room);
    EXPECT_TRUE(service.readCache(me.userId, room)->intake->addresses.isEmpty());
}

TEST_F(RoomWaysInTest, AHolderDisposedMidCreationStillFinishesOnTheServer)
{
    auto holder = loadedHolder();
    QCoro::Task<void> creating = holder->createWebhook();
    holder->dispose();
    holder.reset();
    test::waitForTask(std::move(creating));

    const QList<EventSource> onServer = test::waitForTask(service.listRoomSources(room));
    ASSERT_EQ(onServer.size(), 1);
    EXPECT_EQ(onServer[0].tokenVersion, 1) << "its URL was made";
    EXPECT_TRUE(service.readCache(me.userId, room)->sources->isEmpty()) << "nothing placed after the holder went";

    auto next = loadedHolder();
    EXPECT_EQ(ids(*next), QStringList{onServer[0].id});
    EXPECT_TRUE(next->state().hookUrls.isEmpty());
}

TEST_F(RoomWaysInTest, TheFamilyMakesAFreshHolderForAnotherUser)
{
    StateContainer container;
    StateContainer scope(container, {waysInServiceProvider.overrideWith([this](StateContainer&) {
                                         return std::make_unique<AccountServiceNotifier<WaysInService>>(&service);
                                     }),
                                     roomWaysInProvider.inScope()});
    QPointer<RoomWaysInNotifier> first = &scope.read(roomWaysInProvider(room));
    EXPECT_EQ(first->userId(), QString());
    ASSERT_TRUE(test::pumpUntil([&] { return backend->requestsTo(intakePath()).size() == 1; }));

    container.read(workspaceSourceProvider).setSnapshot(WorkspaceSnapshot{me.userId});
    ASSERT_TRUE(test::pumpUntil([&] { return !first || first->isDisposed(); }));
    RoomWaysInNotifier& second = scope.read(roomWaysInProvider(room));
    EXPECT_EQ(second.userId(), me.userId);
    ASSERT_TRUE(test::pumpUntil([&] { return second.state().sources.has_value(); }));
}

// The rows' look-ups ask the service the window holds when they are made, and fail once the window
// is gone rather than reaching a dead one.
TEST_F(RoomWaysInTest, LookupsAskTheWindowsServiceAndFailOnceItClosed)
{
    StateContainer container;
    auto scope = std::make_unique<StateContainer>(
        container, std::vector{waysInServiceProvider.overrideWith([this](StateContainer&) {
            return std::make_unique<AccountServiceNotifier<WaysInService>>(&service);
        })});
    const WaysInLookups lookups = waysInLookups(*scope);
    // This service has no GitHub client: its refusal is what the look-up answers.
    EXPECT_THROW(test::waitForTask(lookups.githubInstallations(acme)), NotSignedInException);
    backend->clearRequestLog();
    try {
        test::waitForTask(lookups.hostedMailOffer(acme));
    } catch (const std::exception&) {
        // whatever the stand-in offers; only that it was asked matters here
    }
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/mail/nylas/config")).size(), 1);

    scope.reset();
    backend->clearRequestLog();
    EXPECT_THROW(test::waitForTask(lookups.githubInstallations(acme)), std::runtime_error);
    EXPECT_THROW(test::waitForTask(lookups.intakeCandidates()), std::runtime_error);
    EXPECT_TRUE(backend->requestLog().isEmpty());
}

} // namespace

} // namespace tolvik
