#include "services/time_tracking/time_entries_service.h"

#include "models/time_tracking/tracker_blocks.h"

#include "dev_backend.h"
#include "http_message.h"
#include "store.h"
#include "time/time_entry_routes.h"
#include "services/backend/backend_api_exception.h"
#include "services/session/account_session.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"
#include "utils/time/iso_time.h"
#include "utils/time/local_zone.h"

#include <gtest/gtest.h>

#include <QUrlQuery>

namespace tolvik {
namespace {

using EntriesQuery = QList<QPair<QString, QString>>;

// Ada's time over the stand-in's own time-entry routes.
class TimeEntriesServiceTest : public ::testing::Test
{
protected:
    TimeEntriesServiceTest() { process.backend()->clearRequestLog(); }

    QList<devbackend::HttpRequest> sent(const QString& path, const QByteArray& method = {})
    {
        return process.backend()->requestsTo(QStringLiteral("/api/v1/time-entries") + path, method);
    }
    static Json bodyOf(const devbackend::HttpRequest& request)
    {
        return parseJson(QByteArrayView(request.body)).value_or(Json());
    }
    static EntriesQuery queryOf(const devbackend::HttpRequest& request)
    {
        return QUrlQuery(request.query).queryItems(QUrl::FullyDecoded);
    }
    TimeEntry logged(qint64 minutesAgo, qint64 minutes, const char* key, const char* task = "t1")
    {
        const Instant now = process.clock().now();
        return test::waitForTask(service.log(now.plusMicros(-minutesAgo * 60'000'000), now.plusMicros((minutes - minutesAgo) * 60'000'000),
                                             {QString::fromLatin1(task)}, std::nullopt, team, QString::fromLatin1(key)))
            .entry;
    }

