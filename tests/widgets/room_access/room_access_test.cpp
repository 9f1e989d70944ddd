#include "api_context.h"
#include "models/room_access/room_access_rules.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/mail/mail_audience_provider.h"
#include "providers/teams/workspace_people_search.h"
#include "services/mail/mail_audience_service.h"
#include "services/mail/room_audience_cache.h"
#include "store.h"
#include "support/fixtures/task_outcome.h"
#include "support/fixtures/chat_holder_fixture.h"
#include "support/ui/snack_window.h"
#include "widgets/access/access_card.h"
#include "screens/room_info/room_access/room_access_card.h"
#include "screens/room_info/room_access/room_audience_panel.h"
#include "screens/room_info/room_access/room_member_level_control.h"
#include "widgets/mail/also_email_toggle.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/ui/controls/app_button.h"

#include <gtest/gtest.h>

#include <QPushButton>

namespace tolvik {

namespace {

std::optional<QString> roomAccessTestFailure(QCoro::Task<void> task)
{
    try {
        test::waitForTask(std::move(task));
    } catch (const std::exception& failure) {
        return QString::fromUtf8(failure.what());
    }
    return std::nullopt;
}

ChatParticipant roomAccessTestSeat(const QString& id, const QString& name, const QString& level, bool guest = false)
{
    ChatParticipant participant;
    participant.id = id;
    participant.name = name;
    participant.accessLevel = level;
    participant.membershipClass = guest ? QStringLiteral("external") : QStringLiteral("internal");
    return participant;
}

// The room's roster as the widgets read it.
const Provider<ValueNotifier<QList<ChatParticipant>>> roomAccessTestRoster{
    "roomAccessTestRoster", [](StateContainer&) { return std::make_unique<ValueNotifier<QList<ChatParticipant>>>(); }};

} // namespace

// Ada (the room's creator and admin) and Bob share "Deals" on the stand-in
// with Gus as a guest and one e-mail identity; the widgets run over a chat
// state signed in as Ada, with the room's roster given here.
class RoomAccessTest : public ChatHolderFixture
{
protected:
    RoomAccessTest() : ChatHolderFixture(Setup{true, false, false}) {}

    void SetUp() override
    {
        gus = backend.createAccount(QStringLiteral("gus@outside.example"), QStringLiteral("Gus"));
        deals = backend->createRoom(QStringLiteral("group"), QStringLiteral("Deals"), QString(), ada.userId,
                                    {ada.userId, bob.userId});
        backend->store().addParticipant(deals, gus.userId, QStringLiteral("guest"), devbackend::nowMicros());
        identityId = devbackend::standInAddMailGuest(backend->store(), deals, QStringLiteral("ana@x.io"));
        test::waitForTask(client->signInWithPassword(ada.email, ada.password));
        test::waitForTask(db->bindOwner(ada.userId));
        widgets = std::make_unique<StateContainer>(
            root, std::vector<ProviderOverride>{
                      supabaseAuthServiceProvider.overrideWith([this](StateContainer&) {
                          return std::make_unique<SupabaseAuthServiceHolder>(service);
                      }),
                      test::authProviderOverTestStores(service, storage, sessions, slots, prefs),
                      chatProvider.overrideWith([this](StateContainer& c) { return makeHolder(c); }),
                      chatParticipantsByRoomProvider.overrideWith([](StateContainer& c, const QString&) {
                          return ComputedNotifier<QList<ChatParticipant>>::create(
                              c, [](Watch& w) { return w.watch(roomAccessTestRoster); });
                      }),
                      featurePolicyDecisionProvider.overrideWith([](StateContainer& c, const AppFeature&) {
                          return ComputedNotifier<FeaturePolicyDecision>::create(
                              c, [](Watch&) { return FeaturePolicyDecision::open(); });
                      }),
                      workspaceRosterSearchProvider.overrideWith([](StateContainer&) {
                          RosterSearch search;
                          search.function = std::make_shared<const RosterSearchFunction>(
                              [](QString, std::optional<QString>) -> QCoro::Task<QList<User>> { co_return QList<User>{}; });
                          return std::make_unique<RosterSearchHolder>(search);
                      })});
        roster().setState({roomAccessTestSeat(ada.userId, QStringLiteral("Ada"), QStringLiteral("manage")),
                           roomAccessTestSeat(bob.userId, QStringLiteral("Bob"), QStringLiteral("participate")),
                           roomAccessTestSeat(gus.userId, QStringLiteral("Gus"), QStringLiteral("participate"), true)});
        AuthNotifier& auth = widgets->read(authProvider);
        ASSERT_TRUE(test::pumpUntil([&] { return auth.state().isAuthenticated; }));
        backend->clearRequestLog();
    }

