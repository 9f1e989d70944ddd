#include "api_context.h"
#include "dev_backend.h"
#include "models/wallet/token_settings_rules.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_people_search.h"
#include "providers/presence/presence_providers.h"
#include "providers/teams/workspace_notifier.h"
#include "providers/wallet/currency_notifier.h"
#include "providers/wallet/governance_token_notifier.h"
#include "models/tasks/records/task.h"
#include "providers/wallet/team_awards_notifier.h"
#include "screens/wallet/award_view.h"
#include "screens/wallet/my_week_view.h"
#include "screens/wallet/wallet_screen.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/navigation/navigation_notifier.h"
#include "widgets/feature_layout/section_page_header.h"
#include "screens/wallet/activity_view.h"
#include "screens/wallet/team_week_view.h"
#include "widgets/common/held_rows.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/wallet/week_controls.h"
#include "utils/time/monday.h"
#include "utils/time/iso_time.h"
#include "utils/time/local_zone.h"
#include "screens/wallet/currency_balances_binding.h"
#include "screens/wallet/exchange_form.h"
#include "screens/wallet/portfolio_view.h"
#include "screens/wallet/token_settings_panel.h"
#include "screens/wallet/transfer_view.h"
#include "services/wallet/currency_service.h"
#include "store.h"
#include "support/fixtures/acme_workspace_fixture.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "widgets/common/keyed_list.h"
#include "widgets/ui/controls/small_button.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/wallet/amount_field.h"
#include "widgets/wallet/currency_dropdown.h"
#include "widgets/wallet/wallet_card.h"
#include "widgets/wallet/wallet_caption.h"
#include "widgets/wallet/wallet_column_flow.h"
#include "widgets/wallet/wallet_person_picker.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QSignalSpy>

namespace tolvik {
namespace {

// The wallet's views over the stand-in, Alice signed in, owner of "Acme" where Bob is a member.
class WalletViewsTest : public test::AcmeWorkspaceTest
{
protected:
    void TearDown() override
    {
        scope.reset();
        AcmeWorkspaceTest::TearDown();
    }

    StateContainer& open(std::optional<QString> team)
    {
        auto searched = std::make_shared<const RosterSearchFunction>(
            [this](QString query, std::optional<QString> teamId) -> QCoro::Task<QList<User>> {
                rosterSearches << (query + QLatin1Char('@') + teamId.value_or(QString()));
                User found;
                found.id = bob.userId;
                found.displayName = QStringLiteral("Bob");
                co_return QList<User>{found};
            });
        scope = std::make_unique<StateContainer>(*state, std::vector<ProviderOverride>{
            workspaceRosterSearchProvider.overrideWithValue(RosterSearch{searched}),
            ownUserIdProvider.overrideWithValue(std::optional<QString>(alice.userId)),
            peopleSearchScopeProvider.inScope(),
            activeWorkspaceTeamIdProvider.overrideWithValue(team),
            walletUserIdProvider.overrideWithValue(std::optional<QString>(alice.userId)),
            governanceTokenServiceProvider.overrideWithValue(&tokenService),
            currencyTokensProvider.inScope(),
            currencyProvider.overrideWith([this, team](StateContainer& c) {
                CurrencyNotifier::Deps deps;
                deps.service = &walletService;
                deps.userId = alice.userId;
                deps.teamId = team;
                deps.tokens = &c.read(currencyTokensProvider);
                return std::make_unique<CurrencyNotifier>(std::move(deps));
            }),
            governanceTokenNotifierProvider.inScope(),
            teamTokenProvider.inScope(),
            governanceTokensProvider.inScope(),
            currencyBalancesProvider.inScope(),
            unverifiedRewardsProvider.inScope(),
            canAwardProvider.inScope(),
            teamAwardsProvider.inScope(),
        });
        EXPECT_TRUE(test::waitForTask(scope->read(currencyProvider).refreshWallet()));
        return *scope;
    }

    CurrencyNotifier& wallet() { return scope->read(currencyProvider); }

    QStringList keysSentTo(const char* path)
    {
        QStringList keys;
        for (const auto& request : backend->requestsTo(QStringLiteral("/api/v1") + QString::fromLatin1(path), "POST"))
        {
            const std::optional<Json> body = parseJson(QByteArrayView(request.body));
            keys << (body && body->is_object() ? QString::fromStdString(body->value("idempotency_key", std::string()))
                                               : QString());
        }
        return keys;
    }

    void refuse(const char* path, int status, const char* code)
    {
        devbackend::ScriptedAnswer answer =
            devbackend::ScriptedAnswer::json(status, Json{{"error", {{"code", code}, {"message", "no"}}}});
        answer.times = 0;
        backend->overrideRoute("POST", QStringLiteral("/api/v1") + QString::fromLatin1(path), answer);
    }

    GovernanceToken acorn()
    {
        GovernanceToken token;
        token.teamId = acme;
        token.tokenKey = QStringLiteral("gov:acorn");
        token.name = QStringLiteral("Acorn");
        token.symbol = QStringLiteral("AC");
        token.color = QStringLiteral("#2E7D32");
        return token;
    }

