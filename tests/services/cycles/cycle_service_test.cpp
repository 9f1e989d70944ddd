#include "services/cycles/cycle_service.h"

#include "api_context.h"
#include "dev_backend.h"
#include "http_message.h"
#include "store.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "tasks/task_routes.h"
#include "utils/async/async_errors.h"
#include "utils/json/json.h"
#include "utils/time/clock.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

template <typename T>
std::exception_ptr cycleServiceTestFailure(QCoro::Task<T> task)
{
    try {
        test::waitForTask(std::move(task));
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// Ada's session speaks to the stand-in; Acme is her workspace with the active cycle "c1" holding
// t1 (done, 2 hours) and t2 (to do, no estimate).
class CycleServiceTest : public ::testing::Test
{
protected:
    CycleServiceTest()
    {
        const QString me = ada.account().userId;
        acme = backend()->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), me);
        devbackend::standInPutCycle(store(), Json{{"id", "c1"}, {"team_id", acme}, {"number", 1}, {"status", "active"}});
        devbackend::standInPutTask(store(), Json{{"id", "t1"}, {"created_by", me}, {"team_id", acme}, {"cycle_id", "c1"},
                                                 {"status", "done"}, {"estimated_hours", 2}});
        devbackend::standInPutTask(store(), Json{{"id", "t2"}, {"created_by", me}, {"team_id", acme}, {"cycle_id", "c1"},
                                                 {"status", "todo"}});
    }

    test::DevBackendFixture& backend() { return process.backend(); }
    devbackend::Store& store() { return process.backend()->store(); }
    qsizetype cycleRequests()
    {
        qsizetype n = 0;
        for (const devbackend::HttpRequest& request : backend()->requestLog())
            n += request.path.startsWith(QStringLiteral("/api/v1/cycles")) ? 1 : 0;
        return n;
    }
    void answer(const QByteArray& method, const QString& path, int status, const QByteArray& body)
    {
        devbackend::ScriptedAnswer scripted;
        scripted.status = status;
        scripted.body = body;
        if (body.startsWith('{'))
            scripted.headers = {{"Content-Type", "application/json"}};
        backend()->overrideRoute(method, path, scripted);
    }

    test::TestProcessContext process;
    test::TestSession ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    CycleService& cycles = CycleService::of(ada.session());
    QString acme;
};

TEST_F(CycleServiceTest, CreatesRenamesListsAndClosesWithRollover)
{
    // The stand-in answers a create with 201: any success with its row is read.
    const Cycle created = test::waitForTask(cycles.createCycle(acme));
    EXPECT_EQ(created.number, 2);
    EXPECT_EQ(created.teamId, acme);
    const Cycle renamed = test::waitForTask(cycles.updateCycle(created.id, QStringLiteral("  Polish "))).value();
    EXPECT_EQ(renamed.label(), QStringLiteral("Polish"));

    QList<Cycle> listed = test::waitForTask(cycles.getCycles(acme));
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed.first().id, QStringLiteral("c1"));
    EXPECT_EQ(listed.first().taskCount, 2);
    EXPECT_EQ(listed.last().status, CycleStatus::upcoming) << "laid out after c1";

    const CycleProgressReport report = test::waitForTask(cycles.getCycleProgress(QStringLiteral("c1")));
    EXPECT_EQ(report.cycle.id, QStringLiteral("c1"));
    EXPECT_EQ(report.current.scopeCount, 2);
    EXPECT_DOUBLE_EQ(report.current.scopeHours, 3.0) << "t2 counts the default hour";
    EXPECT_DOUBLE_EQ(report.current.percentComplete, 66.7);
    ASSERT_FALSE(report.series.isEmpty());
    EXPECT_DOUBLE_EQ(report.series.first().idealRemainingHours, 3.0);
    EXPECT_DOUBLE_EQ(report.series.last().idealRemainingHours, 0);
    ASSERT_EQ(report.byAssignee.size(), 1);
    EXPECT_EQ(report.byAssignee.first().userName, QStringLiteral("Unassigned"));

    const CycleCloseResult closed = test::waitForTask(cycles.closeCycle(QStringLiteral("c1")));
    EXPECT_TRUE(closed.closed);
    EXPECT_EQ(closed.rolled, 1) << "only the unfinished task moves on";
    EXPECT_EQ(closed.nextCycleId, created.id);
    EXPECT_EQ(devbackend::standInTaskRow(store(), QStringLiteral("t2")).value()["cycle_id"], Json(created.id));
    EXPECT_EQ(devbackend::standInTaskRow(store(), QStringLiteral("t1")).value()["cycle_id"], "c1");
    listed = test::waitForTask(cycles.getCycles(acme));
    EXPECT_EQ(listed.first().status, CycleStatus::completed);
}

