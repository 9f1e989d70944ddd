#include "core/config/app_constants.h"
#include "database/cache/app_databases_path.h"
#include "providers/users/cached_user.h"
#include "providers/users/user_cache_notifier.h"
#include "services/backend/backend_json_client.h"
#include "services/http/http_transport.h"
#include "services/media/avatar_prefetch_service.h"
#include "services/users/gateway_identity_service.h"
#include "services/users/user_cache_helper.h"
#include "services/users/user_service.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/fakes/fake_clock.h"
#include "support/process_tokens.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace tolvik {

class UsersCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setAppDatabasesPathForTesting(dbDir.path());
        AppConstants::setBackendUrl(backend.baseUrl().toString());
        HttpTransport::setTrustedHosts({backend.baseUrl().toString()});
        me = backend.createAccount(QStringLiteral("me@example.com"), QStringLiteral("Me"));
        ann = backend.createAccount(QStringLiteral("ann@example.com"), QStringLiteral("Ann"));
        bo = backend.createAccount(QStringLiteral("bo@example.com"), QStringLiteral("Bo"));
        disk.emplace(me.userId);
        annDisk.emplace(ann.userId);
        test::showProcessTokens([this] { return std::optional<QString>(me.accessToken); });
        service = std::make_unique<UserService>(BackendJsonClient(process_sign_in::tokenSource()), [this]() -> std::optional<SignedInUser> {
            if (signedOut)
                return std::nullopt;
            return SignedInUser{me.userId, me.email};
        });
        identities = std::make_unique<GatewayIdentityService>(
            [](const QString&, auto) { return GatewayIdentityService::Remover([] {}); },
            [](QStringList) -> QCoro::Task<QList<Json>> { co_return QList<Json>(); }, [] { return true; });
        avatars = std::make_unique<AvatarPrefetchService>(AvatarPrefetchService::TeamAvatarSource(),
                                                          [this](QString url) -> QCoro::Task<void> {
                                                              prefetched.append(url);
                                                              co_return;
                                                          });
    }
    void TearDown() override
    {
        cache.reset();
        test::waitForTask(disk->close());
        test::waitForTask(annDisk->close());
        test::hideProcessTokens();
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
        setAppDatabasesPathForTesting(QString());
    }

    UserCacheNotifier& makeCache()
    {
        cache = std::make_unique<UserCacheNotifier>(
            *service, *disk, *identities, [this](QString url) { return avatars->prefetch(std::move(url)); });
        test::waitForTask(cache->hydrated());
        backend->clearRequestLog();
        return *cache;
    }

    QList<Json> identityBodies()
    {
        QList<Json> bodies;
        for (const auto& request : backend->requestsTo(QStringLiteral("/api/v1/users/identities")))
            bodies.append(parseJson(QByteArrayView(request.body)).value_or(Json()));
        return bodies;
    }

    User record(const QString& id, const QString& name, qint64 version = 0)
    {
        User user;
        user.id = id;
        user.displayName = name;
        user.profileVersion = version;
        return user;
    }

    QTemporaryDir dbDir;
    test::FakeClock clock;
    test::DevBackendFixture backend;
    test::DevBackendAccount me, ann, bo;
    bool signedOut = false;
    std::unique_ptr<UserService> service;
    std::unique_ptr<GatewayIdentityService> identities;
    std::unique_ptr<AvatarPrefetchService> avatars;
    QStringList prefetched;
    std::optional<UserCacheHelper> disk;    // mine
    std::optional<UserCacheHelper> annDisk; // Ann's rows in the same file
    std::unique_ptr<UserCacheNotifier> cache;
};

