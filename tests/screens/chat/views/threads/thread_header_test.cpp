#include "screens/chat/views/threads/thread_header.h"
#include "providers/chat/threads/thread_room_calls.h"

#include "models/chat/threads/thread_crumbs.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/features/feature_gate_providers.h"
#include "store.h"
#include "support/fixtures/chat_holder_fixture.h"
#include "support/ui/snack_window.h"
#include "support/ui/stray_windows.h"
#include "widgets/common/discard_layout_items.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/app_menu_item.h"
#include "widgets/panels/panel_route.h"
#include "widgets/ui/controls/app_button.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace tolvik {

// Ada leads "Deals" with Bob on the stand-in, and a thread "Budget" under it
// that she started; the header parts run over a chat state signed in as Ada.
class ThreadHeaderTest : public ChatHolderFixture
{
protected:
    ThreadHeaderTest() : ChatHolderFixture(Setup{true, false, false}) {}

    void SetUp() override
    {
        deals = backend->createRoom(QStringLiteral("group"), QStringLiteral("Deals"), QString(), ada.userId,
                                    {ada.userId, bob.userId});
        threadId = backend->createRoom(QStringLiteral("group"), QStringLiteral("Budget"), QString(), ada.userId,
                                       {ada.userId});
        backend->store().setRoomExtras(threadId, Json{{"parent_room_id", deals.toStdString()}});
        test::waitForTask(client->signInWithPassword(ada.email, ada.password));
        test::waitForTask(db->bindOwner(ada.userId));
        auto hooks = std::make_shared<ThreadHeaderHooks>();
        hooks->rooms = std::make_shared<const ThreadRoomCalls>(chatService, db);
        hooks->showMoveSheet = [this](QPointer<QWidget>, ChatRoom room) { moved << room.id; };
        std::vector<ProviderOverride> overrides = widgetScopeOverrides();
        overrides.push_back(chatViewerIdProvider.inScope());
        overrides.push_back(featurePolicyDecisionProvider.overrideWith([](StateContainer& c, const AppFeature&) {
            return ComputedNotifier<FeaturePolicyDecision>::create(c,
                                                                   [](Watch&) { return FeaturePolicyDecision::open(); });
        }));
        overrides.push_back(threadHeaderHooksProvider.overrideWith([hooks](StateContainer&) {
            return std::make_unique<ValueNotifier<std::shared_ptr<const ThreadHeaderHooks>>>(hooks);
        }));
        widgets = std::make_unique<StateContainer>(root, std::move(overrides));
        ASSERT_TRUE(test::pumpUntil([&] { return widgets->read(authProvider).state().isAuthenticated; }));
        ChatNotifier::of(*widgets);
        test::drainEvents();
        quiesce();
        parent = chatHolderRoom(deals, ChatRoomType::group);
        parent.name = QStringLiteral("Deals");
        parent.createdBy = ada.userId;
        thread = chatHolderRoom(threadId, ChatRoomType::group);
        thread.name = QStringLiteral("Budget");
        thread.parentRoomId = deals;
        thread.createdBy = ada.userId;
        listed().setRooms({parent, thread});
        backend->clearRequestLog();
    }

    void TearDown() override
    {
        test::drainEvents();
        quiesce();
        widgets.reset();
    }

    RoomsNotifier& listed() { return widgets->read(roomsNotifierProvider); }

    std::optional<ChatRoom> listedRoom(const QString& id)
    {
        for (const ChatRoom& room : widgets->read(allRoomsProvider).state()) {
            if (room.id == id)
                return room;
        }
        return std::nullopt;
    }

    QString roomPath(const QString& id) const { return QStringLiteral("/api/v1/chats/") + id; }

    QStringList menuLabels(ThreadHeaderActions& actions)
    {
        QStringList labels;
        for (const ThreadMenuAction& action : actions.menuActions())
            labels << action.label + (action.alpha ? QStringLiteral(" [A]") : QString());
        return labels;
    }

