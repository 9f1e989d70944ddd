// The page tour's settings pages: the account, AI effort and limits, agents, connectors and the
// vendors' views, personal settings, and the GitHub and Notion blocks they bring.
#include "tour_pages.h"

#include "journeys/tour_peer.h"
#include "app_bootstrap/application.h"
#include "app_bootstrap/tolvik_app.h"
#include "app_bootstrap/window/main_window.h"
#include "chat/whatsapp_routes.h"
#include "dev_backend.h"
#include "json_util.h"
#include "platform/host_channels.h"
#include "providers/auth/auth_notifier.h"
#include "providers/calls/session_stops.h"
#include "providers/connectors/connectors_notifier.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/state/state_container.h"
#include "providers/teams/invite_follow.h"
#include "providers/teams/teams_list_notifier.h"
#include "providers/teams/workspace_notifier.h"
#include "screens/settings/ai/wendo_monitor_section.h"
#include "screens/settings/connectors/connectors_section.h"
#include "screens/settings/connectors/github_workspace_app_card.h"
#include "services/gateway/chat_gateway.h"
#include "services/session/session_host.h"
#include "store.h"
#include "widgets/common/keyed_list.h"
#include "widgets/panels/panel_route.h"
#include "widgets/routing/router_view.h"

#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include <QPointer>
#include <QScrollArea>
#include <QTest>

#include <optional>

// Opens a settings section the way a person does: on a wide window the chosen section shows beside
// the sidebar; on a narrow one "/settings" shows the list first and a tap on the section's row
// opens its page. A section with no row of its own (the monitor under Server) opens by its address.
[[nodiscard]] QCoro::Task<void> tourOpenSettingsSection(TourContext& context, tolvik::TolvikApp& root, const QString& section)
{
    if (auto* state = context.application->findChild<tolvik::StateContainer*>())
        state->read(tolvik::navigationProvider).setActiveFeature(QStringLiteral("settings"), section);
    tourOpen(root, QStringLiteral("/settings"));
    QPointer<QWidget> window = context.application->mainWindow();
    const QString rowName = QStringLiteral("settings-row-") + section;
    auto listed = tourWaitUntil([window] {
        return window && (tourVisibleChild(window, QStringLiteral("settings-phone-list"))
                          || tourVisibleChild(window, QStringLiteral("settings-wide")));
    }, kTourShowCapMs);
    co_await std::move(listed);
    if (!window || !tourVisibleChild(window, QStringLiteral("settings-phone-list")))
        co_return;
    if (QWidget* row = tourVisibleChild(window, rowName)) {
        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
        tourRestPointer();
    } else if (tolvik::TolvikApp* again = tourRootView(context)) {
        tourOpen(*again, QStringLiteral("/settings/") + section);
    }
}

// The settings' account section (chosen in the section sidebar) and the profile page.
[[nodiscard]] QCoro::Task<void> tourAccountPages(TourContext& context)
{
    tolvik::RouterView* router = tolvik::TolvikApp::routerHandle();
    if (!router)
        co_return;
    router->go(QStringLiteral("/settings"));
    auto opened = tourSettle(context);
    co_await std::move(opened);
    QWidget* window = context.application->mainWindow();
    QWidget* entry = tourVisibleChild(window, QStringLiteral("settings-nav-account"));
    if (!entry)
        entry = tourVisibleChild(window, QStringLiteral("settings-row-account"));
    if (entry) {
        QTest::mouseClick(entry, Qt::LeftButton, {}, entry->rect().center());
        tourRestPointer();
    }
    auto settle = tourSettle(context);
    const QString note = co_await std::move(settle);
    const bool account = tourVisibleChild(window, QStringLiteral("account-section")) != nullptr;
    tourCapture(context, QStringLiteral("settings-account"), account ? note : QStringLiteral("the account section did not show"));
    if (!account)
        context.failed = true;

    if (tolvik::RouterView* again = tolvik::TolvikApp::routerHandle())
        again->go(QStringLiteral("/profile"));
    tourRestPointer();
    auto settleProfile = tourSettle(context);
    const QString profileNote = co_await std::move(settleProfile);
    const bool profile = tourVisibleChild(window, QStringLiteral("profile-screen")) != nullptr;
    tourCapture(context, QStringLiteral("profile"), profile ? profileNote : QStringLiteral("the profile page did not show"));
    if (!profile)
        context.failed = true;
    // The steps after this one start from the conversations.
    if (tolvik::RouterView* back = tolvik::TolvikApp::routerHandle())
        back->go(QStringLiteral("/chats"));
    auto settleBack = tourSettle(context);
    co_await std::move(settleBack);
}

