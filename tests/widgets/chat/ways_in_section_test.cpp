#include "api_context.h"
#include "core/config/app_constants.h"
#include "models/chat/rooms/chat_room.h"
#include "providers/chat/rooms/room_by_id_provider.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/connectors/connectors_notifier.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/features/workspace_source.h"
#include "providers/room_info/room_ways_in_provider.h"
#include "providers/state/computed.h"
#include "providers/state/state_container.h"
#include "providers/connectivity/connectivity_notifier.h"
#include "providers/teams/workspace_notifier.h"
#include "providers/teams/teams_session.h"
#include "services/auth/hosted_auth_client.h"
#include "services/auth/hosted_sign_in_setup.h"
#include "services/auth_http/dio_service.h"
#include "services/connectors/github_app_service.h"
#include "services/connectors/mcp_service.h"
#include "services/connectors/oauth_connections_service.h"
#include "services/mail/mail_message_service.h"
#include "services/marketplace/marketplace_service.h"
#include "services/ways_in/ways_in_service.h"
#include "support/fixtures/contacts_backend_fixture.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/requests_settled.h"
#include "support/ui/snack_window.h"
#include "support/ui/stray_windows.h"
#include "support/wait_for_task.h"
#include "utils/prefs/preferences.h"
#include "screens/room_info/ways_in/intake_address_row.h"
#include "screens/room_info/ways_in/slack_channel_row.h"
#include "screens/room_info/ways_in/source_rows.h"
#include "widgets/ways_in/ways_in_row.h"
#include "screens/room_info/ways_in/ways_in_section.h"
#include "screens/room_info/ways_in/github_route_row.h"
#include "widgets/display/collapsible_section.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/clipboard_text.h"
#include "widgets/panels/panel_route.h"
#include "widgets/tasks/links/task_link_picker.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"

#include "widgets/ui/text/themed_label.h"

#include "support/process_tokens.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QSet>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace tolvik {

namespace {

// The features open in a test, by value.
const Provider<ValueNotifier<QSet<int>>> waysInTestFeatures{
    "waysInTestFeatures", [](StateContainer&) { return std::make_unique<ValueNotifier<QSet<int>>>(); }};
const Provider<ValueNotifier<bool>> waysInTestOnline{
    "waysInTestOnline", [](StateContainer&) { return std::make_unique<ValueNotifier<bool>>(true); }};

template <typename T>
T* waysInNamed(QWidget& root, const QString& name)
{
    for (QWidget* widget : root.findChildren<QWidget*>(name))
        if (auto* typed = dynamic_cast<T*>(widget); typed && !widget->isHidden())
            return typed;
    return nullptr;
}

template <typename T>
QList<T*> waysInAll(QWidget& root)
{
    QList<T*> out;
    for (QWidget* widget : root.findChildren<QWidget*>())
        if (auto* typed = dynamic_cast<T*>(widget))
            out.append(typed);
    return out;
}

QStringList waysInActionLabels(const WaysInRow& row)
{
    QStringList labels;
    for (const QPointer<QWidget>& action : row.actions()) {
        if (auto* button = dynamic_cast<AppButton*>(action.data()))
            labels << button->label();
        else if (auto* copy = dynamic_cast<WaysInCopyButton*>(action.data()))
            labels << copy->button()->label();
    }
    return labels;
}

} // namespace