    void TearDown() override
    {
        test::drainEvents();
        quiesce();
        widgets.reset();
    }

    ValueNotifier<QList<ChatParticipant>>& roster() { return widgets->read(roomAccessTestRoster); }

    std::unique_ptr<ChatNotifier> makeHolder(StateContainer& c)
    {
        auto holder = std::make_unique<ChatHolderProbe>(c, holderOptions());
        holder->_hooks.loadChatRooms = [] {};
        return holder;
    }

    std::optional<QString> token() const
    {
        const std::optional<AuthSession> session = service->currentSession();
        return session ? std::optional<QString>(session->accessToken) : std::nullopt;
    }

    ChatRoom dealsRoom(ChatRoomType type = ChatRoomType::group) const
    {
        ChatRoom room = chatHolderRoom(deals, type);
        room.name = QStringLiteral("Deals");
        room.createdBy = ada.userId;
        return room;
    }

    RoomAudience audienceAs(const test::DevBackendAccount& viewer)
    {
        test::waitForTask(client->signInWithPassword(viewer.email, viewer.password));
        RoomAudience audience = test::waitForTask(mail.roomAudience(deals));
        test::waitForTask(client->signInWithPassword(ada.email, ada.password));
        return audience;
    }

    RoomAccessCardConfig cardConfig(RoomAudience audience, ChatRoomType type = ChatRoomType::group,
                                    QString viewer = QString())
    {
        RoomAccessCardConfig config;
        config.room = dealsRoom(type);
        config.viewerId = viewer.isEmpty() ? ada.userId : viewer;
        config.audience = std::move(audience);
        config.canMakeInternal = [](const AudienceMember&) { return true; };
        config.onRefresh = [this]() -> QCoro::Task<void> {
            ++refreshes;
            co_return;
        };
        config.mail = RoomAudienceCalls(nullptr, &mail);
        return config;
    }

    RoomAudiencePanel::Config panelConfig(const QString& viewerId)
    {
        RoomAudiencePanel::Config config;
        config.roomId = deals;
        config.viewerId = viewerId;
        config.room = dealsRoom();
        config.onAudience = [this](const RoomAudience&) { ++told; };
        config.mail = RoomAudienceCalls(nullptr, &mail);
        return config;
    }

    int participantPosts()
    {
        return int(backend->requestsTo(QStringLiteral("/api/v1/chat/rooms/") + deals + QStringLiteral("/participants"),
                                       "POST")
                       .size());
    }

    static QStringList rowIds(const AccessCard& card)
    {
        QStringList ids;
        for (const AccessSection& section : card.config().sections)
            for (const AccessRow& row : section.rows)
                ids << row.id;
        return ids;
    }