namespace {

// The AI effort section's tier panel for the first configurable feature.
[[nodiscard]] QCoro::Task<void> tourAiEffortTierPanel(TourContext& context)
{
    QWidget* window = context.application->mainWindow();
    QWidget* button = window ? tourVisibleChild(window, QStringLiteral("ai-effort-tier-button")) : nullptr;
    if (!button) {
        tourPrint(QStringLiteral("   the AI effort section showed no tier button"));
        context.failed = true;
        co_return;
    }
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    auto opened = tourSettle(context);
    const QString note = co_await std::move(opened);
    QWidget* panel = tourVisibleChild(window, QStringLiteral("ai-effort-tier-panel"));
    tourCapture(context, QStringLiteral("settings-aiModels-tier-panel"),
                panel ? note : QStringLiteral("the tier panel did not open"));
    if (!panel)
        context.failed = true;
    for (tolvik::PanelRoute* route : tolvik::PanelRoute::openRoutes(window))
        route->dismiss();
    auto closed = tourWaitThenRest([window] { return !window || tolvik::PanelRoute::openRoutes(window).isEmpty(); });
    co_await std::move(closed);
}

} // namespace

// The assistant monitor on each tab, and the customise page opened at its
// workspace AI limit as a notification about the limit opens it.
QCoro::Task<void> tourAiLimits(TourContext& context)
{
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    tolvik::TolvikApp* root = tourRootView(context);
    if (!state || !root)
        co_return;
    const QString before = tourLocation();
    {
        auto open = tourOpenSettingsSection(context, *root, QStringLiteral("wendoMonitor"));
        co_await std::move(open);
    }
    for (int tab = 0; tab < 3; ++tab) {
        auto* monitor = context.application->mainWindow()->findChild<tolvik::WendoMonitorSection*>();
        if (monitor)
            monitor->selectTab(tab);
        auto settle = tourSettle(context);
        QString note = co_await std::move(settle);
        if (!monitor)
            note = QStringLiteral("the monitor did not show");
        const char* names[] = {"overview", "runs", "limits"};
        tourPrint(QStringLiteral("   opened the monitor's %1").arg(QString::fromLatin1(names[tab])));
        tourCapture(context, QStringLiteral("settings-wendoMonitor-") + QString::fromLatin1(names[tab]), note);
    }
    // The limit belongs to a workspace the demo user runs, not to the personal space.
    const std::optional<QString> activeBefore = state->read(tolvik::activeWorkspaceTeamIdProvider).state();
    std::optional<QString> runs;
    const tolvik::TeamsListState& teams = state->read(tolvik::myTeamsProvider).state();
    for (const tolvik::Team& team : teams.teams) {
        const QString role = teams.rolesByTeamId.value(team.id);
        if (team.teamType != tolvik::TeamType::personal && (role == u"owner" || role == u"admin")) {
            runs = team.id;
            break;
        }
    }
    if (runs)
        co_await tolvik::activateWorkspace(*state, *runs);
    state->read(tolvik::settingsAnchorProvider)
        .set(tolvik::SettingsAnchor{QStringLiteral("ai-limit"), QStringLiteral("customize")});
    if ((root = tourRootView(context))) {
        auto open = tourOpenSettingsSection(context, *root, QStringLiteral("customize"));
        co_await std::move(open);
    }
    auto settle = tourSettle(context);
    QString note = co_await std::move(settle);
    if (!tourVisibleChild(context.application->mainWindow(), QStringLiteral("aiSpendRow")))
        note += (note.isEmpty() ? QString() : QStringLiteral("; ")) + QStringLiteral("the AI limit did not show");
    tourPrint(QStringLiteral("   opened the customise page at its AI limit"));
    tourCapture(context, QStringLiteral("settings-customize-ai-limit"), note);
    if (runs && activeBefore && *activeBefore != *runs)
        co_await tolvik::activateWorkspace(*state, *activeBefore);
    if ((root = tourRootView(context))) {
        tourOpen(*root, before);
        auto back = tourSettle(context);
        co_await std::move(back);
    }
}