    CurrencyService walletService{[this] { return std::optional<QString>(alice.accessToken); }};
    GovernanceTokenService tokenService{[this] { return std::optional<QString>(alice.accessToken); }};
    QStringList rosterSearches;
    std::unique_ptr<StateContainer> scope;
};

// Token settings.

TEST_F(WalletViewsTest, ANewTokensKeyFollowsItsNameUntilTheKeyIsEdited)
{
    TokenSettingsPanel panel(open(acme), acme, std::nullopt);
    EXPECT_EQ(panel.title(), QStringLiteral("Create workspace token"));
    EXPECT_EQ(panel.messageText(), QStringLiteral("Give the token a name."));
    EXPECT_FALSE(panel.saveButton()->interactionEnabled());
    panel.nameField()->setText(QStringLiteral("Team Kudos!"));
    EXPECT_EQ(panel.slugField()->text(), QStringLiteral("team-kudos"));
    EXPECT_FALSE(panel.slugTouched());
    panel.slugField()->setText(QStringLiteral("kudos"));
    panel.nameField()->setText(QStringLiteral("Team Kudos II"));
    EXPECT_EQ(panel.slugField()->text(), QStringLiteral("kudos"));

    // Editing a token: its name never drives the key.
    TokenSettingsPanel editing(*scope, acme, acorn());
    EXPECT_EQ(editing.title(), QStringLiteral("Token settings"));
    EXPECT_EQ(editing.slugField()->text(), QStringLiteral("acorn"));
    editing.nameField()->setText(QStringLiteral("Oak"));
    EXPECT_EQ(editing.slugField()->text(), QStringLiteral("acorn"));
}

TEST_F(WalletViewsTest, TheKeyRuleShowsItsProblemAndHoldsSave)
{
    TokenSettingsPanel panel(open(acme), acme, std::nullopt);
    panel.nameField()->setText(QStringLiteral("Kudos"));
    panel.symbolField()->setText(QStringLiteral("KD"));
    const QString problem = QStringLiteral("The key is 2–32 lowercase letters, digits, - or _.");
    const struct
    {
        QString key;
        bool passes;
    } cases[] = {
        {QStringLiteral("a"), false},       {QStringLiteral("-ab"), false},          {QStringLiteral("Ab"), false},
        {QString(33, QLatin1Char('k')), false}, {QStringLiteral("ab"), true},        {QString(32, QLatin1Char('k')), true},
        {QStringLiteral("team_kudos-2"), true}, {QStringLiteral(" ab "), true},
    };
    for (const auto& c : cases) {
        panel.slugField()->setText(c.key);
        EXPECT_EQ(panel.problem().has_value(), !c.passes) << c.key.toStdString();
        EXPECT_EQ(panel.saveButton()->interactionEnabled(), c.passes) << c.key.toStdString();
        if (!c.passes)
            EXPECT_EQ(panel.messageText(), problem) << c.key.toStdString();
    }
    panel.symbolField()->setText(QStringLiteral("  "));
    EXPECT_EQ(panel.messageText(), QStringLiteral("Give the token a symbol."));
    // A name of punctuation suggests nothing, which is no key.
    EXPECT_EQ(suggestedTokenSlug(QStringLiteral("!!! ???")), QString());
    EXPECT_EQ(suggestedTokenSlug(QStringLiteral("  Ünïcode Team  ")), QStringLiteral("n-code-team"));
    EXPECT_EQ(suggestedTokenSlug(QString(40, QLatin1Char('x'))).size(), 32);
}

TEST_F(WalletViewsTest, SavingTrimsTheFieldsAndPutsTheTokenInTheWallet)
{
    TokenSettingsPanel panel(open(acme), acme, std::nullopt);
    QSignalSpy finished(&panel, &TokenSettingsPanel::finished);
    panel.nameField()->setText(QStringLiteral("  Team Kudos "));
    panel.symbolField()->setText(QStringLiteral(" kd "));
    panel.slugField()->setText(QStringLiteral(" team-kudos "));
    panel.descriptionField()->setText(QStringLiteral("   "));
    panel.pickColor(tokenPalette().at(2));
    panel.setTradeable(false);
    panel.save();
    EXPECT_TRUE(panel.isBusy());
    EXPECT_FALSE(panel.cancelButton()->interactionEnabled());
    ASSERT_TRUE(test::pumpUntil([&] { return !finished.isEmpty(); }));
    EXPECT_TRUE(finished.at(0).at(0).toBool());
    const std::optional<GovernanceToken> saved = wallet().state().wallet.tokenOf(acme);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->tokenKey, QStringLiteral("gov:team-kudos"));
    EXPECT_EQ(saved->name, QStringLiteral("Team Kudos"));
    EXPECT_EQ(saved->symbol, QStringLiteral("KD"));
    EXPECT_EQ(saved->description, std::nullopt);
    EXPECT_EQ(saved->color, tokenPalette().at(2));
    EXPECT_FALSE(saved->isTradeable);
}

TEST_F(WalletViewsTest, ARefusalStaysInTheMessageLineAndTheFieldsStay)
{
    TokenSettingsPanel panel(open(acme), acme, std::nullopt);
    backend->overrideRoute("PUT", QStringLiteral("/api/v1/wallet/tokens/") + acme,
                           devbackend::ScriptedAnswer::json(409, Json{{"error", {{"code", "token_key_taken"}, {"message", "no"}}}}));
    panel.nameField()->setText(QStringLiteral("Kudos"));
    panel.symbolField()->setText(QStringLiteral("KD"));
    panel.save();
    ASSERT_TRUE(test::pumpUntil([&] { return !panel.isBusy(); }));
    EXPECT_EQ(panel.messageText(), QStringLiteral("Another token already uses that key."));
    EXPECT_TRUE(panel.messageIsError());
    EXPECT_EQ(panel.nameField()->text(), QStringLiteral("Kudos"));
    EXPECT_TRUE(panel.saveButton()->interactionEnabled()) << "another attempt";
}

TEST_F(WalletViewsTest, AnotherOwnersRenameFillsOnlyTheUntouchedFields)
{
    open(acme);
    wallet().applyToken(acorn());
    TokenSettingsPanel panel(*scope, acme, acorn());
    panel.nameField()->setText(QStringLiteral("My name"));
    GovernanceToken renamed = acorn();
    renamed.name = QStringLiteral("Oak");
    renamed.symbol = QStringLiteral("OAK");
    renamed.color = QStringLiteral("#1565C0");
    renamed.description = QStringLiteral("For good work");
    wallet().applyToken(renamed);
    EXPECT_EQ(panel.nameField()->text(), QStringLiteral("My name"));
    EXPECT_EQ(panel.symbolField()->text(), QStringLiteral("OAK"));
    EXPECT_EQ(panel.descriptionField()->text(), QStringLiteral("For good work"));
    EXPECT_EQ(panel.color(), QStringLiteral("#1565C0"));
    EXPECT_EQ(panel.seed(), std::optional<GovernanceToken>(renamed));

    // A panel opened to create takes a token that arrives from elsewhere as its seed.
    TokenSettingsPanel creating(*scope, alicePersonal, std::nullopt);
    creating.symbolField()->setText(QStringLiteral("MINE"));
    GovernanceToken elsewhere = acorn();
    elsewhere.teamId = alicePersonal;
    elsewhere.tokenKey = QStringLiteral("gov:home");
    wallet().applyToken(elsewhere);
    EXPECT_EQ(creating.title(), QStringLiteral("Token settings"));
    EXPECT_EQ(creating.titleLabel()->text(), QStringLiteral("Token settings"));
    EXPECT_EQ(creating.nameField()->text(), QStringLiteral("Acorn"));
    EXPECT_EQ(creating.symbolField()->text(), QStringLiteral("MINE"));
    EXPECT_EQ(creating.slugField()->text(), QStringLiteral("home"));
    EXPECT_TRUE(creating.slugTouched());
}

// Portfolio.

TEST_F(WalletViewsTest, TheExchangeEstimatesWholeUnitsAtThePostedRate)
{
    devbackend::standInSetWalletRates(backend->store(), Json::array({Json{{"from_currency", "credits"},
                                                                          {"to_currency", "knowledge"},
                                                                          {"from_amount", 10},
                                                                          {"to_amount", 1}}}));
    devbackend::standInSetWalletBalance(backend->store(), alice.userId, QStringLiteral("credits"), 100);
    PortfolioView view(open(acme), [](const QString&) {});
    PortfolioExchangeForm* form = view.exchangeForm();
    EXPECT_EQ(form->source(), QStringLiteral("credits"));
    EXPECT_EQ(form->rateLine()->text(), QStringLiteral("Rate: 10 Credits = 1 Knowledge"));

    form->amountField()->setText(QStringLiteral("25"));
    EXPECT_FALSE(form->receiveLine()->isHidden());
    EXPECT_EQ(form->receiveLine()->text(), QStringLiteral("You'll receive: 2 Knowledge"));
    EXPECT_TRUE(form->noRateLine()->isHidden());
    EXPECT_TRUE(form->button()->interactionEnabled());

    form->amountField()->setText(QStringLiteral("9"));
    EXPECT_TRUE(form->receiveLine()->isHidden());
    EXPECT_FALSE(form->noRateLine()->isHidden());
    EXPECT_FALSE(form->button()->interactionEnabled());

    form->amountField()->setText(QStringLiteral("250"));
    EXPECT_FALSE(form->receiveLine()->isHidden()) << "an amount over the balance keeps its estimate";
    EXPECT_FALSE(form->overLine()->isHidden());
    EXPECT_FALSE(form->button()->interactionEnabled());

    // A source with no rate posted shows no chooser, no rate and no status.
    form->chooseSource(QStringLiteral("time"));
    EXPECT_FALSE(form->noTargetsLine()->isHidden());
    EXPECT_TRUE(form->toChooser()->isHidden());
    EXPECT_TRUE(form->rateLine()->isHidden());
    EXPECT_TRUE(form->noRateLine()->isHidden());
    EXPECT_FALSE(form->button()->interactionEnabled());
}

TEST_F(WalletViewsTest, TheRateAndEstimateNameOneUnitInTheSingular)
{
    devbackend::standInSetWalletRates(backend->store(), Json::array({Json{{"from_currency", "credits"},
                                                                          {"to_currency", "tokens"},
                                                                          {"from_amount", 10},
                                                                          {"to_amount", 1}}}));
    devbackend::standInSetWalletBalance(backend->store(), alice.userId, QStringLiteral("credits"), 100);
    PortfolioView view(open(acme), [](const QString&) {});
    PortfolioExchangeForm* form = view.exchangeForm();
    EXPECT_EQ(form->rateLine()->text(), QStringLiteral("Rate: 10 Credits = 1 Token"));
    form->amountField()->setText(QStringLiteral("19"));
    EXPECT_EQ(form->receiveLine()->text(), QStringLiteral("You'll receive: 1 Token"));
    form->amountField()->setText(QStringLiteral("20"));
    EXPECT_EQ(form->receiveLine()->text(), QStringLiteral("You'll receive: 2 Tokens"));
}

TEST_F(WalletViewsTest, NoRateIsSaidMissingWhileTheRatesAreStillLoading)
{
    devbackend::standInSetWalletRates(backend->store(), Json::array({Json{{"from_currency", "credits"},
                                                                          {"to_currency", "knowledge"},
                                                                          {"from_amount", 10},
                                                                          {"to_amount", 1}}}));
    PortfolioView view(open(acme), [](const QString&) {});
    PortfolioExchangeForm* form = view.exchangeForm();
    ASSERT_TRUE(form->noTargetsLine()->isHidden());

    // Another workspace: the wallet starts loading again, with no rates known yet.
    bool switched = false;
    spawn([](CurrencyNotifier* h, bool* done) -> QCoro::Task<void> {
        co_await h->setTeam(QStringLiteral("team-elsewhere"));
        *done = true;
    }(&wallet(), &switched), "switch the wallet");
    ASSERT_TRUE(wallet().state().isLoading);
    EXPECT_TRUE(form->noTargetsLine()->isHidden()) << "nothing is said before the rates arrive";
    ASSERT_TRUE(test::pumpUntil([&] { return switched; }));
    EXPECT_TRUE(form->noTargetsLine()->isHidden()) << "credits has a posted rate";
    form->chooseSource(QStringLiteral("time"));
    EXPECT_FALSE(form->noTargetsLine()->isHidden()) << "once read, a source without rates says so";
}

TEST_F(WalletViewsTest, RetrySendsTheSameKeyAndAnEditANewOne)
{
    devbackend::standInSetWalletRates(backend->store(), Json::array({Json{{"from_currency", "credits"},
                                                                          {"to_currency", "knowledge"},
                                                                          {"from_amount", 10},
                                                                          {"to_amount", 1}}}));
    devbackend::standInSetWalletBalance(backend->store(), alice.userId, QStringLiteral("credits"), 100);
    QStringList told;
    PortfolioView view(open(acme), [&](const QString& text) { told << text; });
    PortfolioExchangeForm* form = view.exchangeForm();
    refuse("/wallet/exchange", 400, "no_exchange_rate");

    form->amountField()->setText(QStringLiteral("25"));
    form->submit();
    ASSERT_TRUE(test::pumpUntil([&] { return !form->isBusy(); }));
    EXPECT_EQ(form->errorText(), std::optional<QString>(QStringLiteral("Those two currencies can't be exchanged.")));
    EXPECT_EQ(form->errorLine()->text(), QStringLiteral("Those two currencies can't be exchanged."));
    EXPECT_EQ(form->button()->accessibleName(), QStringLiteral("Retry"));
    form->submit();
    ASSERT_TRUE(test::pumpUntil([&] { return !form->isBusy() && keysSentTo("/wallet/exchange").size() == 2; }));
    QStringList keys = keysSentTo("/wallet/exchange");
    EXPECT_EQ(keys.at(0), keys.at(1));
    EXPECT_FALSE(keys.at(0).isEmpty());

    form->amountField()->setText(QStringLiteral("30"));
    EXPECT_EQ(form->requestKey(), std::nullopt);
    EXPECT_EQ(form->button()->accessibleName(), QStringLiteral("Exchange"));
    backend->clearOverrides();
    form->submit();
    ASSERT_TRUE(test::pumpUntil([&] { return !form->isBusy() && keysSentTo("/wallet/exchange").size() == 3; }));
    keys = keysSentTo("/wallet/exchange");
    EXPECT_NE(keys.at(2), keys.at(0));
    EXPECT_EQ(told, QStringList{QStringLiteral("Exchanged 30 Credits for 3 Knowledge")});
    EXPECT_TRUE(form->amountField()->text().isEmpty());
    EXPECT_EQ(form->requestKey(), std::nullopt);
}

TEST_F(WalletViewsTest, AFailedClaimKeepsTheBannerAndSaysWhy)
{
    QStringList told;
    PortfolioView view(open(acme), [&](const QString& text) { told << text; });
    ASSERT_FALSE(wallet().state().wallet.welcomeClaimed);
    EXPECT_FALSE(view.welcomeBanner()->parentWidget()->isHidden());
    refuse("/wallet/welcome", 403, "not_workspace_owner");
    view.claim();
    EXPECT_TRUE(view.claimRunning());
    EXPECT_FALSE(view.welcomeBanner()->parentWidget()->isHidden()) << "the running claim keeps its banner";
    EXPECT_FALSE(view.claimButton()->interactionEnabled());
    ASSERT_TRUE(test::pumpUntil([&] { return !view.claimRunning(); }));
    EXPECT_EQ(told, QStringList{QStringLiteral("Only an owner of this workspace can do that.")});
    EXPECT_FALSE(view.welcomeBanner()->parentWidget()->isHidden());
    EXPECT_TRUE(view.claimButton()->interactionEnabled());

    backend->clearOverrides();
    view.claim();
    ASSERT_TRUE(test::pumpUntil([&] { return !view.claimRunning(); }));
    ASSERT_EQ(told.size(), 2);
    EXPECT_TRUE(told.at(1).endsWith(QStringLiteral(" credits claimed")));
    EXPECT_TRUE(view.welcomeBanner()->parentWidget()->isHidden());
}

TEST_F(WalletViewsTest, TheStripHasACardPerCurrencyAndTheTokenSectionFollowsTheRight)
{
    PortfolioView view(open(acme), [](const QString&) {});
    ASSERT_EQ(view.balanceStrip()->tiles().size(), 6);
    EXPECT_EQ(view.balanceStrip()->tiles().at(0)->objectName(), QStringLiteral("balanceCard-time"));
    EXPECT_EQ(view.balanceStrip()->tiles().at(5)->objectName(), QStringLiteral("balanceCard-influence"));
    EXPECT_EQ(PortfolioView::balanceKeys({QStringLiteral("credits"), QStringLiteral("gov:acorn")}).last(),
              QStringLiteral("gov:acorn"));
    EXPECT_EQ(view.balanceStrip()->columnsAt(640), 3);
    EXPECT_EQ(view.balanceStrip()->columnsAt(639), 2);
    EXPECT_EQ(view.balanceStrip()->tileWidthAt(640), (640 - 24) / 3);

    // The owner may create a token.
    ASSERT_NE(view.tokenSection(), nullptr);
    auto* create = view.tokenSection()->findChild<SmallButton*>(QStringLiteral("portfolioTokenButton"));
    ASSERT_NE(create, nullptr);
    EXPECT_EQ(create->accessibleName(), QStringLiteral("Create token"));
    wallet().applyToken(acorn());
    ASSERT_TRUE(test::pumpUntil([&] { return view.tokenSection() && view.tokenSection()->findChild<QWidget*>(QStringLiteral("tokenCard")); }));
    EXPECT_EQ(view.tokenSection()->findChild<QLabel*>(QStringLiteral("tokenCardTitle"))->text(),
              QStringLiteral("Acorn · AC"));
    EXPECT_EQ(view.tokenSection()->findChild<SmallButton*>(QStringLiteral("portfolioTokenButton"))->accessibleName(),
              QStringLiteral("Edit"));

    // Outside a workspace there is neither a token nor the right: no section.
    PortfolioView personal(open(std::nullopt), [](const QString&) {});
    EXPECT_EQ(personal.tokenSection(), nullptr);
}

TEST_F(WalletViewsTest, TheBalancesCardFollowsTheWalletAndTheFormItsWidth)
{
    devbackend::standInSetWalletBalance(backend->store(), alice.userId, QStringLiteral("credits"), 42);
    CurrencyBalancesCard* card = makeCurrencyBalancesCard(open(acme));
    std::unique_ptr<CurrencyBalancesCard> owned(card);
    ASSERT_EQ(card->shows(), CurrencyBalancesCard::Shows::balances);
    EXPECT_EQ(static_cast<CurrencyBalanceTile*>(card->tiles()->tiles().at(3))->amountText(), QStringLiteral("42"));

    // The exchange form lays out as a table once its card's content is 576 wide.
    PortfolioExchangeForm form(*scope, {});
    form.resize(576 + 24, 300);
    form.show();
    EXPECT_TRUE(form.isWide());
    form.resize(576 + 23, 300);
    EXPECT_FALSE(form.isWide());
}

// Transfer.

TEST_F(WalletViewsTest, AnAmountAboveTheBalanceIsRefusedOnTheField)
{
    devbackend::standInSetWalletBalance(backend->store(), alice.userId, QStringLiteral("credits"), 100);
    TransferView view(open(acme));
    ChatParticipant bob;
    bob.id = this->bob.userId;
    bob.name = QStringLiteral("Bob");
    view.chooseRecipient(bob);
    ASSERT_NE(view.picker(), nullptr);
    EXPECT_EQ(view.shownCurrency(), QStringLiteral("credits"));
    const struct
    {
        const char* amount;
        bool sends;
        const char* error;
    } cases[] = {{"150", false, "More than your 100 Credits"}, {"100", true, ""}, {"0", false, ""}, {"", false, ""}};
    for (const auto& c : cases) {
        view.amountField()->setText(QString::fromLatin1(c.amount));
        EXPECT_EQ(view.canSend(), c.sends) << c.amount;
        EXPECT_EQ(view.sendButton()->interactionEnabled(), c.sends) << c.amount;
        auto* error = static_cast<QLabel*>(view.amountField()->input()->errorLine());
        EXPECT_EQ(view.amountField()->input()->isInvalid(), *c.error != 0) << c.amount;
        if (*c.error)
            EXPECT_EQ(error->text(), QString::fromLatin1(c.error));
    }
    auto* guide = static_cast<QLabel*>(view.amountField()->input()->supportLine());
    EXPECT_EQ(guide->text(), QStringLiteral("Available: 100 Credits"));
}

TEST_F(WalletViewsTest, ThePickerOffersTheWorkspacesMembersWithoutTheUser)
{
    const test::DevBackendAccount guest = backend.createAccount(QStringLiteral("gil@example.com"), QStringLiteral("Gil"));
    backend->addTeamMember(acme, guest.userId, QStringLiteral("guest"));
    TransferView view(open(acme));
    ASSERT_NE(view.picker(), nullptr);
    const auto offered = [&] {
        QStringList ids;
        for (const ChatParticipant& person : view.picker()->candidates())
            ids << person.id;
        return ids;
    };
    ASSERT_TRUE(test::pumpUntil([&] { return !offered().isEmpty(); }));
    EXPECT_EQ(offered(), QStringList{bob.userId}) << "no guest, not Alice herself";

    // One letter filters the members here; two ask the roster after the quiet time.
    view.picker()->searchField()->setText(QStringLiteral("b"));
    EXPECT_EQ(offered(), QStringList{bob.userId});
    view.picker()->searchField()->setText(QStringLiteral("x"));
    EXPECT_TRUE(offered().isEmpty());
    EXPECT_TRUE(view.picker()->showsNoMembers());
    EXPECT_TRUE(rosterSearches.isEmpty());
    view.picker()->searchField()->setText(QStringLiteral("bo"));
    ASSERT_TRUE(test::pumpUntil([&] { return !rosterSearches.isEmpty(); }));
    EXPECT_EQ(rosterSearches, QStringList{QStringLiteral("bo@") + acme});
    ASSERT_TRUE(test::pumpUntil([&] { return offered() == QStringList{bob.userId}; }));

    // Choosing clears the query and shows the person.
    // A copy, as a row's button sends: choosing replaces the candidates the signal would point into.
    const ChatParticipant bobRow = view.picker()->candidates().first();
    Q_EMIT view.picker()->personChosen(bobRow);
    EXPECT_EQ(view.recipient().value_or(ChatParticipant()).id, bob.userId);
    EXPECT_TRUE(view.picker()->query().isEmpty());
    EXPECT_NE(view.picker()->chosenRow(), nullptr);
}

TEST_F(WalletViewsTest, WithoutAWorkspaceThereIsNobodyToSendTo)
{
    TransferView view(open(std::nullopt));
    ASSERT_NE(view.noWorkspaceLine(), nullptr);
    EXPECT_EQ(static_cast<QLabel*>(view.noWorkspaceLine())->text(), QStringLiteral("Open a workspace to send in."));
    EXPECT_EQ(view.picker(), nullptr);
    view.amountField()->setText(QStringLiteral("1"));
    EXPECT_FALSE(view.sendButton()->interactionEnabled());
}

TEST_F(WalletViewsTest, AnotherWorkspacesTokenClearsThePersonAndOffersItsMembers)
{
    WalletSnapshot scripted;
    scripted.balances = CurrencyAmounts{{QStringLiteral("credits"), 100}, {QStringLiteral("gov:oak"), 5},
                                        {QStringLiteral("gov:locked"), 5}, {QStringLiteral("gov:empty"), 0}};
    GovernanceToken oak;
    oak.teamId = QStringLiteral("team-other");
    oak.tokenKey = QStringLiteral("gov:oak");
    oak.name = QStringLiteral("Oak");
    oak.symbol = QStringLiteral("OAK");
    GovernanceToken locked = oak;
    locked.tokenKey = QStringLiteral("gov:locked");
    locked.isTradeable = false;
    GovernanceToken empty = oak;
    empty.tokenKey = QStringLiteral("gov:empty");
    scripted.tokens = {oak, locked, empty};
    backend->overrideRoute("GET", QStringLiteral("/api/v1/wallet/balances"),
                           devbackend::ScriptedAnswer::json(200, scripted.toJson()));
    TransferView view(open(acme));
    const QStringList offered = transferableCurrencies(wallet().state().wallet);
    EXPECT_EQ(offered.size(), 7);
    EXPECT_EQ(offered.last(), QStringLiteral("gov:oak"));

    ChatParticipant bob;
    bob.id = this->bob.userId;
    bob.name = QStringLiteral("Bob");
    view.chooseRecipient(bob);
    view.chooseCurrency(QStringLiteral("knowledge"));
    EXPECT_EQ(view.recipient(), std::optional<ChatParticipant>(bob)) << "the same workspace keeps the person";
    view.chooseCurrency(QStringLiteral("gov:oak"));
    EXPECT_EQ(view.recipient(), std::nullopt);
    EXPECT_EQ(view.transferTeamId(), std::optional<QString>(QStringLiteral("team-other")));
    ASSERT_NE(view.picker(), nullptr);
    EXPECT_EQ(view.picker()->chosen(), std::nullopt);
}

TEST_F(WalletViewsTest, ARetryAndANoteEditKeepTheKeyAndSuccessResetsTheForm)
{
    devbackend::standInSetWalletBalance(backend->store(), alice.userId, QStringLiteral("credits"), 100);
    TransferView view(open(acme));
    ChatParticipant bob;
    bob.id = this->bob.userId;
    bob.name = QStringLiteral("Bob");
    view.chooseRecipient(bob);
    view.amountField()->setText(QStringLiteral("30"));
    refuse("/wallet/transfers", 404, "recipient_not_found");
    view.send();
    ASSERT_TRUE(test::pumpUntil([&] { return !view.isBusy(); }));
    EXPECT_EQ(view.errorText(), std::optional<QString>(QStringLiteral("That person isn't a member of this workspace.")));
    EXPECT_EQ(view.sendButton()->accessibleName(), QStringLiteral("Retry"));
    view.noteField()->setText(QStringLiteral("Lunch"));
    EXPECT_TRUE(view.requestKey().has_value()) << "a note edit keeps the request";
    view.send();
    ASSERT_TRUE(test::pumpUntil([&] { return !view.isBusy() && keysSentTo("/wallet/transfers").size() == 2; }));
    QStringList keys = keysSentTo("/wallet/transfers");
    EXPECT_EQ(keys.at(0), keys.at(1));

    backend->clearOverrides();
    view.amountField()->setText(QStringLiteral("40"));
    EXPECT_EQ(view.requestKey(), std::nullopt);
    view.send();
    ASSERT_TRUE(test::pumpUntil([&] { return !view.isBusy() && keysSentTo("/wallet/transfers").size() == 3; }));
    keys = keysSentTo("/wallet/transfers");
    EXPECT_NE(keys.at(2), keys.at(0));
    EXPECT_EQ(view.successText(), std::optional<QString>(QStringLiteral("Sent 40 Credits to Bob.")));
    EXPECT_EQ(view.recipient(), std::nullopt);
    EXPECT_TRUE(view.amountField()->text().isEmpty());
    EXPECT_TRUE(view.noteField()->text().isEmpty());
    EXPECT_EQ(view.requestKey(), std::nullopt);
    EXPECT_EQ(devbackend::standInWalletBalance(backend->store(), alice.userId, QStringLiteral("credits")), 60)
        << "only the send that landed moved the ledger";
}

// Awards.

TEST_F(WalletViewsTest, OnlyOwnersOfAWorkspaceSeeTheAwardForm)
{
    for (const std::optional<QString>& team : {std::optional<QString>(alicePersonal), std::optional<QString>()}) {
        AwardView view(open(team));
        EXPECT_EQ(view.form(), nullptr);
        ASSERT_NE(view.ownersOnlyLine(), nullptr);
        EXPECT_EQ(static_cast<QLabel*>(view.ownersOnlyLine())->text(), AwardView::ownersOnlyText());
        scope.reset();
    }
    // Bob is a member of Acme, not an owner: the wallet grants him no right to award.
    CurrencyService bobs{[this] { return std::optional<QString>(bob.accessToken); }};
    EXPECT_FALSE(test::waitForTask(bobs.getWallet(acme)).canAward);

    AwardView owner(open(acme));
    ASSERT_NE(owner.form(), nullptr);
    EXPECT_EQ(owner.ownersOnlyLine(), nullptr);
}

TEST_F(WalletViewsTest, TheCurrenciesEndWithTheWorkspaceTokenAndAwardNeedsAPersonAndAnAmount)
{
    EXPECT_EQ(awardCurrencies(std::nullopt).size(), 6);
    const QStringList seven = awardCurrencies(QStringLiteral("gov:acorn"));
    ASSERT_EQ(seven.size(), 7);
    EXPECT_EQ(seven.last(), QStringLiteral("gov:acorn"));

    AwardView view(open(acme));
    view.resize(700, 900);
    view.show();
    AwardForm* form = view.form();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->currencyChooser()->keys().size(), 6);
    EXPECT_EQ(form->shownCurrency(), QStringLiteral("credits"));
    EXPECT_EQ(wallet().state().wallet.balances.value(QStringLiteral("credits")), 0) << "no balance is needed";

