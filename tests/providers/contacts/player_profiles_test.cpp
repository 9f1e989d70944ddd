#include "database/cache/app_cache_database.h"
#include "database/cache/app_databases_path.h"
#include "providers/contacts/commendation_providers.h"
#include "providers/contacts/player_profile_providers.h"
#include "providers/state/state_container.h"
#include "services/backend/backend_api_exception.h"
#include "services/contacts/commendation_service.h"
#include "services/contacts/player_profile_service.h"
#include "services/sync/sync_registry.h"
#include "support/fixtures/contacts_backend_fixture.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace tolvik {
namespace {

class PlayerProfilesTest : public ::testing::Test, protected test::ContactsBackendSession
{
protected:
    void SetUp() override
    {
        setAppDatabasesPathForTesting(dir.filePath(QStringLiteral("db")));
        ana = backend.createAccount(QStringLiteral("ana@example.com"), QStringLiteral("Ana"));
    }
    void TearDown() override { setAppDatabasesPathForTesting(QString()); }

    void shareATeam()
    {
        const QString team = backend->createTeam(QStringLiteral("Platform"), QStringLiteral("company"), me.userId);
        backend->addTeamMember(team, ana.userId, QStringLiteral("admin"));
    }
    qsizetype profileRequests(const QString& userId)
    {
        return backend->requestsTo(QStringLiteral("/api/v1/users/") + userId + QStringLiteral("/profile"), "GET")
            .size();
    }
    std::unique_ptr<MyProfileNotifier> makeMine(PlayerProfileService* service)
    {
        MyProfileNotifier::Deps deps;
        deps.service = service;
        deps.cache = &cache;
        deps.registry = &registry;
        return std::make_unique<MyProfileNotifier>(std::move(deps));
    }

    QTemporaryDir dir;
    test::DevBackendAccount ana;
    AppCacheDatabase cache;
    SyncRegistry registry;
    CommendationService commendations{tokens()};
};

TEST_F(PlayerProfilesTest, TheStandInShowsMoreOnceTwoPeopleShareATeam)
{
    PlayerProfileService service(tokens(), [this] { return std::optional<QString>(me.userId); });
    const auto basic = test::waitForTask(service.getPlayerProfile(ana.userId));
    ASSERT_TRUE(basic);
    EXPECT_TRUE(basic->isBasic());
    EXPECT_EQ(basic->displayName(), QStringLiteral("Ana"));
    // Without a shared context the list is empty and a commendation is refused.
    EXPECT_TRUE(test::waitForTask(commendations.getCommendationsForUser(ana.userId)).isEmpty());
    try {
        test::waitForTask(commendations.commend(4, std::nullopt, ana.userId));
        ADD_FAILURE() << "a commendation without a shared context went through";
    } catch (const BackendApiException& refused) {
        EXPECT_EQ(refused.code(), QStringLiteral("no_shared_context"));
    }

    shareATeam();
    test::waitForTask(commendations.commend(4, QStringLiteral("Great pairing"), ana.userId));
    const auto full = test::waitForTask(service.getPlayerProfile(ana.userId));
    ASSERT_TRUE(full);
    EXPECT_FALSE(full->isBasic());
    EXPECT_EQ(full->commendationCount(), 1);
    EXPECT_DOUBLE_EQ(full->avgRating(), 4.0);
    ASSERT_EQ(full->teams().size(), 1);
    EXPECT_EQ(full->teams().at(0).role, QStringLiteral("admin"));
    const QList<Commendation> list = test::waitForTask(commendations.getCommendationsForUser(ana.userId));
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list.at(0).reviewText, QStringLiteral("Great pairing"));
    EXPECT_EQ(list.at(0).authorUserId, me.userId);
    const auto sent = backend->requestsTo(QStringLiteral("/api/v1/users/") + ana.userId + QStringLiteral("/commendations"), "GET");
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_EQ(sent.last().queryValue(QStringLiteral("limit")), QStringLiteral("50"));
    // The own profile is the signed-in user's.
    const auto mine = test::waitForTask(service.getMyProfile());
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->userId(), me.userId);
}

TEST_F(PlayerProfilesTest, FetchFailuresYieldNoProfileAndBadIdsSendNothing)
{
    PlayerProfileService signedOut(tokens(), [] { return std::optional<QString>(); });
    EXPECT_FALSE(test::waitForTask(signedOut.getMyProfile()));
    EXPECT_TRUE(backend->requestLog().isEmpty());

    for (const QString& id : {QString(), QStringLiteral(".."), QStringLiteral("a/b")})
        EXPECT_FALSE(test::waitForTask(signedOut.getPlayerProfile(id))) << id.toStdString();
    EXPECT_TRUE(backend->requestLog().isEmpty());

    backend->overrideRoute("GET", QStringLiteral("/api/v1/users/") + ana.userId + QStringLiteral("/profile"),
                           devbackend::ScriptedAnswer::json(403, Json{{"error", {{"code", "forbidden"}}}}));
    EXPECT_FALSE(test::waitForTask(signedOut.getPlayerProfile(ana.userId)));

    // The own profile passes failures on.
    PlayerProfileService signedIn(tokens(), [this] { return std::optional<QString>(me.userId); });
    backend->overrideRoute("GET", QStringLiteral("/api/v1/users/") + me.userId + QStringLiteral("/profile"),
                           devbackend::ScriptedAnswer::json(200, Json::array()));
    EXPECT_THROW(test::waitForTask(signedIn.getMyProfile()), std::exception);
}

