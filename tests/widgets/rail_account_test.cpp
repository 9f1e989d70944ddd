#include "core/config/app_constants.h"
#include "database/cache_test_support.h"
#include "models/user/user.h"
#include "providers/auth/auth_notifier.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/state/state_container.h"
#include "providers/users/user_cache_notifier.h"
#include "services/account/account_cleanup.h"
#include "services/auth/hosted_auth_client.h"
#include "services/auth/process_sign_in.h"
#include "services/auth/protected_data_gate.h"
#include "services/auth/secure_local_storage.h"
#include "services/auth/session_manager.h"
#include "services/auth/supabase_auth_service.h"
#include "services/http/http_transport.h"
#include "services/users/gateway_identity_service.h"
#include "services/users/user_cache_helper.h"
#include "services/users/user_service.h"
#include "support/auth_provider_override.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/fixtures/hosted_auth_over_stand_in.h"
#include "support/fakes/fake_secure_store.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/prefs/preferences.h"
#include "widgets/common/overlay_host.h"
#include "widgets/people/person_avatar.h"
#include "widgets/rail/collapsed_primary_sidebar.h"
#include "widgets/rail/rail_nav_item.h"
#include "widgets/rail/workspace_switcher_source.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <memory>

namespace tolvik {
namespace {

User railAccountUser(const QString& id, const QString& name, std::optional<QString> photo = std::nullopt)
{
    User user;
    user.id = id;
    user.displayName = name;
    user.avatarUrl = std::move(photo);
    return user;
}

TEST(RailAccountOf, NamesAndPhotosFallBackInOrder)
{
    const User signedIn = railAccountUser("u1", "Demo User", QString("https://cdn.example/old.png"));
    const User renamed = railAccountUser("u1", "Dee Mo", QString("https://cdn.example/new.png"));
    const User blankName = railAccountUser("u1", "  ");
    const User blankBoth = railAccountUser("u1", "");

    struct Case
    {
        const User* signedIn;
        const User* cached;
        RailAccount expected;
    };
    const Case cases[] = {
        {nullptr, nullptr, RailAccount{}},
        {nullptr, &renamed, RailAccount{}}, // nobody signed in: no cached record shows
        {&signedIn, nullptr, {"u1", "Demo User", "https://cdn.example/old.png"}},
        {&signedIn, &renamed, {"u1", "Dee Mo", "https://cdn.example/new.png"}},
        {&signedIn, &blankName, {"u1", "Demo User", ""}}, // the cached photo (none) wins, the blank name does not
        {&blankBoth, nullptr, {"u1", "", ""}},            // shown as "User"
    };
    for (const Case& c : cases)
        EXPECT_EQ(railAccountOf(c.signedIn, c.cached), c.expected) << (c.cached ? c.cached->displayName.toStdString() : "");
}

// The rail over a real sign-in against the stand-in and the window's user
// cache on its own SQLite file.
class RailAccountTest : public test::CacheFolderTest
{
protected:
    void SetUp() override
    {
        client = test::hostedAuthClientOverStandIn(backend, storage);
        service = std::make_shared<SupabaseAuthService>(client.get());
        users = std::make_unique<UserService>(BackendJsonClient(process_sign_in::tokenSource()), [this]() -> std::optional<SignedInUser> {
            return SignedInUser{account.userId, account.email};
        });
        identities = std::make_unique<GatewayIdentityService>(
            [](const QString&, auto) { return GatewayIdentityService::Remover([] {}); },
            [](QStringList) -> QCoro::Task<QList<Json>> { co_return QList<Json>(); }, [] { return true; });
        state = std::make_unique<StateContainer>(
            root,
            std::vector<ProviderOverride>{
                navigationProvider.overrideWith(
                    [](StateContainer&) { return std::make_unique<NavigationNotifier>(ActiveFeatureStore{}); }),
                supabaseAuthServiceProvider.overrideWith(
                    [this](StateContainer&) { return std::make_unique<SupabaseAuthServiceHolder>(service); }),
                test::authProviderOverTestStores(service, storage, sessions, slots, prefs),
                userCacheProvider.overrideWith([this](StateContainer&) {
                    if (!userDisk)
                        userDisk.emplace(account.userId);
                    return std::make_unique<UserCacheNotifier>(*users, *userDisk, *identities);
                }),
            });
        env.state = state.get();
        env.switcher = &switcher;
        window.resize(1200, 800);
        new OverlayHost(&window);
        rail = new CollapsedPrimarySidebar(env, &window);
        rail->setGeometry(0, 0, 48, 800);
        window.show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        delete rail;
        state.reset();
        if (userDisk)
            test::waitForTask(userDisk->close());
        test::hideFromProcess(*client);
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
    }

