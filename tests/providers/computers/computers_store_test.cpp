#include "providers/computers/computers_store.h"

#include "api_context.h"
#include "database/cache/user_key_value_cache.h"
#include "dev_backend.h"
#include "models/computers/computer_entry.h"
#include "services/session/process_context.h"
#include "store.h"
#include "support/fixtures/scratch_databases_folder.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "utils/json/json_read.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Json computersStoreEntry(const char* id, const char* team = nullptr)
{
    Json entry{{"id", id}, {"kind", "personal"}, {"location", "desk"}, {"state", "online"}, {"display_name", id}};
    if (team)
        entry["team_id"] = team;
    return entry;
}

QStringList computersStoreIds(const std::vector<Json>& list)
{
    QStringList ids;
    for (const Json& entry : list)
        ids.append(JsonRead::text(entry, "id").value_or(QString()));
    return ids;
}

// Ada's store over the stand-in, with a user and a workspace the test moves.
class ComputersStoreTest : public ::testing::Test
{
protected:
    ComputersStoreTest()
    {
        user = ada.account().userId;
        ComputersStoreDeps deps;
        deps.tokens = ada.credentials().currentToken;
        deps.signedInUserId = [this] { return user; };
        deps.workspaceId = [this] { return workspace; };
        deps.cacheFor = [this](const QString& id) { return id == ada.account().userId ? &adaCache : nullptr; };
        deps.clock = &process.clock();
        store = std::make_unique<ComputersNotifier>(std::move(deps));
    }

    devbackend::DevBackend& backend() { return process.backend().backend(); }
    void keep(const QString& key, const char* text) { test::waitForTask(adaCache.write(key, QString::fromLatin1(text))); }
    void putComputer(const Json& entry) { devbackend::standInPutComputer(backend().store(), ada.account().userId, entry); }
    void putRequest(const Json& request)
    {
        devbackend::standInPutExecutionRequest(backend().store(), ada.account().userId, request);
    }
    std::optional<Json> cached(const QString& key)
    {
        test::waitForTask(store->cacheWritten());
        const std::optional<QString> text = test::waitForTask(adaCache.read(key));
        return text ? parseJson(*text) : std::nullopt;
    }
    QString computersKey(const std::optional<QString>& team) const
    {
        return ComputersNotifier::computersCacheKey(user, team);
    }
    const ComputersState& state() const { return store->state(); }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::ScratchDatabasesFolder databases;
    UserKeyValueCache adaCache{CacheBinding(ada.account().userId), process.clock()};
    std::optional<QString> user;
    std::optional<QString> workspace = QStringLiteral("w1");
    std::unique_ptr<ComputersNotifier> store;
};

TEST_F(ComputersStoreTest, ShowsTheCachedListsAtOnceThenTheBackendsAndCachesThemPerWorkspace)
{
    keep(computersKey(QStringLiteral("w1")), R"([{"id":"old"}, 7])");
    keep(ComputersNotifier::needsInputCacheKey(user), "not json");
    putComputer(computersStoreEntry("desk", "w1"));
    putComputer(computersStoreEntry("elsewhere", "w2"));
    putRequest(Json{{"id", "r1"}, {"execution_id", "e1"}, {"prompt", "Go on?"}});

    QList<QStringList> shown;
    QObject::connect(store.get(), &StateNotifierBase::changed, [&] { shown.append(computersStoreIds(state().computers)); });
    test::waitForTask(store->hydrate());

    ASSERT_FALSE(shown.isEmpty());
    EXPECT_TRUE(shown.contains(QStringList{QStringLiteral("old")})) << "the cached list first, its non-objects dropped";
    EXPECT_EQ(computersStoreIds(state().computers), QStringList{QStringLiteral("desk")});
    EXPECT_EQ(computersStoreIds(state().needsInput), QStringList{QStringLiteral("r1")});
    EXPECT_TRUE(state().hydrated);
    EXPECT_FALSE(state().loading);
    EXPECT_EQ(state().userId, user);
    EXPECT_EQ(cached(computersKey(QStringLiteral("w1")))->at(0).value("id", ""), "desk");
    EXPECT_EQ(cached(ComputersNotifier::needsInputCacheKey(user))->at(0).value("id", ""), "r1");
    EXPECT_EQ(backend().requestsTo(QStringLiteral("/api/v1/computers")).last().query, QStringLiteral("team_id=w1"));
}

