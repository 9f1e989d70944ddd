#include "core/colors/status_hue.h"
#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_room_store.h"
#include "models/user/user.h"
#include "providers/chat/holder/chat_cache_provider.h"
#include "providers/chat/rooms/room_by_id_provider.h"
#include "providers/users/user_cache_notifier.h"
#include "services/auth/process_sign_in.h"
#include "services/users/gateway_identity_service.h"
#include "services/users/user_cache_helper.h"
#include "services/users/user_service.h"
#include "support/fixtures/teams_wiring_fixture.h"
#include "screens/people/live_person_directory.h"
#include "widgets/people/person_identity.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QWidget>

#include <QSignalSpy>
#include <QTemporaryDir>

namespace tolvik {

namespace {

User liveDirectoryUser(const QString& id, const QString& name)
{
    User user;
    user.id = id;
    user.displayName = name;
    return user;
}

} // namespace

// The directory over real SQLite files: the chat cache's rooms, the team
// cache's members and the user cache, all in this test's folders.
class LivePersonDirectoryTest : public test::TeamsWiringTest
{
protected:
    void SetUp() override
    {
        TeamsWiringTest::SetUp();
        acme = backend->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), alice.userId);
        backend->addTeamMember(acme, bob.userId, QStringLiteral("admin"));
        const QString chatFile = chatDir.filePath(QStringLiteral("brisko_chat.db"));
        chatDb = std::make_unique<ChatDatabaseHelper>([chatFile] { return chatFile; });
        state->read(chatCacheProvider).setState(chatDb.get());
        test::waitForTask(chatDb->rooms().saveChatRooms(
            {test::teamsChatRoom(QStringLiteral("r1"), acme), test::teamsChatRoom(QStringLiteral("r2"), std::nullopt)}));
        test::waitForTask(cache.saveTeamMembers(acme, {test::teamsMemberRow(acme, alice.userId, "owner"),
                                                       test::teamsMemberRow(acme, bob.userId, "admin")}));
        users = std::make_unique<UserService>(BackendJsonClient(process_sign_in::tokenSource()), [this]() -> std::optional<SignedInUser> {
            return SignedInUser{alice.userId, alice.email};
        });
        identities = std::make_unique<GatewayIdentityService>(
            [](const QString&, auto) { return GatewayIdentityService::Remover([] {}); },
            [](QStringList) -> QCoro::Task<QList<Json>> { co_return QList<Json>(); }, [] { return true; });
        // The window's user cache, on its own disk file and identity service.
        userDisk.emplace(alice.userId);
        scope = std::make_unique<StateContainer>(
            *state, std::vector<ProviderOverride>{userCacheProvider.overrideWith([this](StateContainer&) {
                return std::make_unique<UserCacheNotifier>(*users, *userDisk, *identities);
            })});
    }
    void TearDown() override
    {
        scope.reset();
        TeamsWiringTest::TearDown();
        if (userDisk)
            test::waitForTask(userDisk->close());
    }

    QString acme;
    QTemporaryDir chatDir;
    std::unique_ptr<ChatDatabaseHelper> chatDb;
    std::unique_ptr<UserService> users;
    std::unique_ptr<GatewayIdentityService> identities;
    std::optional<UserCacheHelper> userDisk; // Alice's
    std::unique_ptr<StateContainer> scope;
};

TEST_F(LivePersonDirectoryTest, AnswersARoomsTeamAndAMembersRoleFromTheCaches)
{
    signInAlice();
    LivePersonDirectory directory(*scope);
    QSignalSpy roles(&directory, &PersonDirectory::rolesChanged);

    // The first question starts the reads; the answers signal.
    EXPECT_EQ(directory.teamOfRoom(QStringLiteral("r1")), std::nullopt);
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return directory.teamOfRoom(QStringLiteral("r1")) == acme; }));
    EXPECT_GE(roles.count(), 1);
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] {
        return personRoleInRoom(&directory, QStringLiteral("r1"), alice.userId) == QStringLiteral("owner");
    }));
    EXPECT_EQ(personRoleInRoom(&directory, QStringLiteral("r1"), bob.userId), QStringLiteral("admin"));
    EXPECT_EQ(personRoleInRoom(&directory, QStringLiteral("r1"), QStringLiteral("carol")), std::nullopt);
    EXPECT_EQ(personAvatarHue(&directory, QStringLiteral("r1"), alice.userId, QStringLiteral("Alice"), Brightness::Light),
              statusHueColor(StatusHue::yellow, Brightness::Light));
    EXPECT_EQ(personAvatarHue(&directory, QStringLiteral("r1"), bob.userId, QStringLiteral("Bob"), Brightness::Dark),
              statusHueColor(StatusHue::blue, Brightness::Dark));

    // A room without a team, and one the cache does not hold, have no roles.
    directory.teamOfRoom(QStringLiteral("r2"));
    directory.teamOfRoom(QStringLiteral("gone"));
    test::teamsWiringSpinUntil([] { return false; }, 100);
    EXPECT_EQ(directory.teamOfRoom(QStringLiteral("r2")), std::nullopt);
    EXPECT_EQ(personRoleInRoom(&directory, QStringLiteral("gone"), alice.userId), std::nullopt);

    // Signing out forgets rooms and roles, and says so.
    roles.clear();
    state->read(teamsUserProvider).setUserId(std::nullopt);
    EXPECT_GE(roles.count(), 1);
    EXPECT_EQ(directory.teamOfRoom(QStringLiteral("r1")), std::nullopt);
    EXPECT_EQ(directory.teamMembers(acme), std::nullopt);
}

