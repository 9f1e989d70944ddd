#include "screens/chat/chat_link_routing.h"

#include "screens/chat/chat_detail_test_fixture.h"

#include "providers/chat/holder/chat_panes.h"
#include "providers/chat/rooms/room_side_items.h"
#include "providers/documents/open_documents.h"
#include "providers/navigation/navigation_notifier.h"
#include "core/routing/location_history.h"
#include "screens/chat/chat_document_panel.h"
#include "screens/chat/room_side_slot.h"
#include "screens/meetings/meeting_notepad.h"
#include "widgets/feature_layout/entity_editor_bar.h"
#include "screens/chat/views/transcript/message_list_view.h"
#include "screens/chat/views/threads/thread_navigator.h"
#include "support/pump_until.h"
#include "widgets/ui/controls/app_empty_state.h"
#include "widgets/ui/controls/app_interaction.h"
#include "widgets/chat/transcript/message_row_layout.h"
#include "widgets/routing/navigator.h"
#include "screens/shell/window_router.h"
#include "widgets/routing/router_view.h"
#include "screens/work/linked_column_chat_views.h"
#include "screens/work/linked_column_scope.h"
#include "widgets/work/linked_column_item_actions.h"

#include <qcoro/qcorotimer.h>

#include <QTimer>

#include <stdexcept>

namespace tolvik {
namespace {

// The primary room screen of room r1 inside a window with a router, with
// scripted keyboard, width and selection.
class ChatLinkRoutingTest : public ChatDetailScreenTest
{
protected:
    void SetUp() override
    {
        ChatDetailScreenTest::SetUp();
        LocationHistory::resetForTesting();
        auto hooks = std::make_shared<ThreadNavigatorHooks>();
        hooks->opensInPlace = [this] { return ctrlHeld; };
        hooks->usesSheet = [this](QPointer<QWidget>) { return narrow; };
        hooks->clearSelectedChat = [this] { ++clears; };
        hooks->selectChat = [this](QString roomId) -> QCoro::Task<void> {
            selections.append(roomId);
            QTimer turn;
            turn.setSingleShot(true);
            turn.start(0);
            co_await turn;
        };
        root.read(threadNavigatorHooksProvider).setState(hooks);
        set([](DetailTestInputs& in) {
            in.selected = detailTestRoom("r1");
            in.messages = MessageList{{detailTestMessage("r1", 1)}};
        });
        makeScreen();
        RouterSources sources;
        sources.auth = [] {
            RedirectAuthSnapshot auth;
            auth.signedIn = true;
            return auth;
        };
        sources.lastActiveFeature = [] { return std::optional<QString>(); };
        router = makeWindowRouter(std::move(sources), &root, screen.get());
        router->hide();
    }
    void TearDown() override
    {
        ChatDetailScreenTest::TearDown();
        LocationHistory::resetForTesting();
    }

    bool tap(const QString& link)
    {
        const bool handled = screen->messageList()->bubbleContext().contentActions.routeInApp(link);
        test::drainEvents();
        return handled;
    }
    std::optional<RoomColumnItem> columnItem() { return root.read(roomColumnItemProvider).state(); }
    QString feature() { return root.read(navigationProvider).state().activeFeature; }