// "me" owns the Acme workspace and its room "Sales"; the section runs in a
// window with snack bars, over a scope whose features the test opens.
class WaysInSectionTest : public ::testing::Test, protected test::ContactsBackendSession
{
protected:
    void SetUp() override
    {
        if (!AppConstants::isEnvironmentLoaded()) {
            AppConstants::loadEnvironment({});
            loadedEnvironment = true;
        }
        acme = backend->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), me.userId);
        room = backend->createRoom(QStringLiteral("group"), QStringLiteral("Sales"), acme, me.userId, {me.userId});
        devbackend::standInConnectVendorWorkspace(backend->store(), acme, QStringLiteral("slack"));
        // The mail client goes through the hosted session.
        authOwner = std::make_unique<QObject>();
        HostedAuthClient* auth = installHostedSignIn(backend.baseUrl().toString(), backend.anonKey(), authOwner.get());
        test::waitForTask(auth->signInWithPassword(me.email, me.password));
        root.read(workspaceSourceProvider).setSnapshot(WorkspaceSnapshot{me.userId});
        // The window has no host of sessions: its teams' user is told.
        root.read(teamsUserProvider).setUserId(me.userId);
        std::vector<ProviderOverride> overrides;
        overrides.push_back(waysInServiceProvider.overrideWith(
            [this](StateContainer&) { return std::make_unique<AccountServiceNotifier<WaysInService>>(&service); }));
        overrides.push_back(featurePolicyDecisionProvider.overrideWith([](StateContainer& c, const AppFeature& f) {
            return ComputedNotifier<FeaturePolicyDecision>::create(c, [f](Watch& w) {
                return w.watch(waysInTestFeatures).contains(int(f)) ? FeaturePolicyDecision::open()
                                                                   : FeaturePolicyDecision::closedByRelease();
            });
        }));
        overrides.push_back(isOnlineProvider.overrideWith([](Watch& w) { return w.watch(waysInTestOnline); }));
        overrides.push_back(activeWorkspaceTeamIdProvider.overrideWithValue(std::optional<QString>(acme)));
        overrides.push_back(isActiveTeamAdminProvider.overrideWithValue(true));
        overrides.push_back(connectorsProvider.overrideWith([this](StateContainer&) {
            auto connectors = std::make_unique<ConnectorsNotifier>(
                nullptr, ConnectorsNotifier::Services{&connectorOAuth, &connectorMcp, &connectorStore});
            connectors->setOwner(me.userId, acme);
            return connectors;
        }));
        overrides.push_back(roomWaysInProvider.inScope());
        overrides.push_back(roomsNotifierProvider.inScope());
        overrides.push_back(roomByIdProvider.inScope());
        scope = std::make_unique<StateContainer>(root, std::move(overrides));
        open({AppFeature::phase3Work, AppFeature::chatInboxUpdates});
    }

    void TearDown() override
    {
        window.reset();
        test::drainEvents();
        test::settleRequests([] {});
        setClipboardWriter({});
        scope.reset();
        authOwner.reset();
        if (loadedEnvironment)
            AppConstants::unloadEnvironmentForTesting();
    }

    void open(std::initializer_list<AppFeature> features)
    {
        QSet<int> set;
        for (AppFeature feature : features)
            set.insert(int(feature));
        scope->read(waysInTestFeatures).setState(set);
    }

    // The section placed in a shown column, as the room info panel places it.
    WaysInSection& section(const QString& name, std::optional<QString> team, bool isAdmin)
    {
        window = std::make_unique<test::SnackWindow>();
        auto* column = new QWidget(&window->window);
        column->resize(460, 560);
        column->show();
        auto* made = new WaysInSection(*scope, room, name, std::move(team), isAdmin);
        (new QVBoxLayout(column))->addWidget(made);
        test::drainEvents();
        return *made;
    }

    // Opens the section and waits for the sources.
    WaysInBody& opened(WaysInSection& shown)
    {
        shown.setOpen(true);
        EXPECT_NE(shown.body(), nullptr);
        RoomWaysInNotifier& holder = scope->read(roomWaysInProvider(room));
        EXPECT_TRUE(test::pumpUntil([&] { return holder.state().sources && holder.state().intake; }));
        test::drainEvents();
        return *shown.body();
    }

    RoomWaysInNotifier& holder() { return scope->read(roomWaysInProvider(room)); }

    Json sourceWire(const char* id, const char* slug, bool accepting, bool canManage = true) const
    {
        return Json{{"id", id}, {"slug", slug}, {"display_name", std::string("Source ") + id},
                    {"room_id", room.toStdString()}, {"accepting", accepting}, {"can_manage", canManage}};
    }

    void listSources(const Json& items)
    {
        devbackend::ScriptedAnswer answer = devbackend::ScriptedAnswer::json(200, Json{{"items", items}});
        answer.times = 0;
        backend->overrideRoute("GET", QStringLiteral("/api/v1/event-sources"), answer);
    }

    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    MailMessageService mail{std::make_shared<DioService>(DioService::defaultOptions(), nullptr, test::shownDioTokens())};
    GitHubAppService github{[this] {
        GitHubAppService::Deps deps;
        deps.accessToken = tokens();
        return deps;
    }()};
    WaysInService service{tokens(), &mail, &github, &prefs};
    test::FakeClock clock;
    StateContainer root;
    std::unique_ptr<StateContainer> scope;
    std::unique_ptr<test::SnackWindow> window;
    QString acme, room;
    bool loadedEnvironment = false;
    std::unique_ptr<QObject> authOwner;
    // The account's connector clients, as the window's session gives them.
    OAuthConnectionsService connectorOAuth{[this] {
        OAuthConnectionsService::Deps deps;
        deps.tokens = [this] { return token; };
        return deps;
    }()};
    McpService connectorMcp{BackendJsonClient([this] { return token; })};
    MarketplaceService connectorStore{BackendJsonClient([this] { return token; })};
};

