#include "screens/chat/views/threads/thread_share_sheet.h"

#include "models/chat/threads/thread_share_rules.h"
#include "providers/assistant/own_assistant_participant.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/teams/workspace_people_search.h"
#include "screens/chat/views/threads/open_thread_to_parent_panel.h"
#include "core/config/app_constants.h"
#include "services/api/api_service.h"
#include "api_context.h"
#include "store.h"
#include "utils/async/spawn.h"
#include "support/fixtures/chat_holder_fixture.h"
#include "support/ui/snack_window.h"
#include "widgets/access/share_sheet_footer.h"
#include "widgets/display/clamped_text.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/menu_row.h"
#include "widgets/panels/adaptive_panel.h"
#include "screens/room_info/room_access/access_preview_panel.h"
#include "widgets/ui/controls/app_search_field.h"
#include "widgets/sharing/person_row.h"
#include "widgets/display/retry_line.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/small_button.h"

#include <gtest/gtest.h>

namespace tolvik {

namespace {

ChatParticipant threadShareTestSeat(const QString& id, const QString& name, bool agent = false,
                                    const QString& level = QStringLiteral("participate"))
{
    ChatParticipant participant;
    participant.id = id;
    participant.name = name;
    participant.accessLevel = level;
    if (agent)
        participant.actorKind = QStringLiteral("agent");
    return participant;
}

const Provider<ValueNotifier<QList<ChatParticipant>>> threadShareTestRoster{
    "threadShareTestRoster", [](StateContainer&) { return std::make_unique<ValueNotifier<QList<ChatParticipant>>>(); }};

template <typename T>
QList<T*> threadShareTestFind(QWidget* root, const QString& prefix)
{
    QList<T*> found;
    for (QWidget* child : root->findChildren<QWidget*>()) {
        if (auto* typed = dynamic_cast<T*>(child); typed && child->objectName().startsWith(prefix))
            found.append(typed);
    }
    return found;
}

Json threadShareTestBody(const devbackend::HttpRequest& request)
{
    return parseJson(QByteArrayView(request.body)).value_or(Json());
}

devbackend::ScriptedAnswer threadShareTestLater(const Json& body, qint64 delayMs)
{
    devbackend::ScriptedAnswer answer = devbackend::ScriptedAnswer::json(200, body);
    answer.delayMs = delayMs;
    return answer;
}

QCoro::Task<void> threadShareTestAwait(QCoro::Task<void> task, bool* done)
{
    co_await std::move(task);
    *done = true;
}

QStringList threadShareTestTexts(QWidget* root, const QString& name)
{
    QStringList texts;
    for (ClampedText* text : root->findChildren<ClampedText*>(name))
        texts << text->text();
    return texts;
}

} // namespace

// Ada and Bob are in "Deals"; "Budget" is a thread under it. Carl is
// another person of the workspace; "Other" (Ada and Bob) is a chat the
// thread can be shared into. The sheet runs against the stand-in signed in
// as Ada, with the thread's roster given here.
class ThreadShareSheetTest : public ChatHolderFixture
{
protected:
    ThreadShareSheetTest() : ChatHolderFixture(Setup{true, false, false}) {}