// The agents settings at their route, then the form of a new outside agent.
[[nodiscard]] QCoro::Task<void> tourAgentsSettings(TourContext& context)
{
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    tolvik::TolvikApp* root = tourRootView(context);
    if (!state || !root)
        co_return;
    const QString before = tourLocation();
    state->read(tolvik::navigationProvider).setActiveFeature(QStringLiteral("settings"), QStringLiteral("agents"));
    tourOpen(*root, QStringLiteral("/settings/agents"));
    auto settle = tourSettle(context);
    const QString note = co_await std::move(settle);
    QWidget* window = context.application->mainWindow();
    QWidget* section = window ? tourVisibleChild(window, QStringLiteral("connected-agents-section")) : nullptr;
    tourPrint(QStringLiteral("   opened /settings/agents"));
    tourCapture(context, QStringLiteral("settings-agents"), section ? note : QStringLiteral("the agents section did not show"));
    if (!section) {
        context.failed = true;
        co_return;
    }
    // The browser extension's pairing card, scrolled into view.
    if (QWidget* extension = tourVisibleChild(window, QStringLiteral("browser-extension-card"))) {
        if (auto* scroll = window->findChild<QScrollArea*>(QStringLiteral("connected-agents-scroll")))
            scroll->ensureWidgetVisible(extension);
        tourCapture(context, QStringLiteral("settings-agents-browser-extension"), note);
    } else {
        tourPrint(QStringLiteral("   the browser extension card did not show"));
    }
    if (QWidget* button = tourVisibleChild(window, QStringLiteral("connected-agents-new"))) {
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        auto opened = tourSettle(context);
        const QString formNote = co_await std::move(opened);
        QWidget* form = tourVisibleChild(window, QStringLiteral("connected-agents-key-form"));
        tourCapture(context, QStringLiteral("settings-agents-key-form"), form ? formNote : QStringLiteral("the key form did not open"));
        if (!form)
            context.failed = true;
        for (tolvik::PanelRoute* route : tolvik::PanelRoute::openRoutes(window))
            route->dismiss();
        auto closed = tourWaitThenRest([window] { return !window || tolvik::PanelRoute::openRoutes(window).isEmpty(); });
        co_await std::move(closed);
    }
    if ((root = tourRootView(context))) {
        tourOpen(*root, before);
        auto back = tourSettle(context);
        co_await std::move(back);
    }
}

