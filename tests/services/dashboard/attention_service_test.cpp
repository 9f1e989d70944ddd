#include "services/dashboard/attention_service.h"

#include "dashboard/attention_routes.h"
#include "database/cache/user_key_value_cache.h"
#include "dev_backend.h"
#include "http_message.h"
#include "services/backend/backend_api_exception.h"
#include "services/session/account_session.h"
#include "store.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"
#include "utils/time/iso_time.h"

#include <gtest/gtest.h>

#include <QUrlQuery>

#include <set>

namespace tolvik {
namespace {

Json attentionServiceTestRow(int index)
{
    return Json{{"id", "att-" + std::to_string(index)}, {"source", "blocker"}, {"kind", "unblock"},
                {"title", "Item " + std::to_string(index)}};
}

class AttentionServiceTest : public ::testing::Test
{
protected:
    devbackend::Store& store() { return process.backend()->store(); }
    QList<devbackend::HttpRequest> sent(const QString& path) { return process.backend()->requestsTo(path, "POST"); }

    test::TestProcessContext process;
    test::TestSession ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    AttentionService& service = AttentionService::of(ada.session());
    QString uid = ada.account().userId;
};

TEST_F(AttentionServiceTest, PagesFollowTheCursorAndTheFirstSendsOnlyTheLimit)
{
    Json rows = Json::array();
    for (int i = 0; i < 130; ++i)
        rows.push_back(attentionServiceTestRow(i));
    rows.push_back(Json{{"id", ""}, {"source", "blocker"}, {"kind", "unblock"}});
    devbackend::standInSetAttentionItems(store(), uid, rows);
    process.backend()->clearRequestLog();

    const AttentionPage first = test::waitForTask(service.list());
    ASSERT_EQ(first.items.size(), 100);
    EXPECT_EQ(first.items[0].id, QStringLiteral("att-0"));
    ASSERT_TRUE(first.nextCursor);
    EXPECT_EQ(first.counts.open, 131);

    const AttentionPage second = test::waitForTask(service.list(first.nextCursor));
    EXPECT_EQ(second.items.size(), 30) << "the row without an id is dropped";
    EXPECT_FALSE(second.nextCursor);

    const QList<devbackend::HttpRequest> lists = process.backend()->requestsTo(QStringLiteral("/api/v1/attention"), "GET");
    ASSERT_EQ(lists.size(), 2);
    const QUrlQuery firstQuery(lists[0].query);
    EXPECT_EQ(firstQuery.queryItems().size(), 1);
    EXPECT_EQ(firstQuery.queryItemValue(QStringLiteral("limit")), QStringLiteral("100"));
    const QUrlQuery secondQuery(lists[1].query);
    EXPECT_EQ(secondQuery.queryItemValue(QStringLiteral("cursor")), *first.nextCursor);
    EXPECT_EQ(secondQuery.queryItemValue(QStringLiteral("limit")), QStringLiteral("100"));
}

TEST_F(AttentionServiceTest, AnIdThatIsNotOneSegmentFailsBeforeAnythingIsSent)
{
    test::waitForTask(service.list()); // seeds
    process.backend()->clearRequestLog();
    const QString bad = QStringLiteral("att/1");
    const std::function<QCoro::Task<void>()> operations[] = {
        [&]() -> QCoro::Task<void> { co_await service.dismiss(bad); },
        [&]() -> QCoro::Task<void> { co_await service.restore(bad); },
        [&]() -> QCoro::Task<void> {
            co_await service.answer(bad, AnswerId::done, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        },
        [&]() -> QCoro::Task<void> { co_await service.undoAnswer(QStringLiteral("..")); },
    };
    for (const auto& operation : operations) {
        try {
            test::waitForTask(operation());
            ADD_FAILURE() << "sent";
        } catch (const BackendApiException& error) {
            EXPECT_EQ(error.status(), 404);
            EXPECT_EQ(error.code(), QStringLiteral("not_found"));
        }
    }
    EXPECT_TRUE(process.backend()->requestLog().isEmpty());
}

TEST_F(AttentionServiceTest, AnAnswerSendsItsFiveKeysInOrderAndReadsTheScriptedReply)
{
    test::waitForTask(service.list());
    const QString path = QStringLiteral("/api/v1/attention/att-blocker/answer");
    const AnswerResult plain = test::waitForTask(
        service.answer(QStringLiteral("att-blocker"), AnswerId::done, std::nullopt, std::nullopt, std::nullopt, std::nullopt));
    // Unscripted, an answer that takes the item off the list ends it for the user, undoably.
    EXPECT_EQ(plain.ends, AnswerEnds::me);
    EXPECT_TRUE(plain.canUndo);
    ASSERT_EQ(sent(path).size(), 1);
    const Json body = *parseJson(QByteArrayView(sent(path).last().body));
    std::vector<std::string> keys;
    for (auto it = body.begin(); it != body.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"answer", "actor_id", "text", "until", "team_id"}));
    EXPECT_EQ(body["answer"], "done");
    EXPECT_TRUE(body["actor_id"].is_null() && body["text"].is_null() && body["until"].is_null() &&
                body["team_id"].is_null());

