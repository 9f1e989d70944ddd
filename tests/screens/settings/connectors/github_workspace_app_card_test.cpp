#include "api_context.h"
#include "dev_backend.h"
#include "core/links/desktop_links.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/connectors/github_app_service_provider.h"
#include "providers/connectors/github_repositories_notifier.h"
#include "providers/connectors/github_workflow_grants_notifier.h"
#include "providers/connectors/github_workspace_app_notifier.h"
#include "providers/connectors/repository_pr_rules_notifier.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/features/workspace_source.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "services/connectors/github_app_service.h"
#include "store.h"
#include "support/fixtures/contacts_backend_fixture.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/requests_settled.h"
#include "support/ui/snack_window.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"
#include "widgets/common/keyed_list.h"
#include "screens/settings/connectors/github_workspace_app_card.h"
#include "widgets/panels/panel_route.h"
#include "widgets/ui/controls/app_search_field.h"
#include "widgets/settings/settings_card.h"
#include "widgets/settings/settings_row.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/ui/controls/app_switch.h"
#include "widgets/ui/text/themed_label.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace tolvik {
namespace {

const QString kCardHeader = QStringLiteral("GitHub for this workspace");

// The active team as a test sets it.
inline const Provider<ValueNotifier<std::optional<QString>>> cardTestTeamProvider{
    "cardTestTeamProvider", [](StateContainer&) { return std::make_unique<ValueNotifier<std::optional<QString>>>(std::nullopt); }};

struct CardScope
{
    bool available = true;
    bool guest = false;
    bool personal = false; // the active team is the personal one
};

Json installationsWire(std::initializer_list<const char*> logins)
{
    Json list = Json::array();
    int n = 0;
    for (const char* login : logins) {
        ++n;
        list.push_back(Json{{"id", "link-" + std::to_string(n)},
                            {"installation_id", 100 + n},
                            {"account_login", login},
                            {"account_type", n == 1 ? "Organization" : "User"},
                            {"repository_selection", n == 1 ? "all" : "selected"},
                            {"suspended", n == 2}});
    }
    return Json{{"configured", true}, {"installations", list}};
}

Json repositoriesWire(int count, const char* prefix = "acme/repo-")
{
    Json list = Json::array();
    for (int i = 1; i <= count; ++i)
        list.push_back(Json{{"full_name", prefix + std::to_string(i)}, {"private", i % 2 == 0}, {"default_branch", "main"}});
    return list;
}

class GitHubWorkspaceAppCardTest : public ::testing::Test, protected test::ContactsBackendSession
{
protected:
    GitHubWorkspaceAppCardTest()
    {
        team = backend->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), me.userId);
        host.window.setLayout(new QVBoxLayout);
        setWebLinkOpener([this](const QUrl& url) {
            opened << url.toString();
            return true;
        });
    }
    ~GitHubWorkspaceAppCardTest() override
    {
        // A reload still out would land on the next test's stand-in.
        test::settleRequests();
        delete card;
        window.reset();
        setWebLinkOpener({});
    }

    GitHubAppService::Deps deps()
    {
        GitHubAppService::Deps d;
        d.accessToken = tokens();
        d.signedInUserId = [this] { return std::optional<QString>(me.userId); };
        d.preferences = &prefs;
        return d;
    }

    // I am a plain member of a workspace someone else owns.
    void joinAsMember()
    {
        const test::DevBackendAccount owner = backend.createAccount(QStringLiteral("owner@example.com"), QStringLiteral("Owner"));
        team = backend->createTeam(QStringLiteral("Studio"), QStringLiteral("company"), owner.userId);
        backend->addTeamMember(team, me.userId, QStringLiteral("member"));
    }
    void seedApp(const Json& app) { devbackend::standInSetGitHubApp(backend->store(), team, app); }
    void seedGrants(const Json& grants)
    {
        backend->store().setMetaJson(QStringLiteral("github_workflow_grants:") + team, grants);
    }

    GitHubWorkspaceAppCard* show(CardScope scope = {})
    {
        const QString personal = scope.personal ? team : QStringLiteral("t-personal");
        window = std::make_unique<StateContainer>(
            root,
            std::vector<ProviderOverride>{
                githubAppServiceProvider.overrideWith([this](StateContainer&) {
                    return std::make_unique<AccountServiceNotifier<GitHubAppService>>(&service);
                }),
                githubWorkspaceAppProvider.inScope(), githubWorkspaceRepositoriesProvider.inScope(),
                githubWorkflowGrantsProvider.inScope(), repositoryPrRulesProvider.inScope(),
                roomsNotifierProvider.inScope(), chatRoomsProvider.inScope(),
                signedInUserIdProvider.overrideWithValue(std::optional<QString>(me.userId)),
                cardTestTeamProvider.inScope(),
                activeWorkspaceTeamIdProvider.overrideWith([](Watch& w) { return w.watch(cardTestTeamProvider); }),
                personalTeamIdProvider.overrideWithValue(std::optional<QString>(personal)),
                isActiveWorkspaceGuestProvider.overrideWithValue(scope.guest),
                featurePolicyDecisionProvider.overrideWith([scope](StateContainer& c, const AppFeature&) {
                    return ComputedNotifier<FeaturePolicyDecision>::create(c, [scope](Watch&) {
                        return scope.available ? FeaturePolicyDecision::open()
                                               : FeaturePolicyDecision::closedByRelease();
                    });
                })});
        window->read(cardTestTeamProvider).setState(team);
        card = new GitHubWorkspaceAppCard(*window, kCardHeader);
        host.window.layout()->addWidget(card);
        return card;
    }
    // The body once the backend's answer is shown.
    GitHubWorkspaceAppBody* shownBody(CardScope scope = {})
    {
        show(scope);
        if (!card->body() || !test::pumpUntil([this] { return requests(QStringLiteral("/api/v1/github/installations"), "GET") > 0
                                                            && !window->read(githubWorkspaceAppProvider(team)).state().refreshing; }))
            return nullptr;
        test::drainEvents();
        return card->body();
    }

    int requests(const QString& path, const QByteArray& method = {})
    {
        return int(backend->requestsTo(path, method).size());
    }
    Json lastBody(const QString& path, const QByteArray& method)
    {
        return Json::parse(backend->requestsTo(path, method).last().body.toStdString());
    }
    PanelRoute* openRoute() const
    {
        const QList<PanelRoute*> routes = PanelRoute::openRoutes(&host.window);
        return routes.isEmpty() ? nullptr : routes.last();
    }
    template<typename T>
    T* inPanel(const QString& name)
    {
        if (!test::pumpUntil([this] { return openRoute() && openRoute()->content(); }))
            return nullptr;
        return openRoute()->content()->findChild<T*>(name);
    }
    QString snack() const { return host.snacks->currentText(); }
    bool waitForSnack() const
    {
        return test::pumpUntil([this] { return host.snacks->isShowing(); });
    }

    test::FakeClock clock;
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    GitHubAppService service{deps()};
    QString team;
    test::SnackWindow host;
    StateContainer root;
    std::unique_ptr<StateContainer> window;
    GitHubWorkspaceAppCard* card = nullptr;
    QStringList opened;
};

