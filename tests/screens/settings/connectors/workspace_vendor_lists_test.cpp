#include "screens/settings/connectors/workspace_vendor_lists.h"

#include "models/chat/rooms/chat_room.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/state/failed_read_retry.h"
#include "services/backend/backend_api_exception.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/app_menu_item.h"
#include "widgets/menus/menu_row.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/panel_route.h"
#include "widgets/pickers/option_picker.h"
#include "widgets/settings/settings_notes.h"
#include "widgets/tasks/links/task_link_picker.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/motion/app_spinner.h"

#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/ui/connectors_screen_fixture.h"
#include "support/wait_for_task.h"
#include "utils/async/spawn.h"

#include <gtest/gtest.h>

#include <QLabel>

namespace tolvik {
namespace {

const Provider<ValueNotifier<QList<ChatRoom>>> vendorListsTestRooms{
    "vendorListsTestRooms", [](StateContainer&) { return std::make_unique<ValueNotifier<QList<ChatRoom>>>(QList<ChatRoom>{}); }};
const Provider<ValueNotifier<SubTeamsState>> vendorListsTestGroups{
    "vendorListsTestGroups", [](StateContainer&) { return std::make_unique<ValueNotifier<SubTeamsState>>(SubTeamsState{}); }};

std::vector<ProviderOverride> vendorListsOverrides()
{
    std::vector<ProviderOverride> overrides;
    overrides.push_back(allRoomsProvider.overrideWith([](Watch& w) { return w.watch(vendorListsTestRooms); }));
    overrides.push_back(workspaceListGroupsProvider.overrideWith([](Watch& w) { return w.watch(vendorListsTestGroups); }));
    return overrides;
}

WorkspaceVendorTeam vendorTeam(const char* id, const char* name, const char* key = nullptr,
                               std::optional<QString> group = std::nullopt, bool home = false)
{
    WorkspaceVendorTeam team;
    team.id = QString::fromLatin1(id);
    if (name)
        team.name = QString::fromLatin1(name);
    if (key)
        team.key = QString::fromLatin1(key);
    team.groupId = std::move(group);
    team.home = home;
    return team;
}

WorkspaceVendorChannel vendorChannel(const char* id, const char* name, std::optional<QString> room = std::nullopt)
{
    WorkspaceVendorChannel channel;
    channel.id = QString::fromLatin1(id);
    channel.name = QString::fromLatin1(name);
    channel.roomId = std::move(room);
    return channel;
}

ChatRoom vendorListsRoom(const char* id, const char* name, const char* team = "t1")
{
    ChatRoom room;
    room.id = QString::fromLatin1(id);
    room.name = QString::fromLatin1(name);
    room.type = ChatRoomType::group;
    room.teamId = QString::fromLatin1(team);
    return room;
}

Team vendorListsGroup(const char* id, const char* name)
{
    Team group;
    group.id = QString::fromLatin1(id);
    group.name = QString::fromLatin1(name);
    return group;
}

bool vendorListShows(const QWidget* widget, const QWidget* top)
{
    return widget && widget->isVisibleTo(top);
}

struct VendorListsTest : test::ConnectorsScreenFixture, ::testing::Test
{
    VendorListsTest() : test::ConnectorsScreenFixture({QStringLiteral("gmail")}, vendorListsOverrides()) {}
    ~VendorListsTest() override
    {
        for (PanelRoute* route : PanelRoute::openRoutes(&window.window))
            route->dismiss();
        delete shown;
        test::drainEvents();
    }

    template <typename List>
    List& show(List* list)
    {
        shown = list;
        list->setParent(&window.window);
        list->resize(640, 600);
        list->show();
        test::drainEvents();
        return *list;
    }

    void setTeams(QList<WorkspaceVendorTeam> teams, const char* workspace = "t1")
    {
        oauth.vendorTeams[QStringLiteral("linear")] = {QStringLiteral("linear"), QString::fromLatin1(workspace), std::move(teams)};
    }
    void setChannels(QList<WorkspaceVendorChannel> channels)
    {
        oauth.vendorChannels[QStringLiteral("slack")] = {QStringLiteral("slack"), QStringLiteral("t1"), std::move(channels)};
    }
    void setRooms(QList<ChatRoom> rooms) { state->read(vendorListsTestRooms).setState(std::move(rooms)); }
    void setGroups(bool loading, QList<Team> groups)
    {
        state->read(vendorListsTestGroups).setState(SubTeamsState{loading, std::move(groups), std::nullopt});
    }