    void SetUp() override
    {
        carl = backend.createAccount(QStringLiteral("carl@example.com"), QStringLiteral("Carl"));
        deals = backend->createRoom(QStringLiteral("group"), QStringLiteral("Deals"), QString(), ada.userId,
                                    {ada.userId, bob.userId});
        threadId = backend->createRoom(QStringLiteral("group"), QStringLiteral("Budget"), QString(), ada.userId,
                                       {ada.userId, bob.userId});
        backend->store().setRoomExtras(threadId, Json{{"parent_room_id", deals.toStdString()}});
        test::waitForTask(client->signInWithPassword(ada.email, ada.password));
        test::waitForTask(db->bindOwner(ada.userId));
        std::vector<ProviderOverride> overrides = widgetScopeOverrides();
        overrides.push_back(chatViewerIdProvider.inScope());
        // Every listed room counts as a chat of the workspace.
        overrides.push_back(chatRoomsProvider.overrideWith([](Watch& w) { return w.watch(roomsNotifierProvider).chatRooms; }));
        overrides.push_back(chatParticipantsByRoomProvider.overrideWith([](StateContainer& c, const QString&) {
            return ComputedNotifier<QList<ChatParticipant>>::create(c, [](Watch& w) { return w.watch(threadShareTestRoster); });
        }));
        const QList<User> people = {carlUser()};
        overrides.push_back(workspaceRosterSearchProvider.overrideWith([people](StateContainer&) {
            RosterSearch search;
            search.function = std::make_shared<const RosterSearchFunction>(
                [people](QString query, std::optional<QString>) -> QCoro::Task<QList<User>> {
                    QList<User> found;
                    for (const User& user : people) {
                        if (user.displayName.contains(query, Qt::CaseInsensitive))
                            found.append(user);
                    }
                    co_return found;
                });
            return std::make_unique<RosterSearchHolder>(search);
        }));
        widgets = std::make_unique<StateContainer>(root, std::move(overrides));
        ASSERT_TRUE(test::pumpUntil([&] { return widgets->read(authProvider).state().isAuthenticated; }));
        ChatNotifier::of(*widgets);
        test::drainEvents();
        quiesce();
        parent = chatHolderRoom(deals, ChatRoomType::group);
        parent.name = QStringLiteral("Deals");
        parent.createdBy = ada.userId;
        other = chatHolderRoom(otherRoomId, ChatRoomType::group);
        other.name = QStringLiteral("Other");
        thread = chatHolderRoom(threadId, ChatRoomType::group);
        thread.name = QStringLiteral("Budget");
        thread.parentRoomId = deals;
        thread.createdBy = ada.userId;
        list(thread);
        roster().setState({threadShareTestSeat(ada.userId, QStringLiteral("Ada")),
                           threadShareTestSeat(bob.userId, QStringLiteral("Bob"))});
        ApiService::Options options;
        options.token = [this]() -> std::optional<QString> {
            const std::optional<AuthSession> session = service->currentSession();
            return session ? std::optional<QString>(session->accessToken) : std::nullopt;
        };
        options.transport = &transport;
        api = std::make_unique<ApiService>(options);
        if (!AppConstants::isEnvironmentLoaded()) {
            AppConstants::loadEnvironment({{QStringLiteral("WEB_BASE_URL"), QStringLiteral("https://w.example")}});
            loadedEnv = true;
        }
        backend->clearRequestLog();
    }

    void TearDown() override
    {
        test::drainEvents();
        quiesce();
        test::drainEvents();
        widgets.reset();
        if (loadedEnv)
            AppConstants::unloadEnvironmentForTesting();
    }

    User carlUser() const
    {
        User user;
        user.id = carl.userId;
        user.displayName = QStringLiteral("Carl");
        user.email = carl.email;
        return user;
    }

    void list(const ChatRoom& shown) { widgets->read(roomsNotifierProvider).setRooms({parent, other, shown}); }
    ValueNotifier<QList<ChatParticipant>>& roster() { return widgets->read(threadShareTestRoster); }

    ThreadShareSheet* open(test::SnackWindow& window, std::function<QCoro::Task<void>()> onOpen = {})
    {
        ThreadShareSheetConfig config;
        config.threadId = threadId;
        config.sharing = ThreadSharing(*api);
        config.onOpenToParent = std::move(onOpen);
        auto* sheet = new ThreadShareSheet(*widgets, std::move(config), &window.window);
        sheet->resize(440, 600);
        sheet->show();
        settle(sheet);
        return sheet;
    }

    // The sheet's requests answered and its layout rebuilt.
    void settle(ThreadShareSheet* sheet)
    {
        quiesce();
        test::drainEvents();
        if (sheet)
            sheet->adjustSize();
    }

    // Types `text` and waits for the search to answer.
    void search(ThreadShareSheet* sheet, const QString& text)
    {
        sheet->setQuery(text);
        clock.advanceMs(300);
        EXPECT_TRUE(test::pumpUntil([&] { return !sheet->peopleSearch()->state().loading; }));
        settle(sheet);
    }

    QString placementsPath() const { return QStringLiteral("/api/v1/chat/threads/") + threadId + QStringLiteral("/placements"); }

    void recordSnacks(test::SnackWindow& window)
    {
        QObject::connect(window.snacks.get(), &SnackBarHost::snackBarShown, window.snacks.get(),
                         [this, host = window.snacks.get()](quint64) { snacks << host->currentText(); });
    }