TEST_F(WaysInSectionTest, FormTitlesAndTheGitHubRouteSource)
{
    EXPECT_EQ(waysInFormTitle(QStringLiteral("  Sales ")), QStringLiteral("Sales form"));
    EXPECT_EQ(waysInFormTitle(QString()), QStringLiteral("Form"));
    EXPECT_EQ(waysInFormTitle(QStringLiteral("   ")), QStringLiteral("Form"));

    const auto source = [](const char* id, const char* slug, bool accepting) {
        EventSource made;
        made.id = QString::fromLatin1(id);
        made.slug = QString::fromLatin1(slug);
        made.accepting = accepting;
        return made;
    };
    struct Case
    {
        QList<EventSource> sources;
        std::optional<QString> chosen;
    };
    const Case cases[] = {
        {{source("g1", "github", false), source("g2", "github", true)}, QStringLiteral("g2")},
        {{source("g1", "github", false), source("g2", "github", false)}, QStringLiteral("g1")},
        {{source("g1", "github", true), source("g2", "github", false)}, QStringLiteral("g1")},
        {{source("g1", "github", false), source("g2", "github", true), source("g3", "github", true)},
         QStringLiteral("g3")},
        {{source("h", "hook-abc", true)}, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<EventSource> chosen = waysInGitHubSource(c.sources);
        EXPECT_EQ(chosen ? std::optional<QString>(chosen->id) : std::nullopt, c.chosen);
    }
}

TEST_F(WaysInSectionTest, ANewWebhookShowsItsUrlOnlyUntilTheSectionCloses)
{
    open({});
    WaysInSection& shown = section(QStringLiteral("  Sales "), std::nullopt, true);
    EXPECT_TRUE(shown.section()->isHidden()) << "hidden without the alpha feature";
    open({AppFeature::phase3Work, AppFeature::chatInboxUpdates});
    test::drainEvents();
    EXPECT_FALSE(shown.section()->isHidden());
    EXPECT_FALSE(shown.section()->isOpen());
    EXPECT_EQ(shown.body(), nullptr) << "closed at first, with no state behind it";

    WaysInBody& body = opened(shown);
    EXPECT_EQ(body.formTitle(), QStringLiteral("Sales form"));
    EXPECT_TRUE(body.sourceRows().isEmpty());
    Q_EMIT body.newHookButton()->tapped();
    ASSERT_TRUE(test::pumpUntil([&] { return !holder().state().hookUrls.isEmpty(); }));
    test::drainEvents();
    ASSERT_EQ(body.sourceRows().size(), 1);
    auto* hook = dynamic_cast<WebhookSourceRow*>(body.sourceRows().first());
    ASSERT_NE(hook, nullptr);
    auto* url = waysInNamed<QLabel>(*hook, QStringLiteral("waysInHookUrl"));
    ASSERT_NE(url, nullptr);
    EXPECT_EQ(url->text(), holder().state().hookUrls.first());
    EXPECT_EQ(url->accessibleName(), QStringLiteral("Secret webhook URL"));
    EXPECT_NE(waysInNamed<AppButton>(*hook, QStringLiteral("waysInCopy")), nullptr);
    EXPECT_NE(waysInNamed<QWidget>(*hook, QStringLiteral("waysInNotifySwitch")), nullptr);
    EXPECT_EQ(waysInActionLabels(*hook->row()), (QStringList{QStringLiteral("New secret URL"), QStringLiteral("Turn off")}));
    EXPECT_EQ(hook->row()->subtitle(), QStringLiteral("Accepting events"));
    EXPECT_NE(body.updatesDefault(), nullptr) << "an admin with a source that is not GitHub's";

    shown.setOpen(false);
    test::drainEvents();
    EXPECT_FALSE(scope->contains(roomWaysInProvider(room))) << "the state went with the body";
    WaysInBody& again = opened(shown);
    ASSERT_EQ(again.sourceRows().size(), 1) << "the source stays";
    EXPECT_EQ(waysInNamed<QLabel>(*again.sourceRows().first(), QStringLiteral("waysInHookUrl")), nullptr)
        << "the URL was shown once";
}

TEST_F(WaysInSectionTest, RowsFollowTheRightsTheFeaturesAndTheGitHubRule)
{
    Json form{{"title", "Contact us"},
              {"fields", Json::array({Json{{"key", "email"}, {"label", "Email"}, {"type", "email"}}})}};
    Json managedForm = sourceWire("f1", "form-aaaabbbb", true);
    managedForm["settings"] = Json{{"form", form}};
    managedForm["form_url"] = "http://127.0.0.1:1/api/forms/r1/form-aaaabbbb";
    Json brokenLink = sourceWire("f2", "hook-x", true);
    brokenLink["settings"] = Json{{"form", form}};
    brokenLink["form_url"] = "http://127.0.0.1:1/elsewhere/form";
    listSources(Json::array({sourceWire("h1", "hook-theirs000", true, false), sourceWire("h2", "hook-mine0000", false),
                             managedForm, brokenLink, sourceWire("g1", "github", false),
                             sourceWire("g2", "github", true)}));
    WaysInSection& shown = section(QStringLiteral("Sales"), acme, true);
    WaysInBody& body = opened(shown);

    const QList<QWidget*> rows = body.sourceRows();
    ASSERT_EQ(rows.size(), 4) << "GitHub sources get no row of their own";
    auto* theirs = dynamic_cast<WebhookSourceRow*>(rows[0]);
    auto* mine = dynamic_cast<WebhookSourceRow*>(rows[1]);
    auto* formRow = dynamic_cast<FormSourceRow*>(rows[2]);
    auto* slugHookForm = dynamic_cast<FormSourceRow*>(rows[3]);
    ASSERT_TRUE(theirs && mine && formRow && slugHookForm) << "a \"form\" entry makes a form of a hook- slug";

    EXPECT_EQ(theirs->row()->subtitle(), QStringLiteral("Accepting events · set up by someone else"));
    EXPECT_TRUE(theirs->row()->actions().isEmpty());
    EXPECT_EQ(theirs->row()->detail(), nullptr) << "no URL and no notify switch for someone else's hook";
    EXPECT_EQ(mine->row()->subtitle(), QStringLiteral("Off"));
    EXPECT_EQ(waysInActionLabels(*mine->row()), QStringList{QStringLiteral("Turn on")});
    EXPECT_NE(waysInNamed<QWidget>(*mine, QStringLiteral("waysInNotifySwitch")), nullptr);

    EXPECT_EQ(formRow->row()->title(), QStringLiteral("Contact us"));
    EXPECT_EQ(formRow->row()->subtitle(), QStringLiteral("Accepting responses · 1 fields"));
    EXPECT_EQ(waysInActionLabels(*formRow->row()),
              (QStringList{QStringLiteral("Copy link"), QStringLiteral("Edit"), QStringLiteral("Turn off")}));
    auto* link = waysInAll<WaysInCopyButton>(*formRow).value(0);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->value(), AppConstants::webBaseUrl() + QStringLiteral("/f/r1/form-aaaabbbb"));
    EXPECT_EQ(waysInActionLabels(*slugHookForm->row()), (QStringList{QStringLiteral("Edit"), QStringLiteral("Turn off")}))
        << "no link from an address outside the forms path";

    ASSERT_NE(body.gitHubRow(), nullptr);
    ASSERT_TRUE(body.gitHubRow()->source());
    EXPECT_EQ(body.gitHubRow()->source()->id, QStringLiteral("g2")) << "the accepting one after the first";
    EXPECT_NE(body.updatesDefault(), nullptr);

    // Without the Updates feature: no notify switch, no updates default.
    open({AppFeature::phase3Work});
    test::drainEvents();
    EXPECT_EQ(waysInNamed<QWidget>(*mine, QStringLiteral("waysInNotifySwitch")), nullptr);
    EXPECT_EQ(body.updatesDefault(), nullptr);
}

