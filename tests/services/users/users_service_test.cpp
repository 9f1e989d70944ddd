#include "core/config/app_constants.h"
#include "services/backend/backend_json_client.h"
#include "services/http/http_transport.h"
#include "services/users/user_service.h"
#include "store.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/process_tokens.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QTemporaryDir>

namespace tolvik {

class UsersServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppConstants::setBackendUrl(backend.baseUrl().toString());
        HttpTransport::setTrustedHosts({backend.baseUrl().toString()});
        me = backend.createAccount(QStringLiteral("me@example.com"), QStringLiteral("Me Myself"));
        test::showProcessTokens([this] { return std::optional<QString>(me.accessToken); });
    }
    void TearDown() override
    {
        test::hideProcessTokens();
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
    }

    UserService service()
    {
        return UserService(BackendJsonClient(process_sign_in::tokenSource()), [this] { return std::optional<SignedInUser>({me.userId, me.email}); });
    }

    QList<Json> bodiesTo(const QString& path)
    {
        QList<Json> bodies;
        for (const auto& request : backend->requestsTo(path))
            bodies.append(parseJson(QByteArrayView(request.body)).value_or(Json()));
        return bodies;
    }

    test::DevBackendFixture backend;
    test::DevBackendAccount me;
};

namespace {

// The session (and its user service) can end while a profile write is out: the answer then ends
// the call with nothing, and the profile is not read back for a service that is gone.
TEST_F(UsersServiceTest, AProfileWriteAnsweredAfterTheServiceEndedReadsNothingBack)
{
    auto users = std::make_unique<UserService>(service());
    backend->holdAnswers("PUT", QStringLiteral("/api/v1/users/me"));
    QCoro::Task<std::optional<User>> updating = users->updateUser(Json{{"display_name", "Renamed"}});
    ASSERT_TRUE(test::pumpUntil([&] { return backend->heldCount() == 1; }));
    users.reset();
    backend->stopHolding();
    EXPECT_FALSE(test::waitForTask(std::move(updating)));
    EXPECT_TRUE(backend->requestsTo(QStringLiteral("/api/v1/users/me"), "GET").isEmpty());
}

TEST_F(UsersServiceTest, IdentitiesGoInChunksOf500WithoutRepeats)
{
    // 1,199 unknown ids, one real account and a repeat: 1,200 distinct ids.
    const auto other = backend.createAccount(QStringLiteral("ann@example.com"), QStringLiteral("Ann"));
    QStringList ids;
    for (int i = 0; i < 1199; ++i)
        ids.append(QStringLiteral("id-%1").arg(i));
    ids.insert(3, other.userId);
    ids.append(QStringLiteral("id-5"));
    UserService users = service();
    const auto found = test::waitForTask(users.getUsersByIds(ids));
    const QList<Json> bodies = bodiesTo(QStringLiteral("/api/v1/users/identities"));
    ASSERT_EQ(bodies.size(), 3);
    EXPECT_EQ(bodies[0]["user_ids"].size(), 500u);
    EXPECT_EQ(bodies[1]["user_ids"].size(), 500u);
    EXPECT_EQ(bodies[2]["user_ids"].size(), 200u);
    EXPECT_EQ(bodies[0]["user_ids"][3], other.userId.toStdString());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.at(other.userId).displayName, QStringLiteral("Ann"));
    EXPECT_FALSE(found.at(other.userId).createdAt);
}

TEST_F(UsersServiceTest, IdentityAnswersAreReadInRowForm)
{
    backend->overrideRoute("POST", QStringLiteral("/api/v1/users/identities"),
                           devbackend::ScriptedAnswer::json(200, *parseJson(QStringLiteral(R"({"identities":[
        {"user_id":"a","username":"anna","email":"a@x.io","created_at":"2024-01-01T00:00:00Z","profile_version":2},
        {"user_id":"b","email":"bo@x.io"},
        {"user_id":7},
        "junk"]})"))));
    UserService users = service();
    const auto found = test::waitForTask(users.getUsersByIds({QStringLiteral("a"), QStringLiteral("b")}));
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found.at(QStringLiteral("a")).displayName, QStringLiteral("anna"));
    EXPECT_EQ(found.at(QStringLiteral("a")).profileVersion, 2);
    EXPECT_FALSE(found.at(QStringLiteral("a")).createdAt);
    EXPECT_EQ(found.at(QStringLiteral("b")).displayName, QStringLiteral("Unknown")); // never the e-mail

    backend->overrideRoute("POST", QStringLiteral("/api/v1/users/identities"),
                           devbackend::ScriptedAnswer::json(200, Json::array()));
    EXPECT_THROW(test::waitForTask(users.getUsersByIds({QStringLiteral("a")})), JsonFormatError);
    // getUserById swallows it.
    EXPECT_FALSE(test::waitForTask(users.getUserById(QStringLiteral("a"))));
}