TEST_F(GitHubWorkspaceAppCardTest, WhatTheCardShowsForTheSpaceAndTheViewer)
{
    seedApp(installationsWire({"acme"}));
    // Personal space or no feature: nothing at all, and nothing asked.
    for (CardScope scope : {CardScope{false, false, false}, CardScope{true, false, true}, CardScope{false, true, false}}) {
        show(scope);
        test::drainEvents();
        EXPECT_FALSE(card->body());
        EXPECT_FALSE(card->guestNote());
        EXPECT_EQ(card->sizeHint().height(), 0);
        delete card;
        card = nullptr;
    }
    EXPECT_EQ(requests(QStringLiteral("/api/v1/github/installations")), 0);

    // A guest: the header and the note only.
    show(CardScope{true, true, false});
    test::drainEvents();
    ASSERT_TRUE(card->guestNote());
    EXPECT_FALSE(card->body());
    QStringList texts;
    for (const ThemedLabel* label : card->findChildren<ThemedLabel*>())
        texts << label->text();
    EXPECT_EQ(texts, QStringList{QStringLiteral("Workspace GitHub access is managed by its members.")});
    EXPECT_EQ(requests(QStringLiteral("/api/v1/github/installations")), 0);
}

TEST_F(GitHubWorkspaceAppCardTest, AMemberSeesEveryLinkWithoutUnlinkAndTheSectionsBelow)
{
    joinAsMember();
    seedApp(installationsWire({"acme", "octo"}));
    GitHubWorkspaceAppBody* body = shownBody();
    ASSERT_TRUE(body);
    ASSERT_TRUE(body->showsCard());
    const QList<GitHubInstallationRow*> rows = body->installationRows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->installation().accountLogin, QStringLiteral("acme"));
    EXPECT_EQ(rows[0]->detailText(), QStringLiteral("Organization · All repositories"));
    EXPECT_EQ(rows[1]->detailText(), QStringLiteral("User · Selected repositories"));
    EXPECT_TRUE(rows[1]->findChild<ThemedLabel*>(QStringLiteral("github-app-installation-suspended")));
    for (const GitHubInstallationRow* row : rows)
        EXPECT_FALSE(row->unlinkButton());
    EXPECT_TRUE(body->showsAskAnAdmin());
    EXPECT_TRUE(body->findChild<QWidget*>(QStringLiteral("github-app-manage"))->isHidden());
    EXPECT_FALSE(body->showsNoAccounts());
    EXPECT_TRUE(body->repositoriesHeader());
    EXPECT_TRUE(body->pullRequestRules());
    ASSERT_TRUE(body->grantsSection());
    ASSERT_TRUE(test::pumpUntil([&] { return requests(QStringLiteral("/api/v1/github/workflow-grants"), "GET") > 0; }));
    test::drainEvents();
    EXPECT_TRUE(body->grantsSection()->allowButton()->isHidden()) << "the backend says members do not manage";
}

