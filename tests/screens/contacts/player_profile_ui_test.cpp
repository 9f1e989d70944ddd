#include "core/theme/theme_controller.h"
#include "database/cache/app_databases_path.h"
#include "providers/chat/composer/conversation_starts.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/contacts/commendation_providers.h"
#include "providers/contacts/player_profile_providers.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/presence/presence_providers.h"
#include "providers/state/computed.h"
#include "providers/state/state_container.h"
#include "screens/contacts/player_profile_screen.h"
#include "services/chat/chat_service.h"
#include "support/fixtures/chat_holder_fixture.h"
#include "support/fixtures/contacts_backend_fixture.h"
#include "support/process_tokens.h"
#include "support/fixtures/scratch_chat_database.h"
#include "support/ui/snack_window.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"
#include "widgets/common/overlay_host.h"
#include "widgets/common/snack_bar_host.h"
#include "screens/contacts/commendation_sheet.h"
#include "screens/people/contact_info_sheet.h"
#include "widgets/panels/panel_route.h"
#include "widgets/people/skill_tag.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTemporaryDir>

#include <algorithm>

namespace tolvik {
namespace {

class PlayerProfileUiTest : public ::testing::Test, protected test::ContactsBackendSession
{
protected:
    void SetUp() override
    {
        setAppDatabasesPathForTesting(dir.filePath(QStringLiteral("db")));
        ana = backend.createAccount(QStringLiteral("ana@example.com"), QStringLiteral("Ana"));
        window = std::make_unique<QWidget>();
        window->resize(1000, 800);
        signIn(root);
        overlays = new OverlayHost(window.get());
        snacks = new SnackBarHost(overlays);
        window->show();
    }
    void TearDown() override
    {
        window.reset();
        setAppDatabasesPathForTesting(QString());
    }

    std::unique_ptr<StateContainer> scope(bool gamification = true)
    {
        return std::make_unique<StateContainer>(
            root, std::vector<ProviderOverride>{
                      ownUserIdProvider.overrideWithValue(std::optional<QString>(me.userId)),
                      isGamificationAvailableProvider.overrideWithValue(gamification),
                      basicUserProvider.overrideWith([](StateContainer&, const QString& id) {
                          return std::make_unique<BasicUserLoader>(
                              id, [](QString) -> QCoro::Task<std::optional<User>> { co_return std::nullopt; });
                      }),
                      playerProfileProvider.inScope(), commendationsProvider.inScope(),
                      commendationNotifierProvider.inScope(), navigationProvider.inScope()});
    }
    void answerProfile(const QString& userId, const Json& reply)
    {
        devbackend::ScriptedAnswer answer = devbackend::ScriptedAnswer::json(200, reply);
        answer.times = 0;
        backend->overrideRoute("GET", QStringLiteral("/api/v1/users/") + userId + QStringLiteral("/profile"), answer);
    }
    PlayerProfileScreen* open(StateContainer& state, const QString& userId)
    {
        auto* screen = new PlayerProfileScreen(state, userId, false, window.get());
        screen->resize(900, 800);
        screen->show();
        EXPECT_TRUE(test::pumpUntil([&] {
            return !state.read(playerProfileProvider(userId)).state().isLoading
                   && !state.read(commendationsProvider(userId)).state().isLoading;
        }));
        test::drainEvents();
        return screen;
    }
    static QString statValue(QWidget* screen, const char* key)
    {
        QWidget* card = screen->findChild<QWidget*>(QStringLiteral("profileStat_") + QLatin1String(key));
        if (!card)
            return QStringLiteral("<none>");
        return card->findChild<QLabel*>(QStringLiteral("profileStatValue"))->text();
    }
    static QStringList emptyTexts(QWidget* screen)
    {
        QStringList texts;
        for (QLabel* label : screen->findChildren<QLabel*>(QStringLiteral("profileEmptyText")))
            texts << label->text();
        return texts;
    }