TEST_F(PlayerProfilesTest, CommendationListsAreTheRequestedPersonsAndOnlyNoSharedContextReadsAsNone)
{
    const QString path = QStringLiteral("/api/v1/users/") + ana.userId + QStringLiteral("/commendations");
    backend->overrideRoute("GET", path, devbackend::ScriptedAnswer::json(200, Json::parse(R"({"commendations": [
        {"id": "c1", "target_user_id": "someone-else", "rating": 5, "created_at": "2025-01-01T00:00:00Z"},
        {"id": "c2", "rating": 3, "created_at": "2025-01-02T00:00:00Z"}]})")));
    const QList<Commendation> list = test::waitForTask(commendations.getCommendationsForUser(ana.userId));
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list.at(0).targetUserId, ana.userId);
    EXPECT_EQ(list.at(1).id, QStringLiteral("c2"));

    backend->overrideRoute("GET", path, devbackend::ScriptedAnswer::json(200, Json::object()));
    EXPECT_TRUE(test::waitForTask(commendations.getCommendationsForUser(ana.userId)).isEmpty());
    backend->overrideRoute("GET", path,
                           devbackend::ScriptedAnswer::json(403, Json{{"error", {{"code", "forbidden"}}}}));
    EXPECT_THROW(test::waitForTask(commendations.getCommendationsForUser(ana.userId)), BackendApiException);
    backend->overrideRoute("GET", path, devbackend::ScriptedAnswer::json(200, Json{{"commendations", {{{"id", "c3"}}}}}));
    EXPECT_THROW(test::waitForTask(commendations.getCommendationsForUser(ana.userId)), std::exception);
}

TEST_F(PlayerProfilesTest, TheOwnProfileComesFromTheCacheThenTheBackendAndKeepsItOnFailure)
{
    PlayerProfileService service(tokens(), [this] { return std::optional<QString>(me.userId); });
    auto first = makeMine(&service);
    test::drainEvents();
    EXPECT_FALSE(first->state().profile);
    EXPECT_FALSE(test::waitForTask(cache.getPlayerProfile()));

    ASSERT_TRUE(test::waitForTask(first->refreshProfile()));
    ASSERT_TRUE(first->state().profile);
    EXPECT_EQ(first->state().profile->userId(), me.userId);
    EXPECT_EQ(test::waitForTask(cache.getPlayerProfile()), first->state().profile);

    // A second holder replaces the first's sync domain and starts from the cached row.
    auto second = makeMine(&service);
    EXPECT_EQ(registry.all().size(), 1u);
    EXPECT_TRUE(test::pumpUntil([&] { return second->state().profile.has_value(); }));

    backend->overrideRoute("GET", QStringLiteral("/api/v1/users/") + me.userId + QStringLiteral("/profile"),
                           devbackend::ScriptedAnswer::json(500, Json{{"error", {{"code", "boom"}}}}));
    EXPECT_FALSE(test::waitForTask(second->refreshProfile()));
    EXPECT_TRUE(second->state().profile);

    // Signed out: nothing is sent and the profile stays.
    PlayerProfileService none(tokens(), [] { return std::optional<QString>(); });
    auto third = makeMine(&none);
    backend->clearRequestLog();
    EXPECT_TRUE(test::waitForTask(third->refreshProfile()));
    EXPECT_TRUE(backend->requestLog().isEmpty());
}

TEST_F(PlayerProfilesTest, ProfilesAreFetchedOnceUntilACommendationInvalidatesThem)
{
    shareATeam();
    StateContainer state;
    signIn(state);
    state.read(playerProfileProvider(ana.userId));
    state.read(playerProfileProvider(ana.userId));
    ASSERT_TRUE(test::pumpUntil([&] { return !state.read(playerProfileProvider(ana.userId)).state().isLoading; }));
    EXPECT_EQ(profileRequests(ana.userId), 1);
    state.read(commendationsProvider(ana.userId));

    // A refusal invalidates nothing and comes back as its message.
    CommendationNotifier& writer = state.read(commendationNotifierProvider);
    const auto refused = test::waitForTask(writer.createCommendation(9, std::nullopt, ana.userId));
    ASSERT_TRUE(refused);
    EXPECT_EQ(*refused, QStringLiteral("A rating is one to five stars."));
    EXPECT_TRUE(state.contains(playerProfileProvider(ana.userId)));
    EXPECT_TRUE(state.contains(commendationsProvider(ana.userId)));

    EXPECT_FALSE(test::waitForTask(writer.createCommendation(5, std::nullopt, ana.userId)));
    EXPECT_FALSE(state.contains(playerProfileProvider(ana.userId)));
    EXPECT_FALSE(state.contains(commendationsProvider(ana.userId)));
    ASSERT_TRUE(test::pumpUntil([&] { return !state.read(playerProfileProvider(ana.userId)).state().isLoading; }));
    EXPECT_EQ(profileRequests(ana.userId), 2);
    EXPECT_EQ((*state.read(playerProfileProvider(ana.userId)).state().value)->commendationCount(), 1);
}

} // namespace
} // namespace tolvik