TEST_F(GitHubWorkspaceAppCardTest, SectionRulesStartWhereTheCardsTextStarts)
{
    joinAsMember();
    seedApp(installationsWire({"acme"}));
    GitHubWorkspaceAppBody* body = shownBody();
    ASSERT_TRUE(body);
    test::drainEvents();
    const ThemedLabel* hint = nullptr;
    for (const ThemedLabel* label : body->findChildren<ThemedLabel*>()) {
        if (label->text().startsWith(QStringLiteral("Every member's cloud computers")))
            hint = label;
    }
    ASSERT_TRUE(hint);
    const int textStart = hint->mapTo(body, QPoint(0, 0)).x();
    const QWidget* sections = body->findChild<QWidget*>(QStringLiteral("github-app-linked"));
    ASSERT_TRUE(sections);
    int rules = 0;
    // By name: the rule has no meta-object of its own to cast to.
    for (const QWidget* child : sections->findChildren<QWidget*>(QStringLiteral("settings-divider"), Qt::FindDirectChildrenOnly)) {
        if (!child->isVisibleTo(body))
            continue;
        ++rules;
        const auto* divider = static_cast<const SettingsDivider*>(child);
        EXPECT_EQ(divider->mapTo(body, QPoint(divider->leadingInset(), 0)).x(), textStart);
    }
    EXPECT_GT(rules, 0);
}

TEST_F(GitHubWorkspaceAppCardTest, AtPhoneWidthTheCardFitsAndNoControlRunsOffItsEdge)
{
    seedApp(installationsWire({"acme", "octo"}));
    GitHubWorkspaceAppBody* body = shownBody();
    ASSERT_TRUE(body);
    ASSERT_TRUE(body->installationRows().size() == 2 && body->installationRows()[0]->unlinkButton());
    // 400 wide less the settings page's side margins.
    constexpr int kRoom = 368;
    EXPECT_LE(card->minimumSizeHint().width(), kRoom);
    host.window.resize(kRoom, 1600);
    host.window.show();
    test::drainEvents();
    for (const QWidget* child : card->findChildren<QWidget*>()) {
        if (!child->isVisibleTo(card) || child->width() == 0)
            continue;
        const QRect inCard(child->mapTo(card, QPoint(0, 0)), child->size());
        EXPECT_LE(inCard.right(), card->width() - 1)
            << child->metaObject()->className() << " " << child->objectName().toStdString() << " ends at "
            << inCard.right() << " in " << card->width();
    }
}