    EXPECT_FALSE(form->awardButton()->interactionEnabled());
    form->amountField()->setText(QStringLiteral("3"));
    EXPECT_FALSE(form->awardButton()->interactionEnabled()) << "no recipient yet";
    ChatParticipant bobAsPerson;
    bobAsPerson.id = bob.userId;
    bobAsPerson.name = QStringLiteral("Bob");
    form->chooseRecipient(bobAsPerson);
    EXPECT_TRUE(form->awardButton()->interactionEnabled());
    form->amountField()->setText(QStringLiteral("0"));
    EXPECT_FALSE(form->awardButton()->interactionEnabled()) << "an amount above 0";
    form->amountField()->setText(QStringLiteral("3"));
    form->reasonField()->setText(QString(600, QLatin1Char('r')));
    EXPECT_EQ(form->reasonField()->text().size(), 500);
    form->reasonField()->setText(QStringLiteral("   "));

    // Two awards in a row: two requests with their own ids; the form is ready at once.
    form->submit();
    EXPECT_FALSE(form->recipient());
    EXPECT_TRUE(form->amountField()->text().isEmpty());
    form->chooseRecipient(bobAsPerson);
    form->amountField()->setText(QStringLiteral("2"));
    form->submit();
    TeamAwardsNotifier& awards = scope->read(teamAwardsProvider(acme));
    ASSERT_TRUE(test::pumpUntil([&] { return awards.state().pending.isEmpty() && awards.state().items.size() == 2; }));
    const QStringList keys = keysSentTo("/wallet/awards");
    ASSERT_EQ(keys.size(), 2);
    EXPECT_NE(keys.at(0), keys.at(1));
    const auto sent = backend->requestsTo(QStringLiteral("/api/v1/wallet/awards"), "POST");
    const std::optional<Json> first = parseJson(QByteArrayView(sent.first().body));
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->value("note", Json()).is_null()) << "a reason of spaces is no reason";
    EXPECT_EQ(backend->store().walletBalance(bob.userId, QStringLiteral("credits")), 5);
    ASSERT_TRUE(test::pumpUntil([&] {
        return view.rowKeys().contains(QStringLiteral("award:") + awards.state().items.first().id);
    }));
    EXPECT_EQ(view.rowKeys().first(), QStringLiteral("form"));
    EXPECT_EQ(view.rowKeys().at(1), QStringLiteral("heading"));
    EXPECT_EQ(view.rowKeys().last(), QStringLiteral("footer"));
    // Names come with the workspace's members.
    EXPECT_TRUE(test::pumpUntil([&] { return view.recipientName(bob.userId) == QLatin1String("Bob"); }));
    EXPECT_EQ(view.recipientName(QStringLiteral("stranger")), QStringLiteral("Someone"));
}

