#include "screens/room_info/room_info_panel.h"

#include "api_context.h"
#include "widgets/call_log/calls_with_person_section.h"
#include "core/chat/room_work.h"
#include "providers/chat/holder/chat_panes.h"
#include "providers/teams/workspace_people_search.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/presence/presence_providers.h"
#include "services/gateway/chat_gateway.h"
#include "services/mail/mail_audience_service.h"
#include "services/presence/gateway_presence_service.h"
#include "store.h"
#include "support/fixtures/chat_holder_fixture.h"
#include "support/fakes/hand_gateway_connection.h"
#include "support/process_tokens.h"
#include "support/ui/snack_window.h"
#include "widgets/assistant/assistant_avatar.h"
#include "widgets/assistant/assistant_badged.h"
#include "widgets/common/keyed_list.h"
#include "widgets/contacts/action_tile.h"
#include "widgets/contacts/contact_profile_header.h"
#include "screens/presence/presence_line.h"
#include "widgets/panels/panel_route.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPointer>

namespace tolvik {

namespace {

ChatParticipant roomInfoSeat(const QString& id, const QString& name, bool guest = false,
                             const QString& level = QStringLiteral("participate"))
{
    ChatParticipant participant;
    participant.id = id;
    participant.name = name;
    participant.accessLevel = level;
    participant.membershipClass = guest ? QStringLiteral("external") : QStringLiteral("internal");
    return participant;
}

// The room's roster, the features that are off and the selected room, as the panel reads them.
const Provider<ValueNotifier<QList<ChatParticipant>>> roomInfoTestRoster{
    "roomInfoTestRoster", [](StateContainer&) { return std::make_unique<ValueNotifier<QList<ChatParticipant>>>(); }};
const Provider<ValueNotifier<QSet<int>>> roomInfoTestFeaturesOff{
    "roomInfoTestFeaturesOff", [](StateContainer&) { return std::make_unique<ValueNotifier<QSet<int>>>(); }};
const Provider<ValueNotifier<std::optional<ChatRoom>>> roomInfoTestSelected{
    "roomInfoTestSelected", [](StateContainer&) { return std::make_unique<ValueNotifier<std::optional<ChatRoom>>>(); }};

QString roomInfoLabelText(const QWidget* root, const QString& name)
{
    const auto* label = root ? root->findChild<QLabel*>(name) : nullptr;
    return label ? label->text() : QString();
}

} // namespace

// Ada (creator and admin of "Crew") and Bob on the stand-in; the panel runs
// over a chat state signed in as Ada, with the roster given by the test.
class RoomInfoPanelTest : public ChatHolderFixture
{
protected:
    RoomInfoPanelTest()
        : ChatHolderFixture(Setup{true, false, false}),
          gateway([this](const QString&, const std::optional<QString>&) {
              auto made = std::make_unique<test::HandGatewayConnection>();
              connection = made.get();
              return made;
          }),
          presence(gateway)
    {
    }

    void SetUp() override
    {
        crew = backend->createRoom(QStringLiteral("group"), QStringLiteral("Crew"), QString(), ada.userId,
                                   {ada.userId, bob.userId});
        test::waitForTask(client->signInWithPassword(ada.email, ada.password));
        test::waitForTask(db->bindOwner(ada.userId));
        std::vector<ProviderOverride> overrides = widgetScopeOverrides();
        overrides.push_back(chatParticipantsByRoomProvider.overrideWith([](StateContainer& c, const QString&) {
            return ComputedNotifier<QList<ChatParticipant>>::create(c, [](Watch& w) { return w.watch(roomInfoTestRoster); });
        }));
        overrides.push_back(featurePolicyDecisionProvider.overrideWith([](StateContainer& c, const AppFeature& feature) {
            return ComputedNotifier<FeaturePolicyDecision>::create(c, [feature](Watch& w) {
                return w.watch(roomInfoTestFeaturesOff).contains(static_cast<int>(feature))
                    ? FeaturePolicyDecision::closedByRelease()
                    : FeaturePolicyDecision::open();
            });
        }));
        overrides.push_back(selectedChatProvider.overrideWith([](Watch& w) { return w.watch(roomInfoTestSelected); }));
        overrides.push_back(userPresenceProvider.overrideWith([this](StateContainer&, const QString& id) {
            return std::make_unique<UserPresenceNotifier>(presence, id);
        }));
        overrides.push_back(roomWorkProvider.overrideWith([this](StateContainer& c, const QString& roomId) {
            return std::make_unique<RoomWorkNotifier>(c, roomId, chatService);
        }));
        overrides.push_back(workspaceNameProvider.overrideWith([](StateContainer& c, const std::optional<QString>&) {
            return OptionalTextNotifier::create(c, [](Watch&) { return std::optional<QString>(); });
        }));
        overrides.push_back(chatViewerIdProvider.inScope());
        overrides.push_back(viewerIsInternalInRoomProvider.inScope());
        widgets = std::make_unique<StateContainer>(root, std::move(overrides));
        AuthNotifier& auth = widgets->read(authProvider);
        ASSERT_TRUE(test::pumpUntil([&] { return auth.state().isAuthenticated; }));
        // The window's chat state exists, as it does beside a room screen.
        widgets->read(chatProvider);
        backend->clearRequestLog();
    }