    test::DevBackendAccount gus;
    QString deals;
    QString identityId;
    MailAudienceService mail{MailAudienceService::Options{[this] { return token(); }, &transport}};
    std::unique_ptr<StateContainer> widgets;
    int refreshes = 0;
    int told = 0;
};

TEST_F(RoomAccessTest, EmbedRoomsAndNonManagingViewersGetNoControls)
{
    const RoomAudience asAdmin = test::waitForTask(mail.roomAudience(deals));
    ASSERT_TRUE(asAdmin.canAdminister);

    {
        RoomAccessCard card(*widgets, cardConfig(asAdmin));
        EXPECT_NE(card.findChild<QWidget*>(QStringLiteral("access-add")), nullptr);
        EXPECT_NE(card.findChild<QWidget*>(QStringLiteral("suggested-people")), nullptr);
        EXPECT_NE(card.findChild<QWidget*>(QStringLiteral("room-access-make-internal-") + gus.userId), nullptr);
        for (const AccessSection& section : card.card()->config().sections) {
            for (const AccessRow& row : section.rows) {
                // The viewer's own row: "you", no control of its own.
                EXPECT_EQ(row.canChangeLevel, !row.isYou) << row.id.toStdString();
                if (row.isYou) {
                    EXPECT_EQ(row.id, ada.userId);
                }
            }
        }
        EXPECT_EQ(card.findChild<QWidget*>(QStringLiteral("room-access-message-") + ada.userId), nullptr);
        EXPECT_NE(card.findChild<QWidget*>(QStringLiteral("room-access-message-") + bob.userId), nullptr);
    }
    {
        // An embed room, whatever can_administer says.
        RoomAccessCard card(*widgets, cardConfig(asAdmin, ChatRoomType::embed));
        EXPECT_EQ(card.findChild<QWidget*>(QStringLiteral("access-add")), nullptr);
        EXPECT_EQ(card.findChild<QWidget*>(QStringLiteral("suggested-people")), nullptr);
        EXPECT_EQ(card.findChild<QWidget*>(QStringLiteral("room-access-make-internal-") + gus.userId), nullptr);
        for (const AccessSection& section : card.card()->config().sections) {
            for (const AccessRow& row : section.rows) {
                EXPECT_FALSE(row.canChangeLevel) << row.id.toStdString();
                EXPECT_FALSE(row.canRemove) << row.id.toStdString();
            }
        }
    }
    // A guest viewer, and a member who only reads, neither administering.
    const RoomAudience asGuest = audienceAs(gus);
    EXPECT_FALSE(asGuest.canAdminister);
    roster().setState({roomAccessTestSeat(ada.userId, QStringLiteral("Ada"), QStringLiteral("manage")),
                     roomAccessTestSeat(bob.userId, QStringLiteral("Bob"), QStringLiteral("view")),
                     roomAccessTestSeat(gus.userId, QStringLiteral("Gus"), QStringLiteral("participate"), true)});
    for (const QString& viewer : {gus.userId, bob.userId}) {
        RoomAccessCard card(*widgets, cardConfig(asGuest, ChatRoomType::group, viewer));
        EXPECT_EQ(card.findChild<QWidget*>(QStringLiteral("access-add")), nullptr) << viewer.toStdString();
        EXPECT_EQ(card.findChild<QWidget*>(QStringLiteral("suggested-people")), nullptr) << viewer.toStdString();
    }
}

TEST_F(RoomAccessTest, TypedAddressesAreRefusedOrAddedAsEmailGuests)
{
    RoomAccessCard card(*widgets, cardConfig(test::waitForTask(mail.roomAudience(deals))));
    EXPECT_TRUE(rowIds(*card.card()).contains(roomIdentityRowId(identityId)));

    const QList<AccessCandidate> offered = test::waitForTask(card.candidates(QStringLiteral(" Ana@X.io ")));
    ASSERT_EQ(offered.size(), 1);
    EXPECT_EQ(offered[0].id, roomIdentityRowId(identityId));
    EXPECT_EQ(roomAccessTestFailure(card.add(offered[0], AccessLevel::Member)),
              QStringLiteral("That address already reaches this room"));

    const QList<AccessCandidate> fresh = test::waitForTask(card.candidates(QStringLiteral("New@X.io")));
    ASSERT_EQ(fresh.size(), 1);
    EXPECT_EQ(roomAccessTestFailure(card.add(fresh[0], AccessLevel::Viewer)),
              QStringLiteral("An address is reached by email, not seated. Add it as a guest."));
    EXPECT_EQ(participantPosts(), 0);
    EXPECT_EQ(refreshes, 0);

    EXPECT_EQ(roomAccessTestFailure(card.add(fresh[0], AccessLevel::Member)), std::nullopt);
    const auto posts = backend->requestsTo(QStringLiteral("/api/v1/chat/rooms/") + deals + QStringLiteral("/participants"), "POST");
    ASSERT_EQ(posts.size(), 1);
    const Json body = Json::parse(posts[0].body.toStdString());
    EXPECT_EQ(body["emails"], Json::array({"new@x.io"}));
    EXPECT_EQ(body["membership_class"], "external");
    EXPECT_EQ(refreshes, 1);
    const RoomAudience after = test::waitForTask(mail.roomAudience(deals));
    EXPECT_EQ(after.identities.size(), 2);
}

TEST_F(RoomAccessTest, GuestsGoThroughAddGuestsWithTheEmailSwitchThenItIsOff)
{
    RoomAudience audience = test::waitForTask(mail.roomAudience(deals));
    RoomAccessCard card(*widgets, cardConfig(audience));
    // A guest found by the search: the e-mail switch is offered while it is listed.
    User outsider;
    outsider.id = gus.userId;
    outsider.displayName = QStringLiteral("Gus");
    outsider.standing = QStringLiteral("outside");
    widgets->read(workspaceRosterSearchProvider).setState(RosterSearch{std::make_shared<const RosterSearchFunction>(
        [outsider](QString, std::optional<QString>) -> QCoro::Task<QList<User>> { co_return QList<User>{outsider}; })});
    const QList<AccessCandidate> found = test::waitForTask(card.candidates(QStringLiteral("gus")));
    ASSERT_EQ(found.size(), 1);
    std::unique_ptr<QWidget> controls(card.addControls(found));
    ASSERT_NE(controls, nullptr);
    EXPECT_NE(controls->findChild<QWidget*>(QStringLiteral("room-access-also-email")), nullptr);

    EXPECT_EQ(roomAccessTestFailure(card.add(found[0], AccessLevel::Manager)),
              QStringLiteral("A guest can't manage a room. Add them as a guest."));
    card.setAlsoEmail(true);
    EXPECT_EQ(roomAccessTestFailure(card.add(found[0], AccessLevel::Member)), std::nullopt);
    const auto posts = backend->requestsTo(QStringLiteral("/api/v1/chat/rooms/") + deals + QStringLiteral("/participants"), "POST");
    ASSERT_EQ(posts.size(), 1);
    const Json body = Json::parse(posts[0].body.toStdString());
    EXPECT_EQ(body["user_ids"], Json::array({gus.userId.toStdString()}));
    EXPECT_EQ(body["email_user_ids"], Json::array({gus.userId.toStdString()}));
    EXPECT_EQ(body["add_to_email_thread"], true);
    EXPECT_EQ(body["level"], "participate");
    EXPECT_FALSE(card.alsoEmail());
}

TEST_F(RoomAccessTest, InternalPeopleShareEarlierMessagesOnlyWhenTheViewerAdministers)
{
    const test::DevBackendAccount cy = backend.createAccount(QStringLiteral("cy@example.com"), QStringLiteral("Cy"));
    User found;
    found.id = cy.userId;
    found.displayName = QStringLiteral("Cy");
    widgets->read(workspaceRosterSearchProvider).setState(RosterSearch{std::make_shared<const RosterSearchFunction>(
        [found](QString, std::optional<QString>) -> QCoro::Task<QList<User>> { co_return QList<User>{found}; })});
    const QString path = QStringLiteral("/api/v1/chat/rooms/") + deals + QStringLiteral("/participants");
    RoomAudience audience = test::waitForTask(mail.roomAudience(deals));
    for (const bool administers : {true, false}) {
        audience.canAdminister = administers;
        RoomAccessCard card(*widgets, cardConfig(audience));
        const QList<AccessCandidate> listed = test::waitForTask(card.candidates(QStringLiteral("cy")));
        ASSERT_EQ(listed.size(), 1);
        std::unique_ptr<QWidget> controls(card.addControls(listed));
        EXPECT_EQ(controls && controls->findChild<QWidget*>(QStringLiteral("room-access-share-history")), administers);
        card.setShareHistory(true);
        backend->clearRequestLog();
        EXPECT_EQ(roomAccessTestFailure(card.add(listed[0], AccessLevel::Viewer)), std::nullopt);
        const auto posts = backend->requestsTo(path, "POST");
        ASSERT_EQ(posts.size(), 1);
        const Json body = Json::parse(posts[0].body.toStdString());
        EXPECT_EQ(body["membership_class"], "internal");
        EXPECT_EQ(body["level"], "view");
        EXPECT_EQ(body["share_internal_history"], administers);
    }
}

TEST_F(RoomAccessTest, MessagingOpensTheDirectChatOrSaysItCouldNot)
{
    test::SnackWindow window;
    QStringList opened;
    int closed = 0;
    RoomAccessCardConfig config = cardConfig(test::waitForTask(mail.roomAudience(deals)));
    config.openRoom = [&opened](const QString& roomId) { opened << roomId; };
    config.closePanel = [&closed] { ++closed; };
    auto* card = new RoomAccessCard(*widgets, config, &window.window);

    backend->overrideRoute("POST", QStringLiteral("/api/v1/chat/direct"),
                           devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}}));
    test::waitForTask(card->message(bob.userId));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(window.snacks->currentText(), QStringLiteral("Could not open chat"));
    EXPECT_FALSE(card->messagingId().has_value());

    backend->clearOverrides();
    test::waitForTask(card->message(bob.userId));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_FALSE(opened[0].isEmpty());
    EXPECT_EQ(closed, 1);
}