    QPushButton* snackAction(test::SnackWindow& window)
    {
        return window.snacks->currentBar()
                   ? window.snacks->currentBar()->findChild<QPushButton*>(QStringLiteral("snackBarAction"))
                   : nullptr;
    }

    // Answers the open delete question with "Delete" once its panel has come in.
    void confirmOpenPanel(test::SnackWindow& window)
    {
        clock.advanceMs(400);
        test::drainEvents();
        const QList<PanelRoute*> routes = PanelRoute::openRoutes(&window.window);
        ASSERT_FALSE(routes.isEmpty());
        AppButton* accept = routes.last()->findChild<AppButton*>(QStringLiteral("confirmAccept"));
        ASSERT_NE(accept, nullptr);
        QTest::mouseClick(accept, Qt::LeftButton);
    }

    void rename(const QString& text)
    {
        test::waitForTask(renameThread(widgets.get(), thread, text, nullptr, [] { return true; }));
    }

    QString deals;
    QString threadId;
    ChatRoom parent;
    ChatRoom thread;
    QStringList moved;
    std::unique_ptr<StateContainer> widgets;
};

TEST_F(ThreadHeaderTest, TitleFollowsItsAncestorsAndAPendingThreadShowsOnlyItsTitle)
{
    ChatRoom child = chatHolderRoom(QStringLiteral("t-child"), ChatRoomType::group);
    child.name = QStringLiteral("Numbers");
    child.parentRoomId = threadId;
    listed().setRooms({parent, thread, child});
    test::SnackWindow window;
    auto* title = new ThreadHeaderTitle(*widgets, child, QFont(), &window.window);
    title->resize(800, 40);
    title->show();
    test::drainEvents();
    EXPECT_EQ(title->titleText(), QStringLiteral("Numbers"));
    // The root first, then the thread between.
    auto* rootCrumb = title->findChild<QLabel*>(QStringLiteral("thread-header-crumb-") + deals);
    auto* midCrumb = title->findChild<QLabel*>(QStringLiteral("thread-header-crumb-") + threadId);
    ASSERT_NE(rootCrumb, nullptr);
    ASSERT_NE(midCrumb, nullptr);
    EXPECT_LT(rootCrumb->x(), midCrumb->x());
    EXPECT_NE(title->findChild<QWidget*>(QStringLiteral("thread-header-rename")), nullptr);

    // A renamed thread shows its new title.
    listed().updateRoomBy(child.id, [](const ChatRoom& room) {
        ChatRoom renamed = room;
        renamed.name = QStringLiteral("Figures");
        return renamed;
    });
    ASSERT_TRUE(test::pumpUntil([&] { return title->titleText() == QStringLiteral("Figures"); }));

    // Pending: no rename, tapping the title edits nothing, and no controls.
    ChatRoom pending = chatHolderRoom(QStringLiteral("pending-thread:m1"), ChatRoomType::group);
    pending.name = QStringLiteral("Draft");
    pending.parentRoomId = deals;
    pending.isPending = true;
    auto* pendingTitle = new ThreadHeaderTitle(*widgets, pending, QFont(), &window.window);
    EXPECT_EQ(pendingTitle->findChild<QWidget*>(QStringLiteral("thread-header-rename")), nullptr);
    auto* label = pendingTitle->findChild<QLabel*>(QStringLiteral("thread-header-title"));
    ASSERT_NE(label, nullptr);
    QTest::mouseClick(label, Qt::LeftButton);
    EXPECT_FALSE(pendingTitle->isEditing());
    auto* pendingActions = new ThreadHeaderActions(*widgets, pending, true, {}, 32, &window.window);
    EXPECT_TRUE(pendingActions->menuActions().isEmpty());
    EXPECT_EQ(pendingActions->findChild<QWidget*>(QStringLiteral("thread_header_more")), nullptr);
    EXPECT_EQ(pendingActions->findChild<QWidget*>(QStringLiteral("thread-header-lock")), nullptr);
}