// A padded answer would make every later read megabytes: a list too large to keep is not cached,
// and its older copy goes too; a month-old copy is not shown.
TEST_F(ComputersStoreTest, AListTooLargeToKeepIsNotCachedAndAStaleOneIsNotShown)
{
    keep(ComputersNotifier::needsInputCacheKey(user), R"([{"id":"old-request"}])");
    Json padded = computersStoreEntry("desk", "w1");
    padded["padding"] = std::string(5 * 1024 * 1024, 'x');
    putComputer(padded);
    test::waitForTask(store->hydrate());
    ASSERT_EQ(computersStoreIds(state().computers), QStringList{QStringLiteral("desk")});
    EXPECT_FALSE(cached(computersKey(QStringLiteral("w1"))));
    EXPECT_TRUE(cached(ComputersNotifier::needsInputCacheKey(user))) << "the small list is kept";

    process.clock().advanceMs(31LL * 86'400'000);
    ComputersStoreDeps deps;
    deps.tokens = ada.credentials().currentToken;
    deps.signedInUserId = [this] { return user; };
    deps.workspaceId = [this] { return workspace; };
    deps.cacheFor = [this](const QString&) { return &adaCache; };
    deps.clock = &process.clock();
    ComputersNotifier later(std::move(deps));
    backend().holdAnswers("GET", QStringLiteral("/api/v1/execution-requests"));
    QCoro::Task<void> hydrating = later.hydrate();
    ASSERT_TRUE(test::pumpUntil([&] { return backend().heldCount() >= 1; }));
    EXPECT_TRUE(later.state().needsInput.empty()) << "a month-old copy is not shown";
    backend().stopHolding();
    test::waitForTask(std::move(hydrating));
}

TEST_F(ComputersStoreTest, AListAnswering503SwitchesTheFeatureOffKeepingTheListsAndCachingNothing)
{
    putComputer(computersStoreEntry("desk"));
    test::waitForTask(store->hydrate());
    ASSERT_EQ(computersStoreIds(state().computers), QStringList{QStringLiteral("desk")});
    test::waitForTask(store->cacheWritten());
    test::waitForTask(adaCache.remove(computersKey(QStringLiteral("w1"))));

    backend().overrideRoute("GET", QStringLiteral("/api/v1/execution-requests"),
                            devbackend::ScriptedAnswer::json(503, Json{{"detail", "off"}}));
    putComputer(computersStoreEntry("laptop"));
    test::waitForTask(store->refreshLists());

    EXPECT_TRUE(state().unavailable);
    EXPECT_FALSE(state().loading);
    EXPECT_FALSE(state().error);
    EXPECT_EQ(computersStoreIds(state().computers), QStringList{QStringLiteral("desk")}) << "the list is kept";
    EXPECT_FALSE(cached(computersKey(QStringLiteral("w1")))) << "nothing is cached";

    test::waitForTask(store->refreshLists());
    EXPECT_FALSE(state().unavailable) << "switched on again with the next good answer";
}

TEST_F(ComputersStoreTest, ARefusedListSetsTheErrorAndKeepsTheLists)
{
    putComputer(computersStoreEntry("desk"));
    test::waitForTask(store->hydrate());

    backend().overrideRoute("GET", QStringLiteral("/api/v1/computers"),
                            devbackend::ScriptedAnswer::json(
                                404, Json{{"error", {{"code", "gone"}, {"message", "No such workspace"}, {"details", Json::object()}}}}));
    test::waitForTask(store->refreshLists());
    EXPECT_EQ(state().error, QStringLiteral("No such workspace"));
    EXPECT_FALSE(state().loading);
    EXPECT_EQ(computersStoreIds(state().computers), QStringList{QStringLiteral("desk")});

    test::waitForTask(store->refreshLists());
    EXPECT_FALSE(state().error) << "the next good refresh clears it";
}

TEST_F(ComputersStoreTest, AWorkspaceSwitchDuringARefreshCachesTheFetchedListUnderTheOldWorkspace)
{
    putComputer(computersStoreEntry("one", "w1"));
    putComputer(computersStoreEntry("two", "w2"));
    keep(computersKey(QStringLiteral("w2")), R"([{"id":"two-cached"}])");
    putRequest(Json{{"id", "r1"}});

    backend().holdAnswers("GET", QStringLiteral("/api/v1/computers"));
    QCoro::Task<void> hydrating = store->hydrate();
    ASSERT_TRUE(test::pumpUntil([&] { return backend().heldCount() == 1; }));
    workspace = QStringLiteral("w2");
    QCoro::Task<void> switching = store->workspaceChanged();
    EXPECT_TRUE(test::pumpUntil([&] { return computersStoreIds(state().computers) == QStringList{"two-cached"}; }))
        << "the new workspace's cached list before its answer";
    ASSERT_TRUE(test::pumpUntil([&] { return backend().heldCount() == 2; }));
    backend().releaseHeld(1);
    test::waitForTask(std::move(hydrating));

    EXPECT_EQ(computersStoreIds(state().computers), QStringList{QStringLiteral("two-cached")})
        << "the old workspace's answer is not shown";
    EXPECT_EQ(computersStoreIds(state().needsInput), QStringList{QStringLiteral("r1")});
    EXPECT_EQ(cached(computersKey(QStringLiteral("w1")))->at(0).value("id", ""), "one");

    backend().stopHolding();
    test::waitForTask(std::move(switching));
    EXPECT_EQ(computersStoreIds(state().computers), QStringList{QStringLiteral("two")});
}