    bool ctrlHeld = false;
    bool narrow = false;
    int clears = 0;
    QStringList selections;
    RouterView* router = nullptr;
};

TEST_F(ChatLinkRoutingTest, ReferencesOpenBesideThePrimaryRoom)
{
    root.read(secondaryChatNodeProvider).setState(detailTestRoom("t9"));
    root.read(roomLinkedColumnHiddenProvider).setState(QStringLiteral("r1"));
    EXPECT_TRUE(tap(QStringLiteral("doc:d1")));
    ASSERT_TRUE(columnItem());
    EXPECT_EQ(columnItem()->roomId, QStringLiteral("r1"));
    EXPECT_EQ(columnItem()->item.kind, LinkedColumnItemKind::document);
    EXPECT_EQ(columnItem()->item.id, QStringLiteral("d1"));
    // The thread beside the room gives way, the directory stays docked underneath.
    EXPECT_FALSE(root.read(secondaryChatNodeProvider).state());
    EXPECT_FALSE(root.read(roomLinkedColumnHiddenProvider).state());
    EXPECT_TRUE(root.read(threadsDirectoryOpenProvider).state());

    EXPECT_TRUE(tap(QStringLiteral("https://app.tolvik.io/tasks/t1")));
    EXPECT_EQ(columnItem()->item.kind, LinkedColumnItemKind::task);
    EXPECT_EQ(columnItem()->item.id, QStringLiteral("t1"));
    EXPECT_EQ(clears, 0);
    EXPECT_EQ(router->currentLocation(), QString());

    // The side slot shows the linked document in the chat's document panel.
    EXPECT_TRUE(screen->messageList()->bubbleContext().contentActions.openDocument);
    screen->messageList()->bubbleContext().contentActions.openDocument(QStringLiteral("d2"));
    test::drainEvents();
    EXPECT_EQ(columnItem()->item.id, QStringLiteral("d2"));
}

TEST_F(ChatLinkRoutingTest, LinksThatLeaveTheChatRouteToTheirPages)
{
    struct Case
    {
        const char* link;
        const char* location;
        const char* feature; // "" keeps the active feature
    };
    const Case cases[] = {
        {"https://app.tolvik.io/tasks/t1?terminal=term-1", "/tasks/t1?terminal=term-1", "tasks"},
        {"https://tolvik.app/meet/k1", "/meet/k1", ""},
        // The links the stand-in makes, on its own loopback address and port.
        {"http://127.0.0.1:41234/meet/abc-defg-hij", "/meet/abc-defg-hij", ""},
        {"https://tolvik.app/share/s%2F1", "/share/s%2F1", ""},
        {"https://app.tolvik.io/app/settings/computers?enroll=abc-1", "/settings/computers?enroll=abc-1", "settings"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        root.read(navigationProvider).setActiveFeature(QStringLiteral("chats"));
        root.read(roomColumnItemProvider).setState(std::nullopt);
        const int clearsBefore = clears;
        EXPECT_TRUE(tap(QString::fromLatin1(c.link)));
        EXPECT_EQ(router->currentLocation(), QString::fromLatin1(c.location));
        const QString expectedFeature = *c.feature ? QString::fromLatin1(c.feature) : QStringLiteral("chats");
        EXPECT_EQ(feature(), expectedFeature);
        // No page was pushed over the chat, so the selected chat is cleared instead.
        EXPECT_EQ(clears, clearsBefore + 1);
        EXPECT_FALSE(columnItem());
    }
}

TEST_F(ChatLinkRoutingTest, InvalidTerminalIdsAndForeignLinks)
{
    // 65 characters, or an underscore: the task opens as usual, beside the room.
    const QString longId(65, QLatin1Char('a'));
    for (const QString& terminal : {longId, QStringLiteral("term_1")}) {
        root.read(roomColumnItemProvider).setState(std::nullopt);
        EXPECT_TRUE(tap(QStringLiteral("https://app.tolvik.io/tasks/t1?terminal=") + terminal));
        ASSERT_TRUE(columnItem());
        EXPECT_EQ(columnItem()->item.id, QStringLiteral("t1"));
    }
    root.read(roomColumnItemProvider).setState(std::nullopt);
    EXPECT_FALSE(tap(QStringLiteral("https://elsewhere.org/tasks/t1")));
    EXPECT_FALSE(tap(QStringLiteral("https://anyhost.example/call-invite/K9")));
    EXPECT_FALSE(columnItem());
    EXPECT_EQ(clears, 0);

    // Blank ids do nothing at all.
    auto& actions = screen->messageList()->bubbleContext().contentActions;
    actions.openTask(QStringLiteral("   "));
    actions.openDocument(QString());
    test::drainEvents();
    EXPECT_FALSE(columnItem());
    EXPECT_EQ(clears, 0);
    EXPECT_EQ(router->currentLocation(), QString());
}

TEST_F(ChatLinkRoutingTest, HeldKeysDockedSchedulePanelsAndSheetsLeaveTheChat)
{
    ctrlHeld = true;
    EXPECT_TRUE(tap(QStringLiteral("doc:d1")));
    EXPECT_FALSE(columnItem());
    EXPECT_EQ(feature(), QStringLiteral("documents"));
    EXPECT_EQ(router->currentLocation(), QStringLiteral("/documents?id=d1"));

    ctrlHeld = false;
    root.read(dockedSchedulePanelProvider).setState(SchedulePanelRequest{QStringLiteral("r1"), {}, {}, {}, {}});
    EXPECT_TRUE(tap(QStringLiteral("task:t1")));
    EXPECT_FALSE(columnItem());
    EXPECT_EQ(feature(), QStringLiteral("tasks"));
    EXPECT_EQ(router->currentLocation(), QStringLiteral("/tasks/t1"));
    // The besides opener the room screen installed answers the same way.
    EXPECT_FALSE(root.read(besideChatOpenerProvider).openBesideChat({LinkedColumnItemKind::task, QStringLiteral("t1")}));

    root.read(dockedSchedulePanelProvider).setState(std::nullopt);
    EXPECT_TRUE(root.read(besideChatOpenerProvider).openBesideChat({LinkedColumnItemKind::task, QStringLiteral("t2")}));
    ASSERT_TRUE(columnItem());
    EXPECT_EQ(columnItem()->item.id, QStringLiteral("t2"));
}

TEST_F(ChatLinkRoutingTest, WithoutTheLinkedWorkViewsNoColumnAroundTheChatIsAsked)
{
    QList<QString> opened;
    auto opener = [&opened](const LinkedColumnItem& item, bool) { opened.append(item.id); };
    auto column = std::make_unique<LinkedColumnScope>(nullptr, opener, false);
    column->layout()->addWidget(screen.get());
    tap(QStringLiteral("doc:d1"));
    EXPECT_TRUE(opened.isEmpty());

    installLinkedColumnChatViews(root);
    EXPECT_TRUE(tap(QStringLiteral("doc:d2")));
    EXPECT_EQ(opened, QList<QString>{QStringLiteral("d2")});
    screen->setParent(nullptr);
}

TEST_F(ChatLinkRoutingTest, ALinkedColumnAroundTheChatTakesTheItemBeforeTheRoomsOwnColumn)
{
    installLinkedColumnChatViews(root);
    QList<std::pair<QString, bool>> opened;
    auto opener = [&opened](const LinkedColumnItem& item, bool here) { opened.append({item.id, here}); };
    auto column = std::make_unique<LinkedColumnScope>(nullptr, opener, false);
    column->layout()->addWidget(screen.get());
    EXPECT_TRUE(tap(QStringLiteral("doc:d1")));
    EXPECT_EQ(opened, (QList<std::pair<QString, bool>>{{QStringLiteral("d1"), false}}));
    EXPECT_FALSE(columnItem()) << "the room's own side column is left alone";

    // Held keys: this column keeps what it shows, so the task leaves for its page.
    ctrlHeld = true;
    EXPECT_TRUE(tap(QStringLiteral("task:t1")));
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(feature(), QStringLiteral("tasks"));

    // The nearest column decides: one that opens in place takes it.
    auto inner = std::make_unique<LinkedColumnScope>(nullptr, opener, true);
    column->layout()->addWidget(inner.get());
    inner->layout()->addWidget(screen.get());
    EXPECT_TRUE(tap(QStringLiteral("task:t2")));
    EXPECT_EQ(opened.last(), (std::pair<QString, bool>{QStringLiteral("t2"), true}));
    EXPECT_FALSE(LinkedColumnScope::openIn(column.get(), {LinkedColumnItemKind::task, QStringLiteral("t3")}, true))
        << "outside the inner column, the outer one refuses in-place openings";
    QWidget loose;
    EXPECT_FALSE(LinkedColumnScope::openIn(&loose, {LinkedColumnItemKind::task, QStringLiteral("t3")}));
    EXPECT_EQ(opened.size(), 2);

    screen->setParent(nullptr);
}

TEST_F(ChatLinkRoutingTest, AThreadBesideTheRoomOpensTheItemInItsOwnColumnOnceSelected)
{
    ChatRoom thread = detailTestRoom("t5");
    thread.parentRoomId = QStringLiteral("r1");
    StateContainer secondary(*scope, {chatPaneProvider.overrideWithValue(ChatPane::secondary),
                                      selectedChatProvider.overrideWithValue(std::optional<ChatRoom>(thread))});
    QWidget* context = screen->messageList();
    EXPECT_TRUE(openBesideChat(secondary, context, {LinkedColumnItemKind::document, QStringLiteral("d1")}));
    EXPECT_EQ(selections, QStringList{"t5"});
    // Written only after the selection finished, keyed by the thread.
    EXPECT_FALSE(columnItem());
    ASSERT_TRUE(test::pumpUntil([this] { return columnItem().has_value(); }, 2000));
    EXPECT_EQ(columnItem()->roomId, QStringLiteral("t5"));

    // A pending thread, the rail and a pushed page have no column to open in.
    thread.isPending = true;
    StateContainer pending(*scope, {chatPaneProvider.overrideWithValue(ChatPane::secondary),
                                    selectedChatProvider.overrideWithValue(std::optional<ChatRoom>(thread))});
    EXPECT_FALSE(openBesideChat(pending, context, {LinkedColumnItemKind::task, QStringLiteral("t1")}));
    StateContainer rail(*scope, {chatPaneProvider.overrideWithValue(ChatPane::rail)});
    EXPECT_FALSE(openBesideChat(rail, context, {LinkedColumnItemKind::task, QStringLiteral("t1")}));
    // Outside a room screen nothing opens beside.
    QWidget outside;
    EXPECT_FALSE(openBesideChat(*scope, &outside, {LinkedColumnItemKind::task, QStringLiteral("t1")}));
}

TEST_F(ChatLinkRoutingTest, LiveTranscriptReplacesTheNotepadAndBackRestoresIt)
{
    ChatMessage call = detailTestMessage(QStringLiteral("r1"), 4);
    const MeetingNotepadEntry notepad{QStringLiteral("r1"), detailTestMessage(QStringLiteral("r1"), 3)};
    root.read(meetingNotepadProvider).setState(notepad);
    openLiveTranscriptBesideRoom(root, QStringLiteral("r1"), call);
    auto live = root.read(liveTranscriptPaneProvider).state();
    ASSERT_TRUE(live);
    EXPECT_EQ(live->row.id, call.id);
    EXPECT_FALSE(root.read(meetingNotepadProvider).state());

    // The same transcript again changes nothing (its back is kept).
    openLiveTranscriptBesideRoom(root, QStringLiteral("r1"), call);
    EXPECT_EQ(root.read(liveTranscriptPaneProvider).state(), live);

    EXPECT_TRUE(liveTranscriptBack(root));
    EXPECT_EQ(root.read(meetingNotepadProvider).state(), notepad);
    EXPECT_FALSE(root.read(liveTranscriptPaneProvider).state());
    EXPECT_FALSE(liveTranscriptBack(root));

    // Opening an item in the room's column clears this room's transcript and notepad.
    openLiveTranscriptBesideRoom(root, QStringLiteral("r1"), call);
    openInRoomColumn(root, QStringLiteral("r1"), {LinkedColumnItemKind::task, QStringLiteral("t1")});
    EXPECT_FALSE(root.read(liveTranscriptPaneProvider).state());
    EXPECT_FALSE(root.read(meetingNotepadProvider).state());
}

TEST_F(ChatLinkRoutingTest, ACallCardsNotepadTakesTheRoomsSideAndItsTranscriptReplacesIt)
{
    const ChatMessage call = detailTestMessage(QStringLiteral("r1"), 4);
    root.read(threadsDirectoryOpenProvider).setState(true);
    root.read(roomColumnItemProvider).setState(RoomColumnItem{{LinkedColumnItemKind::task, QStringLiteral("t1")}, QStringLiteral("r1")});
    root.read(liveTranscriptPaneProvider).setState(LiveTranscriptEntry{QStringLiteral("r1"), call, std::nullopt});

    showMeetingNotepad(root, call);
    EXPECT_EQ(root.read(meetingNotepadProvider).state(), (MeetingNotepadEntry{QStringLiteral("r1"), call}));
    EXPECT_FALSE(root.read(threadsDirectoryOpenProvider).state());
    EXPECT_FALSE(root.read(roomColumnItemProvider).state());
    EXPECT_FALSE(root.read(liveTranscriptPaneProvider).state());

    // The transcript opens beside the message's room and its back brings the notepad again.
    openCallTranscript(root, call);
    ASSERT_TRUE(root.read(liveTranscriptPaneProvider).state());
    EXPECT_EQ(root.read(liveTranscriptPaneProvider).state()->roomId, QStringLiteral("r1"));
    EXPECT_FALSE(root.read(meetingNotepadProvider).state());
    EXPECT_TRUE(liveTranscriptBack(root));
    EXPECT_EQ(root.read(meetingNotepadProvider).state(), (MeetingNotepadEntry{QStringLiteral("r1"), call}));
}

// On a narrow window, or while Ctrl is held for the transcript, a call link's view is a page
// over the card instead of a side of the room.
TEST_F(ChatLinkRoutingTest, ACallCardsLinksArePagesOnNarrowWindowsAndBesideTheRoomOnWideOnes)
{
    const ChatMessage call = detailTestMessage(QStringLiteral("r1"), 4);
    QStringList pushed;
    auto views = std::make_shared<RoomSideViews>();
    views->pushCallTranscript = [&pushed](QWidget*, StateContainer&, const ChatMessage& row) {
        pushed << QStringLiteral("transcript:") + row.id;
    };
    views->pushMeetingNotepad = [&pushed](QWidget*, StateContainer&, const ChatMessage& row) {
        pushed << QStringLiteral("notepad:") + row.id;
    };
    root.read(roomSideViewsProvider).setState(views);
    // The room screen's scope, where r1 is the selected room.
    QWidget* context = screen->messageList();
    auto besideNothing = [this] {
        return !root.read(meetingNotepadProvider).state() && !root.read(liveTranscriptPaneProvider).state();
    };

    struct Case
    {
        const char* what;
        bool narrow;
        bool ctrl;
        QStringList pushed; // what each of the two links pushed, in order
    };
    const Case cases[] = {
        {"narrow", true, false, {"notepad:" + call.id, "transcript:" + call.id}},
        {"narrow with Ctrl", true, true, {"notepad:" + call.id, "transcript:" + call.id}},
        {"wide with Ctrl", false, true, {"transcript:" + call.id}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pushed.clear();
        narrow = c.narrow;
        ctrlHeld = c.ctrl;
        root.read(meetingNotepadProvider).setState(std::nullopt);
        root.read(liveTranscriptPaneProvider).setState(std::nullopt);
        showMeetingNotepad(*scope, call, context);
        openCallTranscript(*scope, call, context);
        EXPECT_EQ(pushed, c.pushed);
        if (c.narrow)
            EXPECT_TRUE(besideNothing());
    }
    // Wide with Ctrl the notepad still takes the room's side.
    EXPECT_EQ(root.read(meetingNotepadProvider).state(), (MeetingNotepadEntry{QStringLiteral("r1"), call}));

    // Wide, both open beside the room: nothing is pushed.
    narrow = false;
    ctrlHeld = false;
    pushed.clear();
    root.read(meetingNotepadProvider).setState(std::nullopt);
    showMeetingNotepad(*scope, call, context);
    EXPECT_EQ(root.read(meetingNotepadProvider).state(), (MeetingNotepadEntry{QStringLiteral("r1"), call}));
    openCallTranscript(*scope, call, context);
    ASSERT_TRUE(root.read(liveTranscriptPaneProvider).state());
    EXPECT_TRUE(pushed.isEmpty());
}

// A call's transcript or notepad page is its room's: choosing another room takes it away,
// while the call's own room, or the room it was opened over, keeps it.
TEST_F(ChatLinkRoutingTest, ACallsPagesGoWhenAnotherRoomIsChosen)
{
    const ChatMessage call = detailTestMessage(QStringLiteral("r1"), 4);
    QWidget* context = screen->messageList();
    Navigator* navigator = router->rootNavigator();
    const auto names = [navigator] {
        QStringList out;
        for (const NavigatorRoute& route : navigator->routes())
            out << route.name;
        return out;
    };
    pushCallTranscript(context, *scope, call);
    pushMeetingNotepad(context, *scope, call);
    ASSERT_TRUE(names().contains(QStringLiteral("call-transcript")));
    ASSERT_TRUE(names().contains(QStringLiteral("meeting-notepad")));
    set([](DetailTestInputs& in) { in.selected = detailTestRoom("r1"); });
    EXPECT_TRUE(names().contains(QStringLiteral("call-transcript")));

    set([](DetailTestInputs& in) { in.selected = detailTestRoom("r2"); });
    ASSERT_TRUE(test::pumpUntil([&names] {
        return !names().contains(QStringLiteral("call-transcript")) && !names().contains(QStringLiteral("meeting-notepad"));
    }));

    // Opened with no room selected: the call's room keeps it, another takes it away.
    set([](DetailTestInputs& in) { in.selected = std::nullopt; });
    pushCallTranscript(context, *scope, call);
    ASSERT_TRUE(names().contains(QStringLiteral("call-transcript")));
    set([](DetailTestInputs& in) { in.selected = detailTestRoom("r1"); });
    EXPECT_TRUE(names().contains(QStringLiteral("call-transcript")));
    set([](DetailTestInputs& in) { in.selected = detailTestRoom("r3"); });
    ASSERT_TRUE(test::pumpUntil([&names] { return !names().contains(QStringLiteral("call-transcript")); }));
}

// A chat page pushed over the main layout on a wide window.
class ChatLinkPushedPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LocationHistory::resetForTesting();
        auto hooks = std::make_shared<ThreadNavigatorHooks>();
        hooks->opensInPlace = [] { return false; };
        hooks->usesSheet = [this](QPointer<QWidget>) { return narrow; };
        hooks->clearSelectedChat = [] {};
        state.read(threadNavigatorHooksProvider).setState(hooks);
        RouterSources sources;
        sources.auth = [] {
            RedirectAuthSnapshot auth;
            auth.signedIn = true;
            return auth;
        };
        sources.lastActiveFeature = [] { return std::optional<QString>(); };
        window = std::make_unique<QWidget>();
        window->resize(1200, 800);
        router = makeWindowRouter(std::move(sources), &state, window.get());
        router->go(QStringLiteral("/chats"));
        page = new QWidget;
        context = new QWidget(page);
        router->rootNavigator()->push(page, QStringLiteral("chat-page"));
        window->show();
        test::drainEvents();
    }
    void TearDown() override
    {
        window.reset();
        test::drainEvents();
        LocationHistory::resetForTesting();
    }
    QStringList routeNames() const
    {
        QStringList names;
        for (const NavigatorRoute& route : router->rootNavigator()->routes())
            names.append(route.name);
        return names;
    }

    StateContainer state;
    bool narrow = false;
    std::unique_ptr<QWidget> window;
    RouterView* router = nullptr;
    QWidget* page = nullptr;
    QWidget* context = nullptr;
};

TEST_F(ChatLinkPushedPageTest, AFetchedDocumentOpensOverTheChat)
{
    state.read(documentProvider).install([](QString id) -> QCoro::Task<std::optional<Document>> {
        co_return Document{id, QStringLiteral("Plan"), QStringLiteral("text"), {}, {}, {}};
    });
    openDocumentFromChat(state, context, QStringLiteral(" d1 "));
    ASSERT_TRUE(test::pumpUntil([this] { return routeNames().contains(QStringLiteral("DocumentViewerScreen")); }, 2000));
    EXPECT_EQ(routeNames().size(), 3);
    // Not left: the chat page stays underneath.
    EXPECT_EQ(router->currentLocation(), QStringLiteral("/chats"));
    auto* viewer = qobject_cast<ChatDocumentPanel*>(router->rootNavigator()->topWidget());
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(test::pumpUntil([viewer] { return viewer->showing() == QStringLiteral("loaded"); }, 2000));
}

TEST_F(ChatLinkPushedPageTest, AFailedFetchLeavesForDocumentsOnWideWindowsAndSaysSoOnNarrowOnes)
{
    state.read(documentProvider).install([](QString) -> QCoro::Task<std::optional<Document>> {
        throw std::runtime_error("offline");
        co_return std::nullopt;
    });
    openDocumentFromChat(state, context, QStringLiteral("d1"));
    ASSERT_TRUE(test::pumpUntil([this] { return router->currentLocation() == QStringLiteral("/documents?id=d1"); }, 2000));
    EXPECT_EQ(state.read(navigationProvider).state().activeFeature, QStringLiteral("documents"));
    EXPECT_FALSE(routeNames().contains(QStringLiteral("chat-page")));
    EXPECT_FALSE(routeNames().contains(QStringLiteral("DocumentViewerScreen")));
}

TEST_F(ChatLinkPushedPageTest, ANarrowWindowKeepsTheChatWhenTheDocumentIsMissing)
{
    narrow = true;
    state.read(navigationProvider).setActiveFeature(QStringLiteral("chats"));
    openDocumentFromChat(state, context, QStringLiteral("d1"));
    test::drainEvents();
    EXPECT_EQ(state.read(navigationProvider).state().activeFeature, QStringLiteral("chats"));
    EXPECT_TRUE(routeNames().contains(QStringLiteral("chat-page")));
    EXPECT_EQ(router->currentLocation(), QStringLiteral("/chats"));
}

// The document panel of side columns.
TEST(ChatDocumentPanelTest, FailedLoadsOfferTryAgainAndMissingDocumentsSaySo)
{
    StateContainer state;
    int reads = 0;
    bool fail = true;
    std::optional<Document> answer;
    state.read(documentProvider).install([&](QString) -> QCoro::Task<std::optional<Document>> {
        ++reads;
        if (fail)
            throw std::runtime_error("down");
        co_return answer;
    });
    int closes = 0;
    ChatDocumentPanel panel(state, QStringLiteral("d1"), [&closes] { ++closes; });
    panel.show();
    ASSERT_TRUE(test::pumpUntil([&panel] { return panel.showing() == QStringLiteral("failed"); }, 2000));
    auto* retry = panel.findChild<AppInteraction*>(QStringLiteral("chat-document-retry"));
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(panel.findChild<AppEmptyState*>(QStringLiteral("chat-document-failed"))->titleLabel()->text(),
              QStringLiteral("Can't load this document"));

    fail = false;
    Q_EMIT retry->tapped();
    ASSERT_TRUE(test::pumpUntil([&panel] { return panel.showing() == QStringLiteral("missing"); }, 2000));
    EXPECT_EQ(reads, 2);
    auto* missing = panel.findChild<AppEmptyState*>(QStringLiteral("chat-document-missing"));
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->messageLabel()->text(), QStringLiteral("You may not have access to it."));

