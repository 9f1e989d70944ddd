#include "core/chat/room_work.h"
#include "providers/chat/holder/chat_panes.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/teams/workspace_people_search.h"
#include "store.h"
#include "support/fixtures/chat_holder_fixture.h"
#include "support/ui/snack_window.h"
#include "widgets/panels/panel_route.h"
#include "widgets/pickers/option_picker.h"
#include "widgets/room_access/open_earlier_work_panel.h"
#include "screens/room_info/room_access/room_updates_default_switch.h"
#include "screens/room_info/room_access/room_visibility_picker.h"
#include "screens/room_info/room_access/room_visibility_setting.h"
#include "widgets/mail/also_email_toggle.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_switch.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace tolvik {

namespace {

// Whether the Updates section is on for this build.
const Provider<ValueNotifier<bool>> roomVisibilityTestUpdatesOn{
    "roomVisibilityTestUpdatesOn", [](StateContainer&) { return std::make_unique<ValueNotifier<bool>>(true); }};

// Answers every request, not just the first.
devbackend::ScriptedAnswer roomVisibilityTestRefusal(int status, const Json& body)
{
    devbackend::ScriptedAnswer answer = devbackend::ScriptedAnswer::json(status, body);
    answer.times = 0;
    return answer;
}

Json roomVisibilityTestBody(const devbackend::HttpRequest& request)
{
    return Json::parse(request.body.toStdString());
}

} // namespace

// Ada administers "Deals" (team "t1", named "Acme") on the stand-in, with Bob
// in it; the controls run in a window with snack bars over a chat state signed
// in as Ada, the rooms listed as given here.
class RoomVisibilityTest : public ChatHolderFixture
{
protected:
    RoomVisibilityTest() : ChatHolderFixture(Setup{true, false, false}) {}

    void SetUp() override
    {
        deals = backend->createRoom(QStringLiteral("group"), QStringLiteral("Deals"), QString(), ada.userId,
                                    {ada.userId, bob.userId});
        test::waitForTask(client->signInWithPassword(ada.email, ada.password));
        test::waitForTask(db->bindOwner(ada.userId));
        std::vector<ProviderOverride> overrides = widgetScopeOverrides();
        overrides.push_back(workspaceNameProvider.overrideWith([](StateContainer& c, const std::optional<QString>& team) {
            return OptionalTextNotifier::create(c, [team](Watch&) {
                return team == QStringLiteral("t1") ? std::optional<QString>(QStringLiteral("Acme")) : std::nullopt;
            });
        }));
        overrides.push_back(roomWorkProvider.overrideWith([this](StateContainer& c, const QString& roomId) {
            return std::make_unique<RoomWorkNotifier>(c, roomId, chatService);
        }));
        overrides.push_back(featurePolicyDecisionProvider.overrideWith([](StateContainer& c, const AppFeature&) {
            return ComputedNotifier<FeaturePolicyDecision>::create(c, [](Watch& w) {
                return w.watch(roomVisibilityTestUpdatesOn) ? FeaturePolicyDecision::open()
                                                            : FeaturePolicyDecision::closedByRelease();
            });
        }));
        widgets = std::make_unique<StateContainer>(root, std::move(overrides));
        AuthNotifier& auth = widgets->read(authProvider);
        ASSERT_TRUE(test::pumpUntil([&] { return auth.state().isAuthenticated; }));
        widgets->read(chatProvider);
        // The holder's own start-up reads end before the rooms are listed here.
        test::drainEvents();
        quiesce();
        listRooms(RoomVisibility::private_);
        backend->clearRequestLog();
    }

    void TearDown() override
    {
        window.reset();
        test::drainEvents();
        quiesce();
        widgets.reset();
    }

    ChatRoom room(const QString& id, ChatRoomType type, RoomVisibility visibility) const
    {
        ChatRoom listed = chatHolderRoom(id, type);
        listed.teamId = QStringLiteral("t1");
        listed.visibility = visibility;
        listed.participantIds = {ada.userId, bob.userId};
        listed.adminIds = {ada.userId};
        return listed;
    }