// Settings > Connectors on both tabs, then one connector's own page.
QCoro::Task<void> tourConnectors(TourContext& context)
{
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    tolvik::TolvikApp* root = tourRootView(context);
    if (!state || !root)
        co_return;
    const QString before = tourLocation();
    {
        auto open = tourOpenSettingsSection(context, *root, QStringLiteral("connectors"));
        co_await std::move(open);
    }
    {
        auto settle = tourSettle(context);
        const QString note = co_await std::move(settle);
        auto* section = dynamic_cast<tolvik::ConnectorsSection*>(
            tourVisibleChild(context.application->mainWindow(), QStringLiteral("connectors-section")));
        tourPrint(QStringLiteral("   opened the connectors settings"));
        tourCapture(context, QStringLiteral("settings-connectors"),
                    section ? note : QStringLiteral("the connectors section did not show"));
        if (section) {
            section->setTab(tolvik::ConnectorsSection::Tab::discover);
            auto discover = tourSettle(context);
            const QString discoverNote = co_await std::move(discover);
            tourCapture(context, QStringLiteral("settings-connectors-discover"), discoverNote);
        }
    }
    if (!(root = tourRootView(context)))
        co_return;
    tourOpen(*root, QStringLiteral("/settings/connectors/github"));
    {
        auto settle = tourSettle(context);
        const QString note = co_await std::move(settle);
        QWidget* page = tourVisibleChild(context.application->mainWindow(), QStringLiteral("connector-detail"));
        tourPrint(QStringLiteral("   opened /settings/connectors/github"));
        tourCapture(context, QStringLiteral("settings-connectors-github"),
                    page ? note : QStringLiteral("the connector page did not show"));
    }
    if (!(root = tourRootView(context)))
        co_return;
    tourOpen(*root, QStringLiteral("/settings/connectors/google"));
    {
        auto settle = tourSettle(context);
        const QString note = co_await std::move(settle);
        QWidget* accounts = tourVisibleChild(context.application->mainWindow(), QStringLiteral("google-accounts-section"));
        tourPrint(QStringLiteral("   opened /settings/connectors/google"));
        tourCapture(context, QStringLiteral("settings-connectors-google"),
                    accounts ? note : QStringLiteral("the Google accounts did not show"));
    }
    if ((root = tourRootView(context))) {
        tourOpen(*root, before);
        auto back = tourSettle(context);
        co_await std::move(back);
    }
}

// The Slack and Linear pages with the demo workspace's vendor connections and
// their lists. Vendor connectors are offered in the alpha channel.
QCoro::Task<void> tourVendorConnectors(TourContext& context)
{
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    tolvik::TolvikApp* root = tourRootView(context);
    if (!state || !root)
        co_return;
    const QString before = tourLocation();
    // A vendor is connected for a shared workspace: the demo workspace the demo user runs.
    const std::optional<QString> activeBefore = state->read(tolvik::activeWorkspaceTeamIdProvider).state();
    std::optional<QString> demo;
    const tolvik::TeamsListState& teams = state->read(tolvik::myTeamsProvider).state();
    for (const tolvik::Team& team : teams.teams) {
        const QString role = teams.rolesByTeamId.value(team.id);
        if (team.teamType != tolvik::TeamType::personal && (role == u"owner" || role == u"admin")) {
            demo = team.id;
            break;
        }
    }
    if (demo)
        co_await tolvik::activateWorkspace(*state, *demo);
    QPointer<tolvik::BuildChannelNotifier> channel(&state->read(tolvik::buildChannelProvider));
    const tolvik::BuildChannel was = channel->state();
    if (was != tolvik::BuildChannel::alpha) {
        auto switched = channel->setChannel(tolvik::BuildChannel::alpha);
        co_await std::move(switched);
    }
    for (const char* vendor : {"slack", "linear"}) {
        if (!(root = tourRootView(context)))
            break;
        const QString id = QString::fromLatin1(vendor);
        tourOpen(*root, QStringLiteral("/settings/connectors/") + id);
        QPointer<QWidget> window = context.application->mainWindow();
        // The card's lists appear once the connection and the list were read.
        auto listed = tourWaitUntil([window] {
            QWidget* lists = window ? tourVisibleChild(window, QStringLiteral("workspace-vendor-lists")) : nullptr;
            return lists != nullptr;
        }, kTourShowCapMs);
        const bool shown = co_await std::move(listed);
        auto settle = tourSettle(context);
        const QString note = co_await std::move(settle);
        tourPrint(QStringLiteral("   opened /settings/connectors/") + id);
        tourCapture(context, QStringLiteral("settings-connectors-") + id,
                    shown ? note : QStringLiteral("the workspace connection's lists did not show"));
        if (!shown)
            context.failed = true;
    }
    if (channel && was != tolvik::BuildChannel::alpha) {
        auto restored = channel->setChannel(was);
        co_await std::move(restored);
    }
    if (demo && activeBefore && *activeBefore != *demo)
        co_await tolvik::activateWorkspace(*state, *activeBefore);
    if ((root = tourRootView(context))) {
        tourOpen(*root, before);
        auto back = tourSettle(context);
        co_await std::move(back);
    }
}