TEST_F(ComputersStoreTest, AnAnswerForAUserWhoLeftChangesNeitherStateNorCache)
{
    test::waitForTask(store->hydrate());
    putComputer(computersStoreEntry("desk"));
    backend().holdAnswers("GET", QStringLiteral("/api/v1/computers"));
    QCoro::Task<void> refreshing = store->refreshLists();
    ASSERT_TRUE(test::pumpUntil([&] { return backend().heldCount() == 1; }));
    const std::optional<QString> adaId = user;
    user = QStringLiteral("someone-else");
    backend().stopHolding();
    test::waitForTask(std::move(refreshing));

    EXPECT_TRUE(state().computers.empty());
    EXPECT_TRUE(state().loading) << "nothing at all was set for the earlier user";
    EXPECT_EQ(cached(ComputersNotifier::computersCacheKey(adaId, QStringLiteral("w1")))->dump(), "[]")
        << "the cache still holds the first refresh's empty list";

    test::waitForTask(store->hydrate());
    EXPECT_EQ(state().userId, QStringLiteral("someone-else")) << "hydrating for another user starts afresh";
    EXPECT_FALSE(state().loading);
}

TEST_F(ComputersStoreTest, ChangesSendTheirRequestsReloadAndTellRefusalsInTheBackendsWords)
{
    putComputer(computersStoreEntry("desk"));
    test::waitForTask(store->hydrate());

    test::waitForTask(store->updateComputer(QStringLiteral("desk"), Json{{"display_name", "Build box"}}));
    EXPECT_EQ(state().computers.at(0).value("display_name", ""), "Build box") << "reloaded after the change";

    test::waitForTask(store->addRepository(QStringLiteral("desk"), QStringLiteral("  "), QStringLiteral("/home/ada/tolvik/")));
    const auto adds = backend().requestsTo(QStringLiteral("/api/v1/computers/desk/resources"), "POST");
    ASSERT_EQ(adds.size(), 1);
    EXPECT_EQ(parseJson(QByteArrayView(adds.last().body)).value().dump(),
              (Json{{"kind", "repository"}, {"display_name", "tolvik"}, {"logical_resource_id", "tolvik"},
                    {"target_ref", {{"path", "/home/ada/tolvik/"}}}, {"team_id", "w1"}}).dump());
    test::waitForTask(store->addRepository(QStringLiteral("desk"), QString(), QStringLiteral("/")));
    const Json root = parseJson(QByteArrayView(backend().requestsTo(QStringLiteral("/api/v1/computers/desk/resources"), "POST").last().body)).value();
    EXPECT_EQ(root.value("display_name", ""), "Repository");
    EXPECT_EQ(root.value("logical_resource_id", ""), "/");

    const struct
    {
        int status;
        QByteArray body;
        const char* text;
    } refusals[] = {
        {404, "", "That did not work (404)."},
        {409, R"({"detail":{"message":"Shells are off here"}})", "Shells are off here"},
        {422, R"({"detail":"Name too long"})", "Name too long"},
        {502, "", "Couldn't reach the server."},
    };
    for (const auto& refusal : refusals) {
        devbackend::ScriptedAnswer answer;
        answer.status = refusal.status;
        answer.body = refusal.body;
        backend().overrideRoute("PATCH", QStringLiteral("/api/v1/computers/desk"), answer);
        try {
            test::waitForTask(store->updateComputer(QStringLiteral("desk"), Json{{"enabled", false}}));
            ADD_FAILURE() << "status " << refusal.status << " succeeded";
        } catch (const std::exception& failure) {
            EXPECT_STREQ(failure.what(), refusal.text) << "status " << refusal.status;
        }
    }
}

TEST_F(ComputersStoreTest, ASegmentThatCannotBeOneSendsNothing)
{
    backend().clearRequestLog();
    try {
        test::waitForTask(store->reissueEnrollmentCode(QStringLiteral("a/b")));
        ADD_FAILURE() << "reissued";
    } catch (const EnrollmentCodeGone& gone) {
        EXPECT_EQ(gone.detail(), QStringLiteral("That code is gone."));
    }
    try {
        test::waitForTask(store->revokeComputer(QStringLiteral("..")));
        ADD_FAILURE() << "revoked";
    } catch (const ComputersFailure& failure) {
        EXPECT_STREQ(failure.what(), "Not found");
    }
    EXPECT_TRUE(backend().requestLog().isEmpty());
}