TEST_F(ThreadHeaderTest, AncestorsEndAtALoopOfParentLinks)
{
    ChatRoom a = chatHolderRoom(QStringLiteral("a"));
    ChatRoom b = chatHolderRoom(QStringLiteral("b"));
    ChatRoom c = chatHolderRoom(QStringLiteral("c"));
    a.parentRoomId = QStringLiteral("b");
    b.parentRoomId = QStringLiteral("c");
    c.parentRoomId = QStringLiteral("a");
    QStringList ids;
    for (const ChatRoom& room : roomsAbove(a, RoomsById{{a.id, a}, {b.id, b}, {c.id, c}}))
        ids << room.id;
    EXPECT_EQ(ids, (QStringList{"c", "b"}));
}

TEST_F(ThreadHeaderTest, RenamesThatChangeNothingSendNothing)
{
    for (const QString& text : {QStringLiteral("Budget"), QStringLiteral("   "), QString(), QStringLiteral("  Budget \t")})
        rename(text);
    ChatRoom pending = thread;
    pending.isPending = true;
    test::waitForTask(renameThread(widgets.get(), pending, QStringLiteral("Other"), nullptr, [] { return true; }));
    EXPECT_TRUE(backend->requestsTo(roomPath(threadId), "PATCH").isEmpty());
    EXPECT_EQ(listedRoom(threadId)->name, QStringLiteral("Budget"));

    // Through the field: Escape renames nothing, Enter renames with the trimmed text.
    test::SnackWindow window;
    auto* title = new ThreadHeaderTitle(*widgets, thread, QFont(), &window.window);
    title->startEditing();
    ASSERT_NE(title->field(), nullptr);
    EXPECT_EQ(title->field()->text(), QStringLiteral("Budget"));
    EXPECT_EQ(title->field()->selectedText(), QStringLiteral("Budget"));
    EXPECT_EQ(title->field()->placeholderText(), QStringLiteral("Thread"));
    title->field()->setText(QStringLiteral("Escaped"));
    QTest::keyClick(title->field(), Qt::Key_Escape);
    EXPECT_FALSE(title->isEditing());
    test::drainEvents();
    EXPECT_TRUE(backend->requestsTo(roomPath(threadId), "PATCH").isEmpty());

    title->startEditing();
    title->field()->setText(QStringLiteral("  Forecast "));
    QTest::keyClick(title->field(), Qt::Key_Return);
    EXPECT_FALSE(title->isEditing());
    EXPECT_EQ(listedRoom(threadId)->name, QStringLiteral("Forecast")); // shown at once
    ASSERT_TRUE(test::pumpUntil([&] { return backend->requestsTo(roomPath(threadId), "PATCH").size() == 1; }));
    quiesce();
    EXPECT_EQ(backend->store().room(threadId)->name, QStringLiteral("Forecast"));
    ASSERT_TRUE(test::pumpUntil([&] { return title->titleText() == QStringLiteral("Forecast"); }));
}

TEST_F(ThreadHeaderTest, ARefusedRenamePutsTheOldNameBackAndRetrySendsTheSameName)
{
    // A thread without a name of its own gets no name back.
    listed().updateRoomBy(threadId, [](const ChatRoom& room) {
        ChatRoom unnamed = room;
        unnamed.name = std::nullopt;
        return unnamed;
    });
    thread.name = std::nullopt;
    test::SnackWindow window;
    backend->overrideRoute("PATCH", roomPath(threadId), devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}}));
    test::waitForTask(renameThread(widgets.get(), thread, QStringLiteral(" Plan "), window.snacks.get(),
                                   [] { return true; }));
    EXPECT_EQ(listedRoom(threadId)->name, std::nullopt);
    ASSERT_TRUE(test::pumpUntil([&] { return window.snacks->isShowing(); }));
    EXPECT_TRUE(window.snacks->currentText().startsWith(QStringLiteral("Couldn't rename: ")))
        << window.snacks->currentText().toStdString();
    QPushButton* retry = snackAction(window);
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(retry->text(), QStringLiteral("Retry"));
    retry->click();
    ASSERT_TRUE(test::pumpUntil([&] { return backend->requestsTo(roomPath(threadId), "PATCH").size() == 2; }));
    quiesce();
    EXPECT_EQ(listedRoom(threadId)->name, QStringLiteral("Plan"));
    EXPECT_EQ(backend->store().room(threadId)->name, QStringLiteral("Plan"));
}