TEST_F(CycleServiceTest, SettingsTravelInTheirOrderWithTheTeamOnlyInTheQuery)
{
    const std::optional<CycleSettings> before = test::waitForTask(cycles.getCycleSettings(acme));
    ASSERT_TRUE(before);
    EXPECT_EQ(before->teamId, acme);

    CycleSettingsUpdate values;
    values.enabled = true;
    values.durationWeeks = 3;
    values.startWeekday = 3;
    values.cooldownDays = 2;
    values.upcomingCount = 1;
    values.autoRollover = false;
    values.defaultEstimateHours = 2;
    const CycleSettings saved = test::waitForTask(cycles.updateCycleSettings(acme, values));
    EXPECT_EQ(saved.durationWeeks, 3);
    EXPECT_FALSE(saved.autoRollover);
    const auto puts = backend()->requestsTo(QStringLiteral("/api/v1/cycles/settings"), "PUT");
    ASSERT_EQ(puts.size(), 1);
    EXPECT_EQ(puts.first().query, QStringLiteral("team_id=") + acme);
    const Json body = parseJson(QByteArrayView(puts.first().body)).value_or(Json());
    QStringList keys;
    for (const auto& [key, value] : body.items())
        keys.append(QString::fromStdString(key));
    EXPECT_EQ(keys, (QStringList{"enabled", "duration_weeks", "start_weekday", "cooldown_days", "upcoming_count",
                                 "auto_add_started", "auto_rollover", "default_estimate_hours"}));
    EXPECT_TRUE(body["default_estimate_hours"].is_number_float()) << "a number with a fraction";
    EXPECT_EQ(puts.first().header("Authorization"),
              QByteArray("Bearer ") + ada.session().credentials().currentToken().value_or(QString()).toUtf8());
}

TEST_F(CycleServiceTest, AnswersAreReadOrRefusedByStatusAndBody)
{
    const QString row = QStringLiteral(R"({"data": {"id": "c1", "team_id": "%1", "starts_at": "2026-03-02T00:00:00Z",
                                        "ends_at": "2026-03-16T00:00:00Z"}})").arg(acme);
    struct Case
    {
        const char* name;
        int status;
        QByteArray body;
        const char* code; // nullptr: read
        const char* message;
    };
    const QList<Case> cases{
        {"201 with its row", 201, row.toUtf8(), nullptr, nullptr},
        {"200 without a row", 200, R"({"data": []})", "cycle_malformed_response", "The cycle API returned an unexpected body"},
        {"204 with nothing", 204, "", "cycle_malformed_response", "The cycle API returned an unexpected body"},
        {"a refusal with its own words", 409, R"({"error": {"code": "cycle_locked", "message": "Locked"}})", "cycle_locked", "Locked"},
        {"a code and no message", 403, R"({"error": {"code": "cycle_forbidden"}})", "cycle_forbidden", "The cycle request was refused"},
        {"a plain-text refusal", 400, "no", "cycle_request_failed", "The cycle request was refused"},
        {"a code that is no text", 422, R"({"error": {"code": 5, "message": "Bad"}})", "cycle_request_failed", "Bad"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answer("PATCH", QStringLiteral("/api/v1/cycles/c1"), c.status, c.body);
        const std::exception_ptr failure = cycleServiceTestFailure(cycles.updateCycle(QStringLiteral("c1"), QStringLiteral("x")));
        if (!c.code) {
            EXPECT_FALSE(failure);
            continue;
        }
        const auto* refused = failureAs<CycleApiException>(failure);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status(), c.status);
        EXPECT_EQ(refused->code(), QString::fromUtf8(c.code));
        EXPECT_EQ(refused->message(), QString::fromUtf8(c.message));
        EXPECT_EQ(QString::fromUtf8(refused->what()), QStringLiteral("CycleApiException(%1, %2): %3")
                                                          .arg(c.status)
                                                          .arg(QString::fromUtf8(c.code), QString::fromUtf8(c.message)));
    }

    // A server failure is the request path's own error, not the cycles'.
    answer("POST", QStringLiteral("/api/v1/cycles/c1/close"), 502, "bad gateway");
    const std::exception_ptr outage = cycleServiceTestFailure(cycles.closeCycle(QStringLiteral("c1")));
    ASSERT_TRUE(failureAs<BackendApiException>(outage));
    EXPECT_FALSE(failureAs<CycleApiException>(outage));
    EXPECT_EQ(failureAs<BackendApiException>(outage)->kind(), BackendErrorKind::server);
}