TEST_F(GitHubWorkspaceAppCardTest, NothingLinkedOrNotConfigured)
{
    seedApp(Json{{"configured", true}, {"installations", Json::array()}});
    GitHubWorkspaceAppBody* body = shownBody();
    ASSERT_TRUE(body);
    EXPECT_TRUE(body->showsNoAccounts());
    EXPECT_FALSE(body->showsAskAnAdmin());
    EXPECT_FALSE(body->installButton()->isHidden());
    EXPECT_FALSE(body->repositoriesHeader());
    EXPECT_FALSE(body->pullRequestRules());
    EXPECT_FALSE(body->grantsSection());
    test::drainEvents();
    EXPECT_EQ(requests(QStringLiteral("/api/v1/github/workflow-grants")), 0);
    EXPECT_EQ(requests(QStringLiteral("/api/v1/repositories/pr-settings")), 0);

    // Not configured: not even the header, for an owner too.
    delete card;
    card = nullptr;
    seedApp(Json{{"configured", false}, {"installations", Json::array()}});
    body = shownBody();
    ASSERT_TRUE(body);
    EXPECT_FALSE(body->showsCard());
    EXPECT_EQ(card->sizeHint().height(), 0);
}

TEST_F(GitHubWorkspaceAppCardTest, LinkingChecksTheNameBeforeAnythingIsSent)
{
    seedApp(installationsWire({"acme"}));
    GitHubWorkspaceAppBody* body = shownBody();
    ASSERT_TRUE(body);
    const QString linkUrl = QStringLiteral("/api/v1/github/installations/link-url");

    // Cancelled, blank and an underscore: nothing sent.
    spawn(body->linkExisting(), "test link");
    ASSERT_TRUE(inPanel<AppButton>(QStringLiteral("github-app-link-cancel")));
    inPanel<AppButton>(QStringLiteral("github-app-link-cancel"))->activate();
    ASSERT_TRUE(test::pumpUntil([this] { return !openRoute(); }));
    spawn(body->linkExisting(), "test link");
    ASSERT_TRUE(inPanel<AppInput>(QStringLiteral("github-app-link-account")));
    inPanel<AppInput>(QStringLiteral("github-app-link-account"))->setText(QStringLiteral("  @ "));
    inPanel<AppButton>(QStringLiteral("github-app-link-continue"))->activate();
    ASSERT_TRUE(test::pumpUntil([this] { return !openRoute(); }));
    test::drainEvents();
    EXPECT_FALSE(host.snacks->isShowing());

    spawn(body->linkExisting(), "test link");
    ASSERT_TRUE(inPanel<AppInput>(QStringLiteral("github-app-link-account")));
    inPanel<AppInput>(QStringLiteral("github-app-link-account"))->setText(QStringLiteral("octo_org"));
    inPanel<AppButton>(QStringLiteral("github-app-link-continue"))->activate();
    ASSERT_TRUE(waitForSnack());
    EXPECT_EQ(snack(), QStringLiteral("Could not start linking: octo_org is not a GitHub account name"));
    EXPECT_EQ(requests(linkUrl), 0);
    EXPECT_TRUE(opened.isEmpty());

    // Blanks and an at sign are taken off; Enter in the field continues.
    host.snacks->clear();
    spawn(body->linkExisting(), "test link");
    AppInput* field = inPanel<AppInput>(QStringLiteral("github-app-link-account"));
    ASSERT_TRUE(field);
    field->setText(QStringLiteral(" @octo-org"));
    Q_EMIT field->submitted(field->text());
    ASSERT_TRUE(test::pumpUntil([this] { return !opened.isEmpty(); }));
    EXPECT_EQ(lastBody(linkUrl, "POST")["account"], "octo-org");
    EXPECT_TRUE(opened.first().contains(QStringLiteral("/stand-in/github/install?state="))) << opened.first().toStdString();

    // The stand-in's page links that account; coming back shows it.
    QNetworkAccessManager net;
    std::unique_ptr<QNetworkReply> page(net.get(QNetworkRequest(QUrl(opened.first()))));
    ASSERT_TRUE(test::pumpUntil([&] { return page->isFinished(); }));
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    ASSERT_TRUE(test::pumpUntil([&] { return body->installationRows().size() == 2; }));
    EXPECT_EQ(body->installationRows()[1]->installation().accountLogin, QStringLiteral("octo-org"));
}