TEST_F(UsersServiceTest, OwnProfileTakesTheSessionEmailAndUpdatesSkills)
{
    UserService users = service();
    const auto own = test::waitForTask(users.getUserById(me.userId));
    ASSERT_TRUE(own);
    EXPECT_EQ(own->displayName, QStringLiteral("Me Myself"));
    EXPECT_EQ(own->email, me.email);
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/users/me"), "GET").size(), 1);

    EXPECT_TRUE(test::waitForTask(users.updateSkills({QStringLiteral("developer"), QStringLiteral("writer")})));
    EXPECT_EQ(test::waitForTask(users.getMySkills()), (QStringList{QStringLiteral("developer"), QStringLiteral("writer")}));

    const auto updated = test::waitForTask(users.updateUser(Json{{"theme_pack", "degen"}}));
    ASSERT_TRUE(updated);
    EXPECT_EQ(updated->id, me.userId);
    EXPECT_FALSE(test::waitForTask(users.updateUser(Json{{"nonsense", 1}})));
}

TEST_F(UsersServiceTest, SkillsOfOthersNeedARightAndAPathSafeId)
{
    const auto other = backend.createAccount(QStringLiteral("ann@example.com"), QStringLiteral("Ann"));
    UserService users = service();
    EXPECT_FALSE(test::waitForTask(users.setUserSkills(other.userId, {QStringLiteral("tester")})));
    const QString team = backend->createTeam(QStringLiteral("Crew"), QStringLiteral("company"), me.userId);
    backend->addTeamMember(team, other.userId, QStringLiteral("member"));
    EXPECT_TRUE(test::waitForTask(users.setUserSkills(other.userId, {QStringLiteral("tester")})));
    EXPECT_EQ(backend->store().profile(other.userId)["skills"], Json::array({"tester"}));

    backend->clearRequestLog();
    EXPECT_FALSE(test::waitForTask(users.setUserSkills(QStringLiteral("../me"), {QStringLiteral("x")})));
    EXPECT_TRUE(backend->requestLog().isEmpty());
}

TEST_F(UsersServiceTest, RosterSearchMergesWorkspaceAndOutsideMatches)
{
    const auto ann = backend.createAccount(QStringLiteral("ann@example.com"), QStringLiteral("Ann"));
    const auto out = backend.createAccount(QStringLiteral("out@else.org"), QStringLiteral("Outsider"));
    const QString team = backend->createTeam(QStringLiteral("Crew"), QStringLiteral("company"), me.userId);
    backend->addTeamMember(team, ann.userId, QStringLiteral("member"));
    UserService users = service();

    backend->clearRequestLog();
    EXPECT_TRUE(test::waitForTask(users.searchWorkspaceRoster(QStringLiteral("ann@"), team)).isEmpty());
    EXPECT_TRUE(backend->requestLog().isEmpty());

    const auto byName = test::waitForTask(users.searchWorkspaceRoster(QStringLiteral("an"), team, true));
    ASSERT_EQ(byName.size(), 1);
    EXPECT_EQ(byName[0].id, ann.userId);
    const auto search = backend->requestsTo(QStringLiteral("/api/v1/chat/users/search"));
    ASSERT_EQ(search.size(), 1);
    EXPECT_EQ(search[0].queryValue(QStringLiteral("addable")), QStringLiteral("true"));
    EXPECT_EQ(search[0].queryValue(QStringLiteral("contacts")), QStringLiteral("true"));

    // A workspace member found by address is not repeated as an outside match.
    const auto member = test::waitForTask(users.searchWorkspaceRoster(QStringLiteral(" Ann@Example.com "), team));
    ASSERT_EQ(member.size(), 1);
    EXPECT_FALSE(member[0].standing);

    const auto outside = test::waitForTask(users.searchWorkspaceRoster(QStringLiteral("out@else.org"), team));
    ASSERT_EQ(outside.size(), 1);
    EXPECT_EQ(outside[0].id, out.userId);
    EXPECT_EQ(outside[0].standing, QStringLiteral("outside"));
}