    AuthNotifier& auth() { return state->read(authProvider); }
    RailNavItem* accountRow() const { return rail->item(QStringLiteral("rail_account")); }
    QString avatarName() const
    {
        auto* avatar = accountRow()->findChild<PersonAvatar*>(QString(), Qt::FindChildrenRecursively);
        return avatar ? avatar->config().name : QString();
    }

    void signIn()
    {
        account = backend.createAccount(QStringLiteral("demo@example.com"), QStringLiteral("Demo User"));
        test::waitForTask(auth().signInWithPassword(account.email, account.password));
        ASSERT_TRUE(test::pumpUntil([this] { return auth().state().user.has_value(); }));
    }

    test::DevBackendFixture backend;
    test::FakeSecureStore keychain;
    ProtectedDataGate gate{[this] { return !keychain.isLocked(); }};
    SecureLocalStorage storage{&keychain, &gate};
    Preferences& prefs = test::freshProcessPreferences();
    SessionManager sessions{&prefs};
    AccountSlots slots;
    std::unique_ptr<HostedAuthClient> client;
    std::shared_ptr<SupabaseAuthService> service;
    std::unique_ptr<UserService> users;
    std::unique_ptr<GatewayIdentityService> identities;
    std::optional<UserCacheHelper> userDisk; // the signed-in account's, made with the cache
    test::DevBackendAccount account;
    StateContainer root;
    std::unique_ptr<StateContainer> state;
    FixtureWorkspaceSwitcherSource switcher;
    PrimaryRailEnv env;
    QWidget window;
    CollapsedPrimarySidebar* rail = nullptr;
};

TEST_F(RailAccountTest, ShowsTheSignedInPersonAndFollowsRenamesAndSignOut)
{
    EXPECT_EQ(accountRow()->label(), "User");
    signIn();
    ASSERT_TRUE(test::pumpUntil([this] { return accountRow()->label() == "Demo User"; }));
    EXPECT_EQ(rail->account().userId, account.userId);
    rail->pointerLeft(); // tooltips show only while the pointer is off the rail
    EXPECT_EQ(accountRow()->toolTip(), "Demo User");
    EXPECT_EQ(avatarName(), "Demo User");

    // A rename or a new photo reaching the user cache shows at once.
    UserCacheNotifier& cache = state->read(userCacheProvider);
    test::waitForTask(cache.hydrated());
    cache.upsert(railAccountUser(account.userId, "Dee Mo", QString("https://cdn.example/dee.png")));
    EXPECT_EQ(accountRow()->label(), "Dee Mo");
    EXPECT_EQ(avatarName(), "Dee Mo");
    EXPECT_EQ(rail->accountAvatarUrl(), "https://cdn.example/dee.png");

    // Someone else's record changes nothing.
    cache.upsert(railAccountUser("someone-else", "Mallory"));
    EXPECT_EQ(accountRow()->label(), "Dee Mo");

    test::waitForTask(auth().signOut());
    ASSERT_TRUE(test::pumpUntil([this] { return !auth().state().user.has_value(); }));
    EXPECT_EQ(accountRow()->label(), "User");
    EXPECT_EQ(rail->account(), RailAccount{});
}

} // namespace
} // namespace tolvik