TEST_F(GitHubWorkspaceAppCardTest, AddressFailuresEndInSnackBarsWithTheirPrefix)
{
    seedApp(installationsWire({"acme"}));
    GitHubWorkspaceAppBody* body = shownBody();
    ASSERT_TRUE(body);
    const QString installUrl = QStringLiteral("/api/v1/github/installations/install-url");
    const std::pair<Json, const char*> cases[] = {
        {Json{{"url", "not a web address"}}, "Could not start the GitHub install: Could not open the browser"},
        {Json::object(), "Could not start the GitHub install: No GitHub URL returned"},
    };
    for (const auto& [answer, expected] : cases) {
        host.snacks->clear();
        backend->overrideRoute("POST", installUrl, devbackend::ScriptedAnswer::json(200, answer));
        body->installButton()->activate();
        ASSERT_TRUE(waitForSnack()) << expected;
        EXPECT_EQ(snack(), QString::fromUtf8(expected));
        EXPECT_FALSE(window->read(githubWorkspaceAppProvider(team)).state().installing);
    }
    EXPECT_TRUE(opened.isEmpty());

    // A refusal's own words follow the prefix.
    host.snacks->clear();
    backend->overrideRoute("POST", installUrl,
                           devbackend::ScriptedAnswer::json(403, Json{{"detail", "Only owners and admins can do that."}}));
    body->installButton()->activate();
    ASSERT_TRUE(waitForSnack());
    EXPECT_EQ(snack(), QStringLiteral("Could not start the GitHub install: Only owners and admins can do that."));
}

TEST_F(GitHubWorkspaceAppCardTest, UnlinkAsksFirstAndKeepsTheRowWhenRefused)
{
    seedApp(installationsWire({"acme", "octo"}));
    GitHubWorkspaceAppBody* body = shownBody();
    ASSERT_TRUE(body);
    const QString path = QStringLiteral("/api/v1/github/installations/link-1");

    body->installationRows()[0]->unlinkButton()->activate();
    ASSERT_TRUE(inPanel<AppButton>(QStringLiteral("github-app-unlink-cancel")));
    inPanel<AppButton>(QStringLiteral("github-app-unlink-cancel"))->activate();
    ASSERT_TRUE(test::pumpUntil([this] { return !openRoute(); }));
    test::drainEvents();
    EXPECT_EQ(requests(path, "DELETE"), 0);

    backend->overrideRoute("DELETE", path, devbackend::ScriptedAnswer::json(500, Json{{"detail", "GitHub is down."}}));
    body->installationRows()[0]->unlinkButton()->activate();
    ASSERT_TRUE(inPanel<AppButton>(QStringLiteral("github-app-unlink-confirm")));
    inPanel<AppButton>(QStringLiteral("github-app-unlink-confirm"))->activate();
    ASSERT_TRUE(waitForSnack());
    EXPECT_EQ(snack(), QStringLiteral("Could not unlink acme: GitHub is down."));
    EXPECT_EQ(body->installationRows().size(), 2);

    body->installationRows()[0]->unlinkButton()->activate();
    ASSERT_TRUE(inPanel<AppButton>(QStringLiteral("github-app-unlink-confirm")));
    inPanel<AppButton>(QStringLiteral("github-app-unlink-confirm"))->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return body->installationRows().size() == 1; }));
    EXPECT_EQ(body->installationRows()[0]->installation().accountLogin, QStringLiteral("octo"));
    EXPECT_EQ(requests(path, "DELETE"), 2);
}

TEST_F(GitHubWorkspaceAppCardTest, ReturningToTheForegroundReloadsTheLinksAndTheOpenList)
{
    seedApp(installationsWire({"acme"}));
    devbackend::standInSetGitHubRepositories(backend->store(), team, repositoriesWire(3));
    GitHubWorkspaceAppBody* body = shownBody();
    ASSERT_TRUE(body);
    const QString installations = QStringLiteral("/api/v1/github/installations");
    const QString repositories = QStringLiteral("/api/v1/github/repositories");

    // Closed: only the links. A failed refresh keeps the last-known ones.
    backend->overrideRoute("GET", installations, devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}}));
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    ASSERT_TRUE(test::pumpUntil([&] { return body->showsRefreshFailed(); }));
    EXPECT_EQ(requests(installations, "GET"), 2);
    EXPECT_EQ(body->installationRows().size(), 1);
    test::drainEvents();
    EXPECT_EQ(requests(repositories), 0);
    body->refreshRetry()->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return !body->showsRefreshFailed(); }));
    EXPECT_EQ(requests(installations, "GET"), 3);

    static_cast<AppInteraction*>(body->repositoriesHeader())->activate();
    ASSERT_TRUE(body->repositoryList());
    ASSERT_TRUE(test::pumpUntil([&] { return body->repositoryList()->list()->count() == 3; }));
    EXPECT_EQ(requests(repositories), 1);
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    ASSERT_TRUE(test::pumpUntil([&] { return requests(installations, "GET") == 4 && requests(repositories) == 2; }));
    EXPECT_FALSE(backend->requestsTo(repositories).last().query.contains("after"));

    // Closing drops the list and its search.
    static_cast<AppInteraction*>(body->repositoriesHeader())->activate();
    EXPECT_FALSE(body->repositoryList());
}