    // Lets the snack bars shown so far leave, so each one is recorded.
    void playSnacks()
    {
        for (int i = 0; i < 6; ++i) {
            clock.advanceMs(5000);
            test::drainEvents();
        }
    }

    test::DevBackendAccount carl;
    QString deals;
    QString threadId;
    ChatRoom parent;
    ChatRoom other;
    ChatRoom thread;
    std::unique_ptr<ApiService> api;
    std::unique_ptr<StateContainer> widgets;
    QStringList snacks;
    bool loadedEnv = false;
};

TEST_F(ThreadShareSheetTest, SharingWithAPersonWaitsForThePreviewThenListsAndUnsharesTheShare)
{
    test::SnackWindow window;
    recordSnacks(window);
    ThreadShareSheet* sheet = open(window);
    EXPECT_EQ(sheet->titleText(), QStringLiteral("Thread: Budget"));
    ASSERT_TRUE(sheet->placements());
    EXPECT_EQ(sheet->placements()->size(), 1); // its own placement only
    EXPECT_EQ(sheet->findChildren<QWidget*>(QStringLiteral("thread-share-nowhere")).size(), 1);
    EXPECT_EQ(sheet->searchField()->editor()->placeholderText(), QStringLiteral("Add people or a chat"));

    // Carl is found after the search's pause and staged from his row.
    search(sheet, QStringLiteral("car"));
    const auto rows = threadShareTestFind<PersonRow>(sheet, QStringLiteral("thread_share_person_"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0]->objectName(), QStringLiteral("thread_share_person_") + carl.userId);
    // Chats are offered by name only ("car" matches none).
    EXPECT_TRUE(threadShareTestFind<PersonRow>(sheet, QStringLiteral("thread_share_chat_")).isEmpty());

    backend->overrideRoute("POST", QStringLiteral("/api/v1/chat/threads/") + threadId + QStringLiteral("/share-preview"),
                           threadShareTestLater(Json{{"actors_gaining_access", {carl.userId.toStdString()}},
                                                     {"requires_confirmation", true}},
                                                150));
    rows[0]->activate();
    test::drainEvents();
    EXPECT_EQ(sheet->stagedPeople().size(), 1);
    EXPECT_TRUE(sheet->query().isEmpty());
    EXPECT_TRUE(sheet->isPricing());
    EXPECT_FALSE(sheet->mayConfirm());
    auto* confirm = sheet->findChild<AppButton*>(QStringLiteral("thread-share-confirm"));
    ASSERT_NE(confirm, nullptr);
    EXPECT_FALSE(confirm->interactionEnabled());
    // Once a person is staged chats are no longer offered.
    EXPECT_EQ(sheet->searchField()->editor()->placeholderText(), QStringLiteral("Add people"));

    ASSERT_TRUE(test::pumpUntil([&] {
        return !backend->requestsTo(QStringLiteral("/api/v1/chat/threads/") + threadId + QStringLiteral("/share-preview"),
                                    "POST").isEmpty();
    }));
    clock.advanceMs(150);
    ASSERT_TRUE(test::pumpUntil([&] { return sheet->preview().has_value(); }));
    settle(sheet);
    EXPECT_FALSE(sheet->isPricing());
    confirm = sheet->findChild<AppButton*>(QStringLiteral("thread-share-confirm"));
    ASSERT_NE(confirm, nullptr);
    EXPECT_TRUE(confirm->interactionEnabled());
    EXPECT_EQ(threadShareTestBody(backend->requestsTo(QStringLiteral("/api/v1/chat/threads/") + threadId
                                                  + QStringLiteral("/share-preview"), "POST").value(0)),
              (Json{{"target_actor_ids", {carl.userId.toStdString()}}}));

    confirm->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return !sheet->isSharing() && !sheet->hasStaged(); }));
    settle(sheet);
    EXPECT_EQ(threadShareTestBody(backend->requestsTo(QStringLiteral("/api/v1/chat/threads/") + threadId
                                                  + QStringLiteral("/shares"), "POST").value(0)),
              (Json{{"target_actor_ids", {carl.userId.toStdString()}}}));
    EXPECT_EQ(analytics.captured(QStringLiteral("chat_thread_shared")).size(), 1);
    ASSERT_TRUE(sheet->placements());
    ASSERT_EQ(sheet->placements()->size(), 2);
    EXPECT_TRUE(sheet->findChildren<QWidget*>(QStringLiteral("thread-share-nowhere")).isEmpty());
    // A share with people sits in no chat.
    EXPECT_EQ(threadShareTestTexts(sheet, QStringLiteral("thread-share-placement-title")),
              QStringList{QStringLiteral("A chat you're not in")});

    auto* unshare = sheet->findChild<SmallButton*>(QStringLiteral("thread-share-unshare"));
    ASSERT_NE(unshare, nullptr);
    unshare->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return !sheet->unsharingId() && sheet->placements()->size() == 1; }));
    settle(sheet);
    EXPECT_EQ(sheet->findChildren<QWidget*>(QStringLiteral("thread-share-nowhere")).size(), 1);
    playSnacks();
    EXPECT_EQ(snacks, (QStringList{QStringLiteral("Shared with 1 more person."),
                                   QStringLiteral("Unshared. 1 person can no longer see it.")}));
}