TEST_F(WalletViewsTest, TheQuestPickerKeepsThisWorkspacesTasksThatHoldTheQuery)
{
    auto task = [](const char* id, const char* title, const QString& team) {
        TaskData data;
        data.id = QString::fromLatin1(id);
        data.title = QString::fromLatin1(title);
        data.teamId = team;
        return Task(std::move(data));
    };
    const QList<Task> tasks{task("t1", "fix login", acme), task("t2", "Prefix", acme), task("t3", "Fix elsewhere", bob.userId),
                            task("t4", "Write docs", acme), task("t5", "", acme)};
    QStringList ids;
    for (const Task& t : matchingQuests(tasks, acme, QStringLiteral(" Fix ")))
        ids.append(t->id);
    EXPECT_EQ(ids, QStringList({QStringLiteral("t1"), QStringLiteral("t2")}));
    EXPECT_EQ(matchingQuests(tasks, acme, QStringLiteral("  ")).size(), 4) << "an empty query keeps the workspace's tasks";
    EXPECT_EQ(questTitle(QString()), QStringLiteral("Untitled quest"));
}

// My week.

TEST_F(WalletViewsTest, TheStepperNeverShowsAFutureWeek)
{
    setLocalTimeZoneForTesting(QTimeZone("Europe/Berlin"));
    const Instant now = *instantFromDateTime(QDateTime(QDate(2024, 3, 6), QTime(15, 0), localTimeZone()));
    const Instant thisWeek = mondayOf(now);
    WeekStepper current(thisWeek, now);
    EXPECT_EQ(current.labelText(), QStringLiteral("This week"));
    EXPECT_FALSE(current.nextButton()->interactionEnabled());
    EXPECT_TRUE(current.previousButton()->interactionEnabled());
    QSignalSpy stepped(&current, &WeekStepper::changed);
    Q_EMIT current.nextButton()->tapped();
    EXPECT_TRUE(stepped.isEmpty());
    Q_EMIT current.previousButton()->tapped();
    ASSERT_EQ(stepped.size(), 1);
    const Instant previous = stepped.at(0).at(0).value<Instant>();
    EXPECT_EQ(toLocalDateTime(previous), QDateTime(QDate(2024, 2, 26), QTime(0, 0), localTimeZone()));

    WeekStepper past(previous, now);
    EXPECT_EQ(past.labelText(), QStringLiteral("Feb 26 – Mar 3"));
    EXPECT_TRUE(past.nextButton()->interactionEnabled());
    // Across the spring clock change a step still lands on a local Monday midnight.
    const Instant spring = *instantFromDateTime(QDateTime(QDate(2024, 3, 25), QTime(0, 0), localTimeZone()));
    EXPECT_EQ(WeekStepper::step(spring, -1), *instantFromDateTime(QDateTime(QDate(2024, 3, 18), QTime(0, 0), localTimeZone())));
    setLocalTimeZoneForTesting(QTimeZone());
}