TEST_F(WaysInSectionTest, OnlyGitHubSourcesOrANonAdminGetNoUpdatesDefault)
{
    listSources(Json::array({sourceWire("g1", "github", true)}));
    WaysInSection& admin = section(QStringLiteral("Sales"), acme, true);
    WaysInBody& body = opened(admin);
    EXPECT_TRUE(body.sourceRows().isEmpty());
    EXPECT_EQ(body.updatesDefault(), nullptr) << "a room with only a GitHub source";
    ASSERT_NE(body.gitHubRow(), nullptr);
    // The stand-in's workspace has the app but no linked account yet.
    ASSERT_TRUE(test::pumpUntil([&] { return body.gitHubRow()->installations().has_value(); }));
    EXPECT_EQ(body.gitHubRow()->row()->subtitle(), QStringLiteral("Posts here once a GitHub account is linked"));

    listSources(Json::array({sourceWire("h1", "hook-abcdefgh", true)}));
    WaysInSection& member = section(QStringLiteral("Sales"), std::nullopt, false);
    WaysInBody& memberBody = opened(member);
    ASSERT_TRUE(test::pumpUntil([&] { return memberBody.sourceRows().size() == 1; }));
    EXPECT_EQ(memberBody.updatesDefault(), nullptr);
    EXPECT_EQ(memberBody.gitHubRow(), nullptr) << "no team, no GitHub route";
}