    void TearDown() override
    {
        test::drainEvents();
        quiesce();
        window.reset();
        widgets.reset();
    }

    void setRoster(QList<ChatParticipant> roster) { widgets->read(roomInfoTestRoster).setState(std::move(roster)); }

    ChatRoom crewRoom() const
    {
        ChatRoom room = chatHolderRoom(crew, ChatRoomType::group);
        room.name = QStringLiteral("Crew");
        room.createdBy = ada.userId;
        return room;
    }

    RoomInfoOptions options()
    {
        RoomInfoOptions made;
        made.calls = RoomInfoCalls(nullptr, chatService, db);
        made.mail = RoomAudienceCalls(nullptr, &mail);
        made.confirm = [this](QString title, QString, QString) -> QCoro::Task<bool> {
            asked << title;
            co_return answer;
        };
        made.onLeft = [this] { ++left; };
        return made;
    }

    // The panel inside a shown window with a snack-bar host.
    RoomInfoPanel* open(const ChatRoom& room, RoomInfoOptions given)
    {
        window = std::make_unique<test::SnackWindow>(900, 800);
        auto* panel = new RoomInfoPanel(*widgets, room, std::move(given), nullptr, &window->window);
        panel->resize(390, 780);
        panel->show();
        test::drainEvents();
        return panel;
    }
    RoomInfoPanel* open(const ChatRoom& room) { return open(room, options()); }

    // The snack bar showing now, then none.
    QString takeSnack()
    {
        const QString text = window->snacks->currentText();
        window->snacks->clear();
        return text;
    }

    std::optional<AuthSession> session() const { return service->currentSession(); }