// The Linear page as a plain member of the demo workspace sees it: the lists
// read-only. The app signs out and in again as a member made for this step, so
// it runs last.
QCoro::Task<void> tourVendorMemberView(TourContext& context)
{
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    if (!context.backend || !state || context.workspaceId.isEmpty())
        co_return;
    tolvik::devbackend::DevBackend& backend = *context.backend;
    const QString email = QStringLiteral("sam@tolvik.local");
    const QString password = tourRandomPassword();
    const QString memberId = backend.createUser(email, password, tolvik::Json{{"display_name", "Sam Reed"}});
    backend.addTeamMember(context.workspaceId, memberId, QStringLiteral("member"));

    // Vendor connectors are offered in the alpha channel, which the workspace's
    // owner sets: the demo user sets it before handing over.
    {
        auto activating = tolvik::activateWorkspace(*state, context.workspaceId);
        co_await std::move(activating);
        QPointer<tolvik::BuildChannelNotifier> ownerChannel(&state->read(tolvik::buildChannelProvider));
        if (ownerChannel->state() != tolvik::BuildChannel::alpha) {
            auto switched = ownerChannel->setChannel(tolvik::BuildChannel::alpha);
            co_await std::move(switched);
            // The switch reloads the workspaces and their members: a logout while those are out
            // would have them answered 401.
            auto reloaded = tourSettle(context);
            co_await std::move(reloaded);
        }
    }
    // As the account page's logout does: the session's services stop, then the sign-in page.
    auto stopping = tolvik::stopSessionServices(tolvik::SessionStops::forWindow(*state));
    co_await std::move(stopping);
    auto signingOut = state->read(tolvik::authProvider).signOut();
    co_await std::move(signingOut);
    if (tolvik::TolvikApp* shell = tourRootView(context))
        tourOpen(*shell, QStringLiteral("/auth"));
    QPointer<QWidget> window = context.application->mainWindow();
    auto atAuth = tourWaitUntil([window] { return window && tourVisibleChild(window, QStringLiteral("authScreen")); },
                                kTourStartCapMs);
    if (!co_await std::move(atAuth)) {
        tourCapture(context, QStringLiteral("settings-connectors-linear-member"), QStringLiteral("sign-out did not reach the sign-in screen"));
        context.failed = true;
        co_return;
    }
    const QString demoEmail = context.email;
    const QString demoPassword = context.password;
    context.email = email;
    context.password = password;
    auto signIn = tourSignIn(context);
    const bool signedIn = co_await std::move(signIn);
    context.email = demoEmail;
    context.password = demoPassword;
    if (!signedIn) {
        context.failed = true;
        co_return;
    }
    state = context.application->findChild<tolvik::StateContainer*>();
    tolvik::TolvikApp* root = tourRootView(context);
    if (!state || !root)
        co_return;
    auto activated = tolvik::activateWorkspace(*state, context.workspaceId);
    co_await std::move(activated);
    if (!(root = tourRootView(context)))
        co_return;
    tourOpen(*root, QStringLiteral("/settings/connectors/linear"));
    window = context.application->mainWindow();
    // The lists show once the connection and the list were read.
    auto listed = tourWaitUntil([window] {
        QWidget* lists = window ? tourVisibleChild(window, QStringLiteral("workspace-vendor-lists")) : nullptr;
        return lists != nullptr;
    }, kTourShowCapMs);
    const bool shown = co_await std::move(listed);
    auto settle = tourSettle(context);
    const QString note = co_await std::move(settle);
    tourPrint(QStringLiteral("   opened /settings/connectors/linear as a member"));
    tourCapture(context, QStringLiteral("settings-connectors-linear-member"),
                shown ? note : QStringLiteral("the workspace connection's lists did not show to a member"));
    if (!shown)
        context.failed = true;
}