TEST_F(ThreadHeaderTest, RetryBelongsToTheAccountThatFailedAndLeavesWithIt)
{
    test::SnackWindow window;
    backend->overrideRoute("PATCH", roomPath(threadId), devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}}));
    test::waitForTask(renameThread(widgets.get(), thread, QStringLiteral("Plan"), window.snacks.get(),
                                   [] { return true; }));
    ASSERT_TRUE(test::pumpUntil([&] { return window.snacks->isShowing(); }));
    QPointer<QPushButton> retry = snackAction(window);
    ASSERT_NE(retry, nullptr);

    test::waitForTask(client->signInWithPassword(bob.email, bob.password));
    ASSERT_TRUE(test::pumpUntil([&] { return widgets->read(chatViewerIdProvider).state() == bob.userId; }));
    // The bar offering Ada's retry goes away; had it been pressed, nothing would be sent for Bob.
    ASSERT_TRUE(test::pumpUntil([&] { return !window.snacks->isShowing(); }));
    if (retry)
        retry->click();
    test::drainEvents();
    quiesce();
    EXPECT_EQ(backend->requestsTo(roomPath(threadId), "PATCH").size(), 1);
}

TEST_F(ThreadHeaderTest, TheMenuListsFoldedActionsMoveCommentEntriesAndDelete)
{
    test::SnackWindow window;
    int searched = 0;
    const QList<ThreadMenuAction> extra{
        {QStringLiteral("Search messages"), 0xE151, [&searched] { ++searched; }, false}};
    auto* folded = new ThreadHeaderActions(*widgets, thread, true, extra, 32, &window.window);
    EXPECT_EQ(menuLabels(*folded),
              (QStringList{"Search messages", "Move thread to\u2026 [A]", "Delete thread"}));
    folded->menuActions().first().onSelected();
    EXPECT_EQ(searched, 1);
    folded->menuActions().at(1).onSelected();
    EXPECT_EQ(moved, QStringList{threadId});

    // Unfolded: a move button of its own; the menu keeps only delete.
    auto* open = new ThreadHeaderActions(*widgets, thread, false, {}, 32, &window.window);
    EXPECT_EQ(menuLabels(*open), QStringList{"Delete thread"});
    EXPECT_NE(open->findChild<QWidget*>(QStringLiteral("thread-header-move")), nullptr);

    // A thread from outside cannot move; someone else's thread is not the viewer's to delete.
    ChatRoom foreign = thread;
    foreign.externalSource = QStringLiteral("slack");
    foreign.createdBy = bob.userId;
    foreign.viewerMayManage = false;
    listed().setRooms({parent, foreign});
    EXPECT_TRUE(ThreadHeaderActions(*widgets, foreign, true, {}, 32).menuActions().isEmpty());

    // A document's comment thread never offers "Delete thread", even to its creator.
    ChatRoom docRoom = chatHolderRoom(QStringLiteral("doc-room"), ChatRoomType::document);
    docRoom.documentId = QStringLiteral("doc-1");
    ChatRoom comment = chatHolderRoom(QStringLiteral("comment-1"), ChatRoomType::group);
    comment.parentRoomId = docRoom.id;
    comment.createdBy = ada.userId;
    comment.viewerMayManage = true;
    listed().setRooms({parent, thread, docRoom, comment});
    EXPECT_TRUE(isDocCommentThread(comment, &docRoom));
    EXPECT_FALSE(menuLabels(*new ThreadHeaderActions(*widgets, comment, false, {}, 32, &window.window))
                     .contains(QStringLiteral("Delete thread")));
    // A thread that grew from a message in the document's room is an ordinary thread.
    comment.sourceMessageId = QStringLiteral("m-1");
    EXPECT_FALSE(isDocCommentThread(comment, &docRoom));
}