    void listRooms(RoomVisibility dealsVisibility, std::optional<QString> dealsTeam = QStringLiteral("t1"))
    {
        ChatRoom group = room(deals, ChatRoomType::group, dealsVisibility);
        group.teamId = std::move(dealsTeam);
        ChatRoom thread = room(QStringLiteral("thread-1"), ChatRoomType::group, RoomVisibility::private_);
        thread.parentRoomId = deals;
        widgets->read(roomsNotifierProvider)
            .setRooms({group, room(QStringLiteral("direct-1"), ChatRoomType::direct, RoomVisibility::private_), thread});
    }

    ChatRoom listedDeals() { return *listedRoom(widgets->read(roomsNotifierProvider).state().chatRooms, deals); }

    void setWork(int tasks, int documents, int ownSharing)
    {
        backend->store().setRoomExtras(
            deals, Json{{"work", {{"following", {{"tasks", tasks}, {"documents", documents}}}, {"own_sharing", ownSharing}}}});
    }

    RoomVisibilitySetting& setting(const QString& roomId, bool canManage = true)
    {
        window = std::make_unique<test::SnackWindow>();
        auto* made = new RoomVisibilitySetting(*widgets, roomId, canManage);
        host(made);
        return *made;
    }

    // Placed in a shown column, as a panel places it.
    void host(QWidget* control)
    {
        auto* column = new QWidget(&window->window);
        column->resize(420, 400);
        column->show();
        (new QVBoxLayout(column))->addWidget(control);
        test::drainEvents();
    }

    QString patchPath() const { return QStringLiteral("/api/v1/chats/") + deals; }
    QList<devbackend::HttpRequest> patches() { return backend->requestsTo(patchPath(), "PATCH"); }

    OpenEarlierWorkPanel* openPanel() const
    {
        for (PanelRoute* route : PanelRoute::openRoutes(&window->window)) {
            if (auto* panel = dynamic_cast<OpenEarlierWorkPanel*>(route->content()))
                return panel;
        }
        return nullptr;
    }

    QPushButton* snackAction() const
    {
        QWidget* bar = window->snacks->currentBar();
        return bar ? bar->findChild<QPushButton*>(QStringLiteral("snackBarAction")) : nullptr;
    }

    // Waits for the request's answer and the snack bar that tells it; a bar
    // still leaving gives way on the fake clock.
    void settle(qsizetype patchCount)
    {
        ASSERT_TRUE(test::pumpUntil([&] { return patches().size() >= patchCount; }));
        ASSERT_TRUE(test::pumpUntil([&] { return window->snacks->isShowing(); }));
        test::drainEvents();
    }

    bool snackSays(const QString& text)
    {
        return test::pumpUntil([&] {
            if (window->snacks->currentText() == text)
                return true;
            clock.advanceMs(50);
            return false;
        });
    }

    QString deals;
    std::unique_ptr<StateContainer> widgets;
    std::unique_ptr<test::SnackWindow> window;
};