    answer = Document{QStringLiteral("d1"), QStringLiteral("Plan"), QStringLiteral("<b>not bold</b>"), {}, {}, {}};
    panel.reload();
    ASSERT_TRUE(test::pumpUntil([&panel] { return panel.showing() == QStringLiteral("loaded"); }, 2000));
    auto* body = panel.findChild<QLabel*>(QStringLiteral("chat-document-body"));
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->textFormat(), Qt::PlainText);
    auto* close = panel.findChild<AppInteraction*>(QStringLiteral("chat-document-close"));
    ASSERT_NE(close, nullptr);
    Q_EMIT close->tapped();
    EXPECT_EQ(closes, 1);
}

// Inside a linked-column item the column's controls replace the panel's own.
TEST(ChatDocumentPanelTest, InsideALinkedColumnItemTheColumnsControlsReplaceBackAndClose)
{
    StateContainer state;
    state.read(documentProvider).install([](QString) -> QCoro::Task<std::optional<Document>> {
        co_return Document{QStringLiteral("d1"), QStringLiteral("Plan"), QStringLiteral("text"), {}, {}, {}};
    });
    int panelCloses = 0;
    int panelBacks = 0;
    int columnBacks = 0;
    int fullPages = 0;

    QWidget item;
    LinkedColumnItemControls controls;
    controls.onBack = [&columnBacks] { ++columnBacks; };
    controls.onOpenFull = [&fullPages] { ++fullPages; };
    LinkedColumnItemControls::set(&item, controls);

    auto* panel = new ChatDocumentPanel(state, QStringLiteral("d1"), [&panelCloses] { ++panelCloses; },
                                        [&panelBacks] { ++panelBacks; });
    EXPECT_FALSE(panel->inItem());
    panel->setParent(&item);
    EXPECT_TRUE(panel->inItem());
    item.show();
    ASSERT_TRUE(test::pumpUntil([panel] { return panel->showing() == QStringLiteral("loaded"); }, 2000));
    EXPECT_EQ(panel->findChild<AppInteraction*>(QStringLiteral("chat-document-close")), nullptr);
    EXPECT_EQ(panel->findChild<AppInteraction*>(QStringLiteral("chat-document-back")), nullptr);
    auto* back = panel->findChild<AppInteraction*>(QStringLiteral("linked-column-back"));
    auto* full = panel->findChild<AppInteraction*>(QStringLiteral("linked-column-open-full"));
    ASSERT_NE(back, nullptr);
    ASSERT_NE(full, nullptr);
    Q_EMIT back->tapped();
    Q_EMIT full->tapped();
    EXPECT_EQ(columnBacks, 1);
    EXPECT_EQ(fullPages, 1);
    EXPECT_EQ(panelCloses + panelBacks, 0);

    // A column that cannot step back offers "Close"; without a full page action there is none.
    QWidget closing;
    LinkedColumnItemControls closeOnly;
    closeOnly.onClose = [&columnBacks] { ++columnBacks; };
    LinkedColumnItemControls::set(&closing, closeOnly);
    panel->setParent(&closing);
    closing.show();
    ASSERT_TRUE(test::pumpUntil([panel] { return panel->showing() == QStringLiteral("loaded"); }, 2000));
    EXPECT_EQ(panel->findChild<AppInteraction*>(QStringLiteral("linked-column-open-full")), nullptr);
    auto* close = panel->findChild<AppInteraction*>(QStringLiteral("linked-column-close"));
    ASSERT_NE(close, nullptr);
    Q_EMIT close->tapped();
    EXPECT_EQ(columnBacks, 2);

    // Taken out of the item, its own controls come back.
    panel->setParent(nullptr);
    panel->show();
    ASSERT_TRUE(test::pumpUntil([panel] { return panel->showing() == QStringLiteral("loaded"); }, 2000));
    ASSERT_NE(panel->findChild<AppInteraction*>(QStringLiteral("chat-document-close")), nullptr);
    EXPECT_EQ(panel->findChild<AppInteraction*>(QStringLiteral("linked-column-close")), nullptr);
    delete panel;
}

} // namespace
} // namespace tolvik