namespace {

// The window's holder follows the next account instead of being made again: what the former one
// knew is gone, a look-up it asked for answers nothing and is not kept, and identity updates come
// from the new account's service.
TEST_F(UsersCacheTest, FollowingAnotherAccountForgetsTheFormerOnesUsersAndAnswers)
{
    UserCacheNotifier& users = makeCache();
    users.upsert(record(QStringLiteral("kept-before"), QStringLiteral("Before")));
    auto asked = users.getUserById(ann.userId); // waits in the batch window

    GatewayIdentityService nextIdentities([](const QString&, auto) { return GatewayIdentityService::Remover([] {}); },
                                          [](QStringList) -> QCoro::Task<QList<Json>> { co_return QList<Json>(); },
                                          [] { return true; });
    users.followAccount(service.get(), &*disk, &nextIdentities);
    EXPECT_FALSE(test::waitForTask(std::move(asked))) << "the former account's look-up answers nothing";
    EXPECT_TRUE(users.state().users.empty());
    EXPECT_FALSE(identities->isIdentityCallbackOf(&users));
    EXPECT_TRUE(nextIdentities.isIdentityCallbackOf(&users));
    clock.advanceMs(UserCacheNotifier::kBatchWindowMs);
    test::drainEvents();
    EXPECT_FALSE(users.getCachedUser(ann.userId));

    // Signed out: nothing is looked up.
    users.followAccount(nullptr, nullptr, nullptr);
    EXPECT_FALSE(nextIdentities.isIdentityCallbackOf(&users));
    EXPECT_FALSE(test::waitForTask(users.getUserById(bo.userId)));
    EXPECT_TRUE(backend->requestsTo(QStringLiteral("/api/v1/users/identities")).isEmpty());
}

TEST_F(UsersCacheTest, LookUpsInOneWindowShareOneRequest)
{
    UserCacheNotifier& users = makeCache();
    auto a = users.getUserById(ann.userId);
    auto b = users.getUserById(bo.userId);
    auto again = users.getUserById(ann.userId);
    clock.advanceMs(UserCacheNotifier::kBatchWindowMs);
    const auto first = test::waitForTask(std::move(a));
    const auto second = test::waitForTask(std::move(b));
    const auto third = test::waitForTask(std::move(again));
    ASSERT_TRUE(first && second && third);
    EXPECT_EQ(first->displayName, QStringLiteral("Ann"));
    EXPECT_EQ(second->displayName, QStringLiteral("Bo"));
    EXPECT_TRUE(third->sameFields(*first));
    const QList<Json> bodies = identityBodies();
    ASSERT_EQ(bodies.size(), 1);
    EXPECT_EQ(bodies[0], (Json{{"user_ids", Json::array({ann.userId.toStdString(), bo.userId.toStdString()})}}));
    ASSERT_TRUE(users.state().find(ann.userId));

    // Fetched records were saved for this account, so a new cache starts with them.
    cache.reset();
    UserCacheNotifier& next = makeCache();
    EXPECT_TRUE(next.getCachedUser(ann.userId));
    EXPECT_TRUE(next.getCachedUser(bo.userId));
}

TEST_F(UsersCacheTest, MissingIdsAreRememberedUntilUpsert)
{
    UserCacheNotifier& users = makeCache();
    auto ghost = users.getUserById(QStringLiteral("ghost"));
    clock.advanceMs(UserCacheNotifier::kBatchWindowMs);
    EXPECT_FALSE(test::waitForTask(std::move(ghost)));
    EXPECT_TRUE(users.hasTried(QStringLiteral("ghost")));
    backend->clearRequestLog();
    EXPECT_FALSE(test::waitForTask(users.getUserById(QStringLiteral("ghost"))));
    EXPECT_TRUE(backend->requestLog().isEmpty());

    users.upsert(record(QStringLiteral("ghost"), QStringLiteral("Casper")));
    const auto found = test::waitForTask(users.getUserById(QStringLiteral("ghost")));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->displayName, QStringLiteral("Casper"));
    EXPECT_TRUE(backend->requestLog().isEmpty());
}

