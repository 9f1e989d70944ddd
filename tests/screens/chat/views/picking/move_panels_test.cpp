#include "screens/chat/views/picking/move_messages_panel.h"
#include "screens/chat/views/threads/move_thread_panel.h"

#include "providers/chat/sends/message_moves_notifier.h"
#include "support/fixtures/chat_holder_fixture.h"
#include "support/ui/snack_window.h"
#include "utils/async/completer.h"
#include "utils/async/spawn.h"
#include "widgets/chat/actions/chat_room_picker_list.h"
#include "widgets/chat/transcript/pick_mark.h"
#include "widgets/common/snack_bar.h"
#include "widgets/panels/panel_route.h"
#include "screens/room_info/room_access/access_preview_panel.h"
#include "widgets/settings/settings_row.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace tolvik {

namespace {

// A preview that waits for its gate before asking the stand-in.
QCoro::Task<AccessPreview> movePanelsGatedPreview(Completer<> gate, QPointer<MessageMovesNotifier> moves,
                                                  QStringList ids, MoveTarget target)
{
    co_await gate.task();
    co_return co_await moves->previewMessageMove(std::move(ids), std::move(target));
}

Json movePanelsBody(const devbackend::HttpRequest& request)
{
    return Json::parse(request.body.toStdString());
}

} // namespace

// Ada's conversation "Other" (Ada, Bob) on the stand-in with three of her
// messages and threads beside it: "Budget" (Ada, Bob), the private "Launch"
// (Ada, Bob, Cy: Cy would gain access) and "Solo" (Ada: Bob would lose it).
class MovePanelsTest : public ChatHolderFixture
{
protected:
    MovePanelsTest() : ChatHolderFixture(Setup{true, false, false}) {}

    void SetUp() override
    {
        cy = backend.createAccount(QStringLiteral("cy@example.com"), QStringLiteral("Cy"));
        test::waitForTask(client->signInWithPassword(ada.email, ada.password));
        test::waitForTask(db->bindOwner(ada.userId));
        deals = listed(otherRoomId, QStringLiteral("Other"), std::nullopt);
        budget = listed(backend->createRoom(QStringLiteral("group"), QStringLiteral("Budget"), QString(), ada.userId,
                                            {ada.userId, bob.userId}),
                        QStringLiteral("Budget"), deals.id);
        launch = listed(backend->createRoom(QStringLiteral("group"), QStringLiteral("Launch"), QString(), ada.userId,
                                            {ada.userId, bob.userId, cy.userId}),
                        QStringLiteral("Launch"), deals.id);
        launch.inheritsMembership = false;
        // The stand-in lists them the same way, so a reload of the room list changes nothing.
        for (const ChatRoom* thread : {&budget, &launch, &solo}) {
            const Json extras{{"parent_room_id", deals.id.toStdString()},
                              {"inherits_membership", thread->inheritsMembership}};
            backend->store().setRoomExtras(thread->id, extras);
        }
        solo = listed(backend->createRoom(QStringLiteral("group"), QStringLiteral("Solo"), QString(), ada.userId,
                                          {ada.userId}),
                      QStringLiteral("Solo"), deals.id);
        for (int i = 1; i <= 3; ++i) {
            ChatMessage m;
            m.id = QStringLiteral("mv-%1").arg(i);
            m.roomId = deals.id;
            m.content = QStringLiteral("Quarterly numbers %1").arg(i);
            m.senderId = ada.userId;
            m.senderName = QStringLiteral("Ada");
            m.createdAt = clock.now();
            m.status = MessageStatus::sent;
            backend->store().insertMessage(deals.id,
                                           Json{{"id", m.id.toStdString()},
                                                {"room_id", deals.id.toStdString()},
                                                {"content", m.content.toStdString()},
                                                {"sender_id", ada.userId.toStdString()}},
                                           ada.userId, QString(), 1);
            three.append(m);
        }
    }

    void TearDown() override
    {
        test::drainEvents();
        quiesce();
        widgets.reset();
    }

    ChatRoom listed(const QString& id, const QString& name, std::optional<QString> parent)
    {
        ChatRoom room = chatHolderRoom(id, ChatRoomType::group);
        room.name = name;
        room.parentRoomId = std::move(parent);
        return room;
    }