TEST_F(CycleServiceTest, ReadsFailWithATypedErrorAndSkipOnlyUnreadableRows)
{
    answer("GET", QStringLiteral("/api/v1/cycles/"), 200,
           QStringLiteral(R"({"data": [{"id": "a", "team_id": "%1", "starts_at": "2026-03-02T00:00:00Z",
                          "ends_at": "2026-03-16T00:00:00Z"}, {"id": "b", "team_id": "%1"}, 7]})")
               .arg(acme)
               .toUtf8());
    const QList<Cycle> listed = test::waitForTask(cycles.getCycles(acme));
    ASSERT_EQ(listed.size(), 1) << "one bad row does not empty the list";
    EXPECT_EQ(listed.first().id, QStringLiteral("a"));

    // A refusal is no empty list: it reaches the caller.
    answer("GET", QStringLiteral("/api/v1/cycles/"), 403, R"({"error": {"code": "forbidden", "message": "No"}})");
    EXPECT_TRUE(failureAs<CycleApiException>(cycleServiceTestFailure(cycles.getCycles(acme))));
    answer("GET", QStringLiteral("/api/v1/cycles/settings"), 503, "down");
    EXPECT_TRUE(failureAs<BackendApiException>(cycleServiceTestFailure(cycles.getCycleSettings(acme))));
}

TEST_F(CycleServiceTest, NothingIsSentForAnUnsafeIdOrWithoutASession)
{
    backend()->clearRequestLog();
    const std::exception_ptr unsafeFailure =
        cycleServiceTestFailure(cycles.removeTaskFromCycle(QStringLiteral("c1"), QStringLiteral("a/b")));
    const auto* unsafe = failureAs<BackendApiException>(unsafeFailure);
    ASSERT_TRUE(unsafe);
    EXPECT_EQ(unsafe->kind(), BackendErrorKind::notFound);
    EXPECT_TRUE(failureAs<BackendApiException>(cycleServiceTestFailure(cycles.updateCycle(QStringLiteral(".."), QStringLiteral("x")))));

    const CycleService signedOut(BackendJsonClient([] { return std::optional<QString>(); }, QStringLiteral("/api/v1/cycles")),
                                 Clock::instance());
    for (std::exception_ptr failure : {cycleServiceTestFailure(signedOut.closeCycle(QStringLiteral("c1"))),
                                       cycleServiceTestFailure(signedOut.getCycleSettings(acme))}) {
        const auto* refused = failureAs<BackendApiException>(failure);
        ASSERT_TRUE(refused);
        EXPECT_FALSE(failureAs<CycleApiException>(failure));
        EXPECT_EQ(refused->message(), QStringLiteral("Not authenticated"));
    }
    EXPECT_EQ(cycleRequests(), 0);
}

TEST_F(CycleServiceTest, MovesTellWhatMovedAndPublishTheTaskChange)
{
    const QString me = ada.account().userId;
    devbackend::standInPutTask(store(), Json{{"id", "t3"}, {"created_by", me}, {"team_id", acme}});
    const CycleAssignResult added =
        test::waitForTask(cycles.addTasksToCycle(QStringLiteral("c1"), {QStringLiteral("t3"), QStringLiteral("nope")}));
    EXPECT_EQ(added.moved, QStringList{QStringLiteral("t3")});
    EXPECT_EQ(added.failed, QStringList{QStringLiteral("nope")});
    EXPECT_EQ(devbackend::standInTaskRow(store(), QStringLiteral("t3")).value()["cycle_id"], "c1");
    const CycleAssignResult removed = test::waitForTask(cycles.removeTaskFromCycle(QStringLiteral("c1"), QStringLiteral("t3")));
    EXPECT_EQ(removed.moved, QStringList{QStringLiteral("t3")});
    EXPECT_TRUE(devbackend::standInTaskRow(store(), QStringLiteral("t3")).value()["cycle_id"].is_null());
}

} // namespace
} // namespace tolvik