TEST_F(WalletViewsTest, WithoutATeamTheWeekReadsNoReportAndShowsOnlyTracked)
{
    {
        MyWeekView view(open(std::nullopt));
        EXPECT_FALSE(view.readsReport());
        ASSERT_EQ(view.figures().size(), 1);
        EXPECT_EQ(view.figures().first()->labelText(), QStringLiteral("Tracked"));
        EXPECT_EQ(view.stepper()->labelText(), QStringLiteral("This week"));
        EXPECT_EQ(view.days().size(), 7u);
        ASSERT_TRUE(test::pumpUntil([&] {
            view.rebuildNow();
            return view.emptyText() == QLatin1String("Nothing tracked this day.");
        }));
        scope.reset();
    }
    EXPECT_TRUE(backend->requestsTo(QStringLiteral("/api/v1/time-entries/week")).isEmpty());
    MyWeekView inAcme(open(acme));
    EXPECT_TRUE(inAcme.readsReport());
    EXPECT_TRUE(test::pumpUntil([&] { return !backend->requestsTo(QStringLiteral("/api/v1/time-entries/week")).isEmpty(); }));
}

// Team week.

TEST_F(WalletViewsTest, AViewerWhoCannotSeeAllReadsTheNoteAndGetsNoRateButtons)
{
    {
        TeamWeekView blank(open(std::nullopt));
        EXPECT_TRUE(blank.isHidden()) << "no workspace team, nothing shown";
        scope.reset();
    }
    TeamWeekView view(open(acme));
    view.resize(700, 600);
    view.show();
    const QString alicesRow = QStringLiteral("person:") + alice.userId;
    ASSERT_TRUE(test::pumpUntil([&] { return view.rowKeys().contains(alicesRow); }));
    EXPECT_EQ(view.rowKeys().first(), QStringLiteral("note"));
    view.toggle(alice.userId);
    EXPECT_EQ(view.expandedUserId(), std::optional<QString>(alice.userId));
    QWidget* open = view.rowFor(alicesRow);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->findChild<QWidget*>(QStringLiteral("teamSetRate")), nullptr);
    view.toggle(alice.userId);
    EXPECT_FALSE(view.expandedUserId()) << "tapping the open row closes it";
}