    test::HandGatewayConnection* connection = nullptr;
    ChatGateway gateway;
    GatewayPresenceService presence;
    QString crew;
    MailAudienceService mail{MailAudienceService::Options{[this]() -> std::optional<QString> {
                                                              const auto current = session();
                                                              return current ? std::optional<QString>(current->accessToken)
                                                                             : std::nullopt;
                                                          },
                                                          &transport}};
    std::unique_ptr<StateContainer> widgets;
    std::unique_ptr<test::SnackWindow> window;
    QStringList asked;
    bool answer = true;
    int left = 0;
};

TEST_F(RoomInfoPanelTest, MemberCountAndTheCallTileFollowTheRoster)
{
    struct Case
    {
        QList<ChatParticipant> roster;
        bool callUnavailable;
        QString subtitle;
        bool callable;
    };
    const QList<Case> cases = {
        {{roomInfoSeat(ada.userId, QStringLiteral("Ada")), roomInfoSeat(bob.userId, QStringLiteral("Bob"))}, false,
         QStringLiteral("2 members"), true},
        {{roomInfoSeat(bob.userId, QStringLiteral("Bob"))}, false, QStringLiteral("1 member"), true},
        // Nobody but the viewer: nobody to call.
        {{roomInfoSeat(ada.userId, QStringLiteral("Ada"))}, false, QStringLiteral("1 member"), false},
        {{}, false, QStringLiteral("0 members"), false},
        {{roomInfoSeat(ada.userId, QStringLiteral("Ada")), roomInfoSeat(bob.userId, QStringLiteral("Bob"))}, true,
         QStringLiteral("2 members"), false},
    };
    for (const Case& c : cases) {
        setRoster(c.roster);
        RoomInfoOptions given = options();
        given.callUnavailable = c.callUnavailable;
        RoomInfoPanel* panel = open(crewRoom(), given);
        EXPECT_EQ(roomInfoLabelText(panel, QStringLiteral("room_info_subtitle")), c.subtitle);
        auto* call = panel->findChild<ActionTile*>(QStringLiteral("room_info_call"));
        ASSERT_NE(call, nullptr);
        EXPECT_EQ(call->hasAction(), c.callable) << c.subtitle.toStdString();
    }
}

TEST_F(RoomInfoPanelTest, FromTheConversationListSearchAndJumpOnlyCloseThePanel)
{
    setRoster({roomInfoSeat(ada.userId, QStringLiteral("Ada")), roomInfoSeat(bob.userId, QStringLiteral("Bob"))});
    window = std::make_unique<test::SnackWindow>(1200, 800);
    // What the conversation list passes: no call, no search, no jumps.
    RoomInfoOptions fromList = options();
    fromList.callUnavailable = true;
    int calls = 0;
    fromList.onCall = [&calls](CallType) { ++calls; };
    for (const char* how : {"search", "jump"}) {
        auto shown = showRoomInfo(&window->window, *widgets, crewRoom(), fromList);
        test::drainEvents();
        // The panel of this opening; the one before may still wait for its deletion.
        const QList<PanelRoute*> routes = PanelRoute::openRoutes(&window->window);
        ASSERT_EQ(routes.size(), 1);
        auto* panel = routes.constFirst()->findChild<RoomInfoPanel*>();
        ASSERT_NE(panel, nullptr);
        EXPECT_FALSE(panel->findChild<ActionTile*>(QStringLiteral("room_info_call"))->hasAction());
        EXPECT_EQ(roomInfoLabelText(&window->window, QStringLiteral("room_info_title")), QStringLiteral("Group info"));
        if (QLatin1String(how) == QLatin1String("search"))
            panel->findChild<ActionTile*>(QStringLiteral("room_info_search"))->tapped();
        else
            panel->jumpTo(QStringLiteral("m-1"));
        test::waitForTask(std::move(shown));
        test::drainEvents();
        EXPECT_TRUE(PanelRoute::openRoutes(&window->window).isEmpty()) << how;
    }
    EXPECT_EQ(calls, 0);
}

TEST_F(RoomInfoPanelTest, ADirectRoomShowsThePersonAndNoGroupSections)
{
    ChatRoom direct = chatHolderRoom(roomId, ChatRoomType::direct);
    direct.name = QStringLiteral("Ada & Bob");
    // A guest viewer: no audience panel, so every remaining section is the direct room's own.
    setRoster({roomInfoSeat(ada.userId, QStringLiteral("Ada"), true), roomInfoSeat(bob.userId, QStringLiteral("Bob"))});
    window = std::make_unique<test::SnackWindow>(1200, 800);
    auto shown = showRoomInfo(&window->window, *widgets, direct, options());
    test::drainEvents();
    auto* panel = window->window.findChild<RoomInfoPanel*>();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(roomInfoLabelText(&window->window, QStringLiteral("room_info_title")), QStringLiteral("Contact info"));
    EXPECT_EQ(panel->peerId(), bob.userId);
    EXPECT_NE(panel->findChild<ActionTile*>(QStringLiteral("room_info_view_profile")), nullptr);
    EXPECT_EQ(panel->sectionKeys(),
              (QStringList{QStringLiteral("header"), QStringLiteral("actions"), QStringLiteral("notifications"),
                           QStringLiteral("calls"), QStringLiteral("groups_in_common"), QStringLiteral("media"),
                           QStringLiteral("starred")}));
    // The calls with Bob: none on the first page of the history.
    auto* calls = panel->findChild<CallsWithPersonSection*>();
    ASSERT_NE(calls, nullptr);
    ASSERT_TRUE(test::pumpUntil([&] { return !calls->stateText().isEmpty(); }, 10000));
    EXPECT_EQ(calls->stateText(), QStringLiteral("No calls or meetings yet."));
    EXPECT_EQ(panel->findChild<QWidget*>(QStringLiteral("group_leave")), nullptr);
    PanelRoute::openRoutes(&window->window).constFirst()->dismiss();
    test::waitForTask(std::move(shown));

    // Nobody else in the room: the room's name, then "Group", and no person.
    setRoster({roomInfoSeat(ada.userId, QStringLiteral("Ada"), true)});
    direct.directMembers.reset();
    for (const std::optional<QString>& name : {std::optional<QString>(QStringLiteral("Ada & Bob")), std::optional<QString>()}) {
        direct.name = name;
        RoomInfoPanel* alone = open(direct);
        EXPECT_TRUE(alone->peerId().isEmpty());
        EXPECT_EQ(alone->findChild<ActionTile*>(QStringLiteral("room_info_view_profile")), nullptr);
        const auto* header = alone->findChild<ContactProfileHeader*>(QStringLiteral("room_info_header"));
        ASSERT_NE(header, nullptr);
        // The avatar's initial is the name's.
        EXPECT_EQ(header->initial(), name ? QStringLiteral("A") : QStringLiteral("G"));
        EXPECT_FALSE(alone->sectionKeys().contains(QStringLiteral("exits")));
        EXPECT_FALSE(alone->sectionKeys().contains(QStringLiteral("groups_in_common")));
    }
}

TEST_F(RoomInfoPanelTest, AnAssistantRoomsHeaderDrawsTheAgentsAvatar)
{
    setRoster({roomInfoSeat(ada.userId, QStringLiteral("Ada"), true)});
    ChatRoom room = chatHolderRoom(crew, ChatRoomType::assistant);
    room.name = QStringLiteral("Helper");
    RoomInfoPanel* panel = open(room);
    const auto* header = panel->findChild<ContactProfileHeader*>(QStringLiteral("room_info_header"));
    ASSERT_NE(header, nullptr);
    EXPECT_NE(dynamic_cast<AssistantAvatar*>(header->avatar()), nullptr);
    EXPECT_TRUE(header->initial().isEmpty());
}

TEST_F(RoomInfoPanelTest, GuestsSeeTheMemberListAndInternalMembersTheAudience)
{
    // A guest viewer who manages the room (the backend says so): members with level controls.
    ChatRoom room = crewRoom();
    room.viewerMayManage = true;
    const QString gus = QStringLiteral("u-gus");
    setRoster({roomInfoSeat(ada.userId, QStringLiteral("Ada"), true, QStringLiteral("manage")),
               roomInfoSeat(bob.userId, QStringLiteral("Bob")), roomInfoSeat(gus, QStringLiteral("Gus"), true)});
    // Bob created this copy of the room; Ada is the viewer.
    room.createdBy = bob.userId;
    RoomInfoPanel* panel = open(room);
    EXPECT_TRUE(panel->sectionKeys().contains(QStringLiteral("members")));
    EXPECT_FALSE(panel->sectionKeys().contains(QStringLiteral("audience")));
    EXPECT_FALSE(panel->sectionKeys().contains(QStringLiteral("visibility")));
    EXPECT_FALSE(panel->sectionKeys().contains(QStringLiteral("ways_in")));
    EXPECT_EQ(roomInfoLabelText(panel, QStringLiteral("room_info_members_label")), QStringLiteral("Members (3)"));
    const auto removable = [panel](const QString& id) {
        const QWidget* row = panel->findChild<QWidget*>(QStringLiteral("room_info_member_") + id);
        return row ? row->property("removable").toBool() : true;
    };
    // The creator's row and the viewer's own row have no remove action, even for an admin.
    EXPECT_FALSE(removable(bob.userId));
    EXPECT_FALSE(removable(ada.userId));
    EXPECT_TRUE(removable(gus));
    EXPECT_TRUE(panel->sectionKeys().contains(QStringLiteral("exits")));
    EXPECT_NE(panel->findChild<QWidget*>(QStringLiteral("group_delete")), nullptr);

    // The same room for an internal member: the audience panel and no member list.
    setRoster({roomInfoSeat(ada.userId, QStringLiteral("Ada")), roomInfoSeat(bob.userId, QStringLiteral("Bob"))});
    test::drainEvents();
    EXPECT_TRUE(panel->sectionKeys().contains(QStringLiteral("audience")));
    EXPECT_TRUE(panel->sectionKeys().contains(QStringLiteral("visibility")));
    EXPECT_TRUE(panel->sectionKeys().contains(QStringLiteral("ways_in")));
    EXPECT_FALSE(panel->sectionKeys().contains(QStringLiteral("members")));
    // The audience load lands before the test ends.
    test::settleRequests();
    test::drainEvents();
}

TEST_F(RoomInfoPanelTest, AThousandMembersBuildAScreenfulOfRowsAndAChangeRebindsOnlyItsRow)
{
    ChatRoom room = crewRoom();
    room.viewerMayManage = true;
    QList<ChatParticipant> roster{roomInfoSeat(ada.userId, QStringLiteral("Ada"), true, QStringLiteral("manage"))};
    for (int i = 0; i < 1000; ++i)
        roster << roomInfoSeat(QStringLiteral("u-%1").arg(i), QStringLiteral("Person %1").arg(i));
    setRoster(roster);
    RoomInfoPanel* panel = open(room);
    EXPECT_EQ(roomInfoLabelText(panel, QStringLiteral("room_info_members_label")), QStringLiteral("Members (1001)"));
    auto* list = panel->findChild<KeyedList*>(QStringLiteral("room_info_members_list"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count(), 1001);
    // The roster scrolls inside a list of bounded height; rows exist only for what it shows.
    EXPECT_LT(list->height(), 800);
    EXPECT_GT(list->contentHeight(), list->height());
    EXPECT_LE(list->liveRowCount(), (list->viewport()->height() + 2 * list->overscan()) / 40 + 2);
    EXPECT_LT(list->createdRowCount(), 40);
    const auto row = [panel](const QString& id) {
        return panel->findChild<QWidget*>(QStringLiteral("room_info_member_") + id);
    };
    const auto name = [&](const QString& id) -> QLabel* {
        QWidget* shown = row(id);
        return shown ? shown->findChild<QLabel*>(QStringLiteral("room_info_member_name")) : nullptr;
    };
    ASSERT_NE(row(QStringLiteral("u-0")), nullptr);
    EXPECT_EQ(row(QStringLiteral("u-999")), nullptr);

    // One member is renamed: only their row is bound again, the others keep their parts.
    QHash<QString, QPointer<QLabel>> names;
    for (const QString& key : list->liveKeys())
        names.insert(key, name(key));
    QWidget* renamed = list->rowForKey(QStringLiteral("u-2"));
    roster[3].name = QStringLiteral("Renamed");
    setRoster(roster);
    test::drainEvents();
    ASSERT_EQ(list->rowForKey(QStringLiteral("u-2")), renamed);
    EXPECT_EQ(name(QStringLiteral("u-2"))->text(), QStringLiteral("Renamed"));
    // Its old parts left the row (they are deleted once the events that might reach them are done).
    EXPECT_TRUE(names.value(QStringLiteral("u-2")).isNull() || !renamed->isAncestorOf(names.value(QStringLiteral("u-2"))));
    for (const QString& key : list->liveKeys()) {
        if (key != QLatin1String("u-2"))
            EXPECT_EQ(name(key), names.value(key).data()) << key.toStdString();
    }

    // A member far down shows on a recycled row with their own name and actions.
    list->scrollToKey(QStringLiteral("u-900"));
    test::drainEvents();
    ASSERT_NE(name(QStringLiteral("u-900")), nullptr);
    EXPECT_EQ(name(QStringLiteral("u-900"))->text(), QStringLiteral("Person 900"));
    EXPECT_TRUE(row(QStringLiteral("u-900"))->property("removable").toBool());
    EXPECT_EQ(row(QStringLiteral("u-0")), nullptr);
    EXPECT_LT(list->createdRowCount(), 60);
}

TEST_F(RoomInfoPanelTest, AGuestsMemberRowsShowEachPresenceLineUnderTheName)
{
    ChatRoom room = crewRoom();
    ChatParticipant bobSeat = roomInfoSeat(bob.userId, QStringLiteral("Bob"));
    bobSeat.lastSeen = clock.now().plusMicros(-90'000'000);
    const QString gus = QStringLiteral("u-gus");
    setRoster({roomInfoSeat(ada.userId, QStringLiteral("Ada"), true), bobSeat, roomInfoSeat(gus, QStringLiteral("Gus"), true)});
    RoomInfoPanel* panel = open(room);
    ASSERT_TRUE(panel->sectionKeys().contains(QStringLiteral("members")));
    struct Case
    {
        QString id;
        QString line;
    };
    for (const Case& c : {Case{bob.userId, QStringLiteral("last seen 1m ago")}, Case{gus, QStringLiteral("offline")}}) {
        const QWidget* row = panel->findChild<QWidget*>(QStringLiteral("room_info_member_") + c.id);
        ASSERT_TRUE(row) << c.id.toStdString();
        const auto* name = row->findChild<QLabel*>(QStringLiteral("room_info_member_name"));
        const auto* line = row->findChild<PresenceLine*>(QStringLiteral("presence_line"));
        ASSERT_TRUE(name && line);
        // The whole line is drawn, not squeezed to nothing by the stretch beside it.
        EXPECT_TRUE(line->isVisible());
        EXPECT_EQ(line->lineText(), c.line);
        EXPECT_EQ(line->text(), c.line);
        EXPECT_GE(line->width(), line->fontMetrics().horizontalAdvance(c.line));
        EXPECT_GE(line->mapTo(row, QPoint()).y(), name->mapTo(row, QPoint(0, name->height())).y());
    }

    // A panel too narrow for the line elides it; widened again it shows the whole line.
    const QWidget* gusRow = panel->findChild<QWidget*>(QStringLiteral("room_info_member_") + gus);
    auto* gusLine = gusRow->findChild<PresenceLine*>(QStringLiteral("presence_line"));
    panel->resize(150, 780);
    test::drainEvents();
    EXPECT_FALSE(gusLine->text().isEmpty());
    EXPECT_LE(gusLine->fontMetrics().horizontalAdvance(gusLine->text()), gusLine->contentsRect().width());
    panel->resize(390, 780);
    test::drainEvents();
    EXPECT_EQ(gusLine->text(), QStringLiteral("offline"));
}

TEST_F(RoomInfoPanelTest, TheLevelShownFollowsMuteStoredLevelAndTheUpdatesSection)
{
    setRoster({roomInfoSeat(ada.userId, QStringLiteral("Ada")), roomInfoSeat(bob.userId, QStringLiteral("Bob"))});
    ChatRoom inUpdates = crewRoom();
    inUpdates.listSection = ChatListSection::updates;
    ChatRoom byDefault = crewRoom();
    byDefault.defaultListSection = ChatListSection::updates;
    ChatRoom muted = inUpdates;
    muted.notificationSettings[QStringLiteral("muted")] = true;
    ChatRoom stored = inUpdates;
    stored.notificationLevel = QStringLiteral("all");
    struct Case
    {
        ChatRoom room;
        bool inboxUpdates;
        RoomNotificationLevel level;
    };
    const QList<Case> cases = {
        {inUpdates, true, RoomNotificationLevel::mentions}, {inUpdates, false, RoomNotificationLevel::all},
        {byDefault, true, RoomNotificationLevel::mentions}, {crewRoom(), true, RoomNotificationLevel::all},
        {muted, true, RoomNotificationLevel::none},         {stored, true, RoomNotificationLevel::all},
    };
    for (const Case& c : cases) {
        widgets->read(roomInfoTestFeaturesOff)
            .setState(c.inboxUpdates ? QSet<int>{} : QSet<int>{static_cast<int>(AppFeature::chatInboxUpdates)});
        RoomInfoPanel* panel = open(c.room);
        EXPECT_EQ(panel->level(), c.level);
        EXPECT_EQ(roomInfoLabelText(panel, QStringLiteral("room_info_level_value")), roomNotificationLevelLabel(c.level));
    }
}

TEST_F(RoomInfoPanelTest, ChoosingALevelSendsItAndARefusalPutsLevelAndMuteBack)
{
    setRoster({roomInfoSeat(ada.userId, QStringLiteral("Ada")), roomInfoSeat(bob.userId, QStringLiteral("Bob"))});
    const QString path = QStringLiteral("/api/v1/chat/rooms/") + crew + QStringLiteral("/notification-level");
    RoomInfoPanel* panel = open(crewRoom());
    ASSERT_EQ(panel->level(), RoomNotificationLevel::all);

    // The level already shown sends nothing.
    test::waitForTask(panel->setLevel(RoomNotificationLevel::all));
    EXPECT_TRUE(backend->requestsTo(path, "PUT").isEmpty());

    test::waitForTask(panel->setLevel(RoomNotificationLevel::none));
    ASSERT_EQ(backend->requestsTo(path, "PUT").size(), 1);
    EXPECT_EQ(Json::parse(backend->requestsTo(path, "PUT").constLast().body.toStdString()).value("level", std::string()),
              "none");
    EXPECT_TRUE(panel->isMuted());
    EXPECT_EQ(roomInfoLabelText(panel, QStringLiteral("room_info_mute_value")), QStringLiteral("Yes"));
    EXPECT_EQ(takeSnack(), QStringLiteral("Muted"));

    test::waitForTask(panel->setLevel(RoomNotificationLevel::mentions));
    EXPECT_FALSE(panel->isMuted());
    EXPECT_EQ(takeSnack(), QStringLiteral("Mentions only"));

    backend->overrideRoute("PUT", path, devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}}));
    test::waitForTask(panel->setLevel(RoomNotificationLevel::none));
    EXPECT_EQ(panel->level(), RoomNotificationLevel::mentions);
    EXPECT_FALSE(panel->isMuted());
    EXPECT_EQ(roomInfoLabelText(panel, QStringLiteral("room_info_level_value")), QStringLiteral("Mentions only"));
    EXPECT_EQ(takeSnack(), QStringLiteral("Failed to update notifications"));
    test::settleRequests();
}