    test::TestProcessContext process;
    test::TestSession ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    QString team = process.backend()->createTeam(QStringLiteral("Acme"), QStringLiteral("team"), ada.account().userId);
    TimeEntriesService service{TimeEntriesService::clientWith(ada.session().credentials().currentToken),
                               [] { return QStringLiteral("Europe/Berlin"); }};
};

TEST_F(TimeEntriesServiceTest, TheSessionsServiceWaitsNinetySecondsForAnAnswer)
{
    TimeEntriesService& own = TimeEntriesService::of(ada.session());
    EXPECT_EQ(&own, &TimeEntriesService::of(ada.session()));
    EXPECT_EQ(own.client().receiveTimeoutMs(), 90000);
    EXPECT_EQ(own.client().basePath(), QStringLiteral("/api/v1"));
    EXPECT_EQ(TimeEntriesService(BackendJsonClient::signedOut(), [] { return QString(); }).deviceTimezone(), QStringLiteral("UTC"));
}

TEST_F(TimeEntriesServiceTest, ATimerPausesResumesAndStopsAsOneRun)
{
    const std::vector<TimeEntry> started = test::waitForTask(service.start({QStringLiteral("t1")}, std::nullopt));
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(bodyOf(sent(QStringLiteral("/start")).last()),
              (Json{{"task_ids", Json::array({"t1"})}, {"note", nullptr}, {"team_id", nullptr}}));

    process.clock().advanceMs(30'000);
    const StopResult early = test::waitForTask(service.stop(QStringLiteral("t1")));
    EXPECT_TRUE(early.discarded) << "a stop under a minute";
    EXPECT_FALSE(early.entry);

    (void)test::waitForTask(service.start({QStringLiteral("t1")}, team, true));
    EXPECT_EQ(bodyOf(sent(QStringLiteral("/start")).last())["manual"], true);
    process.clock().advanceMs(5 * 60'000);
    const StopResult paused = test::waitForTask(service.stop(QStringLiteral("t1"), true));
    ASSERT_TRUE(paused.entry);
    EXPECT_TRUE(paused.entry->paused);
    EXPECT_EQ(paused.entry->minutes, 5);
    EXPECT_EQ(test::waitForTask(service.running()).paused.size(), 1u);

    process.clock().advanceMs(2 * 60'000);
    const std::vector<TimeEntry> resumed = test::waitForTask(service.start({QStringLiteral("t1")}, team));
    ASSERT_EQ(resumed.size(), 1u);
    EXPECT_EQ(resumed[0].resumedFromId, paused.entry->id);
    EXPECT_EQ(resumed[0].runWorkedSeconds, 300);
    const RunningEntries now = test::waitForTask(service.running());
    EXPECT_EQ(now.running.size(), 1u);
    EXPECT_TRUE(now.paused.empty());
    EXPECT_TRUE(now.tracking.empty());

    process.clock().advanceMs(3 * 60'000);
    const StopResult stopped = test::waitForTask(service.stop(QStringLiteral("t1")));
    ASSERT_TRUE(stopped.entry);
    EXPECT_FALSE(stopped.discarded);
    const TimeEntry joined = test::waitForTask(service.deletePause(paused.entry->id));
    EXPECT_EQ(joined.minutes, 10) << "the pause's minutes join the run";
}

TEST_F(TimeEntriesServiceTest, ALoggedBlockWithARepeatedKeyAnswersTheFirstEntry)
{
    const Instant now = process.clock().now();
    const LogResult first = test::waitForTask(service.log(now.plusMicros(-3'600'000'000), now, {QStringLiteral("t1")},
                                                          QStringLiteral("Review"), team, QStringLiteral("k1")));
    EXPECT_FALSE(first.replayed);
    EXPECT_EQ(first.entry.minutes, 60);
    const Json body = bodyOf(sent(QStringLiteral("/"), "POST").last());
    std::vector<std::string> keys;
    for (auto it = body.begin(); it != body.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"started_at", "ended_at", "task_ids", "note", "team_id", "idempotency_key"}));
    const LogResult again = test::waitForTask(service.log(now.plusMicros(-60'000'000), now, {QStringLiteral("t2")},
                                                          std::nullopt, team, QStringLiteral("k1")));
    EXPECT_TRUE(again.replayed);
    EXPECT_EQ(again.entry, first.entry);
}

TEST_F(TimeEntriesServiceTest, EveryWriteTellsTheUsersInbox)
{
    const TimeEntry entry = logged(30, 20, "i1");
    TimeEntryEdit note;
    note.note = QStringLiteral("n");
    (void)test::waitForTask(service.edit(entry.id, note));
    std::vector<Json> told;
    for (const auto& [id, event] : process.backend()->store().inboxAfter(ada.account().userId, 0, 0, 100))
        if (event.value("type", "") == "time.changed")
            told.push_back(event["data"]);
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0], (Json{{"task_ids", Json::array({"t1"})}, {"reader_only", false}, {"own_time", true}, {"kind", "log"},
                             {"team_id", team.toStdString()}, {"entry_ids", Json::array({entry.id.toStdString()})}}));
    EXPECT_EQ(told[1]["kind"], "edit");
}

TEST_F(TimeEntriesServiceTest, EditsSendOnlyWhatIsGiven)
{
    const TimeEntry entry = logged(30, 20, "e1");
    TimeEntryEdit clear;
    clear.clearNote = true;
    (void)test::waitForTask(service.edit(entry.id, clear));
    EXPECT_EQ(bodyOf(sent(QStringLiteral("/") + entry.id, "PATCH").last()), (Json{{"note", nullptr}}));
    (void)test::waitForTask(service.edit(entry.id, {}));
    EXPECT_EQ(bodyOf(sent(QStringLiteral("/") + entry.id, "PATCH").last()), Json::object());

    TimeEntryEdit moved;
    moved.endedAt = entry.startedAt.plusMicros(45 * 60'000'000LL);
    moved.taskNotes = std::map<QString, std::optional<QString>>{{QStringLiteral("t1"), QStringLiteral("on t1")}};
    const TimeEntry edited = test::waitForTask(service.edit(entry.id, moved));
    EXPECT_EQ(edited.minutes, 45);
    EXPECT_EQ(edited.noteFor(QStringLiteral("t1")), QStringLiteral("on t1"));
}

TEST_F(TimeEntriesServiceTest, AnIdThatIsNotOneSegmentFailsBeforeAnythingIsSent)
{
    process.backend()->clearRequestLog();
    for (const QString& id : {QStringLiteral("a/b"), QString(), QStringLiteral("..")}) {
        try {
            (void)test::waitForTask(service.edit(id, {}));
            ADD_FAILURE() << "no failure for " << id.toStdString();
        } catch (const BackendApiException& error) {
            EXPECT_EQ(error.error().code, QStringLiteral("not_found"));
            EXPECT_EQ(error.error().status.value_or(0), 404);
        }
    }
    EXPECT_THROW((void)test::waitForTask(service.deletePause(QStringLiteral("a/b"))), BackendApiException);
    EXPECT_THROW((void)test::waitForTask(service.setRate(team, QStringLiteral("a/b"), 10)), BackendApiException);
    EXPECT_TRUE(process.backend()->requestLog().isEmpty());
}

TEST_F(TimeEntriesServiceTest, DeletingPiecesSendsOnlyThePiecesAndTheUndoPutsThemBack)
{
    const TimeEntry whole = logged(120, 60, "d1");
    const TimeEntry cut = logged(50, 40, "d2");
    const std::vector<std::pair<QString, std::vector<TimeSpan>>> pieces{
        {cut.id, {{cut.startedAt, cut.startedAt.plusMicros(10 * 60'000'000LL)}}}};
    const DeleteResult result = test::waitForTask(service.deleteEntries({whole.id}, pieces));
    const Json body = bodyOf(sent(QStringLiteral("/delete")).last());
    EXPECT_FALSE(body.contains("entry_ids"));
    ASSERT_EQ(body["pieces"].size(), 1u);
    EXPECT_EQ(body["pieces"][0]["entry_id"], cut.id.toStdString());
    EXPECT_EQ(body["pieces"][0]["spans"][0]["started_at"], formatWireTime(cut.startedAt).toStdString());
    EXPECT_EQ(result.deletedSeconds, 600);
    ASSERT_EQ(result.entries.size(), 1u);
    EXPECT_EQ(result.entries[0].minutes, 30);
    ASSERT_TRUE(result.undo);

    const DeleteResult gone = test::waitForTask(service.deleteEntries({whole.id}));
    EXPECT_EQ(gone.entryIds, QStringList{whole.id});
    const DeleteResult back = test::waitForTask(service.restoreDeleted(*gone.undo));
    EXPECT_EQ(bodyOf(sent(QStringLiteral("/delete")).last()), (Json{{"restore", gone.undo->toStdString()}}));
    EXPECT_EQ(back.entryIds, QStringList{whole.id});
    EXPECT_EQ(test::waitForTask(service.forTask(QStringLiteral("t1"))).entries.size(), 2u);
}

TEST_F(TimeEntriesServiceTest, AReassignmentIsUndoneWithTheServersOwnRecords)
{
    const TimeEntry entry = logged(30, 20, "r1");
    TimeEntryReassign change;
    change.entryIds = {entry.id};
    change.taskId = QStringLiteral("t9");
    const ReassignResult moved = test::waitForTask(service.reassign(change));
    EXPECT_EQ(bodyOf(sent(QStringLiteral("/reassign")).last()),
              (Json{{"entry_ids", Json::array({entry.id.toStdString()})}, {"task_id", "t9"}, {"not_work", false}}));
    ASSERT_EQ(moved.entries.size(), 1u);
    EXPECT_TRUE(moved.entries[0].covers(QStringLiteral("t9")));
    ASSERT_EQ(moved.undo.size(), 1u);
    EXPECT_EQ(moved.undo[0].taskId, QStringLiteral("t1"));

    const ReassignResult back = test::waitForTask(service.restore(moved.undo));
    const Json restoreBody = bodyOf(sent(QStringLiteral("/reassign")).last());
    EXPECT_EQ(restoreBody["restore"][0], moved.undo[0].raw) << "every key the server gave travels back";
    ASSERT_EQ(back.entries.size(), 1u);
    EXPECT_TRUE(back.entries[0].covers(QStringLiteral("t1")));
}

TEST_F(TimeEntriesServiceTest, TheTaskListingStopsAtTheLastPageOrTheTenth)
{
    (void)logged(30, 20, "p1");
    const TimeEntryPage one = test::waitForTask(service.forTask(QStringLiteral("t1")));
    EXPECT_EQ(one.entries.size(), 1u);
    EXPECT_FALSE(one.nextCursor);
    ASSERT_EQ(sent(QStringLiteral("/"), "GET").size(), 1);
    EXPECT_EQ(queryOf(sent(QStringLiteral("/"), "GET").last()), (EntriesQuery{{"task_id", "t1"}, {"limit", "500"}}));

    process.backend()->clearRequestLog();
    devbackend::standInSetTimeEntriesAlwaysCursor(process.backend()->store(), true);
    const TimeEntryPage capped = test::waitForTask(service.forTask(QStringLiteral("t1")));
    const QList<devbackend::HttpRequest> pages = sent(QStringLiteral("/"), "GET");
    ASSERT_EQ(pages.size(), 10);
    EXPECT_EQ(capped.nextCursor, QStringLiteral("5000"));
    EXPECT_EQ(QUrlQuery(pages[9].query).queryItemValue(QStringLiteral("cursor")), QStringLiteral("4500"));
    EXPECT_EQ(capped.entries.size(), 1u);
}

TEST_F(TimeEntriesServiceTest, TheWeekReportAsksForTheLocalDayInTheDeviceZone)
{
    setLocalTimeZoneForTesting(QTimeZone("Europe/Berlin"));
    (void)logged(60, 30, "w1");
    const Instant weekStart = *parseIsoStrict(u"2025-03-03T23:00:00Z"); // March 4, local midnight
    const WeekReport report = test::waitForTask(service.weekReport(team, std::nullopt, weekStart));
    setLocalTimeZoneForTesting(QTimeZone());
    const EntriesQuery query = queryOf(sent(QStringLiteral("/week")).last());
    EXPECT_EQ(query, (EntriesQuery{{"team_id", team}, {"week_start", "2025-03-04"}, {"tz", "Europe/Berlin"}}));
    EXPECT_EQ(report.teamId, team);
    EXPECT_EQ(report.tz, QStringLiteral("Europe/Berlin"));

    test::waitForTask(service.setRate(team, ada.account().userId, 60));
    EXPECT_EQ(bodyOf(sent(QStringLiteral("/rates/") + ada.account().userId).last()), (Json{{"team_id", team.toStdString()}, {"hourly_rate", 60.0}}));
}

TEST_F(TimeEntriesServiceTest, RefusalsReachTheCallerUnchanged)
{
    devbackend::ScriptedAnswer refused;
    refused.status = 409;
    refused.body = R"({"error":{"code":"timer_conflict","message":"Another timer runs"}})";
    refused.headers = {{"Content-Type", "application/json"}};
    process.backend()->overrideRoute("POST", QStringLiteral("/api/v1/time-entries/start"), refused);
    try {
        (void)test::waitForTask(service.start({QStringLiteral("t1")}, team));
        ADD_FAILURE() << "a refusal is a failure";
    } catch (const BackendApiException& error) {
        EXPECT_EQ(error.error().status.value_or(0), 409);
        EXPECT_EQ(error.error().code, QStringLiteral("timer_conflict"));
    }
    EXPECT_THROW((void)test::waitForTask(service.weekReport(QStringLiteral("other-team"), std::nullopt, process.clock().now())),
                 BackendApiException);
}

TEST_F(TimeEntriesServiceTest, TheTrackersCallsSendTheirBodiesAndReadTheirAnswers)
{
    const Instant now = process.clock().now();
    // The blocks as the tracker writes them: one "task_id", the apps' spans, the match.
    TrackerBlock onTask;
    onTask.clientId = QStringLiteral("c1");
    onTask.startedAt = now.plusMicros(-600'000'000);
    onTask.endedAt = now;
    onTask.lastActiveAt = now;
    onTask.taskId = QStringLiteral("t1");
    onTask.apps = {TrackerAppSpans{QStringLiteral("code"), QStringLiteral("Code"), {{onTask.startedAt, now.plusMicros(-120'000'000)}}},
                   TrackerAppSpans{QStringLiteral("org.gnome.Terminal"), QStringLiteral("Terminal"),
                                   {{now.plusMicros(-120'000'000), now}}}};
    onTask.reason = QStringLiteral("inside");
    onTask.suggestions = {TrackerSuggestion{QStringLiteral("t2"), std::nullopt}};
    TrackerBlock brief = onTask.copyWith({.clientId = QStringLiteral("c2"), .startedAt = now.plusMicros(-30'000'000), .clearTask = true});
    const std::vector<Json> blocks{onTask.toJson(), brief.toJson()};
    const std::vector<TrackerBlockResult> results = test::waitForTask(service.activity(blocks, QStringLiteral("d1"), QStringLiteral("Laptop"), true));
    const Json body = bodyOf(sent(QStringLiteral("/activity")).last());
    EXPECT_EQ(body["platform"], kWirePlatform);
    EXPECT_EQ(body["blocks"], Json(blocks));
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].status, QStringLiteral("closed"));
    EXPECT_EQ(results[1].status, QStringLiteral("too_short"));
    // Read back, the entry keeps the block's task, apps and match.
    const TimeEntryPage mine = test::waitForTask(service.mine(std::nullopt, now.plusMicros(-3'600'000'000), now.plusMicros(60'000'000)));
    const auto stored = std::find_if(mine.entries.begin(), mine.entries.end(), [&](const TimeEntry& entry) {
        return results[0].entryId && entry.id == *results[0].entryId;
    });
    ASSERT_NE(stored, mine.entries.end());
    ASSERT_EQ(stored->allocations.size(), 1u);
    EXPECT_EQ(stored->allocations[0].taskId, QStringLiteral("t1"));
    ASSERT_EQ(stored->apps.size(), 2u);
    EXPECT_EQ(stored->apps[0].name, QStringLiteral("Code"));
    EXPECT_EQ(stored->apps[0].minutes, 8);
    EXPECT_EQ(stored->apps[1].minutes, 2);
    ASSERT_TRUE(stored->match.has_value());
    EXPECT_EQ(stored->match->reason, QStringLiteral("inside"));
    ASSERT_EQ(stored->match->suggestions.size(), 1u);

    const TrackerStatus status = test::waitForTask(service.trackerStatus());
    EXPECT_EQ(queryOf(sent(QStringLiteral("/tracker")).last()), (EntriesQuery{{"tz", "Europe/Berlin"}}));
    ASSERT_EQ(status.sessions.size(), 1u);
    EXPECT_EQ(status.sessions[0].deviceName, QStringLiteral("Laptop"));
    EXPECT_EQ(test::waitForTask(service.trackerConfig()).idleMinutes, 5);

    // A terminal session's context names its task, one the caller may see.
    process.backend()->store().putTask(devbackend::TaskRecord{
        Json{{"id", "t7"}, {"title", "Notes"}, {"created_by", ada.account().userId.toStdString()}}});
    TrackerMatchQuery query;
    query.resource = Json{{"kind", "window"}, {"app_id", "code"}, {"context", "task:t7 notes"}};
    const TrackerMatchAnswer match = test::waitForTask(service.match(query));
    EXPECT_EQ(match.taskId, QStringLiteral("t7"));
    const Json matchBody = bodyOf(sent(QStringLiteral("/match")).last());
    EXPECT_FALSE(matchBody.contains("activities"));
    EXPECT_TRUE(matchBody["focused_task_id"].is_null());

    EXPECT_TRUE(test::waitForTask(service.judgeChange(Json::object(), query.resource)).ended);
    EXPECT_EQ(bodyOf(sent(QStringLiteral("/tracker/judge-change")).last())["change"]["kind"], "closed");

    const TrackerJudgements judged = test::waitForTask(
        service.classify({{QStringLiteral("steam"), QStringLiteral("Steam"), QStringLiteral("linux")},
                          {QStringLiteral("code"), QStringLiteral("Code"), QStringLiteral("linux")}},
                         {}));
    EXPECT_EQ(bodyOf(sent(QStringLiteral("/tracker/classify")).last())["sites"], Json::array());
    ASSERT_EQ(judged.apps.size(), 2u);
    EXPECT_EQ(judged.apps[0].level, TrackerLevel::never);
    EXPECT_EQ(judged.apps[0].name, QStringLiteral("Steam"));
}

TEST_F(TimeEntriesServiceTest, ADraftIsMadeAndRejectedOntoAnotherTask)
{
    const TimeEntry entry = logged(30, 20, "dr1");
    const TrackerDraftAnswer drafted = test::waitForTask(service.draft({entry.id}, {Json{{"app", "code"}}}));
    EXPECT_TRUE(bodyOf(sent(QStringLiteral("/drafts")).last())["team_id"].is_null());
    ASSERT_TRUE(drafted.taskId);
    EXPECT_EQ(test::waitForTask(service.trackerStatus()).drafts.size(), 1u);

    const std::vector<TimeEntry> moved = test::waitForTask(service.resolveDraft(*drafted.taskId, false, QStringLiteral("t5")));
    EXPECT_EQ(bodyOf(sent(QStringLiteral("/drafts/") + *drafted.taskId + QStringLiteral("/resolve")).last()),
              (Json{{"action", "reject"}, {"move_to", "t5"}}));
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_TRUE(moved[0].covers(QStringLiteral("t5")));
    const TaskEarnings earnings = test::waitForTask(service.earnings(QStringLiteral("t5")));
    EXPECT_EQ(earnings.minutes, 20);
}

} // namespace
} // namespace tolvik
