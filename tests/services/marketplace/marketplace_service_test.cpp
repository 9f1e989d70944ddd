#include "api_context.h"
#include "dev_backend.h"
#include "services/auth/process_sign_in.h"
#include "services/backend/backend_api_exception.h"
#include "services/companion/wendo_companion_service.h"
#include "services/marketplace/marketplace_service.h"
#include "services/wallet/governance_token_service.h"
#include "store.h"
#include "support/fixtures/contacts_backend_fixture.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

class MarketplaceServiceTest : public ::testing::Test, protected test::ContactsBackendSession
{
protected:
    WendoCompanionService companionService()
    {
        WendoCompanionService::Deps deps;
        deps.signedInUserId = [this] { return signedIn; };
        deps.marketplace = &marketplace;
        deps.tokens = [this] { return token; };
        return WendoCompanionService(deps);
    }

    std::optional<QString> signedIn = me.userId;
    MarketplaceService marketplace{BackendJsonClient([this] { return token; })};
};

TEST_F(MarketplaceServiceTest, TheCompanionIsReadForTheSignedInUserOnly)
{
    signedIn.reset();
    WendoCompanionService service = companionService();
    EXPECT_FALSE(test::waitForTask(service.getCompanionState()));
    EXPECT_TRUE(backend->requestsTo(QStringLiteral("/api/v1/companion")).isEmpty()) << "signed out sends nothing";

    signedIn = me.userId;
    devbackend::standInSetCompanion(backend->store(), backend->events(), me.userId,
                                    Json{{"total_xp", 150}, {"custom_name", "Pip"}, {"equipped_skin", nullptr}});
    const std::optional<WendoCompanionState> companion = test::waitForTask(service.getCompanionState());
    ASSERT_TRUE(companion);
    EXPECT_EQ(companion->userId, me.userId);
    EXPECT_EQ(companion->stage(), EvolutionStage::kid);
    EXPECT_EQ(companion->displayName(), QStringLiteral("Pip"));

    // Renaming is a change its owner hears of.
    const BackendJsonClient client([this] { return token; });
    (void)test::waitForTask(client.patch(QStringLiteral("/companion"), Json{{"custom_name", "Pixel"}}));
    EXPECT_EQ(test::waitForTask(service.getCompanionState())->displayName(), QStringLiteral("Pixel"));
    QStringList types;
    for (const auto& [id, entry] : backend->store().inboxAfter(me.userId, 0, 0, 1000))
        types << QString::fromStdString(entry["type"].get<std::string>());
    EXPECT_EQ(types.count(QStringLiteral("companion.changed")), 2) << "the stand-in's set and the rename";

    backend->overrideRoute("GET", QStringLiteral("/api/v1/companion"), devbackend::ScriptedAnswer::json(200, Json::array()));
    EXPECT_THROW(test::waitForTask(service.getCompanionState()), JsonFormatError);
}

TEST_F(MarketplaceServiceTest, OwnedSkinsAreTheAvatarSkinPurchasesInOrder)
{
    devbackend::standInSetPurchases(backend->store(), me.userId,
                                    Json::array({Json{{"id", "p1"}, {"pack_type", "avatar_skin"}, {"name", "Ember"}},
                                                 Json{{"id", "p2"}, {"pack_type", "theme"}},
                                                 Json{{"id", "p3"}, {"pack_type", "avatar_skin"}, {"name", "Frost"}}}));
    WendoCompanionService service = companionService();
    const QList<MarketplacePack> skins = test::waitForTask(service.getOwnedAvatarSkins());
    ASSERT_EQ(skins.size(), 2);
    EXPECT_EQ(skins[0].id, QStringLiteral("p1"));
    EXPECT_EQ(skins[1].id, QStringLiteral("p3"));
    const auto asked = backend->requestsTo(QStringLiteral("/api/v1/marketplace/purchases"));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].queryValue(QStringLiteral("limit")), QStringLiteral("100"));
}

TEST_F(MarketplaceServiceTest, InstallsChargeAndRemovalsTakeTheToolOut)
{
    const QString acme = backend->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), me.userId);
    EXPECT_TRUE(test::waitForTask(marketplace.getInstallations(ToolScope::user, std::nullopt)).isEmpty());

    const ToolCharge free = test::waitForTask(marketplace.installTool(QStringLiteral("sentry"), ToolScope::user, std::nullopt));
    EXPECT_EQ(free, (ToolCharge{0, std::nullopt}));
    const ToolCharge paid = test::waitForTask(marketplace.installTool(QStringLiteral("sentry"), ToolScope::team, acme));
    EXPECT_EQ(paid, (ToolCharge{5, QStringLiteral("credits")}));

    const QMap<QString, QString> mine = test::waitForTask(marketplace.getInstallations(ToolScope::user, std::nullopt));
    ASSERT_TRUE(mine.contains(QStringLiteral("sentry")));
    EXPECT_FALSE(mine.value(QStringLiteral("sentry")).isEmpty());
    const QMap<QString, QString> team = test::waitForTask(marketplace.getInstallations(ToolScope::team, acme));
    EXPECT_TRUE(team.contains(QStringLiteral("sentry")));
    EXPECT_TRUE(team.contains(QStringLiteral("tolvik-mail"))) << "the workspace keeps its mail tool";

    test::waitForTask(marketplace.uninstallTool(QStringLiteral("sentry"), ToolScope::user, std::nullopt));
    EXPECT_FALSE(test::waitForTask(marketplace.getInstallations(ToolScope::user, std::nullopt)).contains(QStringLiteral("sentry")));
    const auto sent = backend->requestsTo(QStringLiteral("/api/v1/tools/sentry/install"), "POST");
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(parseJson(QByteArrayView(sent[1].body)), (Json{{"scope", "team"}, {"team_id", acme.toStdString()}}));

    // A member who is not an admin cannot change the workspace's stack.
    const test::DevBackendAccount bob = backend.createAccount(QStringLiteral("bob@example.com"), QStringLiteral("Bob"));
    backend->addTeamMember(acme, bob.userId, QStringLiteral("member"));
    token = bob.accessToken;
    try {
        (void)test::waitForTask(marketplace.installTool(QStringLiteral("datadog"), ToolScope::team, acme));
        ADD_FAILURE() << "a member installed for the workspace";
    } catch (const BackendApiException& refusal) {
        EXPECT_EQ(refusal.status(), 403);
    }
}