    WorkspaceTeamsList& teamsList(bool canChange = true)
    {
        return show(new WorkspaceTeamsList(*state, QStringLiteral("linear"), QStringLiteral("Linear"), canChange));
    }
    WorkspaceChannelsList& channelsList(bool canChange = true)
    {
        MirrorRoomMaker maker = [this](QString name) -> QCoro::Task<QString> {
            made << name;
            const QString id = QStringLiteral("made-") + QString::number(made.size());
            QList<ChatRoom> rooms = state->read(vendorListsTestRooms).state();
            ChatRoom room = vendorListsRoom("", nullptr);
            room.id = id;
            room.name = name;
            rooms.append(room);
            setRooms(rooms);
            co_return id;
        };
        return show(new WorkspaceChannelsList(*state, QStringLiteral("slack"), QStringLiteral("Slack"), canChange,
                                              nullptr, std::move(maker)));
    }

    // Opens the picker's menu and chooses the option shown with that name.
    static void choose(OptionPicker* picker, const QString& name)
    {
        ASSERT_NE(picker, nullptr);
        ASSERT_NE(picker->menu(), nullptr);
        picker->menu()->open();
        MenuRow* chosen = nullptr;
        for (QWidget* row : picker->menu()->rows()) {
            if (row->objectName() == QStringLiteral("optionPicker.row.") + name)
                chosen = qobject_cast<MenuRow*>(row);
        }
        ASSERT_NE(chosen, nullptr) << name.toStdString();
        chosen->activate();
    }

    // The write or read ended and the rows it added are shown.
    bool settled(WorkspaceListState* list, const QString& item)
    {
        const bool ended = test::pumpUntil([&] { return !list->busy(item) && !list->loading(); });
        test::drainEvents();
        return ended;
    }