TEST_F(WaysInSectionTest, CreationAndRefreshFailuresShowUnderTheButtons)
{
    WaysInSection& shown = section(QString(), std::nullopt, true);
    WaysInBody& body = opened(shown);
    EXPECT_EQ(body.formTitle(), QStringLiteral("Form"));
    EXPECT_TRUE(body.refreshButton()->isHidden());

    backend->overrideRoute("POST", QStringLiteral("/api/v1/event-sources"),
                           devbackend::ScriptedAnswer::json(403, Json{{"detail", "Only admins can add sources."}}));
    Q_EMIT body.newFormButton()->tapped();
    ASSERT_TRUE(test::pumpUntil([&] { return !body.creationError()->isHidden(); }));
    EXPECT_EQ(body.creationError()->text(), QStringLiteral("Only admins can add sources."));
    EXPECT_TRUE(body.newFormButton()->interactionEnabled());

    devbackend::ScriptedAnswer down = devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}});
    backend->overrideRoute("GET", QStringLiteral("/api/v1/event-sources"), down);
    test::waitForTask(holder().refreshWaysIn());
    test::drainEvents();
    ASSERT_FALSE(body.refreshButton()->isHidden());
    EXPECT_EQ(body.refreshButton()->label(), QStringLiteral("Could not refresh. Try again"));
    Q_EMIT body.refreshButton()->tapped();
    ASSERT_TRUE(test::pumpUntil([&] { return !holder().state().loadFailed; }));
    test::drainEvents();
    EXPECT_TRUE(body.refreshButton()->isHidden());
}