// The personal settings pages: Customize and Phone numbers as the section
// sidebar opens them, then the chat storage page at its own route.
QCoro::Task<void> tourPersonalSettings(TourContext& context)
{
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    tolvik::TolvikApp* root = tourRootView(context);
    if (!state || !root)
        co_return;
    const QString before = tourLocation();
    for (const char* section : {"customize", "phoneNumbers", "notifications", "aiModels"}) {
        {
            auto open = tourOpenSettingsSection(context, *root, QString::fromLatin1(section));
            co_await std::move(open);
        }
        auto settle = tourSettle(context);
        const QString note = co_await std::move(settle);
        tourPrint(QStringLiteral("   opened the %1 settings").arg(QString::fromLatin1(section)));
        tourCapture(context, QStringLiteral("settings-") + QString::fromLatin1(section), note);
    }
    {
        auto tiers = tourAiEffortTierPanel(context);
        co_await std::move(tiers);
    }
    root = tourRootView(context);
    if (!root)
        co_return;
    tourOpen(*root, QStringLiteral("/settings/chat-storage"));
    auto settle = tourSettle(context);
    const QString note = co_await std::move(settle);
    tourPrint(QStringLiteral("   opened /settings/chat-storage"));
    tourCapture(context, QStringLiteral("settings-chat-storage"), note);
    // The steps after this one start where the route tour ended.
    if ((root = tourRootView(context))) {
        tourOpen(*root, before);
        auto back = tourSettle(context);
        co_await std::move(back);
    }
}

namespace {

// Scrolls the page holding `widget` so that it shows.
void tourScrollIntoView(QWidget* widget, int margin)
{
    for (QWidget* up = widget ? widget->parentWidget() : nullptr; up; up = up->parentWidget())
        if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
            scroll->ensureWidgetVisible(widget, 0, margin);
            return;
        }
}

} // namespace

