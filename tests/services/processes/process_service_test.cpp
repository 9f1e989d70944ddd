#include "services/processes/process_service.h"

#include "dev_backend.h"
#include "http_message.h"
#include "tasks/process_routes.h"
#include "services/backend/backend_api_exception.h"
#include "services/processes/process_events_service.h"
#include "store.h"
#include "support/fixtures/search_stand_in.h"
#include "support/main_thread_gaps.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"
#include "services/auth/process_sign_in.h"
#include "services/backend/backend_json_client.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QTemporaryDir>

namespace tolvik {

// The service against the stand-in, over a private preferences file.
class ProcessServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        team = standIn->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), standIn.user.userId);
        otherTeam = standIn->createTeam(QStringLiteral("Else"), QStringLiteral("company"), standIn.user.userId);
        room = standIn->createRoom(QStringLiteral("group"), QStringLiteral("Launch"), team, standIn.user.userId,
                                   {standIn.user.userId});
        putProcess("p-direct", "Direct", {{"subject", "task"}, {"subject_id", "t1"}});
        putProcess("p-goal", "Through goal", {{"subject", "task"}, {"subject_id", "goal"}});
        putProcess("p-room", "Through room", {{"subject", "room"}, {"subject_id", room.toStdString()}});
        putProcess("p-team", "Whole team", {{"subject", "team"}, {"subject_id", team.toStdString()}});
        putProcess("p-free", "Not followed", Json());
        devbackend::standInPutProcessTask(standIn->store(), QStringLiteral("t1"), {QStringLiteral("goal")}, team);
        standIn->store().setMeta(QStringLiteral("task_room:t1"), room);
    }

    void putProcess(const char* id, const char* title, const Json& follower, const QString& inTeam = {})
    {
        Json followers = Json::array();
        if (!follower.is_null())
            followers.push_back(follower);
        devbackend::standInPutProcess(standIn->store(),
                                      Json{{"id", id}, {"title", title}, {"team_id", (inTeam.isEmpty() ? team : inTeam).toStdString()},
                                           {"owner_id", standIn.user.userId.toStdString()}, {"followed_by", followers}});
    }

    devbackend::HttpRequest lastRequest(const QString& path, const QByteArray& method)
    {
        const QList<devbackend::HttpRequest> requests = standIn->requestsTo(path, method);
        return requests.isEmpty() ? devbackend::HttpRequest{} : requests.last();
    }

    test::SearchStandIn standIn;
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    ProcessService service{std::make_unique<BackendJsonClient>(process_sign_in::tokenSource()),
                           [this]() -> Preferences& { return prefs; }};
    QString team;
    QString otherTeam;
    QString room;
};

TEST_F(ProcessServiceTest, ListSendsOnlyWhatItHasAndPagesWithTheCursor)
{
    const ProcessPage first = test::waitForTask(service.list(std::nullopt, QStringLiteral("   "), std::nullopt));
    const devbackend::HttpRequest sent = lastRequest(QStringLiteral("/api/v1/processes"), "GET");
    EXPECT_FALSE(sent.hasQueryValue(QStringLiteral("q")));
    EXPECT_FALSE(sent.hasQueryValue(QStringLiteral("team_id")));
    EXPECT_FALSE(sent.hasQueryValue(QStringLiteral("cursor")));
    EXPECT_EQ(sent.queryValue(QStringLiteral("limit")), QStringLiteral("100"));
    EXPECT_EQ(first.items.size(), 5);
    EXPECT_FALSE(first.nextCursor);

    for (int i = 0; i < 101; ++i)
        putProcess(QStringLiteral("bulk-%1").arg(i).toUtf8().constData(), "Bulk", Json(), otherTeam);
    const ProcessPage page = test::waitForTask(service.list(std::nullopt, QStringLiteral(" BUL "), otherTeam));
    EXPECT_EQ(lastRequest(QStringLiteral("/api/v1/processes"), "GET").queryValue(QStringLiteral("q")), QStringLiteral("BUL"));
    ASSERT_EQ(page.items.size(), 100);
    ASSERT_TRUE(page.nextCursor);
    const ProcessPage next = test::waitForTask(service.list(page.nextCursor, QStringLiteral("bul"), otherTeam));
    EXPECT_EQ(lastRequest(QStringLiteral("/api/v1/processes"), "GET").queryValue(QStringLiteral("cursor")), *page.nextCursor);
    EXPECT_EQ(next.items.size(), 1);
    EXPECT_FALSE(next.nextCursor);
}