TEST_F(WaysInSectionTest, IntakeAddressesJoinAndCopyAsOne)
{
    QStringList copied;
    setClipboardWriter([&copied](const QString& text) {
        copied << text;
        return true;
    });
    devbackend::ScriptedAnswer intake = devbackend::ScriptedAnswer::json(
        200, Json{{"room_id", room.toStdString()},
                  {"addresses", Json::array({Json{{"address_id", "a1"}, {"address", "a@x.io"}},
                                             Json{{"address_id", "a2"}, {"address", "b@x.io"}}})}});
    intake.times = 0;
    backend->overrideRoute("GET", QStringLiteral("/api/v1/chats/") + room + QStringLiteral("/intake"), intake);
    WaysInSection& shown = section(QStringLiteral("Sales"), std::nullopt, false);
    WaysInBody& body = opened(shown);
    IntakeAddressRow* row = body.intakeRow();
    EXPECT_EQ(row->row()->title(), QStringLiteral("a@x.io, b@x.io"));
    EXPECT_EQ(row->row()->subtitle(), QStringLiteral("Email sent here lands in this room"));
    EXPECT_EQ(waysInActionLabels(*row->row()), QStringList{QStringLiteral("Copy")}) << "no Remove for a member";
    Q_EMIT waysInNamed<AppButton>(*row, QStringLiteral("waysInCopy"))->tapped();
    EXPECT_EQ(copied, QStringList{QStringLiteral("a@x.io, b@x.io")});
    EXPECT_EQ(window->snacks->currentText(), QStringLiteral("Copied"));

    setClipboardWriter([](const QString&) { return false; });
    clock.advanceMs(5000);
    test::drainEvents();
    Q_EMIT waysInNamed<AppButton>(*row, QStringLiteral("waysInCopy"))->tapped();
    ASSERT_TRUE(test::pumpUntil([&] {
        clock.advanceMs(100);
        return window->snacks->currentText() == QStringLiteral("Could not copy. Select the text and copy it.");
    }));
}

TEST_F(WaysInSectionTest, TheIntakePickerWaitsForADomainAndKeepsFailuresOpen)
{
    backend->overrideRoute("GET", QStringLiteral("/api/v1/mail/nylas/config"),
                           devbackend::ScriptedAnswer::json(200, Json{{"available", true},
                                                                       {"domains", Json::array({"a.io", "b.io"})}}));
    WaysInSection& shown = section(QStringLiteral("Sales"), acme, true);
    WaysInBody& body = opened(shown);
    IntakeAddressRow* row = body.intakeRow();
    EXPECT_EQ(row->row()->title(), QStringLiteral("Email address"));
    EXPECT_EQ(row->row()->subtitle(), QStringLiteral("None yet"));
    Q_EMIT waysInNamed<AppButton>(*row, QStringLiteral("waysInIntakeAdd"))->tapped();
    ASSERT_TRUE(test::pumpUntil([&] { return row->picker() && row->picker()->loaded(); }));
    test::drainEvents();
    IntakePicker* picker = row->picker();
    ASSERT_TRUE(picker->offer());
    ASSERT_NE(picker->createButton(), nullptr);
    picker->setName(QStringLiteral("  jobs "));
    EXPECT_FALSE(picker->createButton()->interactionEnabled()) << "two domains: a choice first";
    picker->chooseDomain(QStringLiteral("b.io"));
    EXPECT_TRUE(picker->createButton()->interactionEnabled());
    picker->setName(QStringLiteral("   "));
    EXPECT_FALSE(picker->createButton()->interactionEnabled());

    // A refused bind keeps the picker open with the error under the row.
    backend->overrideRoute("PUT", QStringLiteral("/api/v1/chats/") + room + QStringLiteral("/intake"),
                           devbackend::ScriptedAnswer::json(409, Json{{"detail", "That address is taken."}}));
    picker->setName(QStringLiteral("jobs"));
    Q_EMIT picker->createButton()->tapped();
    ASSERT_TRUE(test::pumpUntil([&] { return row->row()->error().has_value(); }));
    EXPECT_EQ(*row->row()->error(), QStringLiteral("That address is taken."));
    EXPECT_TRUE(row->pickerOpen());
    const devbackend::HttpRequest put =
        backend->requestsTo(QStringLiteral("/api/v1/chats/") + room + QStringLiteral("/intake"), "PUT").last();
    const Json sent = Json::parse(put.body.toStdString());
    EXPECT_EQ(sent["create"]["local_part"], "jobs");
    EXPECT_EQ(sent["create"]["domain"], "b.io");

    // Bound on the stand-in: the picker closes and the address shows.
    backend->clearOverrides();
    Q_EMIT picker->createButton()->tapped();
    ASSERT_TRUE(test::pumpUntil([&] { return !row->pickerOpen(); }));
    EXPECT_EQ(row->row()->title(), QStringLiteral("jobs@b.io"));
}