    QWidget* shown = nullptr;
    QStringList made;
};

TEST(VendorListsRulesTest, OnlyTheEntryOfTheActiveWorkspaceCounts)
{
    ConnectorsState state;
    state.workspaceTeams.insert(QStringLiteral("linear"),
                                {QStringLiteral("linear"), QStringLiteral("t1"), {vendorTeam("a", "A")}});
    state.workspaceChannels.insert(QStringLiteral("slack"),
                                   {QStringLiteral("slack"), QStringLiteral("t2"), {vendorChannel("c", "general")}});

    EXPECT_EQ(workspaceVendorTeamsFor(state, QStringLiteral("linear"), QStringLiteral("t1"))->size(), 1);
    EXPECT_FALSE(workspaceVendorTeamsFor(state, QStringLiteral("linear"), QStringLiteral("t2")));
    EXPECT_FALSE(workspaceVendorTeamsFor(state, QStringLiteral("linear"), std::nullopt));
    EXPECT_FALSE(workspaceVendorTeamsFor(state, QStringLiteral("notion"), QStringLiteral("t1")));
    EXPECT_FALSE(workspaceVendorChannelsFor(state, QStringLiteral("slack"), QStringLiteral("t1")));
    EXPECT_TRUE(workspaceVendorChannelsFor(state, QStringLiteral("slack"), QStringLiteral("t2")));
}

TEST(VendorListsRulesTest, RoomPickerChoicesFollowTheSearchAndTheChannelsOwnRoom)
{
    const QList<OfferedRoom> rooms{{QStringLiteral("r1"), QStringLiteral("Design"), std::nullopt},
                                   {QStringLiteral("r2"), QStringLiteral("design"), std::nullopt},
                                   {QStringLiteral("r3"), QStringLiteral("Marketing"), QStringLiteral("#mkt")}};
    struct Case
    {
        const char* what;
        std::optional<QString> mirroredInto;
        QString search;
        QStringList ids;
    };
    const QList<Case> cases{
        {"everything without a search", std::nullopt, QString(), {"none", "__new__", "r1", "r2", "r3"}},
        {"trimmed, without regard to case", std::nullopt, QStringLiteral("  DES "), {"none", "__new__", "r1", "r2"}},
        {"a search outside the channel's name hides New", std::nullopt, QStringLiteral("mark"), {"none", "r3"}},
        {"mirrored into a room of exactly its name: never New", QStringLiteral("r2"), QString(), {"none", "r1", "r2", "r3"}},
        {"a room of another spelling still offers New", QStringLiteral("r1"), QStringLiteral("sig"), {"none", "__new__", "r1", "r2"}},
        {"a room not offered still offers New", QStringLiteral("gone"), QString(), {"none", "__new__", "r1", "r2", "r3"}},
    };
    for (const Case& c : cases) {
        const QList<TaskLinkOption> options
            = ChannelRoomChoices::forSearch(vendorChannel("C1", "design", c.mirroredInto), rooms, c.search);
        QStringList ids;
        for (const TaskLinkOption& option : options)
            ids << option.id;
        EXPECT_EQ(ids, c.ids) << c.what;
    }

    const QList<TaskLinkOption> all = ChannelRoomChoices::forSearch(vendorChannel("C1", "design"), rooms, QString());
    EXPECT_EQ(all[0].title, QStringLiteral("Not mirrored"));
    EXPECT_EQ(all[1].title, QStringLiteral("design"));
    EXPECT_EQ(all[1].badge, QStringLiteral("New"));
    EXPECT_NE(all[1].icon, 0u);
    EXPECT_FALSE(all[2].vendorMark);
    EXPECT_EQ(all[4].vendorMark, std::optional<QString>(QStringLiteral("slack")));
    EXPECT_EQ(all[4].detail, std::optional<QString>(QStringLiteral("#mkt")));

    EXPECT_EQ(ChannelRoomChoices::label(vendorChannel("C1", "design"), rooms), QStringLiteral("Not mirrored"));
    EXPECT_EQ(ChannelRoomChoices::label(vendorChannel("C1", "design", QStringLiteral("r3")), rooms), QStringLiteral("Marketing"));
    EXPECT_EQ(ChannelRoomChoices::label(vendorChannel("C1", "design", QStringLiteral("elsewhere")), rooms),
              QStringLiteral("A room you are not in"));
}

TEST_F(VendorListsTest, OfferedRoomsArePlainRoomsOfTheActiveWorkspaceByName)
{
    ChatRoom thread = vendorListsRoom("thread", "A thread");
    thread.parentRoomId = QStringLiteral("r1");
    ChatRoom direct = vendorListsRoom("dm", "Ada");
    direct.type = ChatRoomType::direct;
    ChatRoom task = vendorListsRoom("task", "Task room");
    task.taskId = QStringLiteral("task-1");
    ChatRoom mirrored = vendorListsRoom("mirrored", "alpha");
    RoomMirror mirror;
    mirror.reference = QStringLiteral("#alpha");
    mirrored.mirror = mirror;
    setRooms({vendorListsRoom("r1", "Zeta"), thread, direct, task, vendorListsRoom("other", "Beta", "t2"), mirrored,
              vendorListsRoom("r2", "beta")});

    const QList<OfferedRoom> rooms = workspaceRooms(*state);
    QStringList names;
    for (const OfferedRoom& room : rooms)
        names << room.name;
    EXPECT_EQ(names, (QStringList{"alpha", "beta", "Zeta"}));
    EXPECT_EQ(rooms[0].mirrorReference, std::optional<QString>(QStringLiteral("#alpha")));
}

TEST_F(VendorListsTest, AnEntryOfAnotherWorkspaceShowsLoadingUntilTheActiveOnesReadLands)
{
    // The holder still holds the workspace left behind while "t1" is active.
    connectors().setOwner(QStringLiteral("u1"), QStringLiteral("t2"));
    setTeams({vendorTeam("lin-eng", "Engineering", "ENG")}, "t2");
    test::waitForTask(connectors().loadWorkspaceTeams(QStringLiteral("linear")));
    ASSERT_EQ(connectors().state().workspaceTeams.value(QStringLiteral("linear")).teamId, QStringLiteral("t2"));

    Completer<void> gate;
    oauth.vendorReadGate = gate;
    WorkspaceTeamsList& list = teamsList();
    auto* loading = list.frame()->loadingLine()->findChild<QLabel*>(QStringLiteral("workspace-list-loading-text"));
    ASSERT_NE(loading, nullptr);
    EXPECT_EQ(loading->text(), QStringLiteral("Loading teams…"));
    EXPECT_TRUE(vendorListShows(list.frame()->loadingLine(), &list));
    EXPECT_FALSE(vendorListShows(list.frame()->rowsBlock(), &list));
    EXPECT_FALSE(vendorListShows(list.frame()->emptyLabel(), &list));

    connectors().setOwner(QStringLiteral("u1"), QStringLiteral("t1"));
    setTeams({vendorTeam("lin-eng", "Engineering", "ENG")});
    gate.complete();
    test::waitForTask(connectors().loadWorkspaceTeams(QStringLiteral("linear")));
    test::drainEvents();
    EXPECT_FALSE(vendorListShows(list.frame()->loadingLine(), &list));
    ASSERT_TRUE(vendorListShows(list.frame()->rowsBlock(), &list));
    ASSERT_NE(list.teamRow(QStringLiteral("lin-eng")), nullptr);
    EXPECT_EQ(list.teamRow(QStringLiteral("lin-eng"))->title(), QStringLiteral("Engineering"));
    EXPECT_EQ(list.teamRow(QStringLiteral("lin-eng"))->subtitle(), QStringLiteral("ENG"));
}

TEST_F(VendorListsTest, AnEmptyTeamsAnswerShowsOnlyTheEmptyTextAndEmptyPagesKeepTheHomeRow)
{
    setTeams({});
    WorkspaceTeamsList& list = teamsList();
    ASSERT_TRUE(settled(list.listState(), QString()));
    test::drainEvents();
    EXPECT_TRUE(vendorListShows(list.frame()->emptyLabel(), &list));
    EXPECT_EQ(list.frame()->emptyLabel()->text(), QStringLiteral("Linear shows no public team to bring in."));
    EXPECT_FALSE(vendorListShows(list.homeRow(), &list));
    EXPECT_FALSE(vendorListShows(list.frame()->loadingLine(), &list));
    delete shown;

    auto& pages = show(new WorkspaceDocumentsHome(*state, QStringLiteral("linear"), QStringLiteral("Notion"), true));
    ASSERT_TRUE(settled(pages.listState(), QString()));
    test::drainEvents();
    EXPECT_TRUE(vendorListShows(pages.homeRow(), &pages));
    EXPECT_EQ(pages.homeRow()->row()->title(), QStringLiteral("New documents"));
    EXPECT_EQ(pages.frame()->emptyLabel()->text(), QStringLiteral("No pages yet. They appear once the first read finishes."));
    EXPECT_TRUE(vendorListShows(pages.frame()->emptyLabel(), &pages));
    EXPECT_EQ(pages.homeRow()->picker()->shownText(), QStringLiteral("None"));
    EXPECT_TRUE(pages.homeRow()->picker()->accessibleText().startsWith(QStringLiteral("Page new documents are created under")));
}

TEST_F(VendorListsTest, ATeamsGroupReadsGroupUntilTheGroupsLoadThenARemovedGroup)
{
    setGroups(true, {});
    setTeams({vendorTeam("gone", "Support", nullptr, QStringLiteral("g-deleted")),
              vendorTeam("filed", nullptr, "OPS", QStringLiteral("g1")), vendorTeam("loose", nullptr, nullptr)});
    WorkspaceTeamsList& list = teamsList();
    ASSERT_TRUE(settled(list.listState(), QString()));
    test::drainEvents();
    EXPECT_EQ(list.teamPicker(QStringLiteral("gone"))->shownText(), QStringLiteral("Group"));

    setGroups(false, {vendorListsGroup("g1", "Design")});
    test::drainEvents();
    EXPECT_EQ(list.teamPicker(QStringLiteral("gone"))->shownText(), QStringLiteral("A removed group"));
    EXPECT_EQ(list.teamPicker(QStringLiteral("filed"))->shownText(), QStringLiteral("Design"));
    EXPECT_EQ(list.teamPicker(QStringLiteral("loose"))->shownText(), QStringLiteral("Workspace"));
    // The display name falls back to the key, then the id; a key alone is no second line.
    EXPECT_EQ(list.teamRow(QStringLiteral("filed"))->title(), QStringLiteral("OPS"));
    EXPECT_EQ(list.teamRow(QStringLiteral("filed"))->subtitle(), QString());
    EXPECT_EQ(list.teamRow(QStringLiteral("loose"))->title(), QStringLiteral("loose"));
    EXPECT_EQ(list.teamPicker(QStringLiteral("gone"))->accessibleText(), QStringLiteral("Where Support is filed: A removed group"));
}

TEST_F(VendorListsTest, WorkspaceSendsNoGroupAndNotSetSendsNoHomeTeam)
{
    setGroups(false, {vendorListsGroup("g1", "Design")});
    setTeams({vendorTeam("lin-eng", "Engineering", "ENG", QStringLiteral("g1"), true),
              vendorTeam("lin-ops", "Operations", "OPS")});
    WorkspaceTeamsList& list = teamsList();
    ASSERT_TRUE(settled(list.listState(), QString()));
    EXPECT_EQ(list.homeRow()->picker()->shownText(), QStringLiteral("Engineering"));
    EXPECT_EQ(list.homeRow()->row()->title(), QStringLiteral("New tasks go to"));

    Completer<void> gate;
    oauth.vendorWriteGate = gate;
    choose(list.teamPicker(QStringLiteral("lin-eng")), QStringLiteral("Workspace"));
    ASSERT_TRUE(test::pumpUntil([&] { return list.listState()->busy(QStringLiteral("lin-eng")); }));
    // Shown at once, and the row waits for the answer.
    EXPECT_EQ(list.teamPicker(QStringLiteral("lin-eng"))->shownText(), QStringLiteral("Workspace"));
    EXPECT_TRUE(list.teamRow(QStringLiteral("lin-eng"))->spinner()->isVisibleTo(&list));
    EXPECT_FALSE(list.teamRow(QStringLiteral("lin-ops"))->spinner()->isVisibleTo(&list));
    gate.complete();
    ASSERT_TRUE(settled(list.listState(), QStringLiteral("lin-eng")));
    EXPECT_TRUE(oauth.calls.contains(QStringLiteral("file lin-eng none")));
    EXPECT_TRUE(snackSays(QStringLiteral("Team filed")));

    choose(list.teamPicker(QStringLiteral("lin-ops")), QStringLiteral("Design"));
    ASSERT_TRUE(test::pumpUntil([&] { return oauth.calls.contains(QStringLiteral("file lin-ops g1")); }));
    ASSERT_TRUE(settled(list.listState(), QStringLiteral("lin-ops")));

    choose(list.homeRow()->picker(), QStringLiteral("Not set"));
    ASSERT_TRUE(test::pumpUntil([&] { return oauth.calls.contains(QStringLiteral("home none")); }));
    ASSERT_TRUE(settled(list.listState(), QString()));
    EXPECT_EQ(list.homeRow()->picker()->shownText(), QStringLiteral("Not set"));
    EXPECT_TRUE(snackSays(QStringLiteral("Home set")));

    choose(list.homeRow()->picker(), QStringLiteral("Operations"));
    ASSERT_TRUE(test::pumpUntil([&] { return oauth.calls.contains(QStringLiteral("home lin-ops")); }));
}

TEST_F(VendorListsTest, ARefusedWriteKeepsThePreviousChoiceWithItsNoteUntilDismissed)
{
    setGroups(false, {vendorListsGroup("g1", "Design")});
    setTeams({vendorTeam("lin-eng", "Engineering", "ENG")});
    oauth.refuseVendorWrite = {QStringLiteral("lin-eng"), QStringLiteral("home")};
    WorkspaceTeamsList& list = teamsList();
    ASSERT_TRUE(settled(list.listState(), QString()));

    choose(list.teamPicker(QStringLiteral("lin-eng")), QStringLiteral("Design"));
    ASSERT_TRUE(test::pumpUntil([&] { return list.listState()->refusal(QStringLiteral("lin-eng")).has_value(); }));
    test::drainEvents();
    EXPECT_EQ(list.teamPicker(QStringLiteral("lin-eng"))->shownText(), QStringLiteral("Workspace"));
    SettingsFailureNote* note = list.teamRow(QStringLiteral("lin-eng"))->refusalNote();
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->note()->text().contains(QStringLiteral("Only an owner or admin can change this.")));
    // Another row's refusal is its own.
    choose(list.homeRow()->picker(), QStringLiteral("Engineering"));
    ASSERT_TRUE(test::pumpUntil([&] { return list.listState()->refusal(QString()).has_value(); }));
    EXPECT_EQ(list.homeRow()->picker()->shownText(), QStringLiteral("Not set"));
    EXPECT_NE(list.homeRow()->row()->refusalNote(), nullptr);