// A long page or list of processes is parsed, read and freed without holding the main thread;
// an answer that is no object still fails the call.
TEST_F(ProcessServiceTest, LongListsKeepTheMainThreadTurning)
{
    const Json one = Json::array({Json{{"id", "p-big"}, {"title", "Big"}}});
    const test::SlowAnswer page = test::answerSlowToParse(Json{{"items", one}, {"next_cursor", "c2"}});
    // A third: copying or freeing the answer on the main thread costs about that much.
    const qint64 pageBound = page.parseOnMainMs / 3;
    const test::WatchedCall<QString> listed = test::watchMainThreadUnder("process page", page, pageBound, [&] {
        standIn->overrideRoute("GET", QStringLiteral("/api/v1/processes"), {200, {}, page.text});
        return [](const ProcessService& processes) -> QCoro::Task<QString> {
            const ProcessPage read = co_await processes.list(std::nullopt, QString(), std::nullopt);
            co_return read.items.value(0).id + QLatin1Char('/') + read.nextCursor.value_or(QString());
        }(service);
    });
    EXPECT_EQ(listed.result, QStringLiteral("p-big/c2"));
    EXPECT_LT(listed.longestGapMs, pageBound);

    const test::SlowAnswer forWork = test::answerSlowToParse(Json{{"follows", one}, {"team", Json::array()}});
    const qint64 forWorkBound = forWork.parseOnMainMs / 3;
    const test::WatchedCall<QString> followed = test::watchMainThreadUnder("processes for work", forWork, forWorkBound, [&] {
        standIn->overrideRoute("GET", QStringLiteral("/api/v1/processes/for-work"), {200, {}, forWork.text});
        return [](const ProcessService& processes) -> QCoro::Task<QString> {
            co_return (co_await processes.forWork(ProcessWork::forTask(QStringLiteral("t1")))).follows.value(0).id;
        }(service);
    });
    EXPECT_EQ(followed.result, QStringLiteral("p-big"));
    EXPECT_LT(followed.longestGapMs, forWorkBound);

    standIn->overrideRoute("GET", QStringLiteral("/api/v1/processes"), devbackend::ScriptedAnswer::json(200, Json::array()));
    EXPECT_THROW((void)test::waitForTask(service.list(std::nullopt, QString(), std::nullopt)), JsonFormatError);
}

TEST_F(ProcessServiceTest, GetGivesNoneFor404AndFailsWithTheBackendsMessageOtherwise)
{
    EXPECT_FALSE(test::waitForTask(service.get(QStringLiteral("missing"))));
    EXPECT_FALSE(test::waitForTask(service.get(QStringLiteral("a/b")))) << "an unusable id is a 404 before sending";
    standIn->overrideRoute("GET", QStringLiteral("/api/v1/processes/p-direct"),
                           devbackend::ScriptedAnswer::json(403, Json{{"detail", "Not yours"}}));
    try {
        (void)test::waitForTask(service.get(QStringLiteral("p-direct")));
        ADD_FAILURE() << "expected a refusal";
    } catch (const BackendApiException& refusal) {
        EXPECT_EQ(refusal.status(), 403);
        EXPECT_EQ(refusal.message(), QStringLiteral("Not yours"));
    }
    const std::optional<ProcessDocument> found = test::waitForTask(service.get(QStringLiteral("p-direct")));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->followedBy.size(), 1);
}