TEST_F(RoomInfoPanelTest, MutingKeepsAChosenLevelAndAFailureChangesNothing)
{
    setRoster({roomInfoSeat(ada.userId, QStringLiteral("Ada")), roomInfoSeat(bob.userId, QStringLiteral("Bob"))});
    ChatRoom room = crewRoom();
    room.notificationLevel = QStringLiteral("mentions");
    RoomInfoPanel* panel = open(room);
    const QString path = QStringLiteral("/api/v1/chats/") + crew + QStringLiteral("/settings");
    test::waitForTask(panel->toggleMute());
    ASSERT_EQ(backend->requestsTo(path, "PATCH").size(), 1);
    EXPECT_TRUE(Json::parse(backend->requestsTo(path, "PATCH").constLast().body.toStdString()).value("is_muted", false));
    EXPECT_TRUE(panel->isMuted());
    EXPECT_FALSE(panel->isMuteBusy());
    EXPECT_EQ(panel->level(), RoomNotificationLevel::mentions);
    EXPECT_EQ(takeSnack(), QStringLiteral("Chat muted"));

    backend->overrideRoute("PATCH", path, devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}}));
    test::waitForTask(panel->toggleMute());
    EXPECT_TRUE(panel->isMuted());
    EXPECT_FALSE(panel->isMuteBusy());
    EXPECT_EQ(takeSnack(), QStringLiteral("Failed to update mute setting"));
    test::settleRequests();
}