TEST_F(RoomVisibilityTest, EarlierWorkIsAskedAboutAndAClearedBoxSendsNoFlag)
{
    setWork(1, 2, 1);
    RoomVisibilitySetting& shown = setting(deals);
    ASSERT_NE(shown.picker(), nullptr);
    EXPECT_EQ(shown.picker()->detailText(), QStringLiteral("Only room members"));
    QCoro::Task<void> changing = shown.change(RoomVisibility::workspace);
    ASSERT_TRUE(test::pumpUntil([&] { return openPanel() != nullptr; }));
    OpenEarlierWorkPanel* panel = openPanel();
    EXPECT_EQ(panel->rowText(), QStringLiteral("Also open the 1 task and 2 documents that still follow this room"));
    EXPECT_EQ(panel->confirmButton()->label(), QStringLiteral("Open to Acme"));
    EXPECT_NE(panel->findChild<QWidget*>(QStringLiteral("open-earlier-work-note")), nullptr);
    EXPECT_TRUE(panel->openEarlierWork());
    EXPECT_FALSE(shown.isBusy()) << "the setting waits idle while the panel asks";

    Q_EMIT panel->toggleRow()->tapped();
    EXPECT_FALSE(panel->openEarlierWork());
    Q_EMIT panel->confirmButton()->tapped();
    settle(1);
    test::waitForTask(std::move(changing));
    EXPECT_EQ(openPanel(), nullptr);
    EXPECT_EQ(roomVisibilityTestBody(patches()[0]), Json::parse(R"({"visibility": "workspace"})"));
    EXPECT_TRUE(window->snacks->currentText().startsWith(QStringLiteral("Work made here now opens to everyone at ")));
    EXPECT_EQ(window->snacks->currentText(), QStringLiteral("Work made here now opens to everyone at Acme"));
    ASSERT_NE(snackAction(), nullptr);
    EXPECT_EQ(snackAction()->text(), QStringLiteral("Undo"));
    EXPECT_EQ(listedDeals().visibility, RoomVisibility::workspace);
    EXPECT_EQ(shown.picker()->config().value, RoomVisibility::workspace);

    // Picking the current option again sends nothing.
    test::waitForTask(shown.change(RoomVisibility::workspace));
    shown.picker()->choose(RoomVisibility::workspace);
    test::drainEvents();
    EXPECT_EQ(patches().size(), 1);
}

TEST_F(RoomVisibilityTest, OpeningEarlierWorkSendsTheFlagAndSaysSo)
{
    setWork(0, 1, 0);
    listRooms(RoomVisibility::private_, QStringLiteral("elsewhere"));
    RoomVisibilitySetting& shown = setting(deals);
    QCoro::Task<void> changing = shown.change(RoomVisibility::workspace);
    ASSERT_TRUE(test::pumpUntil([&] { return openPanel() != nullptr; }));
    EXPECT_EQ(openPanel()->rowText(), QStringLiteral("Also open the 1 document that still follow this room"));
    EXPECT_EQ(openPanel()->findChild<QWidget*>(QStringLiteral("open-earlier-work-note")), nullptr);
    Q_EMIT openPanel()->confirmButton()->tapped();
    settle(1);
    test::waitForTask(std::move(changing));
    EXPECT_EQ(roomVisibilityTestBody(patches()[0]),
              Json::parse(R"({"visibility": "workspace", "open_earlier_work": true})"));
    // A team that is not among the user's is "the workspace".
    EXPECT_EQ(window->snacks->currentText(), QStringLiteral("Opened to everyone at the workspace"));
    EXPECT_EQ(snackAction(), nullptr);
}

TEST_F(RoomVisibilityTest, NoTasksOrDocumentsOrAFailedCountApplyWithoutAsking)
{
    // Only things with sharing of their own: nothing to ask about.
    setWork(0, 0, 3);
    {
        RoomVisibilitySetting& shown = setting(deals);
        test::waitForTask(shown.change(RoomVisibility::workspace));
        EXPECT_EQ(openPanel(), nullptr);
        settle(1);
        EXPECT_EQ(roomVisibilityTestBody(patches()[0]), Json::parse(R"({"visibility": "workspace"})"));
    }
    // A count that cannot be read counts as no earlier work.
    listRooms(RoomVisibility::private_);
    setWork(4, 4, 0);
    backend->overrideRoute("GET", patchPath() + QStringLiteral("/work"),
                           roomVisibilityTestRefusal(500, Json{{"detail", "down"}}));
    backend->clearRequestLog();
    RoomVisibilitySetting& shown = setting(deals);
    test::waitForTask(shown.change(RoomVisibility::workspace));
    EXPECT_EQ(openPanel(), nullptr);
    settle(1);
    EXPECT_EQ(listedDeals().visibility, RoomVisibility::workspace);
}

