#include "core/config/app_constants.h"
#include "providers/agents/configured_agents.h"
#include "providers/agents/group_wendo.h"
#include "providers/state/state_container.h"
#include "services/auth/hosted_auth_client.h"
#include "services/auth/hosted_sign_in_setup.h"
#include "services/http/http_transport.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/fakes/fake_configured_agents_service.h"
#include "support/pump_until.h"
#include "support/requests_settled.h"
#include "support/wait_for_task.h"
#include "utils/prefs/preferences.h"
#include "screens/assistant/group_wendo_slot.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_label.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QSignalSpy>

namespace tolvik {

// The slot of the group Ops in workspace ws1 for u1, over a fetch the test answers.
class GroupWendoSlotTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        test::settleRequests();
        Preferences::instance().remove(QStringLiteral("group_wendo_v1_u1_ws1_ops"));
    }

    std::unique_ptr<StateContainer> scopeOver(ConfiguredAgentsService* service)
    {
        GroupWendoFetch fetch;
        fetch.read = [this](QString, QString) -> QCoro::Task<GroupWendoInfo> {
            ++fetches;
            co_return GroupWendoInfo::fromJson(record);
        };
        return std::make_unique<StateContainer>(
            window, std::vector<ProviderOverride>{
                        configuredAgentsOwnerIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("u1"))),
                        groupWendoFetchProvider.overrideWithValue(fetch),
                        groupWendoProvider.inScope(),
                        configuredAgentsServiceProvider.overrideWith([service](StateContainer&) {
                            return std::make_unique<AccountServiceNotifier<ConfiguredAgentsService>>(service);
                        }),
                    });
    }
    std::unique_ptr<GroupWendoSlot> slotIn(StateContainer& scope)
    {
        auto slot = std::make_unique<GroupWendoSlot>(scope, QStringLiteral("ws1"), QStringLiteral("ops"), QStringLiteral("Ops"));
        const int before = fetches;
        EXPECT_TRUE(test::pumpUntil([&] { return fetches > before || fetches > 0; }));
        QCoreApplication::processEvents();
        return slot;
    }
    template <typename T>
    static T* child(QWidget& slot, const char* key)
    {
        return slot.findChild<T*>(QString::fromLatin1(key));
    }

    StateContainer window;
    Json record;
    int fetches = 0;
    test::FakeConfiguredAgentsService fake;
};

TEST_F(GroupWendoSlotTest, WhatTheSlotShowsFollowsTheGroupsRecord)
{
    struct Case
    {
        const char* what;
        Json record;
        bool shown;
        bool addOnly;
        const char* subtitle;
        bool configure;
    };
    const Case cases[] = {
        {"no assistant, none may be added", Json{{"wendo", nullptr}, {"can_add_wendo", false}}, false, false, "", false},
        {"no assistant, one may be added", Json{{"wendo", nullptr}, {"can_add_wendo", true}}, true, true, "", false},
        {"a number as actor id", Json{{"wendo", {{"actor_id", 5}, {"name", "X"}}}, {"can_add_wendo", false}}, false, false, "",
         false},
        {"an empty brief reads the default",
         Json{{"wendo", {{"actor_id", "agent-2"}, {"name", "Ops's Wendo"}, {"brief", ""}}}, {"can_add_wendo", true}}, true,
         false, "Works for Ops and reads what Ops can open", false},
        {"a brief and may configure",
         Json{{"wendo", {{"actor_id", "agent-2"}, {"name", "Ops's Wendo"}, {"brief", "Triage"}, {"can_configure", true}}}},
         true, false, "Triage", true},
    };
    for (const Case& c : cases) {
        record = c.record;
        auto scope = scopeOver(&fake);
        auto slot = slotIn(*scope);
        EXPECT_EQ(slot->showsSlot(), c.shown) << c.what;
        EXPECT_EQ(child<AppButton>(*slot, "group-wendo-add") != nullptr, c.addOnly) << c.what;
        EXPECT_EQ(child<QWidget>(*slot, "group-wendo-name") != nullptr, c.shown && !c.addOnly) << c.what;
        EXPECT_EQ(slot->subtitleText(), QString::fromUtf8(c.subtitle)) << c.what;
        AppButton* configure = child<AppButton>(*slot, "group-wendo-configure");
        EXPECT_EQ(configure != nullptr, c.configure) << c.what;
        if (configure) {
            QSignalSpy opened(slot.get(), &GroupWendoSlot::openLocation);
            Q_EMIT configure->tapped();
            ASSERT_EQ(opened.size(), 1);
            EXPECT_EQ(opened[0][0].toString(), QStringLiteral("/settings/agents?agent=agent-2"));
        }
        slot.reset();
        scope.reset();
        Preferences::instance().remove(QStringLiteral("group_wendo_v1_u1_ws1_ops"));
    }
}