    void openScope(QList<ChatRoom> topLevel = {})
    {
        std::vector<ProviderOverride> overrides = widgetScopeOverrides();
        // Names read through these views come from this scope's holder, never a window holder made in the root.
        for (const ProviderBase* view : std::initializer_list<const ProviderBase*>{
                 &chatViewerIdProvider, &chatParticipantsByRoomProvider, &selectedChatProvider, &openRoomIdProvider})
            overrides.push_back(view->inScope());
        overrides.push_back(chatRoomsProvider.overrideWithValue(std::move(topLevel)));
        widgets = std::make_unique<StateContainer>(root, std::move(overrides));
        ASSERT_TRUE(test::pumpUntil([&] { return widgets->read(authProvider).state().isAuthenticated; }));
        ChatNotifier::of(*widgets);
        test::drainEvents();
        quiesce();
        widgets->read(roomsNotifierProvider).setRooms({deals, budget, launch, solo});
    }

    MessageMovesNotifier& moves() { return ChatNotifier::of(*widgets).actions().messageMoves(); }
    int previewRequests()
    {
        return int(backend->requestsTo(QStringLiteral("/api/v1/chat/messages/move-preview"), "POST").size());
    }
    QList<devbackend::HttpRequest> moveRequests()
    {
        return backend->requestsTo(QStringLiteral("/api/v1/chat/messages/move"), "POST");
    }
    // Chooses and waits for the preview (or its error).
    static void choose(MoveMessagesPanel& panel, const QString& target)
    {
        panel.chooseTarget(target);
        ASSERT_TRUE(test::pumpUntil([&] { return !panel.state().previewing; }));
    }
    // The panel of the window's only open route.
    template<typename Panel>
    Panel* openPanel(test::SnackWindow& window)
    {
        Panel* found = nullptr;
        test::pumpUntil([&] {
            for (PanelRoute* route : PanelRoute::openRoutes(&window.window)) {
                if (route->content())
                    found = route->content()->findChild<Panel*>();
            }
            return found != nullptr;
        });
        return found;
    }

    test::DevBackendAccount cy;
    std::unique_ptr<StateContainer> widgets;
    ChatRoom deals;
    ChatRoom budget;
    ChatRoom launch;
    ChatRoom solo;
    QList<ChatMessage> three;
};