TEST_F(GitHubWorkspaceAppCardTest, RepositoryListHeightsAndTheTailRowFetchingOnce)
{
    seedApp(installationsWire({"acme"}));
    devbackend::standInSetGitHubRepositories(backend->store(), team, repositoriesWire(5));
    const QString path = QStringLiteral("/api/v1/github/repositories");
    Json first{{"repositories", repositoriesWire(3)}, {"next", "3"}};
    backend->overrideRoute("GET", path, devbackend::ScriptedAnswer::json(200, first));
    GitHubWorkspaceAppBody* body = shownBody();
    ASSERT_TRUE(body);
    body->setRepositoriesOpen(true);
    GitHubRepositoryList* list = body->repositoryList();
    ASSERT_TRUE(list);

    // Three rows and the tail: 160 points; the tail in view asks for the next page once.
    ASSERT_TRUE(test::pumpUntil([&] { return requests(path) == 2; }));
    EXPECT_EQ(QUrlQuery(backend->requestsTo(path).last().query).queryItemValue(QStringLiteral("after")), QStringLiteral("3"));
    ASSERT_TRUE(test::pumpUntil([&] { return list->list()->count() == 5; }));
    test::drainEvents();
    EXPECT_EQ(requests(path), 2);
    EXPECT_EQ(list->list()->height(), 5 * GitHubRepositoryList::kRowHeight);
    EXPECT_FALSE(list->list()->contains(QStringLiteral("\x01tail")));

    // Opened again (a later tap): a fresh holder and the first page again, its
    // next page held back so the list with its tail can be measured.
    body->setRepositoriesOpen(false);
    test::drainEvents();
    const QString tailQuery = backend->requestsTo(path).last().query;
    devbackend::ScriptedAnswer slow = devbackend::ScriptedAnswer::json(200, Json{{"repositories", Json::array()}, {"next", nullptr}});
    slow.delayMs = 5000;
    backend->overrideRoute("GET", path, slow, tailQuery);
    backend->overrideRoute("GET", path, devbackend::ScriptedAnswer::json(200, first), backend->requestsTo(path).first().query);
    body->setRepositoriesOpen(true);
    list = body->repositoryList();
    ASSERT_TRUE(test::pumpUntil([&] { return list->list()->count() == 4; }));
    EXPECT_EQ(list->list()->height(), 160);
    ASSERT_TRUE(test::pumpUntil([&] { return requests(path) == 4; }));
    test::drainEvents(20);
    EXPECT_EQ(requests(path), 4) << "one page at a time";
    clock.advanceMs(5000);
    ASSERT_TRUE(test::pumpUntil([&] { return list->list()->count() == 3; })) << "the last page ends the tail";

    // Twenty and no cursor: eight rows in view, 320 points.
    body->setRepositoriesOpen(false);
    test::drainEvents();
    devbackend::standInSetGitHubRepositories(backend->store(), team, repositoriesWire(20));
    body->setRepositoriesOpen(true);
    list = body->repositoryList();
    ASSERT_TRUE(test::pumpUntil([&] { return list->list()->count() == 20; }));
    EXPECT_EQ(list->list()->height(), 320);
}