TEST_F(ThreadShareSheetTest, SharingIntoAChatAlreadyReadingItSaysSoAndAStalePreviewIsDropped)
{
    test::SnackWindow window;
    recordSnacks(window);
    ThreadShareSheet* sheet = open(window);
    search(sheet, QStringLiteral("oth"));
    const auto chats = threadShareTestFind<PersonRow>(sheet, QStringLiteral("thread_share_chat_"));
    ASSERT_EQ(chats.size(), 1);
    EXPECT_EQ(chats[0]->objectName(), QStringLiteral("thread_share_chat_") + otherRoomId);
    // The thread's own parent is never offered.
    search(sheet, QStringLiteral("deal"));
    EXPECT_TRUE(threadShareTestFind<PersonRow>(sheet, QStringLiteral("thread_share_chat_")).isEmpty());

    // A preview for Carl that arrives after he was unstaged again changes nothing.
    backend->overrideRoute("POST", QStringLiteral("/api/v1/chat/threads/") + threadId + QStringLiteral("/share-preview"),
                           threadShareTestLater(Json{{"actors_gaining_access", {"x"}}}, 150));
    sheet->stagePerson(carlUser());
    ASSERT_TRUE(test::pumpUntil([&] { return backend->requestsTo(QStringLiteral("/api/v1/chat/threads/") + threadId
                                                                 + QStringLiteral("/share-preview"), "POST").size() == 1; }));
    sheet->unstagePerson(carl.userId);
    clock.advanceMs(150);
    quiesce();
    test::drainEvents();
    EXPECT_FALSE(sheet->preview());
    EXPECT_FALSE(sheet->isPricing());
    backend->clearOverrides();

    sheet->stageChat(other);
    ASSERT_TRUE(test::pumpUntil([&] { return sheet->preview().has_value(); }));
    settle(sheet);
    EXPECT_FALSE(sheet->searchField()->isEnabled()); // nothing more while a chat is staged
    EXPECT_TRUE(sheet->preview()->actorsGainingAccess.isEmpty()); // Ada and Bob read it already
    auto* preview = sheet->findChild<AccessPreviewPanel*>(QStringLiteral("thread-share-preview"));
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->inputs().audienceName, QStringLiteral("Other"));
    EXPECT_FALSE(preview->inputs().directGrant);

    spawn(sheet->confirm(), "test confirm");
    ASSERT_TRUE(test::pumpUntil([&] { return !sheet->isSharing() && !sheet->hasStaged(); }));
    settle(sheet);
    EXPECT_EQ(threadShareTestBody(backend->requestsTo(QStringLiteral("/api/v1/chat/threads/") + threadId
                                                  + QStringLiteral("/shares"), "POST").value(0)),
              (Json{{"target_room_id", otherRoomId.toStdString()}}));
    EXPECT_EQ(threadShareTestTexts(sheet, QStringLiteral("thread-share-placement-title")), QStringList{QStringLiteral("Other")});
    playSnacks();
    EXPECT_EQ(snacks, QStringList{QStringLiteral("Shared. Everyone there already had access.")});
}