TEST_F(ProcessServiceTest, LinksCreateAndDescriptionsSendTheirOneKey)
{
    test::waitForTask(service.link(QStringLiteral("p-free"), ProcessSubject::team, team));
    EXPECT_EQ(Json::parse(lastRequest(QStringLiteral("/api/v1/processes/p-free/links"), "POST").body.toStdString()),
              (Json{{"team_id", team.toStdString()}}));

    test::waitForTask(service.unlink(QStringLiteral("p-direct"), ProcessSubject::task, QStringLiteral("t1")));
    const devbackend::HttpRequest removal = lastRequest(QStringLiteral("/api/v1/processes/p-direct/links"), "DELETE");
    EXPECT_EQ(removal.query, QStringLiteral("task_id=t1"));
    EXPECT_TRUE(removal.body.isEmpty());

    const ProcessDocument created = test::waitForTask(service.create(std::nullopt));
    EXPECT_EQ(Json::parse(lastRequest(QStringLiteral("/api/v1/processes"), "POST").body.toStdString()),
              (Json{{"title", "Untitled process"}}));
    EXPECT_EQ(created.title, QStringLiteral("Untitled process"));

    const ProcessDocument described =
        test::waitForTask(service.setDescription(QStringLiteral("p-team"), QStringLiteral("  Every release  ")));
    EXPECT_EQ(described.description, QStringLiteral("  Every release  ")) << "sent unchanged";
}

TEST_F(ProcessServiceTest, ForWorkResolvesThroughParentsRoomAndWorkspace)
{
    const ProcessesForWork forTask = test::waitForTask(service.forWork(ProcessWork::forTask(QStringLiteral("t1"))));
    const devbackend::HttpRequest sent = lastRequest(QStringLiteral("/api/v1/processes/for-work"), "GET");
    EXPECT_EQ(sent.query, QStringLiteral("task_id=t1")) << "a task never sends room_id";

    const auto via = [](const QList<ProcessDocument>& list, const QString& id) -> QString {
        for (const ProcessDocument& process : list)
            if (process.id == id)
                return process.via.value_or(QStringLiteral("-")) + QLatin1Char('/') + process.linkedSubjectId.value_or(QString());
        return QStringLiteral("absent");
    };
    EXPECT_EQ(via(forTask.follows, QStringLiteral("p-direct")), QStringLiteral("task/t1"));
    EXPECT_EQ(via(forTask.follows, QStringLiteral("p-goal")), QStringLiteral("task/goal"));
    EXPECT_EQ(via(forTask.follows, QStringLiteral("p-room")), QStringLiteral("room/") + room);
    EXPECT_EQ(via(forTask.follows, QStringLiteral("p-team")), QStringLiteral("team/") + team);
    EXPECT_EQ(via(forTask.team, QStringLiteral("p-free")), QStringLiteral("-/"));

    const ProcessesForWork forRoom = test::waitForTask(service.forWork(ProcessWork::forRoom(room)));
    EXPECT_EQ(via(forRoom.follows, QStringLiteral("p-room")), QStringLiteral("room/") + room);
    EXPECT_EQ(via(forRoom.follows, QStringLiteral("p-direct")), QStringLiteral("absent"));
    EXPECT_EQ(via(forRoom.team, QStringLiteral("p-direct")), QStringLiteral("-/"));
}

TEST_F(ProcessServiceTest, TheCacheIsPerUserAndNeverWithoutOne)
{
    const ProcessWork work = ProcessWork::forTask(QStringLiteral("t1"));
    EXPECT_EQ(ProcessService::cacheKey(QStringLiteral("u1"), work), QStringLiteral("processes_for_work_v1_u1_task:t1"));
    const ProcessesForWork value = test::waitForTask(service.forWork(work));
    service.writeCache(QStringLiteral("u1"), work, value);
    EXPECT_EQ(service.readCache(QStringLiteral("u1"), work), value);
    EXPECT_FALSE(service.readCache(QStringLiteral("u2"), work));

    // Signed out: nothing is written, and a stale entry under "" is not read.
    service.writeCache(QString(), work, value);
    EXPECT_FALSE(prefs.contains(ProcessService::cacheKey(QString(), work)));
    prefs.setString(ProcessService::cacheKey(QString(), work), toJsonString(value.toJson()));
    EXPECT_FALSE(service.readCache(QString(), work));

    for (const char* broken : {"[]", "not json", R"({"follows": [{"title": "no id"}]})"}) {
        prefs.setString(ProcessService::cacheKey(QStringLiteral("u1"), work), QString::fromUtf8(broken));
        EXPECT_FALSE(service.readCache(QStringLiteral("u1"), work)) << broken;
    }
}