TEST_F(RoomVisibilityTest, ARefusalIsShownInlineAndOffersRetry)
{
    listRooms(RoomVisibility::workspace);
    backend->overrideRoute("PATCH", patchPath(), roomVisibilityTestRefusal(500, Json::object()));
    RoomVisibilitySetting& shown = setting(deals);
    test::waitForTask(shown.change(RoomVisibility::private_));
    settle(1);
    EXPECT_EQ(shown.errorText(), std::optional<QString>(QStringLiteral("Couldn't change who can see work made here")));
    EXPECT_EQ(shown.picker()->errorText(), QStringLiteral("Couldn't change who can see work made here"));
    EXPECT_EQ(listedDeals().visibility, RoomVisibility::workspace) << "the old value is back";
    EXPECT_FALSE(shown.isBusy());
    EXPECT_EQ(window->snacks->currentText(), QStringLiteral("Couldn't change who sees work made here"));
    ASSERT_NE(snackAction(), nullptr);
    EXPECT_EQ(snackAction()->text(), QStringLiteral("Retry"));

    backend->clearOverrides();
    QTest::mouseClick(snackAction(), Qt::LeftButton);
    ASSERT_TRUE(test::pumpUntil([&] { return listedDeals().visibility == RoomVisibility::private_ && !shown.isBusy()
                                             && patches().size() == 2; }));
    ASSERT_TRUE(snackSays(QStringLiteral("Work made here now stays in this room")));
    EXPECT_EQ(roomVisibilityTestBody(patches()[1]), Json::parse(R"({"visibility": "private"})"));
    EXPECT_EQ(shown.errorText(), std::nullopt);
}

TEST_F(RoomVisibilityTest, UndoPutsTheOldValueBackOnlyForTheAccountThatChangedIt)
{
    listRooms(RoomVisibility::workspace);
    RoomVisibilitySetting& shown = setting(deals);
    test::waitForTask(shown.change(RoomVisibility::private_));
    settle(1);
    ASSERT_NE(snackAction(), nullptr);
    QTest::mouseClick(snackAction(), Qt::LeftButton);
    ASSERT_TRUE(test::pumpUntil([&] { return patches().size() == 2 && listedDeals().visibility == RoomVisibility::workspace; }));
    EXPECT_EQ(roomVisibilityTestBody(patches()[1]), Json::parse(R"({"visibility": "workspace"})"));
    clock.advanceMs(window->snacks->exitGapMs());
    test::drainEvents();
    ASSERT_FALSE(window->snacks->isShowing());

    test::waitForTask(shown.change(RoomVisibility::private_));
    ASSERT_EQ(patches().size(), 3);
    ASSERT_TRUE(snackSays(QStringLiteral("Work made here now stays in this room")));
    // Bob, also in the room, signs in on this window before the undo is pressed.
    test::waitForTask(client->signInWithPassword(bob.email, bob.password));
    ChatNotifier& chat = widgets->read(chatProvider);
    ASSERT_TRUE(test::pumpUntil([&] { return chat.signedInUserId() == std::optional<QString>(bob.userId); }));
    listRooms(RoomVisibility::private_);
    ASSERT_NE(snackAction(), nullptr);
    QTest::mouseClick(snackAction(), Qt::LeftButton);
    test::drainEvents();
    quiesce();
    EXPECT_EQ(patches().size(), 3) << "nothing is sent for another account";
}

