#include "services/entities/entity_draft_service.h"

#include "database/cache/user_key_value_cache.h"
#include "dev_backend.h"
#include "tasks/entity_draft_routes.h"
#include "http_message.h"
#include "services/backend/backend_api_exception.h"
#include "services/session/account_session.h"
#include "store.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "tasks/task_routes.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// Ada's task "t1" over the stand-in, with the drafts service of her session.
class EntityDraftServiceTest : public ::testing::Test
{
protected:
    EntityDraftServiceTest()
    {
        devbackend::standInPutTask(store(), Json{{"id", "t1"},
                                                 {"title", "Plan"},
                                                 {"visibility", "private"},
                                                 {"created_by", ada.account().userId.toStdString()}});
        process.backend()->clearRequestLog();
    }

    devbackend::Store& store() { return process.backend()->store(); }
    void putDraft(Json draft)
    {
        draft["entity_id"] = "TASK_t1";
        if (!draft.contains("room_id"))
            draft["room_id"] = "r1";
        devbackend::standInPutEntityDraft(store(), std::move(draft));
    }
    template <typename T>
    BackendApiException refusalOf(QCoro::Task<T> task)
    {
        try {
            static_cast<void>(test::waitForTask(std::move(task)));
        } catch (const BackendApiException& error) {
            return error;
        }
        ADD_FAILURE() << "the call succeeded";
        return BackendApiException(std::nullopt, QString(), QString());
    }

    test::TestProcessContext process;
    test::TestSession ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    EntityDraftService& drafts = EntityDraftService::of(ada.session());
};

TEST_F(EntityDraftServiceTest, AMalformedDraftIsLeftOutOfTheListAndTheOthersRemain)
{
    putDraft(Json{{"id", "d1"}, {"summary", "Rename"}});
    putDraft(Json{{"id", "d2"}, {"summary", 5}});
    putDraft(Json{{"id", "d3"}, {"changes", {{"title", "Better"}}}});
    const QList<EntityDraft> listed = test::waitForTask(drafts.list(QStringLiteral("TASK_t1")));
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed[0].id, QStringLiteral("d1"));
    EXPECT_EQ(listed[1].id, QStringLiteral("d3"));
    EXPECT_EQ(listed[1].changes, (Json{{"title", "Better"}}));
    const QList<devbackend::HttpRequest> sent = process.backend()->requestsTo(QStringLiteral("/api/entities/drafts"));
    ASSERT_EQ(sent.size(), 1) << "beside, not under, /api/v1";
    EXPECT_EQ(sent[0].query, QStringLiteral("entity_id=TASK_t1"));
}

TEST_F(EntityDraftServiceTest, PublishSendsTheFingerprintEncodedAndAStaleOneIsRefusedAsChanged)
{
    putDraft(Json{{"id", "d1"}, {"changes", {{"title", "Better"}}}});
    const BackendApiException stale = refusalOf(drafts.publish(QStringLiteral("d1"), QStringLiteral("a+b/c")));
    EXPECT_EQ(stale.code(), QStringLiteral("draft_changed"));
    const QList<devbackend::HttpRequest> sent =
        process.backend()->requestsTo(QStringLiteral("/api/entities/drafts/d1/publish"), "POST");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].query, QStringLiteral("fingerprint=a%2Bb%2Fc"));

    const EntityDraft current = test::waitForTask(drafts.list(QStringLiteral("TASK_t1"))).first();
    ASSERT_TRUE(current.fingerprint.has_value());
    const EntityDraft filed = test::waitForTask(drafts.publish(QStringLiteral("d1"), current.fingerprint));
    EXPECT_EQ(filed.state, QStringLiteral("filed"));
    EXPECT_EQ(devbackend::standInTaskRow(store(), QStringLiteral("t1"))->value("title", std::string()), "Better");
    EXPECT_TRUE(test::waitForTask(drafts.list(QStringLiteral("TASK_t1"))).isEmpty());
}

TEST_F(EntityDraftServiceTest, DiscardRestoreAndUpdateAnswerTheDraftAndABadIdSendsNothing)
{
    putDraft(Json{{"id", "d1"}});
    EXPECT_EQ(test::waitForTask(drafts.discard(QStringLiteral("d1"))).state, QStringLiteral("discarded"));
    EXPECT_TRUE(test::waitForTask(drafts.list(QStringLiteral("TASK_t1"))).isEmpty());
    EXPECT_EQ(test::waitForTask(drafts.restore(QStringLiteral("d1"))).state, QStringLiteral("draft"));
    const EntityDraft updated = test::waitForTask(drafts.update(QStringLiteral("d1"), Json{{"status", "done"}}));
    EXPECT_EQ(updated.snapshot, (Json{{"status", "done"}}));
    EXPECT_EQ(refusalOf(drafts.update(QStringLiteral("d1"), Json{{"points", 3}})).code(),
              QStringLiteral("invalid_changes"));

    process.backend()->clearRequestLog();
    for (const QString& bad : {QString(), QStringLiteral(".."), QStringLiteral("a/b")})
        EXPECT_EQ(refusalOf(drafts.discard(bad)).code(), QStringLiteral("not_found")) << bad.toStdString();
    EXPECT_TRUE(process.backend()->requestLog().isEmpty());

    devbackend::ScriptedAnswer empty = devbackend::ScriptedAnswer::json(200, Json{{"data", Json::object()}});
    process.backend()->overrideRoute("POST", QStringLiteral("/api/entities/drafts/d1/restore"), empty);
    try {
        static_cast<void>(test::waitForTask(drafts.restore(QStringLiteral("d1"))));
        ADD_FAILURE() << "an answer without a draft was taken";
    } catch (const JsonFormatError& error) {
        EXPECT_STREQ(error.what(), "expected a draft");
    }
}

TEST_F(EntityDraftServiceTest, TheLocalCopyIsKeptPerUserAndEntityAndReadsBackItsDrafts)
{
    const QString userId = ada.account().userId;
    EXPECT_EQ(EntityDraftService::cacheKey(userId, QStringLiteral("TASK_t1")),
              QStringLiteral("entity_drafts_v1_") + userId + QStringLiteral("_TASK_t1"));
    EXPECT_FALSE(test::waitForTask(drafts.readCache(userId, QStringLiteral("TASK_t1"))).has_value());

    EntityDraft kept{QStringLiteral("d1"), Json{{"title", "B"}}};
    kept.entityId = QStringLiteral("TASK_t1");
    kept.roomId = QStringLiteral("r1");
    kept.fingerprint = QStringLiteral("f1");
    test::waitForTask(drafts.writeCache(userId, QStringLiteral("TASK_t1"), {kept}));
    const std::optional<QList<EntityDraft>> read = test::waitForTask(drafts.readCache(userId, QStringLiteral("TASK_t1")));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, QList<EntityDraft>{kept});
    EXPECT_FALSE(test::waitForTask(drafts.readCache(userId, QStringLiteral("TASK_other"))).has_value());
}

} // namespace
} // namespace tolvik
