#include "api_context.h"
#include "dev_backend.h"
#include "providers/connectors/github_app_service_provider.h"
#include "providers/connectors/github_identity_notifier.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/state/state_container.h"
#include "services/connectors/github_app_service.h"
#include "store.h"
#include "support/fixtures/contacts_backend_fixture.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"
#include "screens/settings/connectors/github_username_card.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

namespace tolvik {
namespace {

class GitHubUsernameCardTest : public ::testing::Test, protected test::ContactsBackendSession
{
protected:
    GitHubAppService::Deps deps()
    {
        GitHubAppService::Deps d;
        d.accessToken = tokens();
        d.signedInUserId = [this] { return std::optional<QString>(me.userId); };
        d.preferences = &prefs;
        return d;
    }
    void connectGitHub(const QString& login)
    {
        backend->store().setMetaJson(QStringLiteral("oauth_accounts:") + me.userId,
                                     Json::array({Json{{"provider", "github"}, {"account_label", login}}}));
    }
    GitHubUsernameBody* shown()
    {
        card = std::make_unique<GitHubUsernameCard>(window, me.userId, QStringLiteral("GITHUB USERNAME"));
        if (!card->body() || !test::pumpUntil([this] { return gets() >= 1; }))
            return nullptr;
        test::pumpUntil([] { return false; }, 100);
        return card->body();
    }
    int gets() { return int(backend->requestsTo(QStringLiteral("/api/v1/github/me"), "GET").size()); }
    QList<QByteArray> puts()
    {
        QList<QByteArray> bodies;
        for (const auto& request : backend->requestsTo(QStringLiteral("/api/v1/github/me"), "PUT"))
            bodies << request.body;
        return bodies;
    }
    // The field's text once a slow identity answer lands, typed into first or not.
    QString lateIdentityLeaves(bool typed)
    {
        backend->store().setMetaJson(QStringLiteral("github_identity:") + me.userId, Json{{"login", "late"}});
        devbackend::ScriptedAnswer slow = devbackend::ScriptedAnswer::json(200, Json{{"login", "late"}});
        slow.delayMs = 1000;
        backend->overrideRoute("GET", QStringLiteral("/api/v1/github/me"), slow);
        card = std::make_unique<GitHubUsernameCard>(window, me.userId, QStringLiteral("GITHUB USERNAME"));
        GitHubUsernameBody* body = card->body();
        if (!body || !test::pumpUntil([this] { return gets() == 1; }))
            return QStringLiteral("(not shown)");
        if (typed)
            type(body, QStringLiteral("mine"));
        clock.advanceMs(1000);
        const bool landed = test::pumpUntil([this] {
            const auto& identity = window.read(githubIdentityProvider(me.userId)).state().identity;
            return identity && identity->login == QStringLiteral("late");
        });
        return landed ? body->field()->text() : QStringLiteral("(never landed)");
    }
    static void type(GitHubUsernameBody* body, const QString& text)
    {
        // As a keystroke would: through the editor, so the card sees an edit.
        body->field()->setText(text);
    }