    devbackend::standInScriptAttentionAnswer(store(), QStringLiteral("att-approval"),
                                             Json{{"ends", "me"}, {"can_undo", true}, {"answer_id", "ans-7"},
                                                  {"thread_id", "th-1"}, {"effect", "Wendo took it"}});
    const Instant until = *parseIsoStrict(QStringLiteral("2026-02-02T09:00:00+01:00"));
    const AnswerResult ended = test::waitForTask(service.answer(QStringLiteral("att-approval"), AnswerId::handle,
                                                                QStringLiteral("u2"), QStringLiteral("team-1"),
                                                                QStringLiteral("hi"), until));
    EXPECT_EQ(ended, (AnswerResult{QStringLiteral("ans-7"), AnswerEnds::me, QStringLiteral("Wendo took it"),
                                   QStringLiteral("th-1"), true}));
    const Json full = *parseJson(QByteArrayView(sent(QStringLiteral("/api/v1/attention/att-approval/answer")).last().body));
    EXPECT_EQ(full["until"], "2026-02-02T08:00:00.000Z");
    EXPECT_EQ(full["team_id"], "team-1");
    EXPECT_EQ(full["actor_id"], "u2");

    auto onList = [&](const char* id) {
        for (const Json& row : devbackend::standInAttentionItems(store(), uid))
            if (row["id"] == id)
                return true;
        return false;
    };
    EXPECT_FALSE(onList("att-approval"));
    test::waitForTask(service.undoAnswer(QStringLiteral("ans-7")));
    EXPECT_TRUE(onList("att-approval"));
    test::waitForTask(service.dismiss(QStringLiteral("att-ask")));
    EXPECT_FALSE(onList("att-ask"));
    test::waitForTask(service.restore(QStringLiteral("att-ask")));
    EXPECT_TRUE(onList("att-ask"));
}

TEST_F(AttentionServiceTest, TheSeededListHoldsEverySourceAndKind)
{
    const AttentionPage page = test::waitForTask(service.list());
    std::set<AttentionSource> sources;
    std::set<AttentionKind> kinds;
    for (const AttentionItem& item : page.items) {
        sources.insert(item.source);
        kinds.insert(item.kind);
    }
    EXPECT_EQ(sources.size(), 9u);
    EXPECT_EQ(kinds.size(), 6u);
    EXPECT_EQ(page.counts.open, page.items.size());
}

TEST_F(AttentionServiceTest, TheLocalCopyKeepsTheRowsAndTheLatestWriteWins)
{
    EXPECT_FALSE(test::waitForTask(service.readCache(uid)));
    const AttentionPage page = test::waitForTask(service.list());
    AttentionPage older = page;
    older.items.removeLast();
    AttentionPage later = page;
    later.items[0] = later.items[0].copyWith(AttentionState::later, *parseIsoStrict(QStringLiteral("2026-03-01T09:00:00Z")));
    service.writeCache(uid, older);
    service.writeCache(uid, later);
    test::waitForTask(service.cacheWritesSettled());
    const std::optional<AttentionPage> read = test::waitForTask(service.readCache(uid));
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, later);
    EXPECT_EQ(read->items[0].state, AttentionState::later);
    UserKeyValueCache& cache = UserKeyValueCache::of(ada.session());
    // The stored text is the page's whole document, the rows exactly as received.
    const std::optional<QString> stored = test::waitForTask(cache.read(AttentionService::cacheKey(uid)));
    ASSERT_TRUE(stored);
    const std::optional<Json> document = parseJson(*stored);
    ASSERT_TRUE(document);
    EXPECT_EQ(*document, later.toJson());


    test::waitForTask(cache.write(AttentionService::cacheKey(uid), QStringLiteral("{not json")));
    EXPECT_FALSE(test::waitForTask(service.readCache(uid)));
    EXPECT_EQ(AttentionService::cacheKey(QStringLiteral("u1")), QStringLiteral("attention_v1_u1"));
}

} // namespace
} // namespace tolvik