TEST_F(ComputersStoreTest, EnrolmentCodesAreMadeReissuedReadAndGoneOnceUsed)
{
    const Json minted = test::waitForTask(store->createEnrollmentCode(QStringLiteral("Build box"), QStringLiteral("personal-team")));
    const QString codeId = JsonRead::text(minted, "code_id").value();
    EXPECT_FALSE(JsonRead::text(minted, "code").value_or(QString()).isEmpty());
    EXPECT_EQ(parseJson(QByteArrayView(backend().requestsTo(QStringLiteral("/api/v1/computers/enrollment-codes")).last().body))
                  .value()
                  .dump(),
              (Json{{"team_id", "personal-team"}, {"kind", "personal"}, {"suggested_name", "Build box"}}).dump());

    const Json again = test::waitForTask(store->reissueEnrollmentCode(codeId));
    EXPECT_NE(again.value("code", ""), minted.value("code", ""));
    EXPECT_EQ(test::waitForTask(store->enrollmentStatus(codeId)).value("status", ""), "waiting");

    ASSERT_TRUE(devbackend::standInConnectEnrollment(backend().store(), backend().events(), ada.account().userId, codeId,
                                                     QStringLiteral("Build box")));
    EXPECT_EQ(test::waitForTask(store->enrollmentStatus(codeId)).value("status", ""), "connected");
    try {
        test::waitForTask(store->reissueEnrollmentCode(codeId));
        ADD_FAILURE() << "a used code was reissued";
    } catch (const EnrollmentCodeGone& gone) {
        EXPECT_EQ(gone.detail(), QStringLiteral("That code was already used."));
    }
    try {
        test::waitForTask(store->enrollmentStatus(QStringLiteral("unknown")));
        ADD_FAILURE() << "an unknown code was read";
    } catch (const std::exception& failure) {
        EXPECT_STREQ(failure.what(), "That code is gone.");
    }
}

TEST_F(ComputersStoreTest, AnAnswerDropsItsRequestAlsoWhenSomeoneElseGaveOne)
{
    putRequest(Json{{"id", "r1"}, {"prompt", "Deploy?"}});
    putRequest(Json{{"id", "r2"}, {"prompt", "Delete?"}});
    test::waitForTask(store->hydrate());
    ASSERT_EQ(state().needsInput.size(), 2u);

    EXPECT_EQ(test::waitForTask(store->respond(QStringLiteral("r1"), Json{{"answer", "yes"}}, false)), QStringLiteral("accepted"));
    EXPECT_EQ(parseJson(QByteArrayView(backend().requestsTo(QStringLiteral("/api/v1/execution-requests/r1/respond")).last().body))
                  .value()
                  .dump(),
              (Json{{"response", {{"answer", "yes"}}}, {"rejected", false}}).dump());
    EXPECT_EQ(computersStoreIds(state().needsInput), QStringList{QStringLiteral("r2")});

    backend().overrideRoute("POST", QStringLiteral("/api/v1/execution-requests/r2/respond"),
                            devbackend::ScriptedAnswer::json(200, Json{{"status", "already_answered"}}));
    EXPECT_EQ(test::waitForTask(store->respond(QStringLiteral("r2"), Json{{"approved", false}}, true)),
              QStringLiteral("already_answered"));
    EXPECT_TRUE(state().needsInput.empty());
    EXPECT_EQ(cached(ComputersNotifier::needsInputCacheKey(user))->dump(), "[]");

    backend().overrideRoute("POST", QStringLiteral("/api/v1/execution-requests/r3/respond"),
                            devbackend::ScriptedAnswer::json(200, Json::object()));
    EXPECT_EQ(test::waitForTask(store->respond(QStringLiteral("r3"), Json{{"answer", "ok"}}, false)), QStringLiteral("accepted"));
}

TEST_F(ComputersStoreTest, APreviewNeedsAUrl)
{
    putComputer(computersStoreEntry("desk"));
    EXPECT_EQ(test::waitForTask(store->openPreview(QStringLiteral("desk"))), QStringLiteral("http://127.0.0.1/preview/desk/"));
    backend().overrideRoute("GET", QStringLiteral("/api/v1/computers/desk/preview/open"),
                            devbackend::ScriptedAnswer::json(200, Json{{"url", ""}}));
    try {
        test::waitForTask(store->openPreview(QStringLiteral("desk")));
        ADD_FAILURE() << "an empty url was opened";
    } catch (const std::exception& failure) {
        EXPECT_STREQ(failure.what(), "Could not open the preview");
    }
}

} // namespace
} // namespace tolvik
