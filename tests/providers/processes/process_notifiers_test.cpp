#include "providers/processes/process_notifiers.h"

#include "providers/presence/presence_providers.h"
#include "providers/processes/process_providers.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "services/processes/process_events_service.h"

#include "dev_backend.h"
#include "tasks/process_routes.h"
#include "store.h"
#include "services/processes/process_service.h"
#include "support/pump_until.h"
#include "support/fixtures/search_stand_in.h"
#include "support/wait_for_task.h"
#include "utils/async/completer.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"
#include "services/auth/process_sign_in.h"
#include "services/backend/backend_json_client.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QTemporaryDir>

#include <memory>

namespace tolvik {

// A hand-driven signal stream and gateway open hook.
struct ProcessTestFeed
{
    std::vector<std::function<void(ProcessSignal)>> sinks;
    std::vector<std::function<void()>> opens;

    ProcessSignalSource source()
    {
        return [this](std::function<void(ProcessSignal)> sink) {
            sinks.push_back(std::move(sink));
            return std::function<void()>([] {});
        };
    }
    GatewayConnectHook hook()
    {
        return [this](std::function<void()> callback) {
            opens.push_back(std::move(callback));
            return std::function<void()>([] {});
        };
    }
    void send(ProcessSignal signal)
    {
        for (auto& sink : sinks)
            sink(signal);
    }
};

namespace {

QStringList processTestIds(const QList<ProcessDocument>& list)
{
    QStringList ids;
    for (const ProcessDocument& process : list)
        ids << process.id;
    return ids;
}

} // namespace

class ProcessNotifiersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        team = standIn->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), standIn.user.userId);
        room = standIn->createRoom(QStringLiteral("group"), QStringLiteral("Launch"), team, standIn.user.userId,
                                   {standIn.user.userId});
        put("p-a", {});
        put("p-b", {});
        put("p-room", Json::array({Json{{"subject", "room"}, {"subject_id", room.toStdString()}}}));
        devbackend::standInPutProcessTask(standIn->store(), QStringLiteral("t1"), {QStringLiteral("goal")}, team);
    }

    void put(const char* id, Json followers)
    {
        devbackend::standInPutProcess(standIn->store(),
                                      Json{{"id", id}, {"title", id}, {"team_id", team.toStdString()},
                                           {"owner_id", standIn.user.userId.toStdString()},
                                           {"followed_by", followers.is_null() ? Json::array() : followers}});
    }

    std::unique_ptr<ProcessesForWorkNotifier> workHolder(const ProcessWork& work,
                                                         ProcessesForWorkNotifier::CacheRead read = {})
    {
        auto holder = std::make_unique<ProcessesForWorkNotifier>(work, standIn.user.userId, &service, feed.source(),
                                                                 feed.hook(), std::move(read));
        EXPECT_TRUE(test::pumpUntil([&] { return holder->state().value.has_value(); }));
        return holder;
    }

    test::SearchStandIn standIn;
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    ProcessService service{std::make_unique<BackendJsonClient>(process_sign_in::tokenSource()),
                           [this]() -> Preferences& { return prefs; }};
    ProcessTestFeed feed;
    QString team;
    QString room;
};

