#include "services/blockers/blockers_service.h"

#include "dev_backend.h"
#include "http_message.h"
#include "services/backend/backend_api_exception.h"
#include "services/session/account_session.h"
#include "store.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "tasks/task_routes.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Json blockersServiceTestBody(const devbackend::HttpRequest& request)
{
    return parseJson(QByteArrayView(request.body)).value_or(Json());
}

WorkRef blockersServiceTestRef(WorkRefKind kind, const QString& id, const QString& title)
{
    WorkRef ref;
    ref.kind = kind;
    ref.id = id;
    ref.title = title;
    ref.status = QStringLiteral("todo"); // never written
    ref.rel = WorkRefRel::waitsOn;       // never written
    return ref;
}

// Ada's session over the stand-in, with her tasks "t1" (blocked by nothing yet) and "t2".
class BlockersServiceTest : public ::testing::Test
{
protected:
    BlockersServiceTest()
    {
        const std::string me = ada.account().userId.toStdString();
        devbackend::standInPutTask(store(), Json{{"id", "t1"}, {"title", "Ship"}, {"created_by", me}});
        devbackend::standInPutTask(store(), Json{{"id", "t2"}, {"title", "Legal review"}, {"created_by", me}});
        process.backend()->clearRequestLog();
    }

    devbackend::Store& store() { return process.backend()->store(); }
    Json lastBody(const QString& path)
    {
        const QList<devbackend::HttpRequest> sent = process.backend()->requestsTo(path, "POST");
        return sent.isEmpty() ? Json() : blockersServiceTestBody(sent.last());
    }
    Json taskRow(const char* id)
    {
        return devbackend::standInTaskWire(store(), *devbackend::standInTaskRow(store(), QString::fromLatin1(id)),
                                           ada.account().userId);
    }

    test::TestProcessContext process;
    test::TestSession ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    BlockersService& service = BlockersService::of(ada.session());
};

TEST_F(BlockersServiceTest, BlockSendsOnlyWhatIsGivenWithAFreshKeyEachTime)
{
    const QString path = QStringLiteral("/api/v1/tasks/t1/blockers");
    const BlockerWrite first = test::waitForTask(service.block("t1", "  legal ", {}));
    const Json plain = lastBody(path);
    EXPECT_EQ(plain["reason"], "  legal ") << "the reason goes as given";
    EXPECT_FALSE(plain.contains("refs"));
    EXPECT_FALSE(plain.contains("waits_on_task_id"));
    ASSERT_TRUE(plain["idempotency_key"].is_string());
    ASSERT_TRUE(first.blocker);
    EXPECT_EQ(first.blocker->reason, QStringLiteral("legal"));
    EXPECT_EQ(first.isBlocked, true);

    const WorkRef person = blockersServiceTestRef(WorkRefKind::actor, "u9", "Ann");
    const BlockerWrite second = test::waitForTask(service.block("t1", "sign-off", {person}, QStringLiteral("t2")));
    const Json keyed = lastBody(path);
    EXPECT_NE(keyed["idempotency_key"], plain["idempotency_key"]);
    EXPECT_EQ(keyed["waits_on_task_id"], "t2");
    EXPECT_EQ(keyed["refs"].dump(), R"([{"kind":"actor","id":"u9","title":"Ann"}])");
    ASSERT_TRUE(second.blocker);
    EXPECT_TRUE(second.blocker->waitsOnTask);
    ASSERT_EQ(second.blocker->refs.size(), 2);
    EXPECT_EQ(second.blocker->refs[0].kind, WorkRefKind::task);
    EXPECT_EQ(second.blocker->refs[0].title, QStringLiteral("Legal review"));

    // The task's reads now carry its open blockers, newest last.
    const QList<Blocker> listed = Blocker::listFrom(taskRow("t1")["blockers"]);
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed[1].id, second.blocker->id);
    EXPECT_EQ(taskRow("t1")["is_blocked"], true);
    EXPECT_FALSE(taskRow("t2").contains("blockers")) << "a task that never had one reads as before";
}

TEST_F(BlockersServiceTest, TheStandInAnswersARepeatedKeyWithItsFirstBlocker)
{
    const Json body = Json{{"reason", "legal"}, {"idempotency_key", "k1"}};
    const auto post = [&] {
        QCoro::Task<Json> call = service.client().post(QStringLiteral("/tasks/t1/blockers"), body);
        return test::waitForTask(std::move(call));
    };
    const Json first = post();
    const Json again = post();
    EXPECT_EQ(first["blocker"]["id"], again["blocker"]["id"]);
    EXPECT_EQ(Blocker::listFrom(taskRow("t1")["blockers"]).size(), 1);
}

TEST_F(BlockersServiceTest, UnblockSendsANoteOnlyWhenThereIsOne)
{
    const Blocker blocker = *test::waitForTask(service.block("t1", "legal", {})).blocker;
    const QString path = QStringLiteral("/api/v1/tasks/t1/blockers/") + blocker.id + QStringLiteral("/clear");
    const struct
    {
        std::optional<QString> note;
        const char* sent;
    } cases[] = {{std::nullopt, "{}"}, {QString(), "{}"}, {QStringLiteral("done"), R"({"note":"done"})"}};
    for (const auto& c : cases) {
        const BlockerWrite cleared = test::waitForTask(service.unblock("t1", blocker.id, c.note));
        EXPECT_EQ(lastBody(path).dump(), c.sent);
        ASSERT_TRUE(cleared.blocker);
        EXPECT_TRUE(cleared.blocker->clearedAt);
        EXPECT_EQ(cleared.isBlocked, false);
    }
    EXPECT_TRUE(Blocker::listFrom(taskRow("t1")["blockers"]).isEmpty());
    EXPECT_EQ(taskRow("t1")["is_blocked"], false);
}

TEST_F(BlockersServiceTest, ToTaskMakesATaskTheBlockerThenWaitsOn)
{
    const Blocker blocker = *test::waitForTask(service.block("t1", "Get the contract signed", {})).blocker;
    const BlockerTask made = test::waitForTask(service.toTask("t1", blocker.id));
    ASSERT_TRUE(made.createdTaskId);
    const std::optional<Json> row = devbackend::standInTaskRow(store(), *made.createdTaskId);
    ASSERT_TRUE(row);
    EXPECT_EQ((*row)["title"], "Get the contract signed");
    ASSERT_TRUE(made.write.blocker);
    EXPECT_TRUE(made.write.blocker->waitsOnTask);
    ASSERT_FALSE(made.write.blocker->refs.isEmpty());
    EXPECT_EQ(made.write.blocker->refs[0].id, *made.createdTaskId);
}

TEST_F(BlockersServiceTest, RefusalsAndBadIdsReachTheCallerAsBackendErrors)
{
    const auto code = [](auto task) -> std::optional<int> {
        try {
            (void)test::waitForTask(std::move(task));
        } catch (const BackendApiException& error) {
            return error.status();
        }
        return std::nullopt;
    };
    EXPECT_EQ(code(service.unblock("t1", "missing")), 404);
    EXPECT_EQ(code(service.block("nope", "x", {})), 404);
    process.backend()->clearRequestLog();
    EXPECT_EQ(code(service.block("a/b", "x", {})), 404);
    EXPECT_EQ(code(service.toTask("t1", "..")), 404);
    EXPECT_TRUE(process.backend()->requestLog().isEmpty()) << "nothing is sent for an id that cannot be a segment";
}

} // namespace
} // namespace tolvik