TEST_F(WalletViewsTest, AFailedOwnWeekIsToldWithRetryNotNothingTrackedAndRetryReadsItAgain)
{
    devbackend::ScriptedAnswer down = devbackend::ScriptedAnswer::json(500, Json{{"detail", "Down"}});
    down.times = 0;
    backend->overrideRoute("GET", QStringLiteral("/api/v1/time-entries/"), down);
    MyWeekView view(open(std::nullopt));
    view.show();
    ASSERT_TRUE(test::pumpUntil([&] {
        view.rebuildNow();
        return view.findChild<AppButton*>(QStringLiteral("myWeekRetry")) != nullptr;
    }));
    EXPECT_NE(view.emptyText(), QStringLiteral("Nothing tracked this day."));
    EXPECT_FALSE(view.emptyText().isEmpty());

    backend->clearOverrides();
    const qsizetype before = backend->requestsTo(QStringLiteral("/api/v1/time-entries/"), "GET").size();
    view.findChild<AppButton*>(QStringLiteral("myWeekRetry"))->activate();
    ASSERT_TRUE(test::pumpUntil([&] {
        view.rebuildNow();
        return view.emptyText() == QLatin1String("Nothing tracked this day.");
    }));
    EXPECT_GT(backend->requestsTo(QStringLiteral("/api/v1/time-entries/"), "GET").size(), before);
    EXPECT_EQ(view.findChild<AppButton*>(QStringLiteral("myWeekRetry")), nullptr);
}