TEST_F(RoomInfoPanelTest, RenamingSavesOnlyANewNameAndAFailureKeepsTheTypedText)
{
    setRoster({roomInfoSeat(ada.userId, QStringLiteral("Ada")), roomInfoSeat(bob.userId, QStringLiteral("Bob"))});
    RoomInfoPanel* panel = open(crewRoom());
    RoomGroupNameEditor* editor = panel->nameEditor();
    ASSERT_NE(editor, nullptr);
    editor->startEditing();
    ASSERT_NE(editor->field(), nullptr);
    for (const QString& typed : {QStringLiteral("Crew"), QStringLiteral("   "), QStringLiteral(" Crew  ")}) {
        editor->field()->setText(typed);
        EXPECT_FALSE(editor->canSave()) << typed.toStdString();
        EXPECT_FALSE(editor->saveButton()->interactionEnabled()) << typed.toStdString();
    }
    const QString path = QStringLiteral("/api/v1/chats/") + crew;
    backend->overrideRoute("PATCH", path, devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}}));
    editor->field()->setText(QStringLiteral("  Night crew "));
    EXPECT_TRUE(editor->saveButton()->interactionEnabled());
    test::waitForTask(editor->save());
    EXPECT_TRUE(editor->isEditing());
    EXPECT_FALSE(editor->isSaving());
    EXPECT_EQ(editor->field()->text(), QStringLiteral("  Night crew "));
    EXPECT_EQ(editor->shownName(), QStringLiteral("Crew"));
    EXPECT_EQ(takeSnack(), QStringLiteral("Failed to update group name"));

    backend->clearOverrides();
    test::waitForTask(editor->save());
    EXPECT_FALSE(editor->isEditing());
    EXPECT_EQ(editor->shownName(), QStringLiteral("Night crew"));
    EXPECT_EQ(backend->store().room(crew)->name, QStringLiteral("Night crew"));
    EXPECT_EQ(takeSnack(), QStringLiteral("Group name updated"));
}