TEST_F(RoomAccessTest, RefusedLevelOffersRetryAndTheSameLevelSendsNothing)
{
    test::SnackWindow window;
    RoomMemberLevelControl::Config config;
    config.roomId = deals;
    config.participant = roomAccessTestSeat(ada.userId, QStringLiteral("Ada"), QStringLiteral("manage"));
    config.canManage = true;
    auto* control = new RoomMemberLevelControl(*widgets, config, &window.window);
    const QString levelPath = QStringLiteral("/api/v1/chat/rooms/") + deals + QStringLiteral("/members/") + ada.userId
                              + QStringLiteral("/level");

    test::waitForTask(control->choose(QStringLiteral("manage")));
    EXPECT_TRUE(backend->requestsTo(levelPath, "PUT").isEmpty());

    // The stand-in keeps the creator's level.
    test::waitForTask(control->choose(QStringLiteral("view")));
    EXPECT_EQ(backend->requestsTo(levelPath, "PUT").size(), 1);
    EXPECT_FALSE(control->isBusy());
    ASSERT_TRUE(test::pumpUntil([&] { return window.snacks->isShowing(); }));
    EXPECT_TRUE(window.snacks->currentText().startsWith(QStringLiteral("Couldn't set Ada to Can read: ")))
        << window.snacks->currentText().toStdString();
    auto* retry = window.snacks->currentBar()->findChild<QPushButton*>(QStringLiteral("snackBarAction"));
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(retry->text(), QStringLiteral("Retry"));
    retry->click();
    ASSERT_TRUE(test::pumpUntil([&] { return backend->requestsTo(levelPath, "PUT").size() == 2; }));
}