TEST_F(WalletViewsTest, AFailedTeamWeekIsToldWithRetryNotNobodyTrackedAndRetryReadsItAgain)
{
    devbackend::ScriptedAnswer down = devbackend::ScriptedAnswer::json(500, Json{{"detail", "Down"}});
    down.times = 0;
    backend->overrideRoute("GET", QStringLiteral("/api/v1/time-entries/week"), down);
    TeamWeekView view(open(acme));
    view.resize(700, 600);
    view.show();
    ASSERT_TRUE(test::pumpUntil([&] { return view.rowKeys().contains(QStringLiteral("failed")); }));
    EXPECT_FALSE(view.rowKeys().contains(QStringLiteral("empty")));
    QWidget* failed = view.rowFor(QStringLiteral("failed"));
    ASSERT_NE(failed, nullptr);
    auto* retry = failed->findChild<AppButton*>(QStringLiteral("teamWeekRetry"));
    ASSERT_NE(retry, nullptr);

    backend->clearOverrides();
    retry->activate();
    const QString alicesRow = QStringLiteral("person:") + alice.userId;
    ASSERT_TRUE(test::pumpUntil([&] { return view.rowKeys().contains(alicesRow); }));
    EXPECT_FALSE(view.rowKeys().contains(QStringLiteral("failed")));
}

TEST_F(WalletViewsTest, TheRateFieldTakesTwoDecimalsFromZeroToAHundredThousand)
{
    EXPECT_EQ(rateFieldText(12.5), QStringLiteral("12.50"));
    EXPECT_EQ(rateFieldText(std::nullopt), QString());
    WeekPerson bobsWeek;
    bobsWeek.userId = bob.userId;
    bobsWeek.name = QStringLiteral("Bob");
    bobsWeek.hourlyRate = 12.5;
    RatePanel panel(open(acme), acme, bobsWeek);
    EXPECT_EQ(panel.field()->text(), QStringLiteral("12.50"));
    EXPECT_TRUE(panel.saveButton()->interactionEnabled());
    const struct
    {
        const char* text;
        bool valid;
    } cases[] = {{"", false}, {"100001", false}, {"1.2.3", false}, {"-1", false}, {"0", true}, {"100000", true}, {" 40.25 ", true}};
    for (const auto& c : cases) {
        panel.field()->setText(QString::fromLatin1(c.text));
        EXPECT_EQ(panel.saveButton()->interactionEnabled(), c.valid) << c.text;
        EXPECT_EQ(rateFieldValue(QString::fromLatin1(c.text)).has_value(), c.valid) << c.text;
    }

    // A refusal keeps the panel with its value and says why.
    devbackend::ScriptedAnswer refused = devbackend::ScriptedAnswer::json(
        403, Json{{"error", {{"code", "not_workspace_owner"}, {"message", "no"}}}});
    refused.times = 1;
    backend->overrideRoute("PUT", QStringLiteral("/api/v1/time-entries/rates/") + bob.userId, refused);
    QSignalSpy finished(&panel, &RatePanel::finished);
    panel.field()->setText(QStringLiteral("40"));
    panel.save();
    EXPECT_TRUE(panel.isSaving());
    ASSERT_TRUE(test::pumpUntil([&] { return !panel.isSaving(); }));
    EXPECT_TRUE(finished.isEmpty());
    EXPECT_EQ(panel.error(), std::optional<QString>(
                                 QStringLiteral("Only a workspace owner can see or set other people's time and rates.")));
    EXPECT_EQ(panel.field()->text(), QStringLiteral("40"));
    panel.save();
    ASSERT_TRUE(test::pumpUntil([&] { return !finished.isEmpty(); }));
    EXPECT_TRUE(finished.at(0).at(0).toBool());
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/time-entries/rates/") + bob.userId, "PUT").size(), 2);
}

// Activity.