TEST_F(ProcessNotifiersTest, FollowThroughTheRoomLinksDirectlyAndEndsLastOnce)
{
    standIn->store().setMeta(QStringLiteral("task_room:t1"), room);
    put("p-team", Json::array({Json{{"subject", "team"}, {"subject_id", team.toStdString()}}}));
    const ProcessWork work = ProcessWork::forTask(QStringLiteral("t1"));
    auto holder = workHolder(work);
    ASSERT_EQ(processTestIds(holder->state().value->follows), (QStringList{QStringLiteral("p-team"), QStringLiteral("p-room")}));
    const ProcessDocument throughRoom = holder->state().value->follows[1];
    EXPECT_EQ(throughRoom.via, QStringLiteral("room"));

    test::waitForTask(holder->follow(throughRoom));
    const QList<ProcessDocument> follows = holder->state().value->follows;
    EXPECT_EQ(processTestIds(follows), (QStringList{QStringLiteral("p-team"), QStringLiteral("p-room")}));
    EXPECT_EQ(follows.last().via, QStringLiteral("task"));
    EXPECT_EQ(follows.last().linkedSubjectId, QStringLiteral("t1"));
    EXPECT_TRUE(holder->state().busy.isEmpty());
    EXPECT_EQ(service.readCache(standIn.user.userId, work), holder->state().value) << "a success is cached";
    const QString links = QStringLiteral("/api/v1/processes/p-room/links");
    ASSERT_EQ(standIn->requestsTo(links, "POST").size(), 1);
    EXPECT_EQ(Json::parse(standIn->requestsTo(links, "POST").last().body.toStdString()), (Json{{"task_id", "t1"}}));

    // Followed directly now: a second follow sends nothing.
    test::waitForTask(holder->follow(follows.last()));
    EXPECT_EQ(standIn->requestsTo(links, "POST").size(), 1);
}

TEST_F(ProcessNotifiersTest, AFailedUnfollowGoesBackInPlaceWithItsErrorAndSparesAConcurrentSuccess)
{
    put("p-c", Json::array({Json{{"subject", "room"}, {"subject_id", room.toStdString()}}}));
    put("p-d", Json::array({Json{{"subject", "room"}, {"subject_id", room.toStdString()}}}));
    auto holder = workHolder(ProcessWork::forRoom(room));
    ASSERT_EQ(processTestIds(holder->state().value->follows),
              (QStringList{QStringLiteral("p-d"), QStringLiteral("p-c"), QStringLiteral("p-room")}));

    // p-c's removal fails late; p-room's removal, started after it, succeeds first.
    devbackend::ScriptedAnswer refusal = devbackend::ScriptedAnswer::json(409, Json{{"detail", "Locked by a run"}});
    refusal.delayMs = 200;
    standIn->overrideRoute("DELETE", QStringLiteral("/api/v1/processes/p-c/links"), refusal);
    const ProcessDocument c = holder->state().value->follows[1];
    const ProcessDocument r = holder->state().value->follows[2];
    auto failing = holder->unfollow(c);
    EXPECT_TRUE(holder->state().busy.contains(QStringLiteral("p-c")));
    test::waitForTask(holder->unfollow(r));
    EXPECT_EQ(processTestIds(holder->state().value->follows), QStringList{QStringLiteral("p-d")});
    test::waitForTask(std::move(failing));

    const ProcessesForWork value = *holder->state().value;
    EXPECT_EQ(processTestIds(value.follows), (QStringList{QStringLiteral("p-d"), QStringLiteral("p-c")}))
        << "p-c is back where it was; p-room's removal stands";
    EXPECT_FALSE(processTestIds(value.team).contains(QStringLiteral("p-c")));
    EXPECT_TRUE(processTestIds(value.team).contains(QStringLiteral("p-room")));
    EXPECT_EQ(holder->state().errorOf(QStringLiteral("p-c")), QStringLiteral("Locked by a run"));
    EXPECT_TRUE(holder->state().busy.isEmpty());
}