TEST_F(ThreadShareSheetTest, AFailedShareKeepsTheChoiceAndAFailedUnshareSaysNothingChanged)
{
    test::SnackWindow window;
    recordSnacks(window);
    ThreadShareSheet* sheet = open(window);
    sheet->stagePerson(carlUser());
    ASSERT_TRUE(test::pumpUntil([&] { return sheet->preview().has_value(); }));
    backend->overrideRoute("POST", QStringLiteral("/api/v1/chat/threads/") + threadId + QStringLiteral("/shares"),
                           devbackend::ScriptedAnswer::json(403, Json{{"detail", "You can't share this thread."}}));
    test::waitForTask(sheet->confirm());
    settle(sheet);
    EXPECT_FALSE(sheet->isSharing());
    EXPECT_EQ(sheet->stagedPeople().size(), 1);
    EXPECT_TRUE(sheet->preview());
    EXPECT_TRUE(sheet->mayConfirm());
    const auto events = analytics.captured(QStringLiteral("chat_thread_shared"));
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].properties["success"], false);
    backend->clearOverrides();

    test::waitForTask(sheet->confirm());
    settle(sheet);
    ASSERT_EQ(sheet->placements()->size(), 2);
    const Json share = sheet->placements()->at(1);
    backend->overrideRoute("DELETE", placementsPath() + QLatin1Char('/') + QString::fromStdString(share["id"].get<std::string>()),
                           devbackend::ScriptedAnswer::json(500, Json{{"detail", "boom"}}));
    test::waitForTask(sheet->unshare(share));
    settle(sheet);
    EXPECT_FALSE(sheet->unsharingId());
    EXPECT_EQ(sheet->placements()->size(), 2);
    playSnacks();
    EXPECT_EQ(snacks, (QStringList{QStringLiteral("You can't share this thread."), QStringLiteral("Shared with 1 more person."),
                                   QStringLiteral("Couldn't unshare this. Nothing was changed.")}));
}

TEST_F(ThreadShareSheetTest, AFailedPlacementsLoadKeepsTheLastListAndOffersRetry)
{
    backend->overrideRoute("GET", placementsPath(), devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}}));
    test::SnackWindow window;
    ThreadShareSheet* sheet = open(window);
    EXPECT_FALSE(sheet->placements());
    ASSERT_TRUE(sheet->placementsError());
    EXPECT_TRUE(sheet->findChildren<QWidget*>(QStringLiteral("thread-share-nowhere")).isEmpty());
    auto* retry = sheet->findChild<RetryLine*>(QStringLiteral("thread-share-placements-retry"));
    ASSERT_NE(retry, nullptr);
    EXPECT_TRUE(retry->message().contains(QStringLiteral("down")));

    // Retry loads the list; a later failure keeps what was loaded.
    backend->clearOverrides();
    backend->store().addParticipant(otherRoomId, carl.userId, QStringLiteral("member"), devbackend::nowMicros());
    test::waitForTask(api->shareThread(threadId, {{}, otherRoomId}));
    retry->retryButton()->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return sheet->placements().has_value(); }));
    settle(sheet);
    EXPECT_EQ(sheet->findChild<RetryLine*>(QStringLiteral("thread-share-placements-retry")), nullptr);
    EXPECT_EQ(threadShareTestTexts(sheet, QStringLiteral("thread-share-placement-title")), QStringList{QStringLiteral("Other")});

    backend->overrideRoute("GET", placementsPath(), devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}}));
    test::waitForTask(sheet->loadPlacements());
    settle(sheet);
    EXPECT_EQ(sheet->placements()->size(), 2);
    EXPECT_EQ(threadShareTestTexts(sheet, QStringLiteral("thread-share-placement-title")), QStringList{QStringLiteral("Other")});
    EXPECT_NE(sheet->findChild<RetryLine*>(QStringLiteral("thread-share-placements-retry")), nullptr);
    EXPECT_TRUE(sheet->findChildren<QWidget*>(QStringLiteral("thread-share-nowhere")).isEmpty());
}