TEST_F(WaysInSectionTest, AnIntakePickerWithoutAddressesOrTeamShowsOnlyTheNote)
{
    WaysInSection& shown = section(QStringLiteral("Sales"), std::nullopt, true);
    WaysInBody& body = opened(shown);
    IntakeAddressRow* row = body.intakeRow();
    row->openPicker();
    ASSERT_TRUE(test::pumpUntil([&] { return row->picker() && row->picker()->loaded(); }));
    test::drainEvents();
    IntakePicker* picker = row->picker();
    EXPECT_FALSE(picker->offer()) << "a room without a team is never offered a hosted address";
    EXPECT_EQ(picker->createButton(), nullptr);
    EXPECT_EQ(picker->useButton(), nullptr);
    EXPECT_NE(waysInNamed<QWidget>(*picker, QStringLiteral("waysInIntakeNone")), nullptr);
    EXPECT_TRUE(backend->requestsTo(QStringLiteral("/api/v1/tools/installations")).isEmpty());
    Q_EMIT picker->cancelButton()->tapped();
    EXPECT_FALSE(row->pickerOpen());
}

TEST_F(WaysInSectionTest, SlackActionsFollowTheMirrorAndTheConnection)
{
    open({AppFeature::phase3Work, AppFeature::vendorConnectors});
    ChatRoom listed;
    listed.id = room;
    listed.name = QStringLiteral("Sales");
    listed.type = ChatRoomType::group;
    listed.teamId = acme;
    listed.participantIds = {me.userId};
    listed.adminIds = {me.userId};
    listed.mirror = RoomMirror{QStringLiteral("sales-leads"), std::nullopt};
    scope->read(roomsNotifierProvider).setRooms({listed});

    window = std::make_unique<test::SnackWindow>();
    // Built before it is placed, as the section builds it: the row it shows at
    // once opens no window of its own (it would take the focus).
    test::StrayWindows strays{&window->window};
    auto* mirrored = new SlackChannelRow(*scope, room, me.userId);
    EXPECT_TRUE(strays.taken().isEmpty()) << strays.taken().join(u',').toStdString();
    mirrored->setParent(&window->window);
    mirrored->show();
    test::drainEvents();
    EXPECT_TRUE(mirrored->isVisible());
    ASSERT_NE(mirrored->row(), nullptr);
    EXPECT_EQ(mirrored->row()->subtitle(), QStringLiteral("sales-leads"));
    ASSERT_NE(mirrored->actionButton(), nullptr);
    EXPECT_EQ(mirrored->actionButton()->label(), QStringLiteral("Stop mirroring"));
    EXPECT_TRUE(mirrored->actionButton()->interactionEnabled());
    scope->read(waysInTestOnline).setState(false);
    test::drainEvents();
    EXPECT_FALSE(mirrored->actionButton()->interactionEnabled()) << "offline";

    // Not mirrored: once the Slack connection is known, a channel can be connected.
    scope->read(waysInTestOnline).setState(true);
    listed.mirror.reset();
    scope->read(roomsNotifierProvider).setRooms({listed});
    ASSERT_TRUE(test::pumpUntil([&] {
        return mirrored->actionButton() && mirrored->actionButton()->label() == QStringLiteral("Connect a channel");
    }));
    EXPECT_TRUE(mirrored->actionButton()->interactionEnabled());
    scope->read(waysInTestOnline).setState(false);
    test::drainEvents();
    EXPECT_FALSE(mirrored->actionButton()->interactionEnabled()) << "offline";

    // A non-member sees nothing, even as the workspace's administrator.
    listed.participantIds = {QStringLiteral("someone-else")};
    scope->read(roomsNotifierProvider).setRooms({listed});
    test::drainEvents();
    EXPECT_EQ(mirrored->row(), nullptr);
    EXPECT_TRUE(mirrored->isHidden());
}