TEST_F(RoomInfoPanelTest, LeavingAsksFirstAndAFailureKeepsThePanelOpen)
{
    setRoster({roomInfoSeat(ada.userId, QStringLiteral("Ada")), roomInfoSeat(bob.userId, QStringLiteral("Bob"))});
    window = std::make_unique<test::SnackWindow>(1200, 800);
    auto shown = showRoomInfo(&window->window, *widgets, crewRoom(), options());
    test::drainEvents();
    auto* panel = window->window.findChild<RoomInfoPanel*>();
    ASSERT_NE(panel, nullptr);
    const QString path = QStringLiteral("/api/v1/chats/") + crew + QStringLiteral("/participants/") + ada.userId;

    answer = false;
    test::waitForTask(panel->leaveGroup());
    EXPECT_EQ(asked, QStringList{QStringLiteral("Leave this group?")});
    EXPECT_TRUE(backend->requestsTo(path, "DELETE").isEmpty());

    answer = true;
    backend->overrideRoute("DELETE", path, devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}}));
    test::waitForTask(panel->leaveGroup());
    EXPECT_EQ(backend->requestsTo(path, "DELETE").size(), 1);
    EXPECT_EQ(takeSnack(), QStringLiteral("Failed to leave group"));
    EXPECT_EQ(left, 0);
    EXPECT_FALSE(PanelRoute::openRoutes(&window->window).isEmpty());

    backend->clearOverrides();
    test::waitForTask(panel->leaveGroup());
    test::waitForTask(std::move(shown));
    EXPECT_EQ(left, 1);
    EXPECT_FALSE(backend->store().isParticipant(crew, ada.userId));
}