TEST(ProcessSignalTest, EventKindsAndActions)
{
    const struct
    {
        const char* kind;
        const char* data;
        std::optional<ProcessSignal> expected;
    } cases[] = {
        {"documents.changed", R"({"document_id": "d", "action": "follows_changed"})", ProcessSignal{QStringLiteral("d"), {}, {}, {}}},
        {"documents.changed", R"({"document_id": "d", "action": "updated"})", ProcessSignal{QStringLiteral("d"), {}, {}, {}}},
        {"documents.changed", R"({"document_id": "d", "action": "deleted"})", std::nullopt},
        {"documents.changed", R"({"document_id": "", "action": "updated"})", std::nullopt},
        {"tasks.changed", R"({"task_id": "t", "action": "updated"})", std::nullopt},
        {"tasks.changed", R"({"task_id": "t", "action": "follows_changed"})", ProcessSignal{{}, QStringLiteral("t"), {}, {}}},
        {"chat.follows", R"({"action": "anything"})", std::nullopt},
        {"chat.follows", R"({"room_id": 4})", std::nullopt},
        {"chat.follows", R"({"room_id": "r"})", ProcessSignal{{}, {}, QStringLiteral("r"), {}}},
        {"team.follows", R"({"team_id": "w", "action": "x"})", ProcessSignal{{}, {}, {}, QStringLiteral("w")}},
        {"chat.message", R"({"room_id": "r"})", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(processSignalOf(QString::fromLatin1(c.kind), Json::parse(c.data)), c.expected) << c.kind << " " << c.data;
}

TEST(ProcessEventsServiceTest, CountedStartsOnceOnlyReleasesAndTheGenerationGuard)
{
    QStringList listening;
    QList<ProcessEventsService::Handler> handlers;
    int stops = 0;
    ProcessEventsService events([&](const QString& user, ProcessEventsService::Handler handler) {
        listening << user;
        handlers << std::move(handler);
        return [&stops] { ++stops; };
    });
    QList<ProcessSignal> heard;
    QObject::connect(&events, &ProcessEventsService::signalled, [&](const ProcessSignal& s) { heard << s; });

    auto first = events.start(QStringLiteral("a"));
    auto second = events.start(QStringLiteral("a"));
    EXPECT_EQ(listening, QStringList{QStringLiteral("a")});
    handlers.last()(QStringLiteral("tasks.changed"), QStringLiteral("tasks"),
                    Json{{"task_id", "t"}, {"action", "follows_changed"}});
    ASSERT_EQ(heard.size(), 1);
    first();
    first();
    EXPECT_EQ(stops, 0) << "releasing the same start twice counts once";
    second();
    EXPECT_EQ(stops, 1);
    EXPECT_FALSE(events.isListening());

    auto forA = events.start(QStringLiteral("a"));
    auto forB = events.start(QStringLiteral("b"));
    EXPECT_EQ(stops, 2) << "another user's start stops A's listener";
    EXPECT_EQ(events.listeningFor(), QStringLiteral("b"));
    forA();
    EXPECT_TRUE(events.isListening()) << "A's late release does nothing";
    EXPECT_EQ(events.holders(), 1);
    forB();
    EXPECT_FALSE(events.isListening());
    EXPECT_EQ(stops, 3);
}

} // namespace tolvik