TEST_F(MarketplaceServiceTest, ToolsCategoriesAndConnections)
{
    const StoreTool sentry = test::waitForTask(marketplace.getTool(QStringLiteral("sentry")));
    EXPECT_EQ(sentry.name, QStringLiteral("Sentry"));
    try {
        (void)test::waitForTask(marketplace.getTool(QStringLiteral("nope")));
        ADD_FAILURE() << "an unknown tool was found";
    } catch (const BackendApiException& refusal) {
        EXPECT_EQ(refusal.status(), 404);
    }
    EXPECT_THROW(test::waitForTask(marketplace.getTool(QStringLiteral("a/b"))), BackendApiException);
    EXPECT_TRUE(backend->requestsTo(QStringLiteral("/api/v1/tools/a/b")).isEmpty());

    const QMap<QString, QString> names = test::waitForTask(marketplace.getToolCategories());
    EXPECT_EQ(names.value(QStringLiteral("monitoring")), QStringLiteral("Monitoring"));
    (void)test::waitForTask(marketplace.getToolCategories());
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/tools/categories")).size(), 1) << "read once and kept";
    const QList<StoreTool> monitoring = test::waitForTask(marketplace.getToolsInCategory(QStringLiteral("monitoring")));
    EXPECT_EQ(monitoring.size(), 3);
    // The tool page shows the long description as it stands: no word of the demo's own making.
    for (const StoreTool& tool : monitoring) {
        EXPECT_TRUE(tool.longDescription.startsWith(tool.name)) << tool.longDescription.toStdString();
        for (const char* word : {"stand-in", "seeded", "fixture"})
            EXPECT_FALSE(tool.longDescription.contains(QLatin1String(word), Qt::CaseInsensitive))
                << tool.longDescription.toStdString();
    }
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/tools"), "GET").last().queryValue(QStringLiteral("limit")),
              QStringLiteral("7"));

    (void)test::waitForTask(marketplace.installTool(QStringLiteral("sentry"), ToolScope::user, std::nullopt));
    const QString installation
        = test::waitForTask(marketplace.getInstallations(ToolScope::user, std::nullopt)).value(QStringLiteral("sentry"));
    EXPECT_TRUE(test::waitForTask(marketplace.createConnection(installation, QStringLiteral("Prod"), QStringLiteral("api_key"),
                                                               Json{{"api_key", "k"}}, Json::object(), QStringLiteral("room-1"))))
        << "a return room resumes the waiting work";
    const QList<ToolConnection> connections = test::waitForTask(marketplace.getConnections(std::nullopt));
    ASSERT_EQ(connections.size(), 1);
    EXPECT_EQ(connections[0].toolSlug, QStringLiteral("sentry"));
    test::waitForTask(marketplace.deleteConnection(connections[0].id));
    EXPECT_TRUE(test::waitForTask(marketplace.getConnections(std::nullopt)).isEmpty());
}

TEST_F(MarketplaceServiceTest, WorkspaceTokensAreSetByAdminsWithTheBodyInOrder)
{
    const QString acme = backend->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), me.userId);
    GovernanceTokenService tokens{[this] { return token; }};
    TeamTokenInput input;
    input.teamId = acme;
    input.tokenKey = QStringLiteral("gov:acme");
    input.name = QStringLiteral("Acorn");
    input.symbol = QStringLiteral("AC");
    const GovernanceToken saved = test::waitForTask(tokens.setTeamToken(input));
    EXPECT_EQ(saved.teamId, acme);
    EXPECT_EQ(saved.name, QStringLiteral("Acorn"));
    EXPECT_EQ(saved.color, QStringLiteral("#7B1FA2"));
    const auto sent = backend->requestsTo(QStringLiteral("/api/v1/wallet/tokens/") + acme, "PUT");
    ASSERT_EQ(sent.size(), 1);
    std::vector<std::string> keys;
    const Json body = *parseJson(QByteArrayView(sent[0].body));
    for (auto it = body.begin(); it != body.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"token_key", "name", "symbol", "description", "color", "icon_url",
                                              "is_tradeable"}));
    EXPECT_TRUE(body["description"].is_null());

    input.teamId = QStringLiteral("a/b");
    const qsizetype sentBefore = backend->requestLog().size();
    try {
        (void)test::waitForTask(tokens.setTeamToken(input));
        ADD_FAILURE() << "a team id with a slash was sent";
    } catch (const BackendApiException& refusal) {
        EXPECT_EQ(refusal.status(), 404);
        EXPECT_EQ(refusal.code(), QStringLiteral("not_found"));
    }
    EXPECT_EQ(backend->requestLog().size(), sentBefore) << "nothing was sent";
}

} // namespace
} // namespace tolvik