TEST_F(GitHubWorkspaceAppCardTest, SearchMessagesAndRetryRows)
{
    seedApp(installationsWire({"acme"}));
    devbackend::standInSetGitHubRepositories(backend->store(), team, repositoriesWire(2, "acme/web-"));
    const QString path = QStringLiteral("/api/v1/github/repositories");
    GitHubWorkspaceAppBody* body = shownBody();
    ASSERT_TRUE(body);
    body->setRepositoriesOpen(true);
    GitHubRepositoryList* list = body->repositoryList();
    ASSERT_TRUE(test::pumpUntil([&] { return list->list()->count() == 2; }));

    QTest::keyClicks(list->searchField()->editor(), QStringLiteral("api"));
    clock.advanceMs(GitHubRepositoriesNotifier::kSearchDebounceMs);
    ASSERT_TRUE(test::pumpUntil([&] { return !list->messageText().isEmpty(); }));
    EXPECT_EQ(list->messageText(), QStringLiteral("No repositories match \"api\"."));
    EXPECT_EQ(requests(path), 2) << "one search after the typing stopped";

    // A failed first page: the retry row, which searches again.
    backend->overrideRoute("GET", path, devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}}));
    list->searchField()->clear();
    clock.advanceMs(GitHubRepositoriesNotifier::kSearchDebounceMs);
    ASSERT_TRUE(test::pumpUntil([&] { return list->retryButton() != nullptr; }));
    EXPECT_TRUE(list->list()->isHidden());
    list->retryButton()->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return list->list()->count() == 2; }));
    EXPECT_EQ(list->retryButton(), nullptr);

    // Nothing at all in an empty search.
    devbackend::standInSetGitHubRepositories(backend->store(), team, Json::array());
    body->setRepositoriesOpen(false);
    test::drainEvents();
    body->setRepositoriesOpen(true);
    EXPECT_TRUE(body->repositoryList()->searchField()->text().isEmpty());
    ASSERT_TRUE(test::pumpUntil([&] { return !body->repositoryList()->messageText().isEmpty(); }));
    EXPECT_EQ(body->repositoryList()->messageText(), QStringLiteral("No repositories yet."));
}

TEST_F(GitHubWorkspaceAppCardTest, TheGrantFormChecksBothFieldsThenSavesAndCloses)
{
    seedApp(installationsWire({"acme"}));
    GitHubWorkspaceAppBody* body = shownBody();
    ASSERT_TRUE(body);
    GitHubWorkflowGrantsSection* grants = body->grantsSection();
    ASSERT_TRUE(test::pumpUntil([&] { return !grants->statusText().isEmpty(); }));
    EXPECT_EQ(grants->statusText(), QStringLiteral("No workflows allowed yet."));
    const QString path = QStringLiteral("/api/v1/github/workflow-grants");

    grants->allowButton()->activate();
    auto* panel = inPanel<GitHubAddWorkflowGrantPanel>(QStringLiteral("github-add-workflow-panel"));
    ASSERT_TRUE(panel);
    panel->repoField()->setText(QStringLiteral("acme"));
    panel->workflowField()->setText(QStringLiteral("deploy.YML"));
    panel->allowButton()->activate();
    test::drainEvents();
    EXPECT_EQ(panel->repoError(), QStringLiteral("Use owner/name, e.g. acme/api."));
    EXPECT_EQ(panel->workflowError(), QStringLiteral("Use the workflow file name, e.g. deploy.yml."));
    EXPECT_EQ(requests(path, "PUT"), 0);
    EXPECT_TRUE(openRoute());

    // A refusal keeps the panel open with what was typed.
    panel->repoField()->setText(QStringLiteral(" acme/api "));
    panel->workflowField()->setText(QStringLiteral("deploy.yml"));
    panel->unattendedSwitch()->toggle();
    backend->overrideRoute("PUT", path, devbackend::ScriptedAnswer::json(403, Json{{"detail", "Only admins can allow workflows."}}));
    Q_EMIT panel->workflowField()->submitted(panel->workflowField()->text());
    ASSERT_TRUE(test::pumpUntil([&] { return panel->saveError().has_value(); }));
    EXPECT_EQ(*panel->saveError(), QStringLiteral("Only admins can allow workflows."));
    EXPECT_FALSE(panel->isSaving());
    EXPECT_FALSE(panel->repoError());
    EXPECT_EQ(panel->repoField()->text(), QStringLiteral(" acme/api "));

    panel->allowButton()->activate();
    ASSERT_TRUE(test::pumpUntil([this] { return !openRoute(); }));
    const Json sent = lastBody(path, "PUT");
    EXPECT_EQ(sent["repo"], "acme/api");
    EXPECT_EQ(sent["workflow"], "deploy.yml");
    EXPECT_EQ(sent["unattended"], true);
    ASSERT_EQ(grants->grantRows().size(), 1);
    EXPECT_EQ(grants->grantRows()[0]->findChild<ThemedLabel*>(QStringLiteral("github-workflow-grant-mode"))->text(),
              QStringLiteral("Can run unattended"));
}