TEST_F(RoomVisibilityTest, DirectRoomsShowNothingAndThreadsOrMembersOnlyRead)
{
    EXPECT_EQ(setting(QStringLiteral("direct-1")).picker(), nullptr);
    EXPECT_TRUE(setting(QStringLiteral("direct-1")).isHidden());
    EXPECT_EQ(setting(QStringLiteral("nowhere")).picker(), nullptr);
    struct Case
    {
        QString roomId;
        bool canManage;
        bool readOnly;
        QString detail;
    };
    for (const Case& c : {Case{QStringLiteral("thread-1"), true, true, QStringLiteral("A thread follows the room it is in")},
                          Case{deals, false, true, QStringLiteral("Only room members")},
                          Case{deals, true, false, QStringLiteral("Only room members")}}) {
        RoomVisibilitySetting& shown = setting(c.roomId, c.canManage);
        ASSERT_NE(shown.picker(), nullptr) << c.roomId.toStdString();
        EXPECT_EQ(shown.picker()->config().readOnly, c.readOnly) << c.roomId.toStdString();
        EXPECT_EQ(shown.picker()->detailText(), c.detail) << c.roomId.toStdString();
        test::waitForTask(shown.change(RoomVisibility::workspace));
        if (c.readOnly) {
            EXPECT_TRUE(patches().isEmpty()) << c.roomId.toStdString();
        }
    }
    const QList<PickerOption> options = roomVisibilityOptions(QStringLiteral("Acme"));
    ASSERT_EQ(options.size(), 2);
    EXPECT_EQ(options[0].displayName, QStringLiteral("Open to workspace"));
    EXPECT_EQ(options[0].description, QStringLiteral("Tasks, docs and notes made here are visible to everyone in Acme"));
    EXPECT_EQ(options[1].displayName, QStringLiteral("Private"));
    EXPECT_EQ(roomWorkspaceName(*widgets, std::nullopt), QStringLiteral("the workspace"));
}

TEST_F(RoomVisibilityTest, UpdatesSwitchFollowsTheRoomListAndPutsARefusalBack)
{
    window = std::make_unique<test::SnackWindow>();
    auto* updates = new RoomUpdatesDefaultSwitch(*widgets, deals);
    host(updates);
    EXPECT_FALSE(updates->isHidden());
    ASSERT_NE(updates->toggle(), nullptr);
    EXPECT_FALSE(updates->isOn());

    // Its current value: success without a request.
    test::waitForTask(updates->change(false));
    EXPECT_TRUE(patches().isEmpty());
    EXPECT_FALSE(window->snacks->isShowing());

    test::waitForTask(updates->change(true));
    ASSERT_EQ(patches().size(), 1);
    EXPECT_EQ(roomVisibilityTestBody(patches()[0]), Json::parse(R"({"default_list_section": "updates"})"));
    EXPECT_TRUE(updates->isOn());
    EXPECT_TRUE(updates->toggle()->value());

    backend->overrideRoute("PATCH", patchPath(), roomVisibilityTestRefusal(500, Json::object()));
    test::waitForTask(updates->change(false));
    EXPECT_TRUE(updates->toggle()->value()) << "the refused change is put back";
    EXPECT_FALSE(updates->isBusy());
    ASSERT_TRUE(test::pumpUntil([&] { return window->snacks->isShowing(); }));
    EXPECT_EQ(window->snacks->currentText(), QStringLiteral("Couldn't change where this room shows"));
    backend->clearOverrides();

    // Nothing without the Updates section, nor for a room that is not listed.
    widgets->read(roomVisibilityTestUpdatesOn).setState(false);
    test::drainEvents();
    EXPECT_EQ(updates->toggle(), nullptr);
    EXPECT_TRUE(updates->isHidden());
    widgets->read(roomVisibilityTestUpdatesOn).setState(true);
    test::drainEvents();
    EXPECT_NE(updates->toggle(), nullptr);
    RoomUpdatesDefaultSwitch unlisted(*widgets, QStringLiteral("nowhere"));
    EXPECT_EQ(unlisted.toggle(), nullptr);
}

TEST_F(RoomVisibilityTest, TheStandInLetsOnlyAdministratorsChangeRoomSettings)
{
    test::waitForTask(client->signInWithPassword(bob.email, bob.password));
    ChatService::RoomUpdate update;
    update.visibility = RoomVisibility::workspace;
    EXPECT_ANY_THROW(test::waitForTask(chatService->updateChatRoom(deals, update)));
    test::waitForTask(client->signInWithPassword(ada.email, ada.password));
    test::waitForTask(chatService->updateChatRoom(deals, update));
    update = {};
    update.defaultListSection = ChatListSection::updates;
    test::waitForTask(chatService->updateChatRoom(deals, update));
    const Json extras = backend->store().roomExtras(deals);
    EXPECT_EQ(extras["visibility"], "workspace");
    EXPECT_EQ(extras["default_list_section"], "updates");
}

} // namespace tolvik