    QTemporaryDir dir;
    test::DevBackendAccount ana;
    StateContainer root;
    std::unique_ptr<QWidget> window;
    OverlayHost* overlays = nullptr;
    SnackBarHost* snacks = nullptr;
};

TEST_F(PlayerProfileUiTest, StatsSkillsAndTheBasicViewFollowTheReply)
{
    const Json stats = Json::parse(R"({"average_rating": 4.26, "commendation_count": 2.9, "quests_completed": 7})");
    struct Case
    {
        const char* name;
        Json reply;
        bool gamification;
        QString tasks, commends, rating;
        int skills;
        bool basicLine;
    };
    const std::vector<Case> cases = {
        {"full", Json{{"stats", stats}, {"skills", {"rust", 3, "go"}}}, true, "7", "2", "4.3", 2, false},
        {"no rating", Json{{"stats", {{"average_rating", 0}}}}, true, "0", "0", "None", 0, false},
        {"gate hidden", Json{{"stats", stats}}, false, "7", "<none>", "<none>", 0, false},
        {"basic", Json{{"stats", stats}, {"visibility", "basic"}}, true, "<none>", "<none>", "<none>", 0, true},
        {"capital BASIC", Json{{"stats", stats}, {"visibility", "BASIC"}}, true, "7", "2", "4.3", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json reply = c.reply;
        reply["id"] = ana.userId.toStdString();
        reply["display_name"] = "Ana";
        answerProfile(ana.userId, reply);
        auto state = scope(c.gamification);
        PlayerProfileScreen* screen = open(*state, ana.userId);
        EXPECT_EQ(screen->titleText(), QStringLiteral("Ana"));
        EXPECT_EQ(statValue(screen, "tasks"), c.tasks);
        EXPECT_EQ(statValue(screen, "commends"), c.commends);
        EXPECT_EQ(statValue(screen, "rating"), c.rating);
        if (c.tasks != QStringLiteral("<none>")) {
            EXPECT_EQ(screen->findChild<QWidget*>(QStringLiteral("profileStat_tasks"))
                          ->findChild<QLabel*>(QStringLiteral("profileStatLabel"))->text(),
                      QStringLiteral("Tasks completed"));
        }
        EXPECT_EQ(screen->findChildren<SkillTag*>().size(), c.skills);
        EXPECT_EQ(emptyTexts(screen).contains(QStringLiteral("Share a team or room with Ana to see more")),
                  c.basicLine);
        // Someone else's profile offers the two actions in every case.
        EXPECT_NE(screen->findChild<AppButton*>(QStringLiteral("profileConnect")), nullptr);
        EXPECT_NE(screen->findChild<AppButton*>(QStringLiteral("profileCommend")), nullptr);
        delete screen;
    }
}

TEST_F(PlayerProfileUiTest, CommendationsListTheFirstTenOrSayNoneByWhoseProfileItIs)
{
    answerProfile(ana.userId, Json{{"id", ana.userId.toStdString()}, {"display_name", "Ana"}});
    auto state = scope();
    // No shared context: the refusal reads as an empty list.
    PlayerProfileScreen* other = open(*state, ana.userId);
    EXPECT_TRUE(emptyTexts(other).contains(QStringLiteral("No commendations yet")));
    delete other;

    Json list = Json::array();
    for (int i = 0; i < 12; ++i)
        list.push_back(Json{{"id", "c" + std::to_string(i)}, {"rating", 3}, {"created_at", "2025-01-01T00:00:00Z"}});
    backend->overrideRoute("GET", QStringLiteral("/api/v1/users/") + me.userId + QStringLiteral("/commendations"),
                           devbackend::ScriptedAnswer::json(200, Json{{"commendations", list}}));
    answerProfile(me.userId, Json{{"id", me.userId.toStdString()},
                                  {"shared_teams", {{{"id", "t/1"}, {"name", "Platform"}}}}});
    PlayerProfileScreen* own = open(*state, me.userId);
    int cards = 0;
    for (QWidget* child : own->findChildren<QWidget*>())
        cards += child->objectName().startsWith(QStringLiteral("profileCommendation_")) ? 1 : 0;
    EXPECT_EQ(cards, 10);
    EXPECT_EQ(own->findChild<QWidget*>(QStringLiteral("profileActions")), nullptr);
    QWidget* teams = own->findChild<QWidget*>(QStringLiteral("profileSection_teams"));
    ASSERT_NE(teams, nullptr);
    EXPECT_EQ(teams->findChild<QLabel*>(QStringLiteral("profileSectionTitle"))->text(), QStringLiteral("Teams"));
    // A team id goes into its route encoded.
    EXPECT_EQ(PlayerProfileScreen::teamLocation(QStringLiteral("t/1")), QStringLiteral("/teams/t%2F1"));

    backend->overrideRoute("GET", QStringLiteral("/api/v1/users/") + me.userId + QStringLiteral("/commendations"),
                           devbackend::ScriptedAnswer::json(200, Json{{"commendations", Json::array()}}));
    state->invalidate(commendationsProvider(me.userId));
    ASSERT_TRUE(test::pumpUntil([&] { return emptyTexts(own).contains(QStringLiteral("Earn commendations by helping others")); }));
}

TEST_F(PlayerProfileUiTest, TheScreenHidesTheSecondarySidebarAndGivesBackWhatItFound)
{
    answerProfile(ana.userId, Json{{"id", ana.userId.toStdString()}});
    for (const bool before : {true, false}) {
        auto state = scope();
        NavigationNotifier& navigation = state->read(navigationProvider);
        navigation.setSecondarySidebarVisible(before);
        PlayerProfileScreen* screen = open(*state, ana.userId);
        EXPECT_FALSE(navigation.state().isSecondarySidebarVisible);
        delete screen;
        test::drainEvents();
        EXPECT_EQ(navigation.state().isSecondarySidebarVisible, before);
    }
    // The full page leaves it alone.
    auto state = scope();
    NavigationNotifier& navigation = state->read(navigationProvider);
    navigation.setSecondarySidebarVisible(true);
    auto* full = new PlayerProfileScreen(*state, ana.userId, true, window.get());
    full->show();
    test::drainEvents();
    EXPECT_TRUE(navigation.state().isSecondarySidebarVisible);
    EXPECT_EQ(full->findChild<QWidget*>(QStringLiteral("profileOpenFullscreen")), nullptr);
    delete full;
}

TEST_F(PlayerProfileUiTest, TheCommendationSheetSendsTheStarsAndATrimmedReview)
{
    const QString team = backend->createTeam(QStringLiteral("Platform"), QStringLiteral("company"), me.userId);
    backend->addTeamMember(team, ana.userId, QStringLiteral("member"));
    auto state = scope();
    state->read(commendationsProvider(ana.userId));
    auto showing = CommendationSheet::show(window.get(), *state, ana.userId);
    auto* sheet = window->findChild<CommendationSheet*>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_FALSE(sheet->submitButton()->interactionEnabled());
    sheet->stars().at(2)->activate();
    EXPECT_EQ(sheet->rating(), 3);
    EXPECT_TRUE(sheet->submitButton()->interactionEnabled());
    const QColor muted = currentTokens().color(ColorRole::TextSecondary);
    EXPECT_EQ(sheet->stars().at(2)->currentIconColor(), currentTokens().colors.accentAmber);
    EXPECT_EQ(sheet->stars().at(3)->currentIconColor(), muted);
    EXPECT_EQ(sheet->stars().at(4)->currentIconColor(), muted);

    sheet->stars().at(3)->activate();
    sheet->reviewField()->setText(QStringLiteral("   "));
    test::waitForTask(sheet->submit());
    const auto posted
        = backend->requestsTo(QStringLiteral("/api/v1/users/") + ana.userId + QStringLiteral("/commendations"), "POST");
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(Json::parse(posted.at(0).body.toStdString()), (Json{{"rating", 4}}));
    test::waitForTask(std::move(showing));
    EXPECT_TRUE(PanelRoute::openRoutes(window.get()).isEmpty());
    // What depended on the person's commendations loads afresh.
    EXPECT_FALSE(state->contains(commendationsProvider(ana.userId)));
}

TEST_F(PlayerProfileUiTest, ARefusedCommendationKeepsTheSheetOpenAsItWas)
{
    auto state = scope();
    auto showing = CommendationSheet::show(window.get(), *state, ana.userId);
    auto* sheet = window->findChild<CommendationSheet*>();
    ASSERT_NE(sheet, nullptr);
    sheet->setRating(5);
    sheet->reviewField()->setText(QStringLiteral("Thanks!"));
    test::waitForTask(sheet->submit());
    EXPECT_EQ(PanelRoute::openRoutes(window.get()).size(), 1);
    EXPECT_EQ(sheet->rating(), 5);
    EXPECT_EQ(sheet->reviewField()->text(), QStringLiteral("Thanks!"));
    EXPECT_FALSE(sheet->isSubmitting());
    EXPECT_TRUE(sheet->submitButton()->interactionEnabled());
    PanelRoute::openRoutes(window.get()).last()->dismiss();
    test::waitForTask(std::move(showing));
}

TEST_F(PlayerProfileUiTest, StarredListsTheLoadedUndeletedStarredMessagesOrSaysNone)
{
    const auto message = [](const char* id, const char* text, bool deleted) {
        ChatMessage loaded;
        loaded.id = QString::fromLatin1(id);
        loaded.roomId = QStringLiteral("dm");
        loaded.content = QString::fromUtf8(text);
        loaded.senderName = QStringLiteral("Ana");
        loaded.isDeleted = deleted;
        return loaded;
    };
    StateContainer state(root, {ownUserIdProvider.overrideWithValue(std::optional<QString>(me.userId)),
                                chatRoomsProvider.overrideWithValue(QList<ChatRoom>{}),
                                chatMessagesProvider.overrideWithValue(MessageList{
                                    {message("m1", "", false), message("m2", "gone", true),
                                     message("m3", "hello", false), message("m4", "not starred", false)}}),
                                chatParticipantsByRoomProvider.overrideWith([](StateContainer& c, const QString&) {
                                    return ComputedNotifier<QList<ChatParticipant>>::create(
                                        c, [](Watch&) { return QList<ChatParticipant>{}; });
                                }),
                                basicUserProvider.overrideWith([](StateContainer&, const QString& id) {
                                    return std::make_unique<BasicUserLoader>(
                                        id, [](QString) -> QCoro::Task<std::optional<User>> { co_return std::nullopt; });
                                })});
    const QString path = QStringLiteral("/api/v1/chat/rooms/dm/starred");
    backend->overrideRoute("GET", path,
                           devbackend::ScriptedAnswer::json(200, Json{{"message_ids", {"m1", "m2", "m3"}}}));
    test::ScratchChatDatabase chatDatabase;
    ChatService::Options chatOptions;
    chatOptions.currentToken = [this] { return token; };
    chatOptions.transport = &HttpTransport::instance();
    chatOptions.chatCache = chatDatabase.get();
    ChatService chat(chatOptions);
    ContactInfoActions actions;
    actions.calls = RoomInfoCalls(nullptr, &chat);
    ContactInfoSheet sheet(state, ana.userId, QStringLiteral("dm"), actions);
    sheet.toggle(ContactInfoSheet::Section::starred);
    ASSERT_TRUE(test::pumpUntil([&] { return sheet.findChild<QWidget*>(QStringLiteral("contactSheetStarred_m3")); }));
    EXPECT_EQ(sheet.findChild<QWidget*>(QStringLiteral("contactSheetStarred_m2")), nullptr);
    EXPECT_EQ(sheet.findChild<QWidget*>(QStringLiteral("contactSheetStarred_m4")), nullptr);
    EXPECT_EQ(sheet.findChild<QWidget*>(QStringLiteral("contactSheetStarred_m1"))
                  ->findChild<QLabel*>(QStringLiteral("contactSheetStarredText"))->text(),
              QStringLiteral("\u2014"));

    // Folded and opened again it asks anew; an unreadable answer reads as none starred.
    backend->overrideRoute("GET", path, devbackend::ScriptedAnswer::json(500, Json{{"error", {{"code", "boom"}}}}));
    sheet.toggle(ContactInfoSheet::Section::starred);
    sheet.toggle(ContactInfoSheet::Section::starred);
    ASSERT_TRUE(test::pumpUntil([&] {
        for (QLabel* label : sheet.findChildren<QLabel*>(QStringLiteral("contactSheetNote")))
            if (label->text() == QStringLiteral("No starred messages."))
                return true;
        return false;
    }));
    EXPECT_EQ(backend->requestsTo(path, "GET").size(), 2);
}

// Message and Call of the contact sheet over the real chat state and the stand-in.
class ContactSheetActionsTest : public ChatHolderFixture
{
protected:
    ContactSheetActionsTest() : ChatHolderFixture({.listPeople = true})
    {
        test::showProcessTokens([this]() -> std::optional<QString> {
            const std::optional<AuthSession> session = service->currentSession();
            return session ? std::optional<QString>(session->accessToken) : std::nullopt;
        });
        cara = backend.createAccount(QStringLiteral("cara@example.com"), QStringLiteral("Cara"));
        // The holder here is the fixture's own, so the sheet must not make the container's.
        sheetState = std::make_unique<StateContainer>(
            *scope, std::vector<ProviderOverride>{chatMessagesProvider.overrideWithValue(MessageList{})});
    }
    ~ContactSheetActionsTest() override
    {
        // The selected room's background catch-up ends before the sheet's state goes.
        quiesce();
        test::hideProcessTokens();
    }
    void TearDown() override { EXPECT_FALSE(scope->contains(chatProvider)); }

    // Rooms opened through the override, each with the call request standing when it opened.
    void recordOpenedRooms()
    {
        actions.openRoom = [this](const QString& id) {
            opened << id;
            requestsWhenOpened << scope->read(outgoingCallRequestProvider).state();
        };
    }
    ContactInfoSheet* open(const QString& userId)
    {
        showing.emplace(showContactInfo(&host.window, *sheetState, userId, std::nullopt, actions));
        return host.window.findChild<ContactInfoSheet*>();
    }
    // Waits for the sheet to be gone.
    void closed() { test::waitForTask(std::move(*showing)); }
    void answerDirect(int status, const Json& body)
    {
        backend->overrideRoute("POST", QStringLiteral("/api/v1/chat/direct"),
                               devbackend::ScriptedAnswer::json(status, body));
    }
    auto directRequests()
    {
        return backend->requestsTo(QStringLiteral("/api/v1/chat/direct"), "POST");
    }
    QString snackAfter()
    {
        EXPECT_TRUE(test::pumpUntil([&] { return host.snacks->isShowing(); }));
        return host.snacks->currentText();
    }

    test::DevBackendAccount cara;
    std::unique_ptr<StateContainer> sheetState;
    test::SnackWindow host{1000, 800};
    ContactInfoActions actions;
    QStringList opened;
    QList<std::optional<OutgoingCallRequest>> requestsWhenOpened;
    std::optional<QCoro::Task<void>> showing;
};

// A refusal of the direct-chat request and the sentence the sheet shows for it.
struct ContactRefusalCase
{
    const char* name;
    int status;
    Json body;
    QString shown;
};

TEST_F(ContactSheetActionsTest, MessageOpensTheListedDirectRoomAtOnceAndReportsALaterRefusal)
{
    ChatHolderProbe& notifier = signedInHolder(false);
    actions.chat = &notifier;
    answerDirect(403, Json{{"detail", "Bob doesn't take messages from you."}});

    ContactInfoSheet* sheet = open(bob.userId);
    ASSERT_NE(sheet, nullptr);
    test::waitForTask(sheet->message());
    closed();
    // The server refused, yet the listed room is the one selected.
    ASSERT_TRUE(test::pumpUntil([&] {
        const std::optional<ChatRoom> selected = notifier.opening().currentSelectedChat();
        return selected && selected->id == roomId;
    }));
    EXPECT_EQ(scope->read(navigationProvider).state().activeFeature, QStringLiteral("chats"));
    EXPECT_EQ(snackAfter(), QStringLiteral("Bob doesn't take messages from you."));
    EXPECT_EQ(directRequests().size(), 1);
}

TEST_F(ContactSheetActionsTest, MessageToSomeoneUnlistedAsksTheServerAndSaysWhyNot)
{
    ChatHolderProbe& notifier = signedInHolder(false);
    actions.chat = &notifier;
    recordOpenedRooms();

    ContactInfoSheet* sheet = open(cara.userId);
    ASSERT_NE(sheet, nullptr);
    test::waitForTask(sheet->message());
    closed();
    ASSERT_TRUE(test::pumpUntil([&] { return !opened.isEmpty(); }));
    const auto asked = directRequests();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(Json::parse(asked.at(0).body.toStdString())["other_actor_id"], cara.userId.toStdString());
    // The server's new room is listed before it opens.
    const QList<ChatRoom> listed = rooms().state().chatRooms;
    EXPECT_TRUE(std::any_of(listed.cbegin(), listed.cend(), [&](const ChatRoom& room) { return room.id == opened.first(); }));
    EXPECT_FALSE(host.snacks->isShowing());

    const std::vector<ContactRefusalCase> cases = {
        {"403 says the server's sentence", 403, Json{{"detail", "Dan doesn't take messages from you."}},
         QStringLiteral("Dan doesn't take messages from you.")},
        {"422 says the general sentence", 422, Json{{"detail", "Pick someone else"}},
         QStringLiteral("Could not open chat")},
        {"500 says the general sentence", 500, Json{{"detail", "down"}}, QStringLiteral("Could not open chat")},
    };
    const test::DevBackendAccount dan = backend.createAccount(QStringLiteral("dan@example.com"), QStringLiteral("Dan"));
    for (const ContactRefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        host.snacks->clear();
        opened.clear();
        answerDirect(c.status, c.body);
        sheet = open(dan.userId);
        ASSERT_NE(sheet, nullptr);
        test::waitForTask(sheet->message());
        closed();
        EXPECT_EQ(snackAfter(), c.shown);
        EXPECT_TRUE(opened.isEmpty());
    }
}

TEST_F(ContactSheetActionsTest, CallAsksTheServerFirstAndRequestsAVoiceCallBeforeTheRoomOpens)
{
    ChatHolderProbe& notifier = signedInHolder(false);
    actions.chat = &notifier;
    recordOpenedRooms();

    ContactInfoSheet* sheet = open(bob.userId);
    ASSERT_NE(sheet, nullptr);
    test::waitForTask(sheet->call());
    closed();
    // Asked although the room is listed.
    EXPECT_EQ(directRequests().size(), 1);
    ASSERT_EQ(opened, QStringList{roomId});
    EXPECT_EQ(requestsWhenOpened.first(), std::optional<OutgoingCallRequest>(OutgoingCallRequest{roomId, CallType::voice}));

    // Refused: the sheet stays, nothing opens and no call is asked for.
    const std::vector<ContactRefusalCase> cases = {
        {"403 says the server's sentence", 403, Json{{"detail", "Bob doesn't take calls from you."}},
         QStringLiteral("Bob doesn't take calls from you.")},
        {"422 says the general sentence", 422, Json{{"detail", "Pick someone else"}},
         QStringLiteral("Couldn't start the call. Please try again.")},
    };
    for (const ContactRefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        host.snacks->clear();
        scope->read(outgoingCallRequestProvider).setState(std::nullopt);
        answerDirect(c.status, c.body);
        sheet = open(bob.userId);
        ASSERT_NE(sheet, nullptr);
        test::waitForTask(sheet->call());
        EXPECT_EQ(snackAfter(), c.shown);
        EXPECT_EQ(opened.size(), 1);
        EXPECT_EQ(scope->read(outgoingCallRequestProvider).state(), std::nullopt);
        ASSERT_EQ(PanelRoute::openRoutes(&host.window).size(), 1);
        PanelRoute::openRoutes(&host.window).last()->dismiss();
        closed();
    }
}

} // namespace
} // namespace tolvik