TEST_F(GitHubWorkspaceAppCardTest, GrantSwitchesFollowTheStoredGrantAndRemoveAsksFirst)
{
    seedApp(installationsWire({"acme"}));
    seedGrants(Json::parse(R"([{"id": "wg-1", "repo": "acme/api", "workflow": "deploy.yml", "unattended": false}])"));
    GitHubWorkspaceAppBody* body = shownBody();
    ASSERT_TRUE(body);
    GitHubWorkflowGrantsSection* grants = body->grantsSection();
    ASSERT_TRUE(test::pumpUntil([&] { return grants->grantRows().size() == 1
                                             && grants->grantRows()[0]->findChild<AppSwitch*>(); }));
    const QString put = QStringLiteral("/api/v1/github/workflow-grants");

    backend->overrideRoute("PUT", put, devbackend::ScriptedAnswer::json(500, Json{{"detail", "Try later."}}));
    grants->grantRows()[0]->findChild<AppSwitch*>()->activate();
    ASSERT_TRUE(waitForSnack());
    EXPECT_EQ(snack(), QStringLiteral("Could not update deploy.yml: Try later."));
    ASSERT_TRUE(test::pumpUntil([&] { return grants->grantRows()[0]->findChild<AppSwitch*>(); }));
    EXPECT_FALSE(grants->grantRows()[0]->findChild<AppSwitch*>()->value());

    grants->grantRows()[0]->findChild<AppSwitch*>()->activate();
    ASSERT_TRUE(test::pumpUntil([&] {
        AppSwitch* toggle = grants->grantRows()[0]->findChild<AppSwitch*>();
        return toggle && toggle->value();
    }));
    EXPECT_EQ(lastBody(put, "PUT")["unattended"], true);

    const QString del = QStringLiteral("/api/v1/github/workflow-grants/wg-1");
    // Dismissed: nothing is removed.
    grants->grantRows()[0]->findChild<AppButton*>(QStringLiteral("github-workflow-grant-remove"))->activate();
    ASSERT_TRUE(test::pumpUntil([this] { return openRoute() && openRoute()->content(); }));
    auto* message = openRoute()->content()->findChild<QLabel*>(QStringLiteral("adaptivePanelMessage"));
    ASSERT_TRUE(message);
    EXPECT_EQ(message->text(), QStringLiteral("Wendo will no longer be able to start this workflow in acme/api."));
    openRoute()->dismiss();
    ASSERT_TRUE(test::pumpUntil([this] { return !openRoute(); }));
    test::drainEvents();
    EXPECT_EQ(requests(del, "DELETE"), 0);

    grants->grantRows()[0]->findChild<AppButton*>(QStringLiteral("github-workflow-grant-remove"))->activate();
    ASSERT_TRUE(test::pumpUntil([this] { return openRoute() && openRoute()->content(); }));
    Q_EMIT openRoute()->content()->findChild<AppButton*>(QStringLiteral("confirmAccept"))->tapped();
    ASSERT_TRUE(test::pumpUntil([&] { return grants->grantRows().isEmpty(); }));
    EXPECT_EQ(requests(del, "DELETE"), 1);
    EXPECT_EQ(grants->statusText(), QStringLiteral("No workflows allowed yet."));
}

TEST_F(GitHubWorkspaceAppCardTest, AnotherWorkspaceGetsAFreshBody)
{
    seedApp(installationsWire({"acme"}));
    GitHubWorkspaceAppBody* body = shownBody();
    ASSERT_TRUE(body);
    body->setRepositoriesOpen(true);
    QPointer<GitHubWorkspaceAppBody> old(body);

    team = backend->createTeam(QStringLiteral("Beta"), QStringLiteral("company"), me.userId);
    seedApp(installationsWire({"beta-org"}));
    window->read(cardTestTeamProvider).setState(team);
    ASSERT_TRUE(card->body());
    EXPECT_EQ(card->body()->teamId(), team);
    EXPECT_FALSE(old) << "the first workspace's body is gone";
    EXPECT_FALSE(card->body()->repositoriesOpen());
    ASSERT_TRUE(test::pumpUntil([&] { return card->body()->installationRows().size() == 1; }));
    EXPECT_EQ(card->body()->installationRows()[0]->installation().accountLogin, QStringLiteral("beta-org"));

    // The personal space: nothing.
    window->read(cardTestTeamProvider).setState(QStringLiteral("t-personal"));
    EXPECT_FALSE(card->body());
}

} // namespace
} // namespace tolvik