// Rooms asked about long ago are let go: their holders go with the last listener, so visiting
// many rooms holds only the recent ones. Asked again, such a room is followed again.
TEST_F(LivePersonDirectoryTest, LetsGoOfRoomsNoLongerAskedAboutAndFollowsThemAgain)
{
    signInAlice();
    LivePersonDirectory directory(*scope);
    directory.teamOfRoom(QStringLiteral("r1"));
    ASSERT_TRUE(test::teamsWiringSpinUntil([&] { return directory.teamOfRoom(QStringLiteral("r1")) == acme; }));
    const QPointer<RoomByIdNotifier> first(&scope->read(roomByIdProvider(QStringLiteral("r1"))));
    const QPointer<RoomByIdNotifier> recent(&scope->read(roomByIdProvider(QStringLiteral("r2"))));

    // The open room keeps being asked about while others come and go.
    for (std::size_t i = 0; i < LivePersonDirectory::kFollowedRooms; ++i) {
        directory.teamOfRoom(QStringLiteral("r2"));
        directory.teamOfRoom(QStringLiteral("visited-%1").arg(i));
    }
    EXPECT_TRUE(test::teamsWiringSpinUntil([&] { return first.isNull(); }));
    EXPECT_FALSE(recent.isNull());

    EXPECT_TRUE(test::teamsWiringSpinUntil([&] {
        return personRoleInRoom(&directory, QStringLiteral("r1"), bob.userId) == QStringLiteral("admin");
    }));
    EXPECT_EQ(directory.teamOfRoom(QStringLiteral("r1")), acme);
}

TEST_F(LivePersonDirectoryTest, SignalsARenamedUserAndStepsDownWhenItGoes)
{
    auto directory = std::make_unique<LivePersonDirectory>(*scope);
    QWidget window;
    QWidget row(&window);
    PersonDirectory::attach(window, *directory);
    EXPECT_EQ(PersonDirectory::of(&row), directory.get());
    UserCacheNotifier& cache = scope->read(userCacheProvider);
    test::waitForTask(cache.hydrated());

    QSignalSpy changed(directory.get(), &PersonDirectory::userChanged);
    cache.upsert(liveDirectoryUser(bob.userId, QStringLiteral("Bob")));
    ASSERT_TRUE(directory->user(bob.userId).has_value());
    EXPECT_EQ(directory->user(bob.userId)->displayName, QStringLiteral("Bob"));
    changed.clear();

    cache.upsert(liveDirectoryUser(bob.userId, QStringLiteral("Robert")));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toString(), bob.userId);
    EXPECT_EQ(resolvePersonIdentity(directory.get(), QStringLiteral("Bob"), bob.userId, QString()).displayName,
              QStringLiteral("Robert"));
    // Nothing new, nothing said.
    cache.upsert(liveDirectoryUser(bob.userId, QStringLiteral("Robert")));
    EXPECT_EQ(changed.count(), 1);
    // The record reached the disk file too.
    EXPECT_TRUE(test::teamsWiringSpinUntil([&] {
        const auto stored = test::waitForTask(userDisk->getUser(bob.userId));
        return stored && stored->displayName == QStringLiteral("Robert");
    }));

    // Gone, it is no window's directory any more.
    directory.reset();
    EXPECT_EQ(PersonDirectory::of(&row), nullptr);
}

} // namespace tolvik