    Q_EMIT note->dismissButton()->tapped();
    test::drainEvents();
    EXPECT_EQ(list.teamRow(QStringLiteral("lin-eng"))->refusalNote(), nullptr);
    EXPECT_NE(list.homeRow()->row()->refusalNote(), nullptr);

    // The next write of the item drops the old refusal too.
    oauth.refuseVendorWrite.clear();
    choose(list.homeRow()->picker(), QStringLiteral("Engineering"));
    ASSERT_TRUE(test::pumpUntil([&] { return list.homeRow()->row()->refusalNote() == nullptr; }));
    ASSERT_TRUE(settled(list.listState(), QString()));
    EXPECT_EQ(list.homeRow()->picker()->shownText(), QStringLiteral("Engineering"));
}

TEST_F(VendorListsTest, AFailedFirstReadNamesTheErrorAndRetryReadsAgain)
{
    oauth.vendorReadFails = true;
    setTeams({vendorTeam("lin-eng", "Engineering", "ENG")});
    WorkspaceTeamsList& list = teamsList();
    ASSERT_TRUE(settled(list.listState(), QString()));
    ASSERT_NE(list.frame()->loadFailure(), nullptr);
    EXPECT_EQ(list.frame()->loadFailure()->note()->text(), QStringLiteral("Couldn't load Linear's teams. Vendor unreachable"));
    EXPECT_FALSE(vendorListShows(list.frame()->loadingLine(), &list));
    EXPECT_FALSE(vendorListShows(list.frame()->emptyLabel(), &list));

    oauth.vendorReadFails = false;
    Completer<void> gate;
    oauth.vendorReadGate = gate;
    ASSERT_NE(list.frame()->loadFailure()->retryButton(), nullptr);
    Q_EMIT list.frame()->loadFailure()->retryButton()->tapped();
    ASSERT_TRUE(test::pumpUntil([&] { return list.listState()->loading(); }));
    // Retrying clears the failure and shows the loading line again.
    EXPECT_EQ(list.frame()->loadFailure(), nullptr);
    EXPECT_TRUE(vendorListShows(list.frame()->loadingLine(), &list));
    gate.complete();
    ASSERT_TRUE(settled(list.listState(), QString()));
    EXPECT_TRUE(vendorListShows(list.teamRow(QStringLiteral("lin-eng")), &list));
}

TEST(VendorListStateTest, AFailedReadThatMayPassIsReadAgainByItselfWhileShownAndARefusalWaitsForRetry)
{
    test::FakeClock clock;
    QWidget owner;
    owner.show();
    WorkspaceListState list(&owner, &clock);
    int reads = 0;
    std::optional<BackendApiException> failWith;
    failWith.emplace(503, QStringLiteral("busy"), QStringLiteral("Vendor busy"));
    const auto read = [&]() -> QCoro::Task<void> {
        ++reads;
        if (failWith)
            throw *failWith;
        co_return;
    };
    test::waitForTask(list.load(read));
    ASSERT_TRUE(list.loadError());
    clock.advanceMs(FailedReadRetry::kFirstWaitMs - 1);
    EXPECT_EQ(reads, 1);
    failWith.reset();
    clock.advanceMs(1);
    ASSERT_TRUE(test::pumpUntil([&] { return !list.loading() && !list.loadError(); })) << "read again without Retry";
    EXPECT_EQ(reads, 2);

    // A refusal will not pass by itself, and a hidden list reads nothing.
    failWith.emplace(403, QStringLiteral("forbidden"), QStringLiteral("No"));
    test::waitForTask(list.load(read));
    clock.advanceMs(FailedReadRetry::kLongestWaitMs);
    test::drainEvents();
    EXPECT_EQ(reads, 3);
    failWith.emplace(502, QStringLiteral("bad_gateway"), QStringLiteral("Down"));
    test::waitForTask(list.load(read));
    owner.hide();
    clock.advanceMs(FailedReadRetry::kLongestWaitMs);
    test::drainEvents();
    EXPECT_EQ(reads, 4);
    EXPECT_TRUE(list.loadError());
}

TEST_F(VendorListsTest, AFailedReadOverAnEarlierListKeepsItsRows)
{
    setTeams({vendorTeam("lin-eng", "Engineering", "ENG")});
    test::waitForTask(connectors().loadWorkspaceTeams(QStringLiteral("linear")));
    oauth.vendorReadFails = true;
    WorkspaceTeamsList& list = teamsList();
    ASSERT_TRUE(settled(list.listState(), QString()));
    ASSERT_NE(list.frame()->loadFailure(), nullptr);
    EXPECT_EQ(list.frame()->loadFailure()->note()->text(),
              QStringLiteral("Couldn't refresh the teams — showing what we saw last."));
    EXPECT_TRUE(vendorListShows(list.teamRow(QStringLiteral("lin-eng")), &list));
    EXPECT_TRUE(vendorListShows(list.homeRow(), &list));
}

TEST_F(VendorListsTest, AMemberSeesEveryChoiceButOpensNoPickerAndOfflineDisablesThem)
{
    setTeams({vendorTeam("lin-eng", "Engineering", "ENG")});
    setChannels({vendorChannel("C1", "general")});
    WorkspaceTeamsList& teams = teamsList(false);
    ASSERT_TRUE(settled(teams.listState(), QString()));
    EXPECT_EQ(teams.teamPicker(QStringLiteral("lin-eng"))->menu(), nullptr);
    EXPECT_EQ(teams.homeRow()->picker()->menu(), nullptr);
    EXPECT_EQ(teams.teamPicker(QStringLiteral("lin-eng"))->shownText(), QStringLiteral("Workspace"));
    delete shown;

    WorkspaceChannelsList& member = channelsList(false);
    ASSERT_TRUE(settled(member.listState(), QString()));
    EXPECT_FALSE(member.roomChoice(QStringLiteral("C1"))->opens());
    test::waitForTask(member.roomChoice(QStringLiteral("C1"))->open());
    EXPECT_TRUE(PanelRoute::openRoutes(&window.window).isEmpty());
    test::waitForTask(member.choose(QStringLiteral("C1"), QStringLiteral("__new__")));
    EXPECT_TRUE(made.isEmpty());
    delete shown;

    WorkspaceChannelsList& admin = channelsList(true);
    ASSERT_TRUE(settled(admin.listState(), QString()));
    EXPECT_TRUE(admin.roomChoice(QStringLiteral("C1"))->opens());
    setOnline(false);
    test::drainEvents();
    EXPECT_FALSE(admin.roomChoice(QStringLiteral("C1"))->opens());
}

TEST_F(VendorListsTest, ChoosingNewCreatesARoomOfTheChannelsNameAndMirrorsIntoIt)
{
    setRooms({vendorListsRoom("r1", "Design")});
    setChannels({vendorChannel("C1", "general"), vendorChannel("C2", "design", QStringLiteral("r1"))});
    WorkspaceChannelsList& list = channelsList();
    ASSERT_TRUE(settled(list.listState(), QString()));
    ASSERT_NE(list.channelRow(QStringLiteral("C1")), nullptr);
    EXPECT_EQ(list.channelRow(QStringLiteral("C1"))->title(), QStringLiteral("#general"));
    EXPECT_EQ(list.roomChoice(QStringLiteral("C1"))->trigger()->label(), QStringLiteral("Not mirrored"));
    EXPECT_EQ(list.roomChoice(QStringLiteral("C2"))->trigger()->label(), QStringLiteral("Design"));
    EXPECT_EQ(list.roomChoice(QStringLiteral("C1"))->trigger()->accessibleName(), QStringLiteral("Room for #general"));

    // Through the picker: its title, the current choice and a pick that closes it.
    spawn(list.roomChoice(QStringLiteral("C1"))->open(), "test room picker");
    TaskLinkPickerBody* body = nullptr;
    ASSERT_TRUE(test::pumpUntil([&] {
        for (PanelRoute* route : PanelRoute::openRoutes(&window.window))
            if (auto* panel = dynamic_cast<AdaptivePanel*>(route->content()))
                body = dynamic_cast<TaskLinkPickerBody*>(panel->bodyWidget());
        return body && !body->searching() && !body->shownOptions().isEmpty();
    }));
    EXPECT_EQ(body->titleText(), QStringLiteral("Room for #general"));
    EXPECT_TRUE(body->isLinked(QStringLiteral("none")));
    body->pick(QStringLiteral("__new__"));
    ASSERT_TRUE(test::pumpUntil([&] { return PanelRoute::openRoutes(&window.window).isEmpty(); }));

    ASSERT_TRUE(test::pumpUntil([&] { return oauth.calls.contains(QStringLiteral("mirror C1 made-1")); }));
    EXPECT_EQ(made, QStringList{QStringLiteral("general")});
    ASSERT_TRUE(settled(list.listState(), QStringLiteral("C1")));
    EXPECT_EQ(list.roomChoice(QStringLiteral("C1"))->trigger()->label(), QStringLiteral("general"));
    EXPECT_TRUE(snackSays(QStringLiteral("Saved")));
    // Now mirrored into a room of its own name: no New again.
    const QList<TaskLinkOption> again = ChannelRoomChoices::forSearch(
        connectors().state().workspaceChannels.value(QStringLiteral("slack")).channels.first(), workspaceRooms(*state), QString());
    EXPECT_TRUE(std::none_of(again.cbegin(), again.cend(), [](const TaskLinkOption& o) { return o.id == QStringLiteral("__new__"); }));

    // A room mirrors one channel: C1 moving into r1 takes it from C2.
    test::waitForTask(list.choose(QStringLiteral("C1"), QStringLiteral("r1")));
    EXPECT_EQ(list.roomChoice(QStringLiteral("C1"))->trigger()->label(), QStringLiteral("Design"));
    EXPECT_EQ(list.roomChoice(QStringLiteral("C2"))->trigger()->label(), QStringLiteral("Not mirrored"));

    test::waitForTask(list.choose(QStringLiteral("C1"), QStringLiteral("none")));
    EXPECT_TRUE(oauth.calls.contains(QStringLiteral("mirror C1 none")));
    EXPECT_EQ(list.roomChoice(QStringLiteral("C1"))->trigger()->label(), QStringLiteral("Not mirrored"));

    oauth.refuseVendorWrite = {QStringLiteral("C2")};
    test::waitForTask(list.choose(QStringLiteral("C2"), QStringLiteral("made-1")));
    EXPECT_EQ(list.roomChoice(QStringLiteral("C2"))->trigger()->label(), QStringLiteral("Not mirrored"));
    ASSERT_NE(list.channelRow(QStringLiteral("C2"))->refusalNote(), nullptr);
    EXPECT_EQ(list.channelRow(QStringLiteral("C1"))->refusalNote(), nullptr);
}

TEST_F(VendorListsTest, TheEntryPlacesTheListsTheConnectionsPartsCallFor)
{
    struct Case
    {
        QStringList parts;
        bool teams;
        bool home;
        bool channels;
    };
    const QList<Case> cases{{{"sync", "teams", "home"}, true, false, false},
                            {{"home"}, false, true, false},
                            {{"sync", "channels"}, false, false, true},
                            {{"teams", "channels"}, true, false, true}};
    for (const Case& c : cases) {
        std::unique_ptr<QWidget> lists(
            makeWorkspaceVendorLists(*state, QStringLiteral("linear"), c.parts, QStringLiteral("Linear"), true));
        ASSERT_NE(lists, nullptr) << c.parts.join(',').toStdString();
        const auto has = [&lists](const char* key) { return lists->findChild<QWidget*>(QString::fromLatin1(key)) != nullptr; };
        EXPECT_EQ(has("workspace-teams-list"), c.teams) << c.parts.join(',').toStdString();
        EXPECT_EQ(has("workspace-documents-home"), c.home) << c.parts.join(',').toStdString();
        EXPECT_EQ(has("workspace-channels-list"), c.channels) << c.parts.join(',').toStdString();
        test::drainEvents();
    }
    EXPECT_EQ(makeWorkspaceVendorLists(*state, QStringLiteral("linear"), {QStringLiteral("sync")}, QStringLiteral("Linear"), true),
              nullptr);
}

} // namespace
} // namespace tolvik