TEST_F(RoomAccessTest, PanelShowsTheViewersCachedAudienceAtOnceThenAFreshOne)
{
    {
        RoomAudiencePanel first(*widgets, panelConfig(ada.userId));
        EXPECT_FALSE(first.audience().has_value());
        ASSERT_TRUE(test::pumpUntil([&] { return first.audience() && !first.isLoading(); }));
    }
    EXPECT_EQ(told, 1);
    told = 0;

    {
        RoomAudiencePanel again(*widgets, panelConfig(ada.userId));
        EXPECT_TRUE(again.audience().has_value()); // before any event
        ASSERT_TRUE(test::pumpUntil([&] { return told == 2 && !again.isLoading(); }));
    }

    // Another user never starts from Ada's audience (nor its can_administer).
    {
        RoomAudiencePanel other(*widgets, panelConfig(bob.userId));
        EXPECT_FALSE(other.audience().has_value());
        EXPECT_NE(other.findChild<QWidget*>(QStringLiteral("room-audience-loading")), nullptr);
        ASSERT_TRUE(test::pumpUntil([&] { return !other.isLoading(); }));
    }
    // What the panels loaded sits in the window's cache (it goes with the account's session).
    EXPECT_TRUE(widgets->read(roomAudienceCacheProvider).state()->find(ada.userId, deals).has_value());
}

