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
    // A charge the wallet cannot cover is refused and books nothing; one it can moves the ledger.
    try {
        (void)test::waitForTask(marketplace.installTool(QStringLiteral("sentry"), ToolScope::team, acme));
        ADD_FAILURE() << "an install was charged to an empty wallet";
    } catch (const BackendApiException& refusal) {
        EXPECT_EQ(refusal.status(), 400);
        EXPECT_EQ(refusal.code(), QStringLiteral("insufficient_balance"));
    }
    EXPECT_FALSE(test::waitForTask(marketplace.getInstallations(ToolScope::team, acme)).contains(QStringLiteral("sentry")));
    devbackend::standInSetWalletBalance(backend->store(), me.userId, QStringLiteral("credits"), 12);
    const ToolCharge paid = test::waitForTask(marketplace.installTool(QStringLiteral("sentry"), ToolScope::team, acme));
    EXPECT_EQ(paid, (ToolCharge{5, QStringLiteral("credits")}));
    EXPECT_EQ(devbackend::standInWalletBalance(backend->store(), me.userId, QStringLiteral("credits")), 7);

    const QMap<QString, QString> mine = test::waitForTask(marketplace.getInstallations(ToolScope::user, std::nullopt));
    ASSERT_TRUE(mine.contains(QStringLiteral("sentry")));
    EXPECT_FALSE(mine.value(QStringLiteral("sentry")).isEmpty());
    const QMap<QString, QString> team = test::waitForTask(marketplace.getInstallations(ToolScope::team, acme));
    EXPECT_TRUE(team.contains(QStringLiteral("sentry")));
    EXPECT_TRUE(team.contains(QStringLiteral("tolvik-mail"))) << "the workspace keeps its mail tool";

    test::waitForTask(marketplace.uninstallTool(QStringLiteral("sentry"), ToolScope::user, std::nullopt));
    EXPECT_FALSE(test::waitForTask(marketplace.getInstallations(ToolScope::user, std::nullopt)).contains(QStringLiteral("sentry")));
    const auto sent = backend->requestsTo(QStringLiteral("/api/v1/tools/sentry/install"), "POST");
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(parseJson(QByteArrayView(sent[2].body)), (Json{{"scope", "team"}, {"team_id", acme.toStdString()}}));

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

TEST_F(MarketplaceServiceTest, InstallAnswersReadTheirChargeAndConnectionsTheirResumedFlag)
{
    const struct
    {
        Json answer;
        ToolCharge charge;
    } installs[] = {
        {Json{{"charged", 12.9}, {"currency", "credits"}}, ToolCharge{12, QStringLiteral("credits")}},
        {Json{{"installed", true}}, ToolCharge{0, std::nullopt}},
        {Json{{"charged", nullptr}, {"currency", nullptr}}, ToolCharge{0, std::nullopt}},
    };
    for (const auto& install : installs) {
        backend->overrideRoute("POST", QStringLiteral("/api/v1/tools/sentry/install"),
                               devbackend::ScriptedAnswer::json(200, install.answer));
        EXPECT_EQ(test::waitForTask(marketplace.installTool(QStringLiteral("sentry"), ToolScope::user, std::nullopt)),
                  install.charge)
            << install.answer.dump();
    }
    backend->overrideRoute("POST", QStringLiteral("/api/v1/tools/sentry/install"),
                           devbackend::ScriptedAnswer::json(200, Json::array()));
    EXPECT_THROW(test::waitForTask(marketplace.installTool(QStringLiteral("sentry"), ToolScope::user, std::nullopt)),
                 JsonFormatError);

    const struct
    {
        Json resumed;
        bool expected;
    } connections[] = {{Json(true), true}, {Json("true"), false}, {Json(1), false}, {Json(), false}};
    for (const auto& connection : connections) {
        backend->overrideRoute("POST", QStringLiteral("/api/v1/tools/connections"),
                               devbackend::ScriptedAnswer::json(201, Json{{"id", "c1"}, {"resumed", connection.resumed}}));
        EXPECT_EQ(test::waitForTask(marketplace.createConnection(QStringLiteral("i1"), QStringLiteral("Prod"),
                                                                 QStringLiteral("api_key"), Json::object(),
                                                                 Json::object(), std::nullopt)),
                  connection.expected)
            << connection.resumed.dump();
    }
    const Json body = *parseJson(QByteArrayView(backend->requestsTo(QStringLiteral("/api/v1/tools/connections"), "POST").last().body));
    std::vector<std::string> keys;
    for (auto it = body.begin(); it != body.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"installation_id", "display_name", "driver", "credentials", "config",
                                              "return_room_id"}));
    EXPECT_TRUE(body.at("return_room_id").is_null());
}

