#include "api_context.h"
#include "dev_backend.h"
#include "models/wallet/currency_theme.h"
#include "providers/state/state_container.h"
#include "services/account/account_cleanup.h"
#include "providers/teams/workspace_notifier.h"
#include "providers/wallet/currency_notifier.h"
#include "providers/wallet/governance_token_notifier.h"
#include "services/backend/backend_api_exception.h"
#include "services/wallet/currency_service.h"
#include "support/fixtures/contacts_backend_fixture.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

class GovernanceTokenNotifierTest : public ::testing::Test, protected test::ContactsBackendSession
{
protected:
    void SetUp() override
    {
        acme = backend->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), me.userId);
    }

    std::unique_ptr<StateContainer> container(std::optional<QString> activeTeam)
    {
        auto scope = std::make_unique<StateContainer>(*root, std::vector<ProviderOverride>{
            activeWorkspaceTeamIdProvider.overrideWithValue(activeTeam),
            governanceTokenServiceProvider.overrideWithValue(&tokens),
            currencyProvider.overrideWith([this](StateContainer& c) {
                CurrencyNotifier::Deps deps;
                deps.service = &wallets;
                deps.userId = me.userId;
                deps.tokens = &c.read(currencyTokensProvider);
                return std::make_unique<CurrencyNotifier>(std::move(deps));
            }),
            governanceTokenNotifierProvider.inScope(),
            teamTokenProvider.inScope(),
            governanceTokensProvider.inScope(),
        });
        return scope;
    }

    TeamTokenInput input(QString teamId)
    {
        TeamTokenInput values;
        values.teamId = std::move(teamId);
        values.tokenKey = QStringLiteral("gov:acme");
        values.name = QStringLiteral("Acorn");
        values.symbol = QStringLiteral("AC");
        return values;
    }

    QString acme;
    std::unique_ptr<StateContainer> root = std::make_unique<StateContainer>();
    GovernanceTokenService tokens{[this] { return token; }};
    CurrencyService wallets{[this] { return token; }};
};

TEST_F(GovernanceTokenNotifierTest, ASavedTokenReachesTheWalletAndTheActiveWorkspace)
{
    auto scope = container(acme);
    CurrencyNotifier& wallet = scope->read(currencyProvider);
    EXPECT_TRUE(scope->read(governanceTokensProvider).state().loading) << "the first wallet load";
    EXPECT_FALSE(scope->read(teamTokenProvider).state());

    const GovernanceToken saved = test::waitForTask(scope->read(governanceTokenNotifierProvider).save(input(acme)));
    EXPECT_EQ(saved.name, QStringLiteral("Acorn"));
    EXPECT_EQ(scope->read(governanceTokenNotifierProvider).state().phase, GovernanceTokenSaveState::Phase::done);
    ASSERT_EQ(wallet.state().wallet.tokens.size(), 1);
    ASSERT_TRUE(scope->read(teamTokenProvider).state());
    EXPECT_EQ(scope->read(teamTokenProvider).state()->tokenKey, QStringLiteral("gov:acme"));
    EXPECT_FALSE(scope->read(governanceTokensProvider).state().loading) << "a wallet holding a token is not loading";

    // Saving again replaces the token of the same workspace.
    TeamTokenInput renamed = input(acme);
    renamed.name = QStringLiteral("Acorn II");
    (void)test::waitForTask(scope->read(governanceTokenNotifierProvider).save(renamed));
    ASSERT_EQ(wallet.state().wallet.tokens.size(), 1);
    EXPECT_EQ(wallet.state().wallet.tokens[0].name, QStringLiteral("Acorn II"));

    // A reload keeps showing the tokens held, then the backend's list (which holds the saved one).
    test::waitForTask(wallet.refreshWallet());
    EXPECT_EQ(scope->read(governanceTokensProvider).state().tokens.size(), 1);
    EXPECT_EQ(scope->read(teamTokenProvider).state()->name, QStringLiteral("Acorn II"));
}

TEST_F(GovernanceTokenNotifierTest, AFailedSaveLeavesTheWalletAndSaysSo)
{
    auto scope = container(acme);
    CurrencyNotifier& wallet = scope->read(currencyProvider);
    GovernanceTokenNotifier& saving = scope->read(governanceTokenNotifierProvider);

    backend->overrideRoute("PUT", QStringLiteral("/api/v1/wallet/tokens/") + acme,
                           devbackend::ScriptedAnswer::json(200, Json{{"name", "no key"}}));
    EXPECT_ANY_THROW(test::waitForTask(saving.save(input(acme))));
    EXPECT_EQ(saving.state().phase, GovernanceTokenSaveState::Phase::failed);
    EXPECT_TRUE(wallet.state().wallet.tokens.isEmpty());
    backend->clearOverrides();

    const qsizetype before = backend->requestLog().size();
    try {
        (void)test::waitForTask(saving.save(input(QStringLiteral("a/b"))));
        ADD_FAILURE() << "saved for a team id with a slash";
    } catch (const BackendApiException& refusal) {
        EXPECT_EQ(refusal.code(), QStringLiteral("not_found"));
        EXPECT_EQ(refusal.status(), 404);
    }
    EXPECT_EQ(backend->requestLog().size(), before) << "nothing was sent";
    EXPECT_TRUE(wallet.state().wallet.tokens.isEmpty());

    // A member who is not an admin is refused by the backend.
    const test::DevBackendAccount bob = backend.createAccount(QStringLiteral("bob@example.com"), QStringLiteral("Bob"));
    backend->addTeamMember(acme, bob.userId, QStringLiteral("member"));
    token = bob.accessToken;
    EXPECT_THROW(test::waitForTask(saving.save(input(acme))), BackendApiException);
}

TEST_F(GovernanceTokenNotifierTest, ASavedTokenNamesItsCurrencyInItsOwnWindowOnly)
{
    auto scope = container(acme);
    (void)test::waitForTask(scope->read(governanceTokenNotifierProvider).save(input(acme)));
    const CurrencyTokenTable& here = scope->read(currencyTokensProvider).state();
    EXPECT_EQ(CurrencyTheme::name(QStringLiteral("gov:acme"), {}, here), QStringLiteral("Acorn"));
    EXPECT_EQ(CurrencyTheme::display(QStringLiteral("gov:acme"), here).symbol, QStringLiteral("AC"));

    StateContainer otherWindow;
    const CurrencyTokenTable& there = otherWindow.read(currencyTokensProvider).state();
    EXPECT_EQ(CurrencyTheme::name(QStringLiteral("gov:acme"), {}, there), QStringLiteral("gov:acme"));
}

TEST_F(GovernanceTokenNotifierTest, NoActiveWorkspaceHasNoTeamToken)
{
    auto scope = container(std::nullopt);
    (void)test::waitForTask(scope->read(governanceTokenNotifierProvider).save(input(acme)));
    EXPECT_FALSE(scope->read(teamTokenProvider).state());
    EXPECT_EQ(scope->read(governanceTokensProvider).state().tokens.size(), 1);
}

} // namespace
} // namespace tolvik