TEST_F(RoomAccessTest, FailedLoadsSayWhatIsShown)
{
    backend->overrideRoute("GET", QStringLiteral("/api/v1/chat/rooms/") + deals + QStringLiteral("/audience"),
                           devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}}));
    {
        RoomAudiencePanel failed(*widgets, panelConfig(ada.userId));
        ASSERT_TRUE(test::pumpUntil([&] { return !failed.isLoading(); }));
        EXPECT_NE(failed.findChild<QWidget*>(QStringLiteral("room-audience-failed")), nullptr);
    }
    {
        RoomAudiencePanel loaded(*widgets, panelConfig(ada.userId));
        ASSERT_TRUE(test::pumpUntil([&] { return loaded.audience() && !loaded.isLoading(); }));
        EXPECT_EQ(loaded.findChild<QWidget*>(QStringLiteral("room-audience-stale")), nullptr);
    }
    backend->overrideRoute("GET", QStringLiteral("/api/v1/chat/rooms/") + deals + QStringLiteral("/audience"),
                           devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}}));
    RoomAudiencePanel stale(*widgets, panelConfig(ada.userId));
    ASSERT_TRUE(test::pumpUntil([&] { return stale.isStale() && !stale.isLoading(); }));
    EXPECT_TRUE(stale.audience().has_value());
    EXPECT_NE(stale.findChild<QWidget*>(QStringLiteral("room-audience-stale")), nullptr);
}

TEST_F(RoomAccessTest, MakingInternalAsksFirstAndOnlyAdminsShareHistory)
{
    test::SnackWindow window;
    // The confirmation shown now (a closed one may linger hidden).
    const auto confirmPanel = [&]() -> AdaptivePanel* {
        for (AdaptivePanel* panel : window.window.findChildren<AdaptivePanel*>(QStringLiteral("make-internal-confirm")))
            if (panel->isVisible())
                return panel;
        return nullptr;
    };
    const auto tap = [&](const QString& name) {
        for (AppButton* button : confirmPanel()->findChildren<AppButton*>())
            if (button->objectName() == name)
                Q_EMIT button->tapped();
    };
    AudienceMember member;
    {
        auto* panel = new RoomAudiencePanel(*widgets, panelConfig(ada.userId), &window.window);
        ASSERT_TRUE(test::pumpUntil([&] { return panel->audience() && !panel->isLoading(); }));
        for (const AudienceMember& one : panel->audience()->members)
            if (one.userId == gus.userId)
                member = one;
        ASSERT_TRUE(panel->canMakeInternal(member)); // a room without a workspace

        const auto cancelled = test::followTask(panel->makeInternal(member));
        ASSERT_TRUE(test::pumpUntil([&] { return confirmPanel() != nullptr; }));
        tap(QStringLiteral("confirmCancel"));
        ASSERT_TRUE(test::pumpUntil([&] { return cancelled->done; }));
        clock.advanceMs(2000); // the panel's exit
        ASSERT_TRUE(test::pumpUntil([&] { return confirmPanel() == nullptr; }));
        EXPECT_EQ(participantPosts(), 0);
        EXPECT_FALSE(panel->makingInternal().has_value());
        delete panel;
    }

    // Bob does not administer: the history box is disabled and nothing earlier is shared.
    test::waitForTask(client->signInWithPassword(bob.email, bob.password));
    auto* panel = new RoomAudiencePanel(*widgets, panelConfig(bob.userId), &window.window);
    ASSERT_TRUE(test::pumpUntil([&] { return panel->audience() && !panel->isLoading(); }));
    EXPECT_FALSE(panel->audience()->canAdminister);
    const auto promoted = test::followTask(panel->makeInternal(member));
    ASSERT_TRUE(test::pumpUntil([&] { return confirmPanel() != nullptr; }));
    auto* history = confirmPanel()->findChild<AlsoEmailToggle*>(QStringLiteral("make-internal-share-history"));
    ASSERT_NE(history, nullptr);
    EXPECT_FALSE(history->isEnabled());
    tap(QStringLiteral("confirmAccept"));
    ASSERT_TRUE(test::pumpUntil([&] { return participantPosts() == 1; }));
    const Json body = Json::parse(
        backend->requestsTo(QStringLiteral("/api/v1/chat/rooms/") + deals + QStringLiteral("/participants"), "POST")[0]
            .body.toStdString());
    EXPECT_EQ(body["membership_class"], "internal");
    EXPECT_EQ(body["share_internal_history"], false);
    EXPECT_EQ(body["user_ids"], Json::array({gus.userId.toStdString()}));
    ASSERT_TRUE(test::pumpUntil([&] { return promoted->done; }));
    EXPECT_FALSE(promoted->error);
    EXPECT_FALSE(panel->makingInternal().has_value());
    delete panel;
}

} // namespace tolvik