TEST_F(GroupWendoSlotTest, AddingShowsTheSpinnerThenTheNewAgentWithConfigureAndRefreshesTheHolder)
{
    record = Json{{"wendo", nullptr}, {"can_add_wendo", true}};
    fake.holdReplies = true;
    auto scope = scopeOver(&fake);
    auto slot = slotIn(*scope);
    const int fetched = fetches;
    Q_EMIT child<AppButton>(*slot, "group-wendo-add")->tapped();
    ASSERT_TRUE(test::pumpUntil([&] { return fake.held() == 1; }));
    EXPECT_NE(child<QWidget>(*slot, "group-wendo-adding"), nullptr);
    EXPECT_EQ(child<OverflowTooltipText>(*slot, "group-wendo-name")->text(), QStringLiteral("Ops's Wendo"));
    EXPECT_EQ(child<QWidget>(*slot, "group-wendo-avatar"), nullptr);
    ASSERT_EQ(fake.callsOf(QStringLiteral("create")).size(), 1);
    EXPECT_EQ(fake.callsOf(QStringLiteral("create"))[0].teamId, QStringLiteral("ops"));

    ASSERT_TRUE(fake.releaseNext());
    ASSERT_TRUE(test::pumpUntil([&] { return child<AppButton>(*slot, "group-wendo-configure") != nullptr; }));
    EXPECT_EQ(slot->shownWendo()->actorId, QStringLiteral("agent-1"));
    EXPECT_NE(child<QWidget>(*slot, "group-wendo-avatar"), nullptr);
    EXPECT_EQ(child<QWidget>(*slot, "group-wendo-adding"), nullptr);
    ASSERT_TRUE(test::pumpUntil([&] { return fetches > fetched; }));
}

// The real agents client against a stand-in that drops the connection.
TEST_F(GroupWendoSlotTest, AFailedAddSaysWhyAndOffersRetry)
{
    test::DevBackendFixture backend;
    AppConstants::setBackendUrl(backend.baseUrl().toString());
    HttpTransport::setTrustedHosts({backend.baseUrl().toString()});
    const test::DevBackendAccount ana = backend.createAccount(QStringLiteral("ana@example.com"), QStringLiteral("Ana"));
    QObject owner;
    HostedAuthClient* auth = installHostedSignIn(backend.baseUrl().toString(), backend.anonKey(), &owner);
    test::waitForTask(auth->signInWithPassword(ana.email, ana.password));
    devbackend::ScriptedAnswer dropped;
    dropped.dropConnection = true;
    dropped.times = 0;
    backend->overrideRoute("POST", QStringLiteral("/api/v1/chat/agents"), dropped);

    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    ConfiguredAgentsService service{nullptr, &prefs};
    record = Json{{"wendo", nullptr}, {"can_add_wendo", true}};
    auto scope = scopeOver(&service);
    auto slot = slotIn(*scope);
    Q_EMIT child<AppButton>(*slot, "group-wendo-add")->tapped();
    ASSERT_TRUE(test::pumpUntil([&] { return child<AppButton>(*slot, "group-wendo-retry") != nullptr; }, 8000));
    EXPECT_EQ(slot->subtitleText(),
              QStringLiteral("Couldn't add it. Couldn't reach the server. Check your connection and try again."));
    EXPECT_EQ(child<OverflowTooltipText>(*slot, "group-wendo-name")->text(), QStringLiteral("Ops's Wendo"));
    EXPECT_FALSE(slot->shownWendo());

    const qsizetype tries = backend->requestsTo(QStringLiteral("/api/v1/chat/agents"), "POST").size();
    Q_EMIT child<AppButton>(*slot, "group-wendo-retry")->tapped();
    EXPECT_NE(child<QWidget>(*slot, "group-wendo-adding"), nullptr);
    EXPECT_EQ(slot->subtitleText(), QStringLiteral("Works for Ops and reads what Ops can open"));
    ASSERT_TRUE(test::pumpUntil([&] { return child<AppButton>(*slot, "group-wendo-retry") != nullptr; }, 8000));
    EXPECT_GT(backend->requestsTo(QStringLiteral("/api/v1/chat/agents"), "POST").size(), tries);
    slot.reset();
    scope.reset();
    test::settleRequests();
    HttpTransport::setTrustedHosts({});
    AppConstants::setBackendUrl(QString());
}

} // namespace tolvik
