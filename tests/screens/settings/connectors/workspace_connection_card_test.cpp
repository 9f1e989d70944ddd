#include "screens/settings/connectors/workspace_connection_card.h"

#include "utils/async/spawn.h"
#include "utils/time/local_zone.h"
#include "widgets/panels/panel_route.h"
#include "widgets/ui/controls/app_button.h"

#include "support/ui/connectors_screen_fixture.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLocale>

namespace tolvik {
namespace {

const ConnectorProvider& cardProvider(const char* id)
{
    for (const ConnectorProvider& provider : connectorCatalog()) {
        if (provider.id == QLatin1String(id))
            return provider;
    }
    throw std::logic_error("no such provider");
}

WorkspaceConnection cardConnection(bool connected, QStringList parts, bool needsReconnect = false,
                                   std::optional<QString> label = QStringLiteral("Acme HQ"))
{
    WorkspaceConnection connection;
    connection.connected = connected;
    connection.needsReconnect = needsReconnect;
    connection.accountLabel = std::move(label);
    connection.connectedAt = QStringLiteral("2026-03-01T02:00:00Z");
    connection.parts = std::move(parts);
    return connection;
}

class WorkspaceConnectionCardTest : public ::testing::Test, protected test::ConnectorsScreenFixture
{
protected:
    WorkspaceConnectionCardTest()
    {
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
        setLocalTimeZoneForTesting(QTimeZone("America/New_York"));
        openFeature(AppFeature::vendorConnectors);
    }
    ~WorkspaceConnectionCardTest() override
    {
        delete card;
        test::drainEvents();
        setLocalTimeZoneForTesting(QTimeZone());
        QLocale::setDefault(QLocale::system());
    }

    WorkspaceConnectionCard& open(const char* provider = "slack")
    {
        delete card;
        const ConnectorProvider& shown = cardProvider(provider);
        card = new WorkspaceConnectionCard(*state, shown, *shown.workspaceVendor, &window.window);
        card->resize(700, 500);
        card->show();
        test::drainEvents();
        return *card;
    }
    WorkspaceConnectionSection* section() const { return card ? card->section() : nullptr; }
    // Opens the card and waits for its first read to land.
    WorkspaceConnectionSection& read(const char* provider = "slack")
    {
        open(provider);
        EXPECT_NE(section(), nullptr);
        EXPECT_TRUE(test::pumpUntil([&] { return section() && !section()->isRefreshing(); }));
        return *section();
    }

    PanelRoute* question() const
    {
        const QList<PanelRoute*> routes = PanelRoute::openRoutes(&window.window);
        return routes.isEmpty() ? nullptr : routes.last();
    }
    QString questionPart(const char* name) const
    {
        auto* label = question()->findChild<QLabel*>(QString::fromLatin1(name));
        return label ? label->text() : QString();
    }
    void answer(bool confirm)
    {
        ASSERT_TRUE(test::pumpUntil([&] { return question() != nullptr; }));
        auto* button = question()->findChild<AppButton*>(confirm ? QStringLiteral("confirmAccept")
                                                                 : QStringLiteral("confirmCancel"));
        ASSERT_NE(button, nullptr);
        Q_EMIT button->tapped();
    }