TEST_F(RoomInfoPanelTest, WithoutASignedInViewerLeavingAsksNothing)
{
    StateContainer signedOut(*widgets, {chatViewerIdProvider.overrideWithValue(std::optional<QString>())});
    const bool leftGroup = test::waitForTask(confirmAndLeaveGroup(nullptr, signedOut, crewRoom(), options()));
    EXPECT_FALSE(leftGroup);
    EXPECT_TRUE(asked.isEmpty());
}

TEST_F(RoomInfoPanelTest, TheLinkedColumnIsHiddenWhileOpenOnWideWindowsOnly)
{
    setRoster({roomInfoSeat(ada.userId, QStringLiteral("Ada")), roomInfoSeat(bob.userId, QStringLiteral("Bob"))});
    ValueNotifier<std::optional<QString>>& hidden = widgets->read(roomLinkedColumnHiddenProvider);
    widgets->read(roomInfoTestSelected).setState(crewRoom());
    struct Case
    {
        int width;
        bool changedMeanwhile;
        std::optional<QString> whileOpen;
        std::optional<QString> after;
    };
    const QList<Case> cases = {
        {1200, false, crew, std::nullopt},
        {1200, true, QStringLiteral("other"), QStringLiteral("other")},
        {600, false, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        hidden.setState(std::nullopt);
        window = std::make_unique<test::SnackWindow>(c.width, 800);
        auto shown = showRoomInfo(&window->window, *widgets, crewRoom(), options());
        test::drainEvents();
        if (c.changedMeanwhile)
            hidden.setState(QStringLiteral("other"));
        EXPECT_EQ(hidden.state(), c.whileOpen) << c.width;
        PanelRoute::openRoutes(&window->window).constFirst()->dismiss();
        test::waitForTask(std::move(shown));
        EXPECT_EQ(hidden.state(), c.after) << c.width;
    }
}

TEST_F(RoomInfoPanelTest, AnAdminsNewGroupPhotoIsUploadedAndShown)
{
    setRoster({roomInfoSeat(ada.userId, QStringLiteral("Ada")), roomInfoSeat(bob.userId, QStringLiteral("Bob"))});
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString file = dir.filePath(QStringLiteral("photo.png"));
    ASSERT_TRUE(image.save(file));
    int picks = 0;
    RoomInfoOptions given = options();
    given.pickImage = [&picks, file](QWidget*) -> QCoro::Task<std::optional<QString>> {
        ++picks;
        co_return file;
    };
    // The upload goes through the process's backend client with the session's token.
    test::showProcessTokens([this]() -> std::optional<QString> {
        const auto current = session();
        return current ? std::optional<QString>(current->accessToken) : std::nullopt;
    });
    RoomInfoPanel* panel = open(crewRoom(), given);
    ASSERT_TRUE(panel->isAdmin());
    test::waitForTask(panel->changeGroupPhoto());
    ASSERT_TRUE(panel->localAvatarUrl().has_value()) << takeSnack().toStdString();
    EXPECT_TRUE(panel->localAvatarUrl()->contains(QStringLiteral("/storage/v1/object/public/avatars/rooms/") + crew));
    EXPECT_FALSE(panel->isUploadingPhoto());
    EXPECT_EQ(takeSnack(), QStringLiteral("Group photo updated"));
    test::settleRequests();

    // Bob is no admin: nothing is picked or sent.
    ChatRoom asMember = crewRoom();
    asMember.createdBy = bob.userId;
    asMember.viewerMayManage = false;
    RoomInfoPanel* member = open(asMember, given);
    test::waitForTask(member->changeGroupPhoto());
    EXPECT_EQ(picks, 1);
    EXPECT_EQ(member->findChild<QWidget*>(QStringLiteral("group_avatar_upload")), nullptr);
    test::hideProcessTokens();
}

TEST_F(RoomInfoPanelTest, AnAdminRemovesAMemberAfterAskingAndHearsWhyARemovalFailed)
{
    ChatRoom room = crewRoom();
    room.participantIds = {ada.userId, bob.userId};
    room.adminIds = {ada.userId};
    widgets->read(roomsNotifierProvider).setRooms({room});
    // Ada sees the room as a guest would, so the member list shows.
    setRoster({roomInfoSeat(ada.userId, QStringLiteral("Ada"), true, QStringLiteral("manage")),
               roomInfoSeat(bob.userId, QStringLiteral("Bob"))});
    room.viewerMayManage = true;
    RoomInfoPanel* panel = open(room);
    const QString path = QStringLiteral("/api/v1/chats/") + crew + QStringLiteral("/participants/") + bob.userId;

    answer = false;
    test::waitForTask(panel->removeMember(roomInfoSeat(bob.userId, QStringLiteral("Bob"))));
    EXPECT_EQ(asked, QStringList{QStringLiteral("Remove from group")});
    EXPECT_TRUE(backend->requestsTo(path, "DELETE").isEmpty());

    answer = true;
    backend->overrideRoute("DELETE", path,
                           devbackend::ScriptedAnswer::json(403, Json{{"detail", "Only admins can remove members."}}));
    test::waitForTask(panel->removeMember(roomInfoSeat(bob.userId, QStringLiteral("Bob"))));
    const QString refused = takeSnack();
    EXPECT_TRUE(refused.startsWith(QStringLiteral("Failed to remove member: "))) << refused.toStdString();
    EXPECT_TRUE(backend->store().isParticipant(crew, bob.userId));

    backend->clearOverrides();
    test::waitForTask(panel->removeMember(roomInfoSeat(bob.userId, QStringLiteral("Bob"))));
    EXPECT_EQ(takeSnack(), QStringLiteral("Removed Bob"));
    EXPECT_FALSE(backend->store().isParticipant(crew, bob.userId));
    test::settleRequests();
}

TEST_F(RoomInfoPanelTest, DeletingAsksFirstAndOnlyAnAcceptedDeleteEndsThePanel)
{
    setRoster({roomInfoSeat(ada.userId, QStringLiteral("Ada")), roomInfoSeat(bob.userId, QStringLiteral("Bob"))});
    window = std::make_unique<test::SnackWindow>(1200, 800);
    auto shown = showRoomInfo(&window->window, *widgets, crewRoom(), options());
    test::drainEvents();
    auto* panel = PanelRoute::openRoutes(&window->window).constFirst()->findChild<RoomInfoPanel*>();
    ASSERT_NE(panel, nullptr);
    const QString path = QStringLiteral("/api/v1/chats/") + crew;
    backend->overrideRoute("DELETE", path, devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}}));
    test::waitForTask(panel->deleteGroup());
    EXPECT_EQ(asked, QStringList{QStringLiteral("Delete this group permanently?")});
    EXPECT_EQ(takeSnack(), QStringLiteral("Failed to delete group"));
    EXPECT_EQ(left, 0);
    EXPECT_FALSE(PanelRoute::openRoutes(&window->window).isEmpty());

    backend->clearOverrides();
    test::waitForTask(panel->deleteGroup());
    test::waitForTask(std::move(shown));
    EXPECT_EQ(left, 1);
    EXPECT_TRUE(backend->store().participants(crew).isEmpty());
}

TEST(AssistantBadgedTest, TheBadgeIsAFixedShareOfTheAvatarAndOverhangsIt)
{
    struct Case
    {
        int size;
        double badge;
    };
    for (const Case& c : {Case{16, 10}, Case{32, 14.4}, Case{40, 16}, Case{88, 16}}) {
        AssistantBadged badged(new QWidget, c.size, true);
        EXPECT_DOUBLE_EQ(badged.badgeSize(), c.badge) << c.size;
        ASSERT_NE(badged.badge(), nullptr);
        // Past the avatar's corner, and inside the control so nothing is clipped.
        EXPECT_GT(badged.badge()->geometry().right(), c.size - 1);
        EXPECT_LE(badged.badge()->geometry().right(), badged.width() - 1);
        EXPECT_LE(badged.badge()->geometry().bottom(), badged.height() - 1);
        EXPECT_EQ(badged.accessibleName(), QStringLiteral("with their Wendo"));
    }
    AssistantBadged plain(new QWidget, 32, false);
    EXPECT_EQ(plain.badge(), nullptr);
    EXPECT_EQ(plain.size(), QSize(32, 32));
    EXPECT_TRUE(plain.accessibleName().isEmpty());
}

} // namespace tolvik
