#include "api_context.h"
#include "providers/admin/server_admin_notifiers.h"
#include "providers/assistant/gateway_connect.h"
#include "providers/state/state_container.h"
#include "screens/settings/workspace/server_section.h"
#include "screens/settings/workspace/server_workspaces_block.h"
#include "services/admin/server_admins_service.h"
#include "store.h"
#include "support/fixtures/contacts_backend_fixture.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"
#include "widgets/display/amount_text.h"
#include "widgets/ui/controls/app_search_field.h"
#include "widgets/settings/settings_nav.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_empty_state.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

namespace tolvik {
namespace {

const Provider<ValueNotifier<std::optional<QString>>> serverScreenTestOwner{
    "serverScreenTestOwner",
    [](StateContainer&) { return std::make_unique<ValueNotifier<std::optional<QString>>>(std::nullopt); }};

ServerAuditEntry serverScreenEntry(const char* action, std::optional<QString> actor, std::optional<QString> entity,
                                   Json detail = Json::object())
{
    ServerAuditEntry entry;
    entry.action = QString::fromLatin1(action);
    entry.actorId = std::move(actor);
    entry.entityId = std::move(entity);
    entry.detail = std::move(detail);
    return entry;
}

TEST(ServerChangeSentences, ReadAsTheLogMeansThem)
{
    const ServerAuditNames names{{QStringLiteral("u1"), QStringLiteral("Ana")},
                                 {QStringLiteral("u2"), QStringLiteral("Bo")},
                                 {QStringLiteral("w1"), QStringLiteral("Acme")},
                                 {QStringLiteral("nameless"), std::nullopt}};
    const QString u1 = QStringLiteral("u1"), u2 = QStringLiteral("u2"), w1 = QStringLiteral("w1");
    const QString unknown = QStringLiteral("u9");
    struct Case
    {
        ServerAuditEntry entry;
        const char* sentence;
    };
    const Case cases[] = {
        {serverScreenEntry("server_admin.grant", u1, u2), "Ana made Bo a server admin"},
        {serverScreenEntry("server_admin.grant", std::nullopt, u2), "Bo became a server admin"},
        {serverScreenEntry("server_admin.grant", unknown, std::nullopt), "Someone made someone a server admin"},
        {serverScreenEntry("server_admin.revoke", u1, QStringLiteral("nameless")), "Ana removed someone as a server admin"},
        {serverScreenEntry("server_admin.revoke", std::nullopt, u2), "Bo stopped being a server admin"},
        {serverScreenEntry("ai_limit.global_override", std::nullopt, std::nullopt, Json{{"cap_inr", 150000}}),
         "The server set the server's monthly AI limit to ₹1,50,000"},
        {serverScreenEntry("ai_limit.user_override", u1, u2, Json{{"cap_inr", "lots"}}),
         "Ana set Bo's monthly AI limit to a new amount"},
        {serverScreenEntry("ai_limit.workspace_ceiling", std::nullopt, std::nullopt, Json{{"ceiling_inr", nullptr}}),
         "The server removed a workspace's AI ceiling"},
        {serverScreenEntry("ai_limit.workspace_ceiling", u1, w1, Json{{"ceiling_inr", "2000"}}),
         "Ana set Acme's AI ceiling to a new amount"},
        {serverScreenEntry("ai_limit.workspace_ceiling", u1, w1, Json{{"ceiling_inr", 2000}}),
         "Ana set Acme's AI ceiling to ₹2,000"},
        {serverScreenEntry("ai_limit.workspace_limit", u1, w1), "Ana removed Acme's own AI limit"},
        {serverScreenEntry("ai_limit.workspace_limit", std::nullopt, w1, Json{{"limit_inr", 5.5}}),
         "The server set Acme's own AI limit to ₹5.50"},
        {serverScreenEntry("team.rename", std::nullopt, w1), "The server - team.rename"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(describeServerChange(c.entry, names), QString::fromUtf8(c.sentence)) << c.sentence;
    EXPECT_EQ(formatInr(150000), QString::fromUtf8("₹1,50,000"));
}

TEST(ServerWorkspaceSpend, SpendLines)
{
    WorkspaceAiLimit paused = WorkspaceAiLimit::fromJson(Json{{"spent_inr", 1234.40}, {"cap_inr", 5000}, {"tripped", true}});
    EXPECT_EQ(workspaceSpendLine(paused), QString::fromUtf8("₹1,234 of ₹5,000 spent this month - AI paused"));
    WorkspaceAiLimit uncapped = WorkspaceAiLimit::fromJson(Json{{"spent_inr", 5.5}, {"tripped", true}});
    EXPECT_EQ(workspaceSpendLine(uncapped), QString::fromUtf8("₹5.50 spent this month")) << "no cap: no pause note";
}

class ServerSectionTest : public ::testing::Test, protected test::ContactsBackendSession
{
protected:
    void SetUp() override
    {
        devbackend::standInSetServerOwners(backend->store(), {me.email});
        ada = backend.createAccount(QStringLiteral("ada@example.com"), QStringLiteral("Ada"));
        window = std::make_unique<QWidget>();
        window->resize(900, 700);
        window->show();
    }
    void TearDown() override
    {
        window.reset();
        scope.reset();
    }

    void open(const QString& owner)
    {
        root.read(serverScreenTestOwner).setState(owner);
        std::vector<ProviderOverride> overrides;
        overrides.push_back(serverAdminsServiceProvider.overrideWithValue(&service));
        overrides.push_back(serverAdminsOwnerIdProvider.overrideWith(
            [](Watch& w) { return w.watch(serverScreenTestOwner); }));
        overrides.push_back(serverAdminEventsProvider.overrideWithValue(ServerAdminEvents{
            [](std::function<void(Json)>) { return std::function<void()>([] {}); }}));
        overrides.push_back(gatewayConnectProvider.overrideWithValue(GatewayConnect{
            [](std::function<void()>) { return std::function<void()>([] {}); }}));
        for (ProviderOverride& own : serverAdminHoldersInScope())
            overrides.push_back(std::move(own));
        scope = std::make_unique<StateContainer>(root, std::move(overrides));
        section = new ServerSection(*scope, [this] { ++monitorOpened; }, window.get());
        section->resize(window->size());
        section->show();
    }

    ServerWorkspaceRow* rowOf(const QString& id)
    {
        auto* block = section->findChild<ServerWorkspacesBlock*>();
        return block ? block->row(id) : nullptr;
    }

    QTemporaryDir dir;
    test::FakeClock clock;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    ServerAdminsService service{[this] { return token; }, [this] { return &prefs; }};
    test::DevBackendAccount ada;
    StateContainer root;
    std::unique_ptr<StateContainer> scope;
    std::unique_ptr<QWidget> window;
    ServerSection* section = nullptr;
    int monitorOpened = 0;
};

TEST_F(ServerSectionTest, ANonAdminSeesOnlyThePanelAndNoListIsAsked)
{
    token = ada.accessToken;
    open(ada.userId);
    ASSERT_TRUE(test::pumpUntil([&] { return section->mode() == QLatin1String("not_admin"); }));
    test::pumpUntil([] { return false; }, 100);
    auto* panel = section->findChild<AppEmptyState*>(QStringLiteral("server-gate-panel"));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->titleLabel()->text(), QStringLiteral("Only this server's owners and admins can open this page."));
    EXPECT_EQ(section->findChild<QWidget*>(QStringLiteral("server-admins")), nullptr);
    for (const char* path : {"/api/v1/admin/server/admins", "/api/v1/admin/audit", "/api/v1/admin/server/workspaces"})
        EXPECT_TRUE(backend->requestsTo(QString::fromLatin1(path)).isEmpty()) << path;
}

TEST_F(ServerSectionTest, AnAdminSeesTheBlocksAndSearchWaitsForTheLastKey)
{
    backend->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), ada.userId);
    backend->createTeam(QStringLiteral("Beta"), QStringLiteral("company"), ada.userId);
    open(me.userId);
    ASSERT_TRUE(test::pumpUntil([&] { return section->mode() == QLatin1String("content"); }));
    const QString path = QStringLiteral("/api/v1/admin/server/workspaces");
    ASSERT_TRUE(test::pumpUntil([&] { return scope->read(serverWorkspacesProvider).state().workspaces.has_value(); }));
    ASSERT_EQ(backend->requestsTo(path).size(), 1);
    EXPECT_EQ(backend->requestsTo(path).first().query, QStringLiteral("limit=30"));