// The GitHub page's workspace app card (its repository list open) and import
// panel, then the Notion page's import card. Both features are alpha, so the
// tour switches to that channel for these pages.
QCoro::Task<void> tourGitHubAndNotionBlocks(TourContext& context)
{
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    tolvik::TolvikApp* root = tourRootView(context);
    if (!state || !root)
        co_return;
    QPointer<QWidget> window = context.application->mainWindow();
    const QString before = tourLocation();
    // The demo's GitHub and Notion live in its workspace, not in the personal
    // space; the channel is the workspace's, so it is switched there.
    QPointer<tolvik::WorkspaceNotifier> workspaces(&state->read(tolvik::workspaceProvider));
    const QString modeBefore = workspaces->mode();
    std::optional<QString> demoTeam;
    for (const tolvik::OAuthAccount& account : state->read(tolvik::connectorsProvider).state().accounts)
        if (account.provider == QLatin1String("github") && account.teamId)
            demoTeam = account.teamId;
    if (demoTeam) {
        auto switched = workspaces->switchWorkspace(*demoTeam);
        co_await std::move(switched);
    } else {
        tourPrint(QStringLiteral("   no GitHub account in a workspace: the demo seed lacks it"));
    }
    QPointer<tolvik::BuildChannelNotifier> channel(&state->read(tolvik::buildChannelProvider));
    const tolvik::BuildChannel channelBefore = channel->state();
    if (channelBefore != tolvik::BuildChannel::alpha) {
        auto switched = channel->setChannel(tolvik::BuildChannel::alpha);
        co_await std::move(switched);
    }
    if (!(root = tourRootView(context)))
        co_return;
    tourOpen(*root, QStringLiteral("/settings/connectors/github"));
    auto appShown = tourWaitUntil([window] {
        auto* card = window ? dynamic_cast<tolvik::GitHubWorkspaceAppCard*>(
                                  tourVisibleChild(window, QStringLiteral("github-workspace-app-card")))
                            : nullptr;
        return card && card->body() && card->body()->showsCard() && card->body()->grantsSection();
    }, kTourShowCapMs);
    const bool app = co_await std::move(appShown);
    tolvik::GitHubWorkspaceAppBody* body = nullptr;
    if (app)
        body = dynamic_cast<tolvik::GitHubWorkspaceAppCard*>(tourVisibleChild(window, QStringLiteral("github-workspace-app-card")))->body();
    {
        auto settle = tourSettle(context);
        const QString note = co_await std::move(settle);
        if (body)
            tourScrollIntoView(body, 40);
        tourCapture(context, QStringLiteral("settings-connectors-github-workspace"),
                    app ? note : QStringLiteral("the GitHub workspace app card did not show"));
        if (!app)
            context.failed = true;
    }
    if (body) {
        QPointer<tolvik::GitHubWorkspaceAppBody> held(body);
        body->setRepositoriesOpen(true);
        auto listed = tourWaitUntil([held] {
            return held && held->repositoryList() && !held->repositoryList()->list()->isHidden();
        }, kTourShowCapMs);
        const bool repositories = co_await std::move(listed);
        auto settle = tourSettle(context);
        const QString note = co_await std::move(settle);
        if (held && held->repositoryList())
            tourScrollIntoView(held->repositoryList(), 80);
        tourCapture(context, QStringLiteral("settings-connectors-github-repositories"),
                    repositories ? note : QStringLiteral("the repository list did not show"));
        if (!repositories)
            context.failed = true;
    }
    auto importShown = tourWaitUntil([window] { return tourVisibleChild(window, QStringLiteral("github-import-panel")); }, kTourShowCapMs);
    const bool imports = co_await std::move(importShown);
    {
        auto settle = tourSettle(context);
        const QString note = co_await std::move(settle);
        tourScrollIntoView(tourVisibleChild(window, QStringLiteral("github-import-panel")), 160);
        tourCapture(context, QStringLiteral("settings-connectors-github-import"),
                    imports ? note : QStringLiteral("the GitHub import panel did not show"));
        if (!imports)
            context.failed = true;
    }
    if ((root = tourRootView(context))) {
        tourOpen(*root, QStringLiteral("/settings/connectors/notion_mcp"));
        auto notionShown = tourWaitUntil([window] { return tourVisibleChild(window, QStringLiteral("notion-import-body")); }, kTourShowCapMs);
        const bool notion = co_await std::move(notionShown);
        auto settle = tourSettle(context);
        const QString note = co_await std::move(settle);
        tourScrollIntoView(tourVisibleChild(window, QStringLiteral("notion-import-body")), 40);
        tourCapture(context, QStringLiteral("settings-connectors-notion"),
                    notion ? note : QStringLiteral("the Notion import card did not show"));
        if (!notion)
            context.failed = true;
    }
    if (channel && channelBefore != tolvik::BuildChannel::alpha) {
        auto restored = channel->setChannel(channelBefore);
        co_await std::move(restored);
    }
    if (workspaces && demoTeam) {
        auto back = workspaces->switchWorkspace(modeBefore);
        co_await std::move(back);
    }
    if ((root = tourRootView(context))) {
        tourOpen(*root, before);
        auto back = tourSettle(context);
        co_await std::move(back);
    }
}