TEST_F(MovePanelsTest, WordingFollowsTheCountTheModeAndWhetherAnyoneGainsAccess)
{
    openScope();
    struct Case
    {
        int count;
        QString subtitleStart;
        QString keep;
        QString move;
        QString share;
        QString add;
    };
    const QList<Case> cases{
        {1, "This message can go", "Keep it here too", "Move message", "Move and share message", "Add message there"},
        {3, "These 3 messages can go", "Keep them here too", "Move 3 messages", "Move and share 3 messages",
         "Add 3 messages there"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        MoveMessagesPanel panel(*widgets, deals, three.mid(0, c.count));
        EXPECT_TRUE(panel.subtitleText().startsWith(c.subtitleStart));
        const auto* keepTitle = panel.keepCopyRow()->findChild<QLabel*>(QStringLiteral("settings-row-title"));
        ASSERT_TRUE(keepTitle);
        EXPECT_EQ(keepTitle->text(), c.keep);
        EXPECT_EQ(panel.confirmButton()->label(), QStringLiteral("Choose where"));
        EXPECT_FALSE(panel.confirmButton()->interactionEnabled());

        choose(panel, budget.id);
        EXPECT_EQ(panel.confirmButton()->label(), c.move);
        EXPECT_TRUE(panel.confirmButton()->interactionEnabled());

        choose(panel, launch.id);
        EXPECT_EQ(panel.confirmButton()->label(), c.share);
        EXPECT_EQ(panel.previewPanel()->inputs().audienceName, std::optional<QString>(QStringLiteral("Launch")));

        panel.keepCopyRow()->toggle();
        EXPECT_EQ(panel.mode(), MoveMode::place);
        EXPECT_EQ(panel.confirmButton()->label(), c.add);
    }
}

TEST_F(MovePanelsTest, CandidatesAreTheConversationWithoutTheCurrentRoomOrRoomsStillToBeCreated)
{
    ChatRoom pending = listed(QStringLiteral("pending-1"), QStringLiteral("Draft"), QString());
    openScope();
    pending.parentRoomId = deals.id;
    pending.isPending = true;
    widgets->read(roomsNotifierProvider).setRooms({deals, budget, launch, solo, pending});

    MoveMessagesPanel fromBudget(*widgets, budget, three);
    QStringList ids;
    for (const ChatRoom& room : fromBudget.candidates())
        ids << room.id;
    ASSERT_FALSE(ids.isEmpty());
    EXPECT_EQ(ids.first(), deals.id);
    EXPECT_FALSE(ids.contains(budget.id));
    EXPECT_FALSE(ids.contains(pending.id));
    EXPECT_TRUE(ids.contains(launch.id));
    EXPECT_EQ(fromBudget.picker()->listedRoomIds(), ids);

    // The list follows the room list.
    widgets->read(roomsNotifierProvider).setRooms({deals, budget});
    EXPECT_EQ(fromBudget.picker()->listedRoomIds(), QStringList{deals.id});
    widgets->read(roomsNotifierProvider).setRooms({budget});
    EXPECT_TRUE(fromBudget.picker()->listedRoomIds().isEmpty());
}

TEST_F(MovePanelsTest, ANewThreadTurnsKeepCopyOffInEffectAndARoomBringsItBack)
{
    openScope();
    MoveMessagesPanel panel(*widgets, deals, three);
    choose(panel, budget.id);
    panel.keepCopyRow()->toggle();
    ASSERT_TRUE(panel.keepCopyRow()->value());
    const int asked = previewRequests();
    EXPECT_EQ(asked, 1); // keep copy asks for nothing

    choose(panel, QString::fromLatin1(kMoveToNewThreadId));
    EXPECT_TRUE(panel.isNewThread());
    EXPECT_TRUE(panel.newThreadMark()->isSelected());
    EXPECT_FALSE(panel.keepCopyRow()->value());
    EXPECT_FALSE(panel.keepCopyRow()->isInteractive());
    EXPECT_TRUE(panel.titleField()->isVisibleTo(&panel));
    EXPECT_EQ(panel.mode(), MoveMode::move);
    EXPECT_EQ(panel.confirmButton()->label(), QStringLiteral("Move 3 messages"));
    EXPECT_EQ(panel.previewPanel()->inputs().audienceName, std::optional<QString>(QStringLiteral("the new thread")));

    // Typing a title asks for nothing; the target carries it trimmed, a blank one as none.
    panel.titleField()->setText(QStringLiteral("  Q3 plan  "));
    EXPECT_EQ(previewRequests(), asked + 1);
    EXPECT_EQ(panel.target(), std::optional<MoveTarget>(MoveToNewThread{QStringLiteral("Q3 plan"), false}));
    panel.titleField()->setText(QStringLiteral("   "));
    EXPECT_EQ(panel.target(), std::optional<MoveTarget>(MoveToNewThread{std::nullopt, false}));
    // The private switch asks again, without the title.
    panel.titleField()->setText(QStringLiteral("Q3 plan"));
    panel.privateRow()->toggle();
    ASSERT_TRUE(test::pumpUntil([&] { return !panel.state().previewing; }));
    const auto previews = backend->requestsTo(QStringLiteral("/api/v1/chat/messages/move-preview"), "POST");
    ASSERT_EQ(previews.size(), asked + 2);
    EXPECT_EQ(movePanelsBody(previews.last())["new_thread"], (Json{{"title", nullptr}, {"private", true}}));

    choose(panel, solo.id);
    EXPECT_FALSE(panel.newThreadMark()->isSelected());
    EXPECT_FALSE(panel.titleField()->isVisibleTo(&panel));
    EXPECT_TRUE(panel.keepCopyRow()->value());
    EXPECT_TRUE(panel.keepCopyRow()->isInteractive());
    EXPECT_EQ(panel.mode(), MoveMode::place);
}

TEST_F(MovePanelsTest, OnlyTheNewestPreviewIsEverShown)
{
    openScope();
    MoveMessagesPanel panel(*widgets, deals, three);
    Completer<> gateA;
    Completer<> gateB;
    QPointer<MessageMovesNotifier> mover(&moves());
    const QString launchId = launch.id;
    panel.setPreviewAsk([=](QStringList ids, MoveTarget target) {
        const auto* room = std::get_if<MoveToRoom>(&target);
        return movePanelsGatedPreview(room && room->targetRoomId == launchId ? gateA : gateB, mover, std::move(ids),
                                      std::move(target));
    });

    panel.chooseTarget(launch.id); // would disclose to Cy
    panel.chooseTarget(budget.id);
    EXPECT_TRUE(panel.state().previewing);
    EXPECT_FALSE(panel.confirmButton()->interactionEnabled());
    gateB.complete();
    ASSERT_TRUE(test::pumpUntil([&] { return panel.state().preview.has_value(); }));
    EXPECT_FALSE(panel.state().previewing);
    gateA.complete();
    ASSERT_TRUE(test::pumpUntil([&] { return previewRequests() == 2; }));
    quiesce();
    test::drainEvents();

    ASSERT_TRUE(panel.state().preview);
    EXPECT_TRUE(panel.state().preview->actorsGainingAccess.isEmpty());
    EXPECT_EQ(panel.audienceName(), std::optional<QString>(QStringLiteral("Budget")));
    EXPECT_EQ(panel.state().selectedTarget, std::optional<QString>(budget.id));
    EXPECT_EQ(panel.confirmButton()->label(), QStringLiteral("Move 3 messages"));
    EXPECT_EQ(panel.previewPanel()->shownTexts(),
              QStringList{QStringLiteral("Everyone in Budget can already see these messages.")});
}

TEST_F(MovePanelsTest, PreviewFailuresShowTheRefusalOrAPlainRetryHint)
{
    openScope();
    MoveMessagesPanel panel(*widgets, deals, three);
    struct Case
    {
        devbackend::ScriptedAnswer answer;
        QString shown;
    };
    devbackend::ScriptedAnswer dropped;
    dropped.dropConnection = true;
    dropped.times = 0;
    const QList<Case> cases{
        {devbackend::ScriptedAnswer::json(403, Json{{"detail", "You can't move messages out of here."}}),
         QStringLiteral("You can't move messages out of here.")},
        {dropped, QStringLiteral("Couldn't work out who would get access. Please try again.")},
    };
    for (const Case& c : cases) {
        backend->overrideRoute("POST", QStringLiteral("/api/v1/chat/messages/move-preview"), c.answer);
        choose(panel, budget.id);
        backend->clearOverrides();
        EXPECT_EQ(panel.state().previewError, std::optional<QString>(c.shown));
        EXPECT_EQ(panel.previewPanel()->shown(), AccessPreviewPanel::Shown::error);
        EXPECT_FALSE(panel.confirmButton()->interactionEnabled());
    }
    quiesce();
}

TEST_F(MovePanelsTest, KeepingACopyHidesLossesButTheConfirmationComesFromTheWholePreview)
{
    openScope();
    MoveMessagesPanel losing(*widgets, deals, three);
    choose(losing, solo.id);
    ASSERT_EQ(losing.previewPanel()->shownTexts().size(), 2);
    EXPECT_TRUE(losing.previewPanel()->shownTexts().at(1).contains(QStringLiteral("will lose access")));
    losing.keepCopyRow()->toggle();
    EXPECT_EQ(losing.previewPanel()->shownTexts().size(), 1);
    EXPECT_FALSE(losing.previewPanel()->shownTexts().join(' ').contains(QStringLiteral("lose access")));

    MoveMessagesPanel panel(*widgets, deals, three);
    choose(panel, launch.id);
    panel.keepCopyRow()->toggle();
    panel.confirm();
    EXPECT_TRUE(panel.isClosed());
    ASSERT_TRUE(test::pumpUntil([&] { return moveRequests().size() == 1 && moves().state().isEmpty(); }));
    const Json body = movePanelsBody(moveRequests().first());
    EXPECT_EQ(body["mode"], "place");
    EXPECT_EQ(body["confirm_disclosure"], true);
    EXPECT_EQ(body["target_room_id"], launch.id.toStdString());
    EXPECT_EQ(body["message_ids"], (Json{"mv-1", "mv-2", "mv-3"}));
    quiesce();
}

TEST_F(MovePanelsTest, ARefusedMoveIsDroppedWhenItsSnackBarClosesWithoutRetry)
{
    openScope();
    test::SnackWindow window;
    // The conversation's transcript is held, so its marker shows.
    cache().setCacheFor(deals.id, three.mid(0, 1));
    spawn(showMoveMessagesSheet(&window.window, *widgets, three.mid(0, 1), deals), "move sheet");
    MoveMessagesPanel* panel = openPanel<MoveMessagesPanel>(window);
    ASSERT_TRUE(panel);
    choose(*panel, budget.id);
    EXPECT_EQ(panel->audienceName(), std::optional<QString>(QStringLiteral("Budget")));
    backend->overrideRoute("POST", QStringLiteral("/api/v1/chat/messages/move"),
                           devbackend::ScriptedAnswer::json(403, Json{{"detail", "Moves are switched off here."}}));
    panel->confirm();
    ASSERT_TRUE(test::pumpUntil([&] { return window.snacks->isShowing(); }));
    EXPECT_TRUE(PanelRoute::openRoutes(&window.window).isEmpty() || PanelRoute::openRoutes(&window.window).first()->isFinished());
    EXPECT_EQ(window.snacks->currentText(), QStringLiteral("Moves are switched off here."));
    ASSERT_EQ(moves().state().size(), 1);
    const PendingMove refused = moves().state().first();
    EXPECT_TRUE(refused.refused);
    EXPECT_EQ(refused.title, std::optional<QString>(QStringLiteral("Budget")));

    EXPECT_TRUE(chatHolderRow(cache().cacheFor(deals.id), localMoveMarkerId(refused.requestId)));

    window.snacks->dismissCurrent();
    EXPECT_TRUE(moves().state().isEmpty());
    EXPECT_FALSE(chatHolderRow(cache().cacheFor(deals.id), localMoveMarkerId(refused.requestId)));
    quiesce();
}

TEST_F(MovePanelsTest, AnUnreachedMoveStaysPendingAndRetryRunsItAgain)
{
    openScope();
    test::SnackWindow window;
    spawn(showMoveMessagesSheet(&window.window, *widgets, three, deals), "move sheet");
    MoveMessagesPanel* panel = openPanel<MoveMessagesPanel>(window);
    ASSERT_TRUE(panel);
    choose(*panel, QString::fromLatin1(kMoveToNewThreadId));
    panel->titleField()->setText(QStringLiteral("Secret plans"));
    panel->privateRow()->toggle();
    ASSERT_TRUE(test::pumpUntil([&] { return !panel->state().previewing; }));
    devbackend::ScriptedAnswer dropped;
    dropped.dropConnection = true;
    dropped.times = 0;
    backend->overrideRoute("POST", QStringLiteral("/api/v1/chat/messages/move"), dropped);
    panel->confirm();
    ASSERT_TRUE(test::pumpUntil([&] { return window.snacks->isShowing(); }));
    EXPECT_EQ(window.snacks->currentText(), QStringLiteral("Couldn't move those messages. Nothing was changed."));
    ASSERT_EQ(moves().state().size(), 1);
    const PendingMove unreached = moves().state().first();
    EXPECT_FALSE(unreached.refused);
    // A private thread's title stays out of the marker; the thread itself still gets it.
    EXPECT_FALSE(unreached.title);
    EXPECT_EQ(unreached.target, MoveTarget(MoveToNewThread{QStringLiteral("Secret plans"), true}));

    backend->clearOverrides();
    const int sent = int(moveRequests().size());
    auto* bar = qobject_cast<SnackBar*>(window.snacks->currentBar());
    ASSERT_TRUE(bar);
    Q_EMIT bar->actionTriggered();
    ASSERT_TRUE(test::pumpUntil([&] { return moves().state().isEmpty(); }));
    EXPECT_EQ(int(moveRequests().size()), sent + 1);
    const Json body = movePanelsBody(moveRequests().last());
    EXPECT_EQ(body["new_thread"], (Json{{"title", "Secret plans"}, {"private", true}}));
    quiesce();
}

TEST_F(MovePanelsTest, AClosedUnreachedSnackBarLeavesTheMovePending)
{
    openScope();
    test::SnackWindow window;
    spawn(showMoveMessagesSheet(&window.window, *widgets, three.mid(0, 1), deals), "move sheet");
    MoveMessagesPanel* panel = openPanel<MoveMessagesPanel>(window);
    ASSERT_TRUE(panel);
    choose(*panel, budget.id);
    devbackend::ScriptedAnswer dropped;
    dropped.dropConnection = true;
    dropped.times = 0;
    backend->overrideRoute("POST", QStringLiteral("/api/v1/chat/messages/move"), dropped);
    panel->confirm();
    ASSERT_TRUE(test::pumpUntil([&] { return window.snacks->isShowing(); }));
    window.snacks->dismissCurrent();
    test::drainEvents();
    ASSERT_EQ(moves().state().size(), 1);
    EXPECT_EQ(moves().state().first().status, PendingMoveStatus::failed);
    backend->clearOverrides();
    quiesce();
}

TEST_F(MovePanelsTest, ThreadMovesOfferOtherTopLevelChatsAndKeepTheirFailureInsideThePanel)
{
    ChatRoom ops = listed(backend->createRoom(QStringLiteral("group"), QStringLiteral("Ops"), QString(), ada.userId,
                                              {ada.userId, bob.userId, cy.userId}),
                          QStringLiteral("Ops"), std::nullopt);
    ChatRoom assistant = listed(QStringLiteral("wendo"), QStringLiteral("Wendo"), std::nullopt);
    assistant.type = ChatRoomType::assistant;
    ChatRoom mail = listed(QStringLiteral("mailroom"), QStringLiteral("Inbox"), std::nullopt);
    mail.externalSource = QStringLiteral("email");
    ChatRoom blankSource = listed(QStringLiteral("plain"), QStringLiteral("Plain"), std::nullopt);
    blankSource.externalSource = QString();
    openScope({deals, ops, assistant, mail, blankSource, budget});

    test::SnackWindow window;
    spawn(showMoveThreadSheet(&window.window, *widgets, budget), "thread move sheet");
    MoveThreadPanel* panel = openPanel<MoveThreadPanel>(window);
    ASSERT_TRUE(panel);
    QPointer<MoveThreadPanel> alive(panel);
    EXPECT_EQ(panel->picker()->listedRoomIds(), (QStringList{ops.id, blankSource.id}));
    EXPECT_EQ(panel->confirmButton()->label(), QStringLiteral("Choose a chat"));

    panel->choose(ops.id);
    ASSERT_TRUE(test::pumpUntil([&] { return !panel->state().previewing; }));
    EXPECT_EQ(panel->confirmButton()->label(), QStringLiteral("Move and share thread"));
    EXPECT_TRUE(panel->confirmButton()->interactionEnabled());

    backend->overrideRoute("POST", QStringLiteral("/api/v1/chat/threads/") + budget.id + QStringLiteral("/move"),
                           devbackend::ScriptedAnswer::json(409, Json{{"detail", "The thread moved meanwhile."}}));
    panel->confirm();
    EXPECT_TRUE(panel->state().moving);
    EXPECT_TRUE(panel->confirmButton()->isLoading());
    EXPECT_FALSE(panel->cancelButton()->interactionEnabled());
    EXPECT_FALSE(panel->picker()->isEnabled());
    ASSERT_TRUE(test::pumpUntil([&] { return !panel->state().moving; }));
    EXPECT_FALSE(panel->isClosed());
    EXPECT_EQ(panel->previewPanel()->shownTexts(), QStringList{QStringLiteral("The thread moved meanwhile.")});
    EXPECT_TRUE(panel->state().preview);
    EXPECT_TRUE(panel->confirmButton()->interactionEnabled());

    backend->clearOverrides();
    panel->confirm();
    ASSERT_TRUE(test::pumpUntil([&] { return !alive || alive->isClosed(); }));
    const auto sent = backend->requestsTo(QStringLiteral("/api/v1/chat/threads/") + budget.id + QStringLiteral("/move"),
                                          "POST");
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(movePanelsBody(sent.last())["confirm_disclosure"], true);
    EXPECT_EQ(movePanelsBody(sent.last())["target_room_id"], ops.id.toStdString());
    EXPECT_TRUE(backend->store().isParticipant(budget.id, cy.userId));
    quiesce();
}

} // namespace tolvik