TEST_F(ProcessNotifiersTest, SignalsTouchTheWorkItsParentsAndWhatCarriesItsLinks)
{
    auto holder = workHolder(ProcessWork::forTask(QStringLiteral("t1"), {QStringLiteral("goal")}));
    const struct
    {
        ProcessSignal signal;
        bool touches;
    } cases[] = {
        {{{}, QStringLiteral("t1"), {}, {}}, true},
        {{{}, QStringLiteral("goal"), {}, {}}, true},
        {{{}, QStringLiteral("other"), {}, {}}, false},
        {{{}, {}, room, {}}, false},
        {{{}, {}, {}, QStringLiteral("any-team")}, true},
        {{QStringLiteral("p-a"), {}, {}, {}}, true},
        {{QStringLiteral("unknown-doc"), {}, {}, {}}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(holder->touches(c.signal), c.touches);

    const qsizetype loads = standIn->requestsTo(QStringLiteral("/api/v1/processes/for-work"), "GET").size();
    feed.send(ProcessSignal{{}, QStringLiteral("goal"), {}, {}});
    EXPECT_TRUE(test::pumpUntil(
        [&] { return standIn->requestsTo(QStringLiteral("/api/v1/processes/for-work"), "GET").size() == loads + 1; }));
    feed.send(ProcessSignal{{}, QStringLiteral("other"), {}, {}});
    for (auto& open : feed.opens)
        open();
    EXPECT_TRUE(test::pumpUntil(
        [&] { return standIn->requestsTo(QStringLiteral("/api/v1/processes/for-work"), "GET").size() == loads + 2; }))
        << "a gateway opening reloads; an untouched signal does not";
}

TEST_F(ProcessNotifiersTest, ACacheEntryArrivingAfterTheFirstAnswerIsNotPainted)
{
    const ProcessWork work = ProcessWork::forRoom(room);
    auto cached = std::make_shared<Completer<std::optional<ProcessesForWork>>>();
    auto holder = workHolder(work, [cached] { return cached->task(); });
    const ProcessesForWork fromServer = *holder->state().value;
    cached->complete(ProcessesForWork{{}, {}});
    test::drainEvents();
    EXPECT_EQ(holder->state().value, fromServer);

    // Painted first when it comes before the answer.
    service.writeCache(standIn.user.userId, work, ProcessesForWork{});
    ProcessesForWorkNotifier early(work, standIn.user.userId, &service, feed.source(), feed.hook());
    EXPECT_EQ(early.state().value, ProcessesForWork{});
    EXPECT_TRUE(test::pumpUntil([&] { return early.state().value == fromServer; }));
}

TEST_F(ProcessNotifiersTest, DetailLinksOnceUnlinksWithRollbackAndGuardsTheDescription)
{
    ProcessDetailNotifier detail(QStringLiteral("p-room"), &service, feed.source(), feed.hook());
    ASSERT_TRUE(test::pumpUntil([&] { return !detail.state().loading; }));
    ASSERT_TRUE(detail.state().process);

    const ProcessFollower roomFollower{ProcessSubject::room, room, std::nullopt};
    const qsizetype links = standIn->requestsTo(QStringLiteral("/api/v1/processes/p-room/links"), "POST").size();
    test::waitForTask(detail.link(roomFollower));
    EXPECT_EQ(standIn->requestsTo(QStringLiteral("/api/v1/processes/p-room/links"), "POST").size(), links)
        << "a follower already shown is not linked again";

    // Two changes at once: the team link succeeds, the room unlink fails and only the room comes back.
    devbackend::ScriptedAnswer refusal = devbackend::ScriptedAnswer::json(500, Json{{"detail", "Backend down"}});
    refusal.delayMs = 200;
    standIn->overrideRoute("DELETE", QStringLiteral("/api/v1/processes/p-room/links"), refusal);
    auto failing = detail.unlink(roomFollower);
    EXPECT_TRUE(detail.state().busy.contains(roomFollower.key()));
    test::waitForTask(detail.link(ProcessFollower{ProcessSubject::team, team, QStringLiteral("Workspace")}));
    test::waitForTask(std::move(failing));
    ASSERT_TRUE(detail.state().process);
    const QList<ProcessFollower> followers = detail.state().process->followedBy;
    ASSERT_EQ(followers.size(), 2);
    EXPECT_EQ(followers[0].subject, ProcessSubject::room);
    EXPECT_EQ(followers[1].subject, ProcessSubject::team);
    EXPECT_EQ(detail.state().error, QStringLiteral("Backend down"));

    EXPECT_FALSE(test::waitForTask(detail.setDescription(QStringLiteral("   "))));
    auto saving = detail.setDescription(QStringLiteral(" Use it for launches "));
    EXPECT_FALSE(test::waitForTask(detail.setDescription(QStringLiteral("second")))) << "one save at a time";
    EXPECT_TRUE(test::waitForTask(std::move(saving)));
    EXPECT_EQ(detail.state().process->description, QStringLiteral("Use it for launches"));
    EXPECT_EQ(detail.state().process->followedBy, followers) << "the followers shown are kept";
    EXPECT_FALSE(detail.state().error);

    ProcessDetailNotifier gone(QStringLiteral("deleted"), &service, feed.source(), feed.hook());
    ASSERT_TRUE(test::pumpUntil([&] { return !gone.state().loading; }));
    EXPECT_FALSE(gone.state().process);
    EXPECT_FALSE(gone.state().failed);
}

TEST(ProcessRestoreEntriesTest, PutsOnlyTheFailedEntryBackBesideItsNeighbour)
{
    const auto same = [](const QString& a, const QString& b) { return a == b; };
    const auto is = [](QString key) { return [key](const QString& item) { return item == key; }; };
    const QList<QString> before{"a", "b", "c"};
    EXPECT_EQ(restoreEntries(before, QList<QString>{"a", "c", "x"}, is("b"), same), (QList<QString>{"a", "b", "c", "x"}));
    EXPECT_EQ(restoreEntries(before, QList<QString>{"c"}, is("b"), same), (QList<QString>{"b", "c"}));
    EXPECT_EQ(restoreEntries(before, QList<QString>{"a", "b", "c", "d"}, is("d"), same), (QList<QString>{"a", "b", "c"}));
}

} // namespace tolvik

namespace tolvik {

namespace {

inline const Provider<ValueNotifier<std::optional<QString>>> processProvidersTestUser{
    "processProvidersTestUser", [](StateContainer&) { return std::make_unique<ValueNotifier<std::optional<QString>>>(); }};

} // namespace

TEST_F(ProcessNotifiersTest, HoldersFollowTheSignedInUserAndTheLastOneReleasesTheInbox)
{
    QStringList listened;
    int stops = 0;
    ProcessEventsService events([&](const QString& user, ProcessEventsService::Handler) {
        listened << user;
        return std::function<void()>([&stops] { ++stops; });
    });
    StateContainer root;
    StateContainer scope(root, {
                                   ownUserIdProvider.overrideWith([](Watch& w) { return w.watch(processProvidersTestUser); }),
                                   processServiceProvider.overrideWithValue(&service),
                                   processEventsServiceProvider.overrideWithValue(&events),
                                   processGatewayOpenProvider.overrideWithValue(ProcessGatewayOpen::of(feed.hook())),
                                   processSignalsProvider.inScope(),
                                   processesForWorkProvider.inScope(),
                               });
    scope.read(processProvidersTestUser).setState(standIn.user.userId);
    const ProcessWork work = ProcessWork::forRoom(room);
    auto watcher = std::make_unique<QObject>();
    QPointer<ProcessesForWorkNotifier> first(&scope.read(processesForWorkProvider(work)));
    listen(*first, watcher.get(), [](const ProcessesForWorkState&) {});
    EXPECT_EQ(listened, QStringList{standIn.user.userId});
    ASSERT_TRUE(test::pumpUntil([&] { return first && first->state().value.has_value(); }));

    scope.read(processProvidersTestUser).setState(QStringLiteral("someone-else"));
    ASSERT_TRUE(test::pumpUntil([&] { return !first; })) << "another user's holder is dropped";
    ProcessesForWorkNotifier& second = scope.read(processesForWorkProvider(work));
    listen(second, watcher.get(), [](const ProcessesForWorkState&) {});
    EXPECT_EQ(listened.last(), QStringLiteral("someone-else"));
    test::drainEvents();
    EXPECT_TRUE(events.isListening());

    watcher.reset();
    ASSERT_TRUE(test::pumpUntil([&] { return !events.isListening(); })) << "the last holder's release stops the inbox";
    ASSERT_TRUE(test::pumpUntil([&] {
        return standIn->requestsTo(QStringLiteral("/api/v1/processes/for-work"), "GET").size() >= 2;
    }));
    test::drainEvents();
}

} // namespace tolvik