TEST_F(ThreadShareSheetTest, GeneralAccessFollowsTheThreadsStateAndWhoIsInIt)
{
    test::SnackWindow window;
    ThreadShareSheet* sheet = open(window);
    QList<ThreadAccessOption> options = sheet->accessOptions();
    ASSERT_EQ(options.size(), 2);
    EXPECT_EQ(options[0].title, QStringLiteral("Everyone in Deals"));
    EXPECT_EQ(options[0].subtitle, QStringLiteral("Follows who is in Deals"));
    EXPECT_TRUE(options[0].selected);
    EXPECT_EQ(options[1].title, QStringLiteral("Only people in this thread"));
    EXPECT_EQ(options[1].subtitle, QStringLiteral("A thread cannot be made private again"));
    EXPECT_FALSE(options[1].onSelect);
    // The open menu shows the private choice disabled.
    sheet->accessMenu()->open();
    test::drainEvents();
    const QList<QWidget*> rows = sheet->accessMenu()->rows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(static_cast<MenuRow*>(rows[0])->isRowEnabled());
    EXPECT_FALSE(static_cast<MenuRow*>(rows[1])->isRowEnabled());
    sheet->accessMenu()->close();

    // Private with Bob in it: the parent may not be let in.
    ChatRoom separate = thread;
    separate.inheritsMembership = false;
    list(separate);
    settle(sheet);
    options = sheet->accessOptions();
    EXPECT_EQ(options[0].subtitle, QStringLiteral("Others are in this thread. Ask them first."));
    EXPECT_FALSE(options[0].onSelect);
    EXPECT_TRUE(options[1].selected);
    EXPECT_EQ(options[1].subtitle, QStringLiteral("Only people added to it"));
    EXPECT_TRUE(sheet->findChildren<QWidget*>(QStringLiteral("thread-share-nowhere")).isEmpty()); // no "Shared in"

    // Only Ada and an agent: picking the choice asks in "Private thread".
    roster().setState({threadShareTestSeat(ada.userId, QStringLiteral("Ada")),
                       threadShareTestSeat(QStringLiteral("agent-1"), QStringLiteral("Helper"), true)});
    settle(sheet);
    options = sheet->accessOptions();
    EXPECT_EQ(options[0].subtitle, QStringLiteral("Follows who is in Deals"));
    ASSERT_TRUE(options[0].onSelect);
}

TEST_F(ThreadShareSheetTest, PrivateThreadPanelOpensOnlyForTheOnePersonInIt)
{
    test::SnackWindow window;
    ChatRoom separate = thread;
    separate.inheritsMembership = false;
    list(separate);
    roster().setState({threadShareTestSeat(ada.userId, QStringLiteral("Ada")),
                       threadShareTestSeat(QStringLiteral("agent-1"), QStringLiteral("Helper"), true)});
    int opened = 0;
    std::function<QCoro::Task<void>()> onOpen = [&opened]() -> QCoro::Task<void> {
        ++opened;
        co_return;
    };
    bool closed = false;
    spawn(threadShareTestAwait(showOpenThreadToParentPanel(&window.window, *widgets, separate, onOpen), &closed),
          "test panel");
    test::drainEvents();
    auto* panel = window.window.findChild<OpenThreadToParentPanel*>(QStringLiteral("open-thread-to-parent"));
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(test::pumpUntil([&] { return panel->rosterChecked(); }));
    EXPECT_EQ(panel->verdictText(), QStringLiteral("Everyone in Deals will see this thread and its history."));
    EXPECT_EQ(panel->openButton()->label(), QStringLiteral("Share with Deals"));
    EXPECT_TRUE(panel->openButton()->interactionEnabled());
    panel->openButton()->activate();
    ASSERT_TRUE(test::pumpUntil([&] {
        clock.advanceMs(100);
        return closed;
    }));
    EXPECT_EQ(opened, 1);
    QPointer<OpenThreadToParentPanel> first(panel);

    // With Bob in it the button stays off.
    roster().setState({threadShareTestSeat(ada.userId, QStringLiteral("Ada")), threadShareTestSeat(bob.userId, QStringLiteral("Bob"))});
    closed = false;
    spawn(threadShareTestAwait(showOpenThreadToParentPanel(&window.window, *widgets, separate, onOpen), &closed),
          "test panel");
    test::drainEvents();
    panel = nullptr;
    for (auto* shown : window.window.findChildren<OpenThreadToParentPanel*>(QStringLiteral("open-thread-to-parent"))) {
        if (shown != first.data())
            panel = shown;
    }
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->verdictText(), QStringLiteral("Others are in this thread — ask them first"));
    EXPECT_FALSE(panel->openButton()->interactionEnabled());
    panel->cancelButton()->activate();
    ASSERT_TRUE(test::pumpUntil([&] {
        clock.advanceMs(100);
        return closed;
    }));
    EXPECT_EQ(opened, 1);
}