    WorkspaceConnectionCard* card = nullptr;
};

TEST_F(WorkspaceConnectionCardTest, ShowsOnlyForASharedWorkspaceWithTheFeatureAllowed)
{
    oauth.workspaces.insert(QStringLiteral("slack"), cardConnection(true, {QStringLiteral("sync")}));
    WorkspaceConnectionCard& shown = open();
    ASSERT_NE(shown.section(), nullptr);
    EXPECT_EQ(shown.section()->objectName(), QStringLiteral("workspace-connection-slack-t1"));
    EXPECT_EQ(shown.section()->headerTitle(), QStringLiteral("Slack for this workspace"));
    EXPECT_TRUE(shown.section()->hasAlphaTag());

    // A switch to another shared workspace starts a fresh section that reads again.
    QPointer<WorkspaceConnectionSection> first(shown.section());
    showWorkspace(test::screenWorkspace("t2"));
    test::drainEvents();
    ASSERT_NE(shown.section(), nullptr);
    EXPECT_EQ(shown.section()->objectName(), QStringLiteral("workspace-connection-slack-t2"));
    EXPECT_TRUE(first.isNull());

    showWorkspace(test::screenWorkspace("p1"));
    test::drainEvents();
    EXPECT_EQ(shown.section(), nullptr);
    ConnectionWorkspace nowhere = test::screenWorkspace();
    nowhere.shownWorkspaceId.reset();
    showWorkspace(nowhere);
    test::drainEvents();
    EXPECT_EQ(shown.section(), nullptr);

    // The feature closed on this build channel: nothing, whatever the workspace.
    showWorkspace(test::screenWorkspace("t1"));
    test::drainEvents();
    ASSERT_NE(shown.section(), nullptr);
    state->read(test::screenOpenFeaturesProvider).setState({});
    test::drainEvents();
    EXPECT_EQ(shown.section(), nullptr);
}

TEST_F(WorkspaceConnectionCardTest, FirstReadChecksThenShowsTheConnectionWithItsDate)
{
    oauth.workspaces.insert(QStringLiteral("linear"),
                            cardConnection(true, {QStringLiteral("sync"), QStringLiteral("teams")}));
    Completer<void> gate;
    oauth.workspaceGate = gate;
    open("linear");
    ASSERT_NE(section(), nullptr);
    EXPECT_TRUE(section()->isRefreshing());
    EXPECT_TRUE(section()->showsChecking());
    EXPECT_TRUE(section()->statusTitle().isEmpty());
    EXPECT_TRUE(section()->loadFailureText().isEmpty());
    EXPECT_EQ(section()->connectButton(), nullptr);

    gate.complete();
    ASSERT_TRUE(test::pumpUntil([&] { return !section()->isRefreshing(); }));
    EXPECT_FALSE(section()->showsChecking());
    EXPECT_EQ(section()->statusTitle(), QStringLiteral("Connected to Acme HQ"));
    // 02:00 UTC is still the evening before in New York.
    EXPECT_EQ(section()->statusSince(), QStringLiteral("Since Feb 28, 2026"));
    ASSERT_NE(section()->syncButton(), nullptr);
    ASSERT_NE(section()->disconnectButton(), nullptr);
    EXPECT_EQ(section()->connectButton(), nullptr);
    EXPECT_TRUE(section()->memberNote().isEmpty());
    EXPECT_TRUE(oauth.calls.contains(QStringLiteral("read linear t1")));
}

TEST_F(WorkspaceConnectionCardTest, ConnectionTextsWithoutALabelOrADate)
{
    WorkspaceConnection unlabelled = cardConnection(true, {}, false, std::nullopt);
    unlabelled.connectedAt = QStringLiteral("not a time");
    oauth.workspaces.insert(QStringLiteral("notion"), unlabelled);
    WorkspaceConnectionSection& shown = read("notion_mcp");
    EXPECT_EQ(shown.statusTitle(), QStringLiteral("Connected to Notion"));
    EXPECT_TRUE(shown.statusSince().isEmpty());
    // Without "sync" among the parts there is nothing to sync.
    EXPECT_EQ(shown.syncButton(), nullptr);
    EXPECT_NE(shown.disconnectButton(), nullptr);

    EXPECT_EQ(workspaceConnectionSince(std::nullopt), std::nullopt);
    EXPECT_EQ(workspaceVendorDescription(QStringLiteral("jira")), std::nullopt);
    EXPECT_EQ(workspaceVendorDisconnectNote(QStringLiteral("jira")), std::nullopt);
}

TEST_F(WorkspaceConnectionCardTest, FailedReadsSayWhatIsShownAndRetry)
{
    oauth.workspaceReadFails = true;
    WorkspaceConnectionSection& shown = read();
    EXPECT_TRUE(shown.hasFailed());
    EXPECT_EQ(shown.loadFailureText(), QStringLiteral("Couldn't check whether Slack is connected."));
    EXPECT_FALSE(shown.showsChecking());
    EXPECT_TRUE(shown.statusTitle().isEmpty());

    // Retry succeeds.
    oauth.workspaceReadFails = false;
    oauth.workspaces.insert(QStringLiteral("slack"), cardConnection(true, {QStringLiteral("sync")}));
    ASSERT_NE(shown.retryButton(), nullptr);
    Q_EMIT shown.retryButton()->tapped();
    ASSERT_TRUE(test::pumpUntil([&] { return !shown.isRefreshing() && !shown.hasFailed(); }));
    EXPECT_TRUE(shown.loadFailureText().isEmpty());
    EXPECT_EQ(shown.statusTitle(), QStringLiteral("Connected to Acme HQ"));

    // A later failure keeps what was seen, under its own line.
    oauth.workspaceReadFails = true;
    test::waitForTask(shown.refresh());
    EXPECT_EQ(shown.loadFailureText(), QStringLiteral("Couldn't refresh — showing what we saw last."));
    EXPECT_EQ(shown.statusTitle(), QStringLiteral("Connected to Acme HQ"));
    EXPECT_EQ(oauth.calls.filter(QStringLiteral("read slack")).size(), 3);
}

TEST_F(WorkspaceConnectionCardTest, StatesOfTheConnectionAndTheirButtons)
{
    struct Case
    {
        const char* name;
        WorkspaceConnection connection;
        bool admin;
        bool online;
        QString title;
        QString since;
        QString connect; // empty: none
        bool sync;
        bool disconnect;
    };
    const QStringList syncing{QStringLiteral("sync"), QStringLiteral("channels")};
    const QString date = QStringLiteral("Since Feb 28, 2026");
    const std::vector<Case> cases{
        {"needs reconnect", cardConnection(false, syncing, true), true, true,
         QStringLiteral("Slack stopped accepting this connection"), date, QStringLiteral("Reconnect"), false, true},
        {"not connected", cardConnection(false, syncing), true, true, QStringLiteral("Not connected"), QString(),
         QStringLiteral("Connect for this workspace"), false, false},
        {"member of a connected one", cardConnection(true, syncing), false, true,
         QStringLiteral("Connected to Acme HQ"), date, QString(), false, false},
        {"member of a disconnected one", cardConnection(false, syncing), false, true, QStringLiteral("Not connected"),
         QString(), QString(), false, false},
        {"offline admin", cardConnection(true, syncing), true, false, QStringLiteral("Connected to Acme HQ"), date,
         QString(), true, true},
        {"offline admin of a disconnected one", cardConnection(false, syncing), true, false,
         QStringLiteral("Not connected"), QString(), QStringLiteral("Connect for this workspace"), false, false},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        oauth.workspaces.insert(QStringLiteral("slack"), each.connection);
        setAdmin(each.admin);
        setOnline(each.online);
        WorkspaceConnectionSection& shown = read();
        EXPECT_EQ(shown.statusTitle(), each.title);
        EXPECT_EQ(shown.statusSince(), each.since);
        EXPECT_EQ(shown.connectButton() ? shown.connectButton()->label() : QString(), each.connect);
        EXPECT_EQ(shown.syncButton() != nullptr, each.sync);
        EXPECT_EQ(shown.disconnectButton() != nullptr, each.disconnect);
        for (AppButton* button : {shown.connectButton(), shown.syncButton(), shown.disconnectButton()}) {
            if (button) {
                EXPECT_EQ(button->interactionEnabled(), each.online) << button->label().toStdString();
            }
        }
        EXPECT_EQ(shown.memberNote(), each.admin ? QString()
                                                 : QStringLiteral("Only a workspace owner or admin can connect or "
                                                                  "disconnect it."));
    }
}

TEST_F(WorkspaceConnectionCardTest, TheListsFollowTheConnectionsParts)
{
    const auto parts = [](std::initializer_list<const char*> names) {
        QStringList list;
        for (const char* name : names)
            list << QString::fromLatin1(name);
        return list;
    };
    struct Case
    {
        QStringList parts;
        bool connected;
        QStringList lists;
    };
    const std::vector<Case> cases{
        {parts({"sync", "home", "teams"}), true, parts({"teams"})},
        {parts({"home"}), true, parts({"home"})},
        {parts({"sync", "channels"}), true, parts({"channels"})},
        {parts({"teams", "channels"}), true, parts({"teams", "channels"})},
        {parts({"sync", "teams"}), false, {}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.parts.join(QLatin1Char(',')).toStdString());
        oauth.workspaces.insert(QStringLiteral("linear"), cardConnection(each.connected, each.parts));
        WorkspaceConnectionSection& shown = read("linear");
        EXPECT_EQ(shown.listParts(), each.lists);
        EXPECT_EQ(shown.lists() != nullptr, !each.lists.isEmpty());
    }

    // The lists keep their own state through the section's rebuilds; other rights make new ones.
    WorkspaceConnectionSection& shown = *section();
    oauth.workspaces.insert(QStringLiteral("linear"), cardConnection(true, parts({"teams"})));
    test::waitForTask(shown.refresh());
    QPointer<QWidget> lists(shown.lists());
    ASSERT_FALSE(lists.isNull());
    setOnline(false);
    test::drainEvents();
    EXPECT_EQ(shown.lists(), lists.data());
    setAdmin(false);
    test::drainEvents();
    EXPECT_TRUE(lists.isNull());
    EXPECT_NE(shown.lists(), nullptr);
    // Disconnected: no lists.
    oauth.workspaces.insert(QStringLiteral("linear"), cardConnection(false, parts({"teams"})));
    test::waitForTask(shown.refresh());
    EXPECT_EQ(shown.lists(), nullptr);
}

TEST_F(WorkspaceConnectionCardTest, ConnectingSaysSoOnlyWhenTheVendorConnected)
{
    oauth.workspaces.insert(QStringLiteral("slack"), cardConnection(false, {QStringLiteral("sync")}));
    WorkspaceConnectionSection& shown = read();
    ASSERT_NE(shown.connectButton(), nullptr);

    // Held: busy and disabled, then connected with a snack bar.
    Completer<void> gate;
    oauth.connectWorkspaceGate = gate;
    oauth.connectedAs = cardConnection(true, {QStringLiteral("sync")});
    Q_EMIT shown.connectButton()->tapped();
    ASSERT_TRUE(test::pumpUntil([&] { return shown.isConnecting(); }));
    ASSERT_NE(shown.connectButton(), nullptr);
    EXPECT_TRUE(shown.connectButton()->isLoading());
    EXPECT_FALSE(shown.connectButton()->interactionEnabled());
    gate.complete();
    EXPECT_TRUE(snackSays(QStringLiteral("Slack connected for this workspace")));
    ASSERT_TRUE(test::pumpUntil([&] { return !shown.isConnecting(); }));
    EXPECT_EQ(shown.statusTitle(), QStringLiteral("Connected to Acme HQ"));
    EXPECT_EQ(shown.connectButton(), nullptr);
    EXPECT_EQ(oauth.calls.filter(QStringLiteral("connect slack t1")).size(), 1);
}

TEST_F(WorkspaceConnectionCardTest, AnAbandonedOrFailedConnectEnablesTheButtonAgain)
{
    oauth.workspaces.insert(QStringLiteral("slack"), cardConnection(false, {}));
    WorkspaceConnectionSection& shown = read();
    oauth.connectWorkspaceAnswer = false;
    test::waitForTask(shown.connectVendor());
    test::drainEvents();
    EXPECT_TRUE(window.snacks->currentText().isEmpty());
    ASSERT_NE(shown.connectButton(), nullptr);
    EXPECT_TRUE(shown.connectButton()->interactionEnabled());
    EXPECT_FALSE(shown.connectButton()->isLoading());

    oauth.connectWorkspaceFailure = std::make_exception_ptr(
        BackendApiException(502, QStringLiteral("no_url"), QStringLiteral("No sign-in page came back. Try again.")));
    test::waitForTask(shown.connectVendor());
    EXPECT_TRUE(snackSays(QStringLiteral("No sign-in page came back. Try again.")));
    EXPECT_FALSE(shown.isConnecting());
    EXPECT_EQ(shown.statusTitle(), QStringLiteral("Not connected"));
}

TEST_F(WorkspaceConnectionCardTest, SyncShowsTheBackendsAnswerOrItsFailure)
{
    oauth.workspaces.insert(QStringLiteral("slack"), cardConnection(true, {QStringLiteral("sync")}));
    WorkspaceConnectionSection& shown = read();
    Completer<void> gate;
    oauth.syncGate = gate;
    oauth.syncAnswer = QStringLiteral("Syncing 4 channels");
    Q_EMIT shown.syncButton()->tapped();
    ASSERT_TRUE(test::pumpUntil([&] { return shown.isSyncing(); }));
    EXPECT_TRUE(shown.syncButton()->isLoading());
    EXPECT_FALSE(shown.syncButton()->interactionEnabled());
    gate.complete();
    EXPECT_TRUE(snackSays(QStringLiteral("Syncing 4 channels")));
    ASSERT_TRUE(test::pumpUntil([&] { return !shown.isSyncing(); }));
    EXPECT_TRUE(shown.syncButton()->interactionEnabled());

    oauth.workspaceWriteFailure =
        std::make_exception_ptr(BackendApiException(409, QStringLiteral("conflict"), QStringLiteral("A sync is running.")));
    test::waitForTask(shown.sync());
    EXPECT_TRUE(snackSays(QStringLiteral("A sync is running.")));
    EXPECT_FALSE(shown.isSyncing());
}

TEST_F(WorkspaceConnectionCardTest, DisconnectAsksWithTheVendorsNoteThenShowsNotConnected)
{
    oauth.workspaces.insert(QStringLiteral("slack"), cardConnection(true, {QStringLiteral("sync")}));
    WorkspaceConnectionSection& shown = read();
    Q_EMIT shown.disconnectButton()->tapped();
    ASSERT_TRUE(test::pumpUntil([&] { return question() != nullptr; }));
    EXPECT_EQ(questionPart("adaptivePanelMessage"),
              QStringLiteral("The app stays in Slack until an admin removes it there. Only an owner or admin can "
                             "connect it again."));
    EXPECT_EQ(questionPart("adaptivePanelTitle"), QStringLiteral("Disconnect Slack from Acme?"));
    answer(true);
    ASSERT_TRUE(test::pumpUntil([&] { return shown.statusTitle() == QStringLiteral("Not connected"); }));
    EXPECT_TRUE(oauth.calls.contains(QStringLiteral("disconnect slack t1")));
    EXPECT_NE(shown.connectButton(), nullptr);

    // An unnamed workspace is "this workspace".
    ConnectionWorkspace unnamed = test::screenWorkspace();
    unnamed.names.insert(QStringLiteral("t1"), QString());
    showWorkspace(unnamed);
    EXPECT_EQ(shown.disconnectTitle(), QStringLiteral("Disconnect Slack from this workspace?"));
}

TEST_F(WorkspaceConnectionCardTest, ARefusedDisconnectKeepsTheConnectionAndSaysWhy)
{
    oauth.workspaces.insert(QStringLiteral("linear"), cardConnection(true, {QStringLiteral("teams")}));
    WorkspaceConnectionSection& shown = read("linear");
    EXPECT_EQ(shown.disconnectMessage(), QStringLiteral("Tasks already brought in stay, and stop following their "
                                                        "Linear issues. Only an owner or admin can connect it again."));
    oauth.workspaceWriteFailure =
        std::make_exception_ptr(BackendApiException(403, QStringLiteral("forbidden"), QStringLiteral("Owners only.")));
    spawn(shown.askDisconnect(), "test");
    answer(true);
    EXPECT_TRUE(snackSays(QStringLiteral("Owners only.")));
    EXPECT_EQ(shown.statusTitle(), QStringLiteral("Connected to Acme HQ"));
}

} // namespace
} // namespace tolvik