// The chat header takes its actions out on each rebuild, often in the same turn
// as a rooms change that queued the actions' own rebuild; and a caller may build
// them before placing them. Neither opens a window of its own.
TEST_F(ThreadHeaderTest, ActionsOutOfPlaceOpenNoWindow)
{
    test::SnackWindow window;
    auto* column = new QVBoxLayout(&window.window);
    test::StrayWindows strays{&window.window};
    auto* placed = new ThreadHeaderActions(*widgets, thread, false, {}, 32, &window.window);
    column->addWidget(placed);
    test::drainEvents();
    ASSERT_TRUE(placed->isVisible());
    ChatRoom renamed = thread;
    renamed.name = QStringLiteral("Budget 2");
    listed().setRooms({parent, renamed});
    discardLayoutItems(column);
    test::drainEvents();

    auto* unplaced = new ThreadHeaderActions(*widgets, thread, false, {}, 32);
    test::drainEvents();
    EXPECT_TRUE(strays.taken().isEmpty()) << strays.taken().join(u',').toStdString();
    column->addWidget(unplaced);
    test::drainEvents();
    EXPECT_TRUE(unplaced->isVisible());
}

TEST_F(ThreadHeaderTest, APrivateThreadShowsTheLockAndAShareableOneTheShareButton)
{
    test::SnackWindow window;
    ChatRoom locked = thread;
    locked.inheritsMembership = false;
    locked.viewerMayShare = false;
    listed().setRooms({parent, locked});
    auto* lockedActions = new ThreadHeaderActions(*widgets, locked, false, {}, 32, &window.window);
    auto* lock = lockedActions->findChild<AppIconButton*>(QStringLiteral("thread-header-lock"));
    ASSERT_NE(lock, nullptr);
    EXPECT_EQ(lock->toolTip(), QStringLiteral("Private thread"));
    EXPECT_EQ(lockedActions->findChild<QWidget*>(QStringLiteral("thread-header-share")), nullptr);

    ChatRoom shareable = thread;
    shareable.viewerMayShare = true;
    listed().setRooms({parent, shareable});
    QStringList sheets;
    auto hooks = std::make_shared<ThreadHeaderHooks>(*widgets->read(threadHeaderHooksProvider).state());
    hooks->showShareSheet = [&sheets](QPointer<QWidget>, StateContainer&, QString id,
                                      std::function<QCoro::Task<void>()>) { sheets << id; };
    widgets->read(threadHeaderHooksProvider).setState(hooks);
    auto* shareActions = new ThreadHeaderActions(*widgets, shareable, false, {}, 32, &window.window);
    auto* share = shareActions->findChild<AppIconButton*>(QStringLiteral("thread-header-share"));
    ASSERT_NE(share, nullptr);
    EXPECT_EQ(share->toolTip(), QStringLiteral("Share this conversation"));
    EXPECT_EQ(shareActions->findChild<QWidget*>(QStringLiteral("thread-header-lock")), nullptr);
    share->activate();
    EXPECT_EQ(sheets, QStringList{threadId});
}