TEST_F(ThreadShareSheetTest, PrivateThreadsAddAtOnceButNotForReadersAndOfferAddressInvites)
{
    test::SnackWindow window;
    ChatRoom separate = thread;
    separate.inheritsMembership = false;
    list(separate);
    roster().setState({threadShareTestSeat(ada.userId, QStringLiteral("Ada"), false, QStringLiteral("view")),
                       threadShareTestSeat(bob.userId, QStringLiteral("Bob"))});
    ThreadShareSheet* sheet = open(window);
    search(sheet, QStringLiteral("car"));
    EXPECT_EQ(sheet->findChildren<QWidget*>(QStringLiteral("thread-share-may-not-add")).size(), 1);
    EXPECT_TRUE(threadShareTestFind<PersonRow>(sheet, QStringLiteral("thread_share_")).isEmpty());

    roster().setState({threadShareTestSeat(ada.userId, QStringLiteral("Ada")), threadShareTestSeat(bob.userId, QStringLiteral("Bob"))});
    search(sheet, QStringLiteral("Ana@X.io"));
    EXPECT_TRUE(sheet->findChildren<QWidget*>(QStringLiteral("thread-share-may-not-add")).isEmpty());
    const auto invites = threadShareTestFind<PersonRow>(sheet, QStringLiteral("thread_share_address_"));
    ASSERT_EQ(invites.size(), 1);
    EXPECT_EQ(invites[0]->objectName(), QStringLiteral("thread_share_address_ana@x.io"));
    EXPECT_TRUE(threadShareTestFind<PersonRow>(sheet, QStringLiteral("thread_share_chat_")).isEmpty());

    // Carl is added at once, without a preview.
    search(sheet, QStringLiteral("carl"));
    const auto people = threadShareTestFind<PersonRow>(sheet, QStringLiteral("thread_share_person_"));
    ASSERT_EQ(people.size(), 1);
    people[0]->activate();
    ASSERT_TRUE(test::pumpUntil([&] { return !sheet->seatingId() && sheet->query().isEmpty(); }));
    settle(sheet);
    EXPECT_FALSE(sheet->hasStaged());
    EXPECT_TRUE(backend->store().isParticipant(threadId, carl.userId));
    EXPECT_TRUE(backend->requestsTo(QStringLiteral("/api/v1/chat/threads/") + threadId + QStringLiteral("/share-preview"),
                                    "POST").isEmpty());
}

TEST_F(ThreadShareSheetTest, TitleLinkSeatsAndAThreadThatIsNotHeld)
{
    test::SnackWindow window;
    ChatRoom untitled = thread;
    untitled.name = QStringLiteral("Thread");
    list(untitled);
    roster().setState({threadShareTestSeat(QStringLiteral("agent-1"), QStringLiteral("Helper"), true),
                       threadShareTestSeat(bob.userId, QStringLiteral("Bob")), threadShareTestSeat(ada.userId, QStringLiteral("Ada"))});
    ThreadShareSheet* sheet = open(window);
    EXPECT_EQ(sheet->titleText(), QStringLiteral("Thread: Untitled"));
    EXPECT_EQ(sheet->linkUrl(), AppConstants::webBaseUrl() + QStringLiteral("/app/chat/") + deals
                                    + QStringLiteral("?thread=") + threadId);
    ASSERT_NE(sheet->footer(), nullptr);
    QStringList seats;
    for (QWidget* tile : threadShareTestFind<QWidget>(sheet, QStringLiteral("thread_share_seat_")))
        seats << tile->objectName().mid(18);
    EXPECT_EQ(seats, (QStringList{ada.userId, bob.userId, QStringLiteral("agent-1")}));

    widgets->read(roomsNotifierProvider).setRooms({parent, other});
    settle(sheet);
    EXPECT_EQ(sheet->titleText(), QStringLiteral("Thread"));
    EXPECT_FALSE(sheet->searchField()->isVisible());
    EXPECT_FALSE(sheet->footer()->isVisible());
}

} // namespace tolvik