TEST_F(WalletViewsTest, ChipsNarrowTheLedgerAndARefreshRebindsOnlyWhatChanged)
{
    {
        ActivityView empty(open(acme));
        EXPECT_FALSE(empty.showsSkeleton());
        EXPECT_EQ(empty.emptyText(), QStringLiteral("No transactions yet"));
        EXPECT_TRUE(empty.chipLabels().isEmpty());
        scope.reset();
    }
    devbackend::standInSetWalletBalance(backend->store(), alice.userId, QStringLiteral("credits"), 40);
    {
        ActivityView one(open(acme));
        EXPECT_TRUE(one.chipLabels().isEmpty()) << "one currency, no chips";
        EXPECT_EQ(one.rowKeys().first(), QStringLiteral("day:Today#0"));
        scope.reset();
    }
    devbackend::standInSetWalletBalance(backend->store(), alice.userId, QStringLiteral("knowledge"), 7);
    ActivityView view(open(acme));
    view.resize(600, 800);
    view.QWidget::show();
    // In the order first met in the ledger, newest first.
    EXPECT_EQ(view.chipLabels(), QStringList({QStringLiteral("All"), QStringLiteral("Knowledge"), QStringLiteral("Credits")}));
    const QStringList all = view.rowKeys();
    EXPECT_EQ(all.size(), 4) << all.join(u'|').toStdString(); // heading, two rows, foot
    view.setCurrencyFilter(QStringLiteral("knowledge"));
    EXPECT_EQ(view.rowKeys().size(), 3);
    view.setCurrencyFilter(QStringLiteral("time"));
    EXPECT_EQ(view.emptyText(), QStringLiteral("No transactions yet"));
    EXPECT_EQ(view.chipLabels().size(), 3) << "the chips stay over an empty narrowing";
    view.setCurrencyFilter(std::nullopt);
    EXPECT_EQ(view.rowKeys(), all);

    test::drainEvents();
    const int binds = view.transactionBinds();
    EXPECT_TRUE(test::waitForTask(wallet().refreshWallet()));
    test::drainEvents();
    EXPECT_EQ(view.transactionBinds(), binds) << "an unchanged ledger binds nothing again";
}

// The wallet screen.

TEST_F(WalletViewsTest, TheRouteSegmentChoosesTheViewAndNarrowWindowsLand)
{
    const struct
    {
        std::optional<QString> segment;
        bool narrow;
        std::optional<WalletView> open;
        bool landing;
    } cases[] = {
        {std::nullopt, false, WalletView::portfolio, false},
        {std::nullopt, true, std::nullopt, true},
        {QStringLiteral("bogus"), false, WalletView::portfolio, false},
        {QStringLiteral("bogus"), true, std::nullopt, true},
        {QStringLiteral("award"), true, WalletView::award, false},
        {QStringLiteral("time"), false, WalletView::time, false},
    };
    for (const auto& c : cases) {
        const WalletScreenPlan plan = walletScreenPlan(c.segment, c.narrow, QStringLiteral("Wallet"));
        EXPECT_EQ(plan.open, c.open) << c.segment.value_or(QStringLiteral("-")).toStdString() << c.narrow;
        EXPECT_EQ(plan.landing, c.landing) << c.segment.value_or(QStringLiteral("-")).toStdString() << c.narrow;
    }
    const WalletScreenPlan wide = walletScreenPlan(QStringLiteral("team"), false, QStringLiteral("Wallet"));
    EXPECT_EQ(wide.subtitle, std::optional<QString>(QStringLiteral("Everyone's hours and earnings")));
    EXPECT_FALSE(wide.back);
    const WalletScreenPlan narrowTeam = walletScreenPlan(QStringLiteral("team"), true, QStringLiteral("Wallet"));
    EXPECT_TRUE(narrowTeam.back);
    EXPECT_FALSE(narrowTeam.subtitle) << "narrow windows show no description";
    EXPECT_FALSE(walletScreenPlan(QStringLiteral("time"), false, QStringLiteral("Wallet")).subtitle);
    EXPECT_EQ(walletSubFeature(QStringLiteral("bogus")), QStringLiteral("portfolio"));
    EXPECT_EQ(walletSubFeature(QStringLiteral("award")), QStringLiteral("award"));

    WalletScreen screen(open(acme), std::nullopt);
    screen.resize(1100, 800);
    screen.show();
    ASSERT_NE(screen.body(), nullptr);
    EXPECT_EQ(screen.body()->view(), WalletView::portfolio);
    EXPECT_EQ(screen.header()->title(), QStringLiteral("Portfolio"));
    screen.resize(500, 800);
    ASSERT_NE(screen.landing(), nullptr) << "narrow, nothing named: the landing page";
    EXPECT_EQ(screen.body(), nullptr);
    // Its rows are the keyboard's stops; the page was a stop of its own that showed no ring.
    EXPECT_FALSE(screen.landing()->focusPolicy() & Qt::TabFocus);
}

TEST_F(WalletViewsTest, ANewScreenRefreshesOnceAndEveryViewIsMarked)
{
    WalletScreen screen(open(acme), QStringLiteral("award"));
    screen.resize(1100, 800);
    screen.show();
    NavigationNotifier& navigation = scope->read(navigationProvider);
    ASSERT_TRUE(test::pumpUntil([&] { return navigation.state().activeSubFeature == QLatin1String("award"); }));
    EXPECT_EQ(navigation.state().activeFeature, QStringLiteral("wallet"));
    EXPECT_EQ(screen.walletRefreshes(), 1);
    screen.retarget(QStringLiteral("team"));
    ASSERT_TRUE(test::pumpUntil([&] { return navigation.state().activeSubFeature == QLatin1String("team"); }));
    EXPECT_EQ(screen.body()->view(), WalletView::team);
    EXPECT_EQ(screen.walletRefreshes(), 1) << "a change of view refreshes nothing";

}

TEST_F(WalletViewsTest, AnotherWorkspaceBuildsTheOpenViewAnew)
{
    activate(acme);
    WalletViewBody body(*state, WalletView::transfer);
    const int builds = body.builds();
    QPointer<QWidget> before = body.content();
    activate(alicePersonal);
    ASSERT_TRUE(test::pumpUntil([&] { return body.builds() == builds + 1; }));
    EXPECT_NE(body.content(), before.data());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(before.isNull()) << "the old view is gone";
}

TEST_F(WalletViewsTest, TheSidebarListsTheOfferedViewsAndGroupsTheCreditsByLocale)
{
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    devbackend::standInSetWalletBalance(backend->store(), alice.userId, QStringLiteral("credits"), 1234567);
    StateContainer& window = open(acme);
    StateContainer withoutGamification(window, {isGamificationAvailableProvider.overrideWithValue(false),
                                                walletViewsProvider.inScope()});
    QStringList went;
    WalletSecondarySidebar sidebar(withoutGamification, [&went](const QString& path) { went << path; });
    EXPECT_EQ(sidebar.viewKeys(), QStringList({QStringLiteral("wallet-nav-portfolio"), QStringLiteral("wallet-nav-transfer"),
                                               QStringLiteral("wallet-nav-activity")}));
    EXPECT_EQ(sidebar.selectedKey(), QStringLiteral("wallet-nav-portfolio")) << "no view named: portfolio";
    EXPECT_EQ(sidebar.totalCreditsText(), QStringLiteral("1,234,567"));
    EXPECT_TRUE(sidebar.balanceRows().contains(QStringLiteral("Credits=1,234,567")));
    QLocale::setDefault(QLocale::c());
}

} // namespace
} // namespace tolvik