TEST_F(UsersServiceTest, ConversationRosterLeavesOutTheCallerAndAddsContacts)
{
    const auto ann = backend.createAccount(QStringLiteral("ann@example.com"), QStringLiteral("Ann"));
    const auto carl = backend.createAccount(QStringLiteral("carl@else.org"), QStringLiteral("Carl"));
    const auto dora = backend.createAccount(QStringLiteral("dora@else.org"), QStringLiteral("Dora"));
    const QString team = backend->createTeam(QStringLiteral("Crew"), QStringLiteral("company"), me.userId);
    backend->addTeamMember(team, ann.userId, QStringLiteral("member"));
    backend->createRoom(QStringLiteral("direct"), QString(), QString(), me.userId, {me.userId, carl.userId});
    const auto ids = [](const QList<User>& users) {
        QSet<QString> found;
        for (const User& user : users)
            found.insert(user.id);
        return found;
    };
    UserService users = service();

    const auto workspace = test::waitForTask(users.searchWorkspaceRoster(QString(), team));
    EXPECT_EQ(ids(workspace), (QSet<QString>{me.userId, ann.userId}));
    const auto conversation = test::waitForTask(users.searchWorkspaceRoster(QString(), team, true));
    EXPECT_EQ(ids(conversation), (QSet<QString>{ann.userId, carl.userId}));
    EXPECT_FALSE(ids(conversation).contains(dora.userId));
}

TEST_F(UsersServiceTest, ForbiddenRosterGivesOutsideMatchesAlone)
{
    const auto out = backend.createAccount(QStringLiteral("out@else.org"), QStringLiteral("Outsider"));
    const auto owner = backend.createAccount(QStringLiteral("boss@example.com"), QStringLiteral("Boss"));
    const QString foreignTeam = backend->createTeam(QStringLiteral("Theirs"), QStringLiteral("company"), owner.userId);
    UserService users = service();
    const auto found = test::waitForTask(users.searchWorkspaceRoster(QStringLiteral("out@else.org"), foreignTeam));
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].standing, QStringLiteral("outside"));

    // Any other refusal reaches the caller.
    backend->overrideRoute("GET", QStringLiteral("/api/v1/chat/users/search"),
                           devbackend::ScriptedAnswer::json(500, Json{{"detail", "boom"}}));
    EXPECT_THROW(test::waitForTask(users.searchWorkspaceRoster(QStringLiteral("bo"), foreignTeam)), BackendApiException);
}

TEST_F(UsersServiceTest, AvatarUploadAnswersTheNewAddress)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("face.png"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\x89PNG fake bytes");
    file.close();

    UserService users = service();
    const QString url = test::waitForTask(users.uploadAvatar(path));
    EXPECT_TRUE(url.contains(QStringLiteral("/storage/v1/object/public/avatars/") + me.userId)) << url.toStdString();
    const auto identity = test::waitForTask(users.getUsersByIds({me.userId}));
    EXPECT_EQ(identity.at(me.userId).avatarUrl, url);
    EXPECT_EQ(identity.at(me.userId).profileVersion, 1);

    backend->overrideRoute("POST", QStringLiteral("/api/v1/users/me/avatar"),
                           devbackend::ScriptedAnswer::json(200, Json{{"avatar_url", 5}}));
    try {
        test::waitForTask(users.uploadAvatar(path));
        ADD_FAILURE() << "an answer without an address was taken";
    } catch (const JsonFormatError& error) {
        EXPECT_STREQ(error.what(), "no avatar_url");
    }
}

TEST_F(UsersServiceTest, AddressLinks)
{
    UserService users = service();
    test::waitForTask(users.linkAddress(QStringLiteral("Ann@Else.org"), QStringLiteral("m1")));
    EXPECT_EQ(backend->store().profile(me.userId)["address_links"]["ann@else.org"], "m1");
    test::waitForTask(users.unlinkAddress(QStringLiteral("ann@else.org")));
    EXPECT_TRUE(backend->store().profile(me.userId)["address_links"].empty());
}

} // namespace
} // namespace tolvik