TEST_F(ThreadHeaderTest, DeleteShowsASpinnerWhileItRunsThenRemovesTheThread)
{
    test::SnackWindow window;
    auto* actions = new ThreadHeaderActions(*widgets, thread, false, {}, 32, &window.window);

    // Refused: said so, and the menu works again.
    backend->overrideRoute("DELETE", roomPath(threadId), devbackend::ScriptedAnswer::json(500, Json{{"detail", "no"}}));
    QCoro::Task<void> refused = actions->deleteThread();
    confirmOpenPanel(window);
    test::waitForTask(std::move(refused));
    EXPECT_FALSE(actions->deleting());
    ASSERT_TRUE(test::pumpUntil([&] { return window.snacks->isShowing(); }));
    EXPECT_EQ(window.snacks->currentText(), QStringLiteral("Couldn't delete thread"));
    ASSERT_TRUE(listedRoom(threadId).has_value());
    ASSERT_EQ(analytics.captured(QStringLiteral("chat_thread_deleted")).size(), 1);
    EXPECT_EQ(analytics.captured(QStringLiteral("chat_thread_deleted")).at(0).properties["success"], false);
    test::drainEvents();
    ASSERT_NE(actions->overflowMenu()->trigger(), nullptr);
    EXPECT_TRUE(actions->overflowMenu()->trigger()->isInteractive());

    // Held by the stand-in: the menu shows a spinner and cannot be opened.
    backend->overrideRoute("DELETE", roomPath(threadId), [] {
        devbackend::ScriptedAnswer held = devbackend::ScriptedAnswer::json(200, Json{{"ok", true}});
        held.delayMs = 5000;
        return held;
    }());
    QCoro::Task<void> running = actions->deleteThread();
    confirmOpenPanel(window);
    ASSERT_TRUE(test::pumpUntil([&] { return actions->deleting(); }));
    test::drainEvents();
    AppIconButton* trigger = actions->overflowMenu()->trigger();
    ASSERT_NE(trigger, nullptr);
    EXPECT_TRUE(trigger->spinnerShown());
    EXPECT_FALSE(trigger->isInteractive());
    trigger->activate();
    EXPECT_FALSE(actions->overflowMenu()->menu()->isOpen());

    // The held answer's wait starts when the stand-in has the request: only then move the clock.
    ASSERT_TRUE(test::pumpUntil([&] { return backend->requestsTo(roomPath(threadId), "DELETE").size() == 2; }));
    clock.advanceMs(5000);
    test::waitForTask(std::move(running));
    EXPECT_FALSE(listedRoom(threadId).has_value());
    const auto events = analytics.captured(QStringLiteral("chat_thread_deleted"));
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events.at(1).properties["success"], true);
    EXPECT_EQ(events.at(1).properties["thread_id"], threadId.toStdString());
}

TEST_F(ThreadHeaderTest, OpeningToTheParentShowsAtOnceAndRollsBackOnARefusal)
{
    test::SnackWindow window;
    listed().updateRoomBy(threadId, [](const ChatRoom& room) {
        ChatRoom closed = room;
        closed.inheritsMembership = false;
        return closed;
    });
    const QString path = QStringLiteral("/api/v1/chat/threads/") + threadId + QStringLiteral("/open-to-parent");
    backend->overrideRoute("POST", path, devbackend::ScriptedAnswer::json(500, Json{{"detail", "down"}}));
    QCoro::Task<bool> refused =
        openThreadToParent(widgets.get(), thread, accountCheck(*widgets), window.snacks.get());
    EXPECT_TRUE(listedRoom(threadId)->inheritsMembership); // shown at once
    EXPECT_FALSE(test::waitForTask(std::move(refused)));
    EXPECT_FALSE(listedRoom(threadId)->inheritsMembership);
    ASSERT_TRUE(test::pumpUntil([&] { return window.snacks->isShowing(); }));
    EXPECT_TRUE(window.snacks->currentText().startsWith(QStringLiteral("Couldn't share this thread: ")));
    QPushButton* retry = snackAction(window);
    ASSERT_NE(retry, nullptr);
    retry->click();
    ASSERT_TRUE(test::pumpUntil([&] { return listedRoom(threadId)->inheritsMembership; }));
    ASSERT_TRUE(test::pumpUntil([&] { return backend->requestsTo(path, "POST").size() == 2; }));
    quiesce();
    EXPECT_TRUE(listedRoom(threadId)->inheritsMembership);
    EXPECT_TRUE(backend->store().isParticipant(threadId, bob.userId));
}

} // namespace tolvik