    test::FakeClock clock;
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    GitHubAppService service{deps()};
    bool available = true;
    StateContainer root;
    StateContainer window{root,
                          {githubAppServiceProvider.overrideWith([this](StateContainer&) {
                               return std::make_unique<AccountServiceNotifier<GitHubAppService>>(&service);
                           }),
                           githubIdentityProvider.inScope(),
                           featurePolicyDecisionProvider.overrideWith([this](StateContainer& c, const AppFeature&) {
                               const bool open = available;
                               return ComputedNotifier<FeaturePolicyDecision>::create(c, [open](Watch&) {
                                   return open ? FeaturePolicyDecision::open() : FeaturePolicyDecision::closedByRelease();
                               });
                           })}};
    std::unique_ptr<GitHubUsernameCard> card;
};

TEST_F(GitHubUsernameCardTest, TakesNoRoomWhenTheFeatureIsUnavailable)
{
    available = false;
    card = std::make_unique<GitHubUsernameCard>(window, me.userId, QStringLiteral("GITHUB USERNAME"));
    EXPECT_FALSE(card->body());
    EXPECT_TRUE(card->isHidden());
    EXPECT_EQ(gets(), 0);
}

TEST_F(GitHubUsernameCardTest, SuggestionFillsAndSavesTheConnectedLogin)
{
    connectGitHub(QStringLiteral("Octo-Cat"));
    GitHubUsernameBody* body = shown();
    ASSERT_TRUE(body);
    EXPECT_EQ(body->field()->text(), QString());
    ASSERT_FALSE(body->suggestion()->isHidden());
    EXPECT_EQ(body->suggestion()->label(), QStringLiteral("Use @Octo-Cat from your connected GitHub"));

    body->suggestion()->activate();
    ASSERT_TRUE(test::pumpUntil([this] { return puts().size() == 1; }));
    EXPECT_EQ(puts().last(), QByteArray(R"({"login":"Octo-Cat"})"));
    ASSERT_TRUE(test::pumpUntil([&] { return !window.read(githubIdentityProvider(me.userId)).state().saving; }));
    EXPECT_EQ(body->field()->text(), QStringLiteral("Octo-Cat"));
    EXPECT_TRUE(body->suggestion()->isHidden());
}

TEST_F(GitHubUsernameCardTest, SuggestionComparesNormalisedAndIgnoringCase)
{
    connectGitHub(QStringLiteral("Octo-Cat"));
    GitHubUsernameBody* body = shown();
    ASSERT_TRUE(body);
    const struct
    {
        QString typed;
        bool offered;
    } cases[] = {{QStringLiteral(" @octo-cat "), false}, {QStringLiteral("OCTO-CAT"), false},
                 {QStringLiteral("octo"), true}, {QStringLiteral("@@octo-cat"), true}};
    for (const auto& c : cases) {
        type(body, c.typed);
        EXPECT_EQ(!body->suggestion()->isHidden(), c.offered) << c.typed.toStdString();
    }
}

TEST_F(GitHubUsernameCardTest, RefusedNameShowsUntilTheNextKeystrokeAndSendsNothing)
{
    GitHubUsernameBody* body = shown();
    ASSERT_TRUE(body);
    type(body, QStringLiteral("octo_cat"));
    test::waitForTask(body->save());
    EXPECT_TRUE(puts().isEmpty());
    EXPECT_EQ(body->errorText(), QStringLiteral("That is not a valid GitHub username."));
    EXPECT_EQ(body->field()->text(), QStringLiteral("octo_cat"));

    type(body, QStringLiteral("octo-cat"));
    EXPECT_EQ(body->errorText(), QString());
    EXPECT_FALSE(body->field()->isInvalid());

    // A backend refusal lands under the field the same way.
    backend->overrideRoute("PUT", QStringLiteral("/api/v1/github/me"),
                           devbackend::ScriptedAnswer::json(503, Json{{"detail", "GitHub is down."}}));
    test::waitForTask(body->save());
    EXPECT_EQ(body->errorText(), QStringLiteral("GitHub is down."));
    EXPECT_EQ(body->field()->text(), QStringLiteral("octo-cat"));
}

TEST_F(GitHubUsernameCardTest, SavedLoginComesBackAsStored)
{
    GitHubUsernameBody* body = shown();
    ASSERT_TRUE(body);
    type(body, QStringLiteral("  @octo "));
    test::waitForTask(body->save());
    EXPECT_EQ(puts().last(), QByteArray(R"({"login":"octo"})"));
    EXPECT_EQ(body->field()->text(), QStringLiteral("octo"));

    type(body, QString());
    test::waitForTask(body->save());
    EXPECT_EQ(puts().last(), QByteArray(R"({"login":null})"));
    EXPECT_EQ(body->field()->text(), QString());
}

TEST_F(GitHubUsernameCardTest, LateIdentityFillsAnUntouchedField)
{
    EXPECT_EQ(lateIdentityLeaves(false), QStringLiteral("late"));
}

TEST_F(GitHubUsernameCardTest, LateIdentityNeverOverwritesTypedText)
{
    EXPECT_EQ(lateIdentityLeaves(true), QStringLiteral("mine"));
}

} // namespace
} // namespace tolvik