TEST_F(MarketplaceServiceTest, BadSlugsAreRefusedBeforeAnyRequest)
{
    const qsizetype before = backend->requestLog().size();
    for (const QString& slug : {QStringLiteral("a/b"), QStringLiteral(""), QStringLiteral("."), QStringLiteral("..")}) {
        try {
            (void)test::waitForTask(marketplace.getTool(slug));
            ADD_FAILURE() << "the slug " << slug.toStdString() << " was asked for";
        } catch (const BackendApiException& refusal) {
            EXPECT_EQ(refusal.status(), 404);
            EXPECT_EQ(refusal.code(), QStringLiteral("not_found"));
        }
    }
    EXPECT_THROW(test::waitForTask(marketplace.deleteConnection(QStringLiteral("x/y"))), BackendApiException);
    EXPECT_EQ(backend->requestLog().size(), before) << "nothing was sent";
}

TEST_F(MarketplaceServiceTest, CategoryReadsShareOneFlightAndAFailedReadKeepsNothing)
{
    backend->overrideRoute("GET", QStringLiteral("/api/v1/tools/categories"),
                           devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}}));
    EXPECT_THROW(test::waitForTask(marketplace.getToolCategories()), BackendApiException);

    backend->overrideRoute("GET", QStringLiteral("/api/v1/tools/categories"),
                           devbackend::ScriptedAnswer::json(200, Json{{"categories", Json::array({
                                                                           Json{{"slug", "ops"}, {"name", "Ops"}},
                                                                           "junk",
                                                                           Json{{"slug", 7}, {"name", 8}},
                                                                           Json{{"slug", "ops"}, {"name", "Operations"}},
                                                                       })}}));
    QCoro::Task<QMap<QString, QString>> first = marketplace.getToolCategories();
    QCoro::Task<QMap<QString, QString>> second = marketplace.getToolCategories();
    const QMap<QString, QString> names = test::waitForTask(std::move(first));
    EXPECT_EQ(test::waitForTask(std::move(second)), names);
    EXPECT_EQ(names.value(QStringLiteral("ops")), QStringLiteral("Operations")) << "the later entry wins";
    EXPECT_EQ(names.value(QStringLiteral("7")), QStringLiteral("8")) << "numbers in their text form";
    EXPECT_EQ(test::waitForTask(marketplace.getToolCategories()), names);
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/api/v1/tools/categories")).size(), 2)
        << "the failed read, then one read for three calls";
}

TEST_F(MarketplaceServiceTest, InstallationsMapSlugsToTheirIdsInTextForm)
{
    backend->overrideRoute("GET", QStringLiteral("/api/v1/tools/installations"),
                           devbackend::ScriptedAnswer::json(200, Json{{"tools", Json::array({
                                                                           Json{{"slug", "a"}, {"installation_id", nullptr}},
                                                                           Json{{"slug", 5}, {"installation_id", "i5"}},
                                                                           Json{{"slug", "b"}, {"installation_id", 42}},
                                                                           Json{{"slug", "c"}},
                                                                       })}}));
    const QMap<QString, QString> installed = test::waitForTask(marketplace.getInstallations(ToolScope::user, std::nullopt));
    EXPECT_EQ(installed, (QMap<QString, QString>{{QStringLiteral("a"), QString()},
                                                 {QStringLiteral("b"), QStringLiteral("42")},
                                                 {QStringLiteral("c"), QString()}}));
    const auto asked = backend->requestsTo(QStringLiteral("/api/v1/tools/installations"));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].queryValue(QStringLiteral("scope")), QStringLiteral("user"));
    EXPECT_FALSE(asked[0].query.contains(QStringLiteral("team_id"))) << "a none entry is left out of the query";
}

TEST_F(MarketplaceServiceTest, APurchasesPageWithOneBadPackYieldsTheOthers)
{
    devbackend::standInSetPurchases(backend->store(), me.userId,
                                    Json::array({Json{{"id", "p1"}, {"pack_type", "avatar_skin"}},
                                                 Json{{"id", "p2"}, {"name", 42}},
                                                 Json{{"id", "p3"}, {"pack_type", "mcp_server"}}}));
    const MarketplacePage page = test::waitForTask(marketplace.getPurchases());
    ASSERT_EQ(page.packs.size(), 2);
    EXPECT_EQ(page.packs[0].id, QStringLiteral("p1"));
    EXPECT_EQ(page.packs[1].packType, PackType::mcpServer);
    EXPECT_FALSE(backend->requestsTo(QStringLiteral("/api/v1/marketplace/purchases"))[0].query.contains(QStringLiteral("cursor")));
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