TEST_F(WaysInSectionTest, ConnectingOffersOnlyFreeChannelsThatMatch)
{
    open({AppFeature::phase3Work, AppFeature::vendorConnectors});
    ChatRoom listed;
    listed.id = room;
    listed.name = QStringLiteral("Sales");
    listed.type = ChatRoomType::group;
    listed.teamId = acme;
    listed.participantIds = {me.userId};
    scope->read(roomsNotifierProvider).setRooms({listed});
    const QString channels = QStringLiteral("/api/v1/oauth/workspace/slack/channels");
    devbackend::ScriptedAnswer listing = devbackend::ScriptedAnswer::json(
        200, Json{{"vendor", "slack"}, {"team_id", acme.toStdString()},
                  {"channels", Json::array({Json{{"id", "C1"}, {"name", "Sales"}, {"room_id", "elsewhere"}},
                                            Json{{"id", "C2"}, {"name", "Support"}, {"room_id", nullptr}},
                                            Json{{"id", "C-general"}, {"name", "general"}, {"room_id", nullptr}}})}});
    listing.times = 0;
    backend->overrideRoute("GET", channels, listing);

    window = std::make_unique<test::SnackWindow>();
    auto* row = new SlackChannelRow(*scope, room, me.userId, &window->window);
    row->show();
    ASSERT_TRUE(test::pumpUntil([&] { return row->actionButton() != nullptr; }));
    EXPECT_EQ(row->actionButton()->label(), QStringLiteral("Connect a channel"));
    Q_EMIT row->actionButton()->tapped();
    TaskLinkPickerBody* picker = nullptr;
    ASSERT_TRUE(test::pumpUntil([&] {
        for (PanelRoute* route : PanelRoute::openRoutes(&window->window))
            if (auto* panel = dynamic_cast<AdaptivePanel*>(route->content()))
                picker = dynamic_cast<TaskLinkPickerBody*>(panel->bodyWidget());
        return picker && !picker->searching();
    }));
    const auto titles = [&] {
        QStringList out;
        for (const TaskLinkOption& option : picker->shownOptions())
            out << option.title;
        return out;
    };
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("#Support"), QStringLiteral("#general")}))
        << "a channel mirrored elsewhere is not offered";
    picker->setQuery(QStringLiteral(" GEN "));
    ASSERT_TRUE(test::pumpUntil([&] { return !picker->searching(); }));
    EXPECT_EQ(titles(), QStringList{QStringLiteral("#general")});
    EXPECT_EQ(backend->requestsTo(channels, "GET").size(), 1) << "loaded once per opening";

    // The stand-in's own channel: it mirrors for real.
    picker->pick(QStringLiteral("C-general"));
    const QString mirror = channels + QStringLiteral("/C-general");
    ASSERT_TRUE(test::pumpUntil([&] { return !backend->requestsTo(mirror, "PUT").isEmpty() && !row->isBusy(); }));
    EXPECT_EQ(Json::parse(backend->requestsTo(mirror, "PUT").last().body.toStdString())["room_id"], room.toStdString());
    EXPECT_FALSE(row->error()) << row->error().value_or(QString()).toStdString();
    EXPECT_TRUE(PanelRoute::openRoutes(&window->window).isEmpty()) << "closed on a pick";
}

} // namespace tolvik