TEST_F(UsersCacheTest, RefusalsBackOffForThirtySeconds)
{
    UserCacheNotifier& users = makeCache();
    backend->overrideRoute("POST", QStringLiteral("/api/v1/users/identities"),
                           devbackend::ScriptedAnswer::json(503, Json{{"detail", "down"}}));
    auto a = users.getUserById(ann.userId);
    clock.advanceMs(UserCacheNotifier::kBatchWindowMs);
    EXPECT_FALSE(test::waitForTask(std::move(a)));
    EXPECT_TRUE(users.hasTried(ann.userId));

    backend->clearRequestLog();
    clock.advanceMs(29'000);
    EXPECT_FALSE(test::waitForTask(users.getUserById(ann.userId)));
    EXPECT_TRUE(backend->requestLog().isEmpty());

    clock.advanceMs(1'000);
    EXPECT_FALSE(users.hasTried(ann.userId));
    auto retry = users.getUserById(ann.userId);
    clock.advanceMs(UserCacheNotifier::kBatchWindowMs);
    const auto found = test::waitForTask(std::move(retry));
    ASSERT_TRUE(found);
    EXPECT_EQ(identityBodies().size(), 1);
}

TEST_F(UsersCacheTest, DiskRecordsSurviveARemoteFailureInTheSameBatch)
{
    test::waitForTask(disk->saveUser(record(ann.userId, QStringLiteral("Ann from disk"))));
    UserCacheNotifier& users = makeCache();
    users.clearCache(); // only the batch's own disk read may find Ann
    backend->overrideRoute("POST", QStringLiteral("/api/v1/users/identities"),
                           devbackend::ScriptedAnswer::json(500, Json{{"detail", "boom"}}));
    auto a = users.getUserById(ann.userId);
    auto b = users.getUserById(bo.userId);
    clock.advanceMs(UserCacheNotifier::kBatchWindowMs);
    const auto first = test::waitForTask(std::move(a));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->displayName, QStringLiteral("Ann from disk"));
    EXPECT_FALSE(test::waitForTask(std::move(b)));
    EXPECT_TRUE(users.hasTried(bo.userId));
    EXPECT_EQ(identityBodies()[0], (Json{{"user_ids", Json::array({bo.userId.toStdString()})}}));
}

TEST_F(UsersCacheTest, OwnRecordComesFromDiskThenProfileAndUnfetchableIsMissing)
{
    UserCacheNotifier& users = makeCache();
    const auto own = test::waitForTask(users.getUserById(me.userId));
    ASSERT_TRUE(own);
    EXPECT_EQ(own->email, me.email);
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/users/me"), "GET").size(), 1);
    EXPECT_TRUE(test::waitForTask(disk->getUser(me.userId))); // saved for the next start

    // Unfetchable and not on disk: marked missing, not backed off.
    users.clearCache();
    test::waitForTask(disk->clearAll());
    backend->overrideRoute("GET", QStringLiteral("/api/v1/users/me"), devbackend::ScriptedAnswer::json(500, Json::object()));
    EXPECT_FALSE(test::waitForTask(users.getUserById(me.userId)));
    EXPECT_TRUE(users.hasTried(me.userId));
    clock.advanceMs(60'000);
    EXPECT_TRUE(users.hasTried(me.userId)); // a back-off would have ended by now
    users.upsert(record(me.userId, QStringLiteral("Me again")));
    EXPECT_EQ(test::waitForTask(users.getUserById(me.userId))->displayName, QStringLiteral("Me again"));
}

TEST_F(UsersCacheTest, IdentityUpdatesAreVersionGated)
{
    UserCacheNotifier& users = makeCache();
    QList<User> changes;
    const auto stop = users.listenChanges([&changes](const User& user) { changes.append(user); });
    User known = record(QStringLiteral("u1"), QStringLiteral("Ann"), 3);
    known.avatarUrl = QStringLiteral("https://cdn/old.png");
    users.upsert(known);

    users.applyIdentity(QStringLiteral("u1"), QStringLiteral("https://cdn/x.png"), QStringLiteral("Other"), 3);
    EXPECT_TRUE(changes.isEmpty());
    EXPECT_EQ(users.getCachedUser(QStringLiteral("u1"))->displayName, QStringLiteral("Ann"));

    users.applyIdentity(QStringLiteral("stranger"), std::nullopt, QStringLiteral("   "), 9);
    EXPECT_FALSE(users.getCachedUser(QStringLiteral("stranger")));

    users.applyIdentity(QStringLiteral("new"), std::nullopt, QStringLiteral(" Nia "), 4);
    const auto created = users.getCachedUser(QStringLiteral("new"));
    ASSERT_TRUE(created);
    EXPECT_EQ(created->displayName, QStringLiteral("Nia"));
    EXPECT_EQ(created->email, QString());
    EXPECT_EQ(created->profileVersion, 4);
    EXPECT_TRUE(prefetched.isEmpty());

    // Through the gateway's callback: a new avatar is fetched ahead and the state follows.
    identities->deliver(QString(), Json{{"user_id", "u1"}, {"display_name", nullptr},
                                        {"avatar_url", "https://cdn/new.png"}, {"profile_version", 5}});
    EXPECT_EQ(prefetched, QStringList{QStringLiteral("https://cdn/new.png")});
    EXPECT_EQ(users.state().find(QStringLiteral("u1"))->avatarUrl, QStringLiteral("https://cdn/new.png"));
    EXPECT_EQ(users.state().find(QStringLiteral("u1"))->displayName, QStringLiteral("Ann"));
    ASSERT_EQ(changes.size(), 2);
    EXPECT_EQ(changes.last().profileVersion, 5);
    stop();
}

TEST_F(UsersCacheTest, RowsOfAnotherAccountAreNeverRead)
{
    test::waitForTask(disk->saveUser(record(QStringLiteral("p1"), QStringLiteral("Mine"), 1)));
    test::waitForTask(annDisk->saveUser(record(QStringLiteral("p2"), QStringLiteral("Theirs"), 1)));
    UserCacheNotifier& users = makeCache();
    EXPECT_TRUE(users.getCachedUser(QStringLiteral("p1")));
    EXPECT_FALSE(users.getCachedUser(QStringLiteral("p2")));
    EXPECT_TRUE(test::waitForTask(disk->getUsers({QStringLiteral("p2")})).empty());
    EXPECT_FALSE(test::waitForTask(disk->getUser(QStringLiteral("p2"))));
    EXPECT_EQ(test::waitForTask(annDisk->getRecentUsers()).size(), 1);
}

TEST_F(UsersCacheTest, NoIdsNeverOpenTheFile)
{
    UserCacheHelper fresh(me.userId);
    EXPECT_TRUE(test::waitForTask(fresh.getUsers({})).empty());
    EXPECT_FALSE(QFile::exists(fresh.databasePath()));
}

TEST_F(UsersCacheTest, PreloadTakesWhatMemoryLacksAndDisposalReleasesWaiters)
{
    UserCacheNotifier& users = makeCache();
    users.upsert(record(ann.userId, QStringLiteral("Ann cached")));
    test::waitForTask(users.preloadUsers({ann.userId, bo.userId, QStringLiteral("ghost")}));
    EXPECT_EQ(identityBodies()[0], (Json{{"user_ids", Json::array({bo.userId.toStdString(), "ghost"})}}));
    EXPECT_EQ(users.getCachedUser(ann.userId)->displayName, QStringLiteral("Ann cached"));
    EXPECT_TRUE(users.getCachedUser(bo.userId));
    EXPECT_FALSE(users.hasTried(QStringLiteral("ghost")));

    auto pending = users.getUserById(QStringLiteral("later"));
    EXPECT_TRUE(identities->isIdentityCallbackOf(&users));
    users.dispose();
    EXPECT_FALSE(identities->isIdentityCallbackOf(&users));
    EXPECT_FALSE(test::waitForTask(std::move(pending)));
}

TEST_F(UsersCacheTest, OneIdsViewChangesOnlyWithItsNameOrAvatar)
{
    UserCacheNotifier& users = makeCache();
    CachedUserNotifier view(users, QStringLiteral("u1"));
    QSignalSpy changed(&view, &StateNotifierBase::changed);
    EXPECT_FALSE(view.state().user);

    users.upsert(record(QStringLiteral("u1"), QStringLiteral("Ann"), 1));
    users.upsert(record(QStringLiteral("u2"), QStringLiteral("Bo"), 1));
    users.applyIdentity(QStringLiteral("u1"), std::nullopt, QStringLiteral("Ann"), 2); // only the version moves
    EXPECT_EQ(changed.count(), 1);
    users.applyIdentity(QStringLiteral("u1"), QStringLiteral("https://cdn/a.png"), QStringLiteral("Ann"), 3);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(view.state().user->avatarUrl, QStringLiteral("https://cdn/a.png"));
    users.clearCache();
    EXPECT_EQ(changed.count(), 3);
    EXPECT_FALSE(view.state().user);
}

} // namespace
} // namespace tolvik