    auto* search = section->findChild<AppSearchField*>(QStringLiteral("server-workspaces-search"));
    ASSERT_NE(search, nullptr);
    QTest::keyClicks(search->editor(), QStringLiteral("acm"));
    clock.advanceMs(200);
    QTest::keyClicks(search->editor(), QStringLiteral("e"));
    clock.advanceMs(299);
    EXPECT_EQ(backend->requestsTo(path).size(), 1) << "not before 300 ms after the last key";
    clock.advanceMs(1);
    ASSERT_TRUE(test::pumpUntil([&] { return backend->requestsTo(path).size() == 2; }));
    EXPECT_EQ(backend->requestsTo(path).last().queryValue(QStringLiteral("q")), QStringLiteral("acme"));
    ASSERT_TRUE(test::pumpUntil([&] { return !scope->read(serverWorkspacesProvider).state().loading; }));

    // Spaces around the same query send nothing.
    QTest::keyClicks(search->editor(), QStringLiteral("  "));
    clock.advanceMs(1000);
    test::pumpUntil([] { return false; }, 100);
    EXPECT_EQ(backend->requestsTo(path).size(), 2);

    auto* monitor = section->findChild<SettingsNavButton*>(QStringLiteral("server-monitor-link"));
    ASSERT_NE(monitor, nullptr);
    monitor->activate();
    EXPECT_EQ(monitorOpened, 1);
}

TEST_F(ServerSectionTest, TheCeilingFieldSavesWhatItShows)
{
    const QString acme = backend->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), ada.userId);
    devbackend::standInSetWorkspaceAi(backend->store(), acme, 10, 5000.0, 3000.0);
    open(me.userId);
    ASSERT_TRUE(test::pumpUntil([&] { return rowOf(acme) != nullptr; }));
    ServerWorkspaceRow* row = rowOf(acme);
    QLineEdit* edit = row->ceilingEdit();
    EXPECT_EQ(edit->text(), QStringLiteral("5000"));
    EXPECT_FALSE(row->saveButton()->interactionEnabled());

    // The filter drops letters and signs; a lone point cannot be saved.
    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("-a."));
    EXPECT_EQ(edit->text(), QStringLiteral("."));
    EXPECT_FALSE(row->saveButton()->interactionEnabled());

    // A refusal shows its message, keeps the typing and puts the old values back.
    const QString patch = QStringLiteral("/api/v1/admin/server/workspaces/") + acme + QStringLiteral("/ai-ceiling");
    backend->overrideRoute("PATCH", patch, devbackend::ScriptedAnswer::json(422, Json{{"error", {{"message", "Not allowed"}}}}));
    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("1000"));
    row->save();
    ASSERT_TRUE(test::pumpUntil([&] { return row->error().has_value(); }));
    EXPECT_EQ(*row->error(), QStringLiteral("Not allowed"));
    EXPECT_EQ(edit->text(), QStringLiteral("1000"));
    EXPECT_EQ(row->workspace().ceilingInr, 5000.0);
    EXPECT_TRUE(row->saveButton()->interactionEnabled()) << "saving again is possible";

    // "2000.0" differs from the stored text, sends 2000 and lowers the admins' 3000.
    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("2000.0"));
    ASSERT_TRUE(row->canSave());
    row->save();
    ASSERT_TRUE(test::pumpUntil([&] { return row->lowered().has_value(); }));
    EXPECT_EQ(parseJson(QByteArrayView(backend->requestsTo(patch).last().body)).value_or(Json()), (Json{{"ceiling_inr", 2000.0}}));
    EXPECT_EQ(row->loweredText(), QString::fromUtf8("Its admins' limit was lowered to ₹2,000."));
    EXPECT_FALSE(row->error());
    EXPECT_EQ(edit->text(), QStringLiteral("2000")) << "after a save the field follows the server";
    EXPECT_FALSE(row->isEdited());
}

} // namespace
} // namespace tolvik
