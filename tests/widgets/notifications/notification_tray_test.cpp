#include "widgets/notifications/notification_tray.h"

#include "providers/notifications/notification_tray_sources.h"
#include "screens/dashboard/notification_tray_binding.h"
#include "core/theme/app_tokens.h"
#include "event_hub.h"
#include "models/chat/messages/chat_message.h"
#include "providers/state/state_container.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/gateway/inbox_events.h"
#include "services/http/http_transport.h"
#include "services/notifications/local_notification_service.h"
#include "services/session/account_session.h"
#include "services/tasks/task_notification_service.h"
#include "store.h"
#include "tasks/task_inbox_routes.h"
#include "utils/json/json.h"
#include "utils/time/iso_time.h"
#include "widgets/common/keyed_list.h"
#include "widgets/common/overlay_host.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/row_action_buttons.h"

#include "support/fixtures/devbackend_fixture.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/requests_settled.h"
#include "support/test_session.h"
#include "support/ui/snack_window.h"
#include "widgets/ui/control_test_support.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

namespace tolvik {
namespace {

class InviteHolder final : public StateNotifier<TeamLoadState<QList<Json>>>
{
public:
    InviteHolder() : StateNotifier(TeamLoadState<QList<Json>>{}) {}
    using StateNotifier::setState;
};

// The tray over the stand-in's inbox, with every outside step recorded.
struct TrayRig
{
    TrayRig()
    {
        HttpTransport::setTrustedHosts({QStringLiteral("127.0.0.1")});
        alice = backend.createAccount(QStringLiteral("alice@example.com"));
        TaskNotificationServiceOptions inboxOptions;
        const QString base = backend.baseUrl().toString();
        inboxOptions.backendUrl = [base] { return base; };
        inboxOptions.accessToken = [token = alice.accessToken] { return std::optional<QString>(token); };
        inbox = std::make_unique<TaskNotificationService>(HttpTransport::instance(), inboxOptions);
    }
    ~TrayRig()
    {
        delete tray;
        test::settleRequests();
        HttpTransport::setTrustedHosts({});
    }

    Json add(Json row)
    {
        return devbackend::standInAddTaskNotification(backend->store(), backend->events(), alice.userId, std::move(row));
    }
    void setInvites(std::optional<QList<Json>> list)
    {
        TeamLoadState<QList<Json>> state;
        state.isLoading = false;
        state.value = std::move(list);
        invites.setState(state);
    }
    int fetches() const
    {
        return int(const_cast<TrayRig*>(this)->backend->requestsTo(QStringLiteral("/api/notifications/task"), "GET").size());
    }
    void mount(QWidget* parent = nullptr)
    {
        NotificationTrayOptions options;
        options.inbox = notificationTrayInboxOf(*inbox);
        options.onInboxEvent = notificationTrayInboxEventsOf(router);
        options.onOpenRequest = notificationTrayOpenRequestsOf(openSignal);
        options.onReconnect = [this](std::function<void()> hook) {
            reconnectHook = std::move(hook);
            return std::function<void()>([this] { reconnectHook = nullptr; });
        };
        options.invites = notificationTrayInvitesOf(invites);
        options.acceptInvite = [this](QString id) -> QCoro::Task<void> {
            answered.append(QStringLiteral("accept:") + id);
            co_return;
        };
        options.declineInvite = [this](QString id) -> QCoro::Task<void> {
            answered.append(QStringLiteral("decline:") + id);
            co_return;
        };
        options.afterInviteAnswer = [this] { ++inviteRefreshes; };
        options.openTarget = [this](NotificationTarget target) -> QCoro::Task<bool> {
            opened.append(target);
            co_return true;
        };
        options.openRoom = [this](QString roomId) -> QCoro::Task<void> {
            openedRooms.append(roomId);
            co_return;
        };
        options.roomMessages = [this](QString) { return roomMessages; };
        options.pushCallTranscript = [this](QWidget*, const ChatMessage& call) { pushedCalls.append(call.id); };
        options.restoreTask = [this](QString id) -> QCoro::Task<bool> {
            restoredTasks.append(id);
            co_return taskRestores;
        };
        options.restoreDocument = [this](QString id) -> QCoro::Task<bool> {
            restoredDocuments.append(id);
            co_return documentRestores;
        };
        options.restoreTerminal = [](QString, QString) -> QCoro::Task<std::optional<QString>> {
            co_return QStringLiteral("Couldn't put the terminal back.");
        };
        tray = new NotificationTray(options, parent ? parent : &window.window);
        tray->move(window.window.width() - 60, 10);
        tray->show();
        settle();
    }
    void settle()
    {
        EXPECT_TRUE(test::pumpUntil([&] { return !tray->isLoading(); }));
        test::settleRequests();
        EXPECT_TRUE(test::pumpUntil([&] { return !tray->isLoading(); }));
    }
    QWidget* row(const char* id) const { return tray->panel() ? tray->panel()->rowWidget(QString::fromLatin1(id)) : nullptr; }
    static void tap(QWidget* widget)
    {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(widget->width() / 2, 6));
    }
    QString snackText() const { return window.snacks->isShowing() ? window.snacks->currentText() : QString(); }

    test::ThemeGuard theme;
    test::FakeClock clock{*parseIsoStrict(QStringLiteral("2026-03-10T12:00:00Z"))};
    test::DevBackendFixture backend;
    test::DevBackendAccount alice;
    std::unique_ptr<TaskNotificationService> inbox;
    ChatInboxRouter router;
    LocalNotificationService openSignal{nullptr, nullptr, nullptr};
    InviteHolder invites;
    StateContainer state;
    test::SnackWindow window{900, 700};
    NotificationTray* tray = nullptr;
    std::function<void()> reconnectHook;
    QStringList answered;
    int inviteRefreshes = 0;
    QList<NotificationTarget> opened;
    QStringList openedRooms;
    QList<ChatMessage> roomMessages;
    QStringList pushedCalls;
    QStringList restoredTasks;
    QStringList restoredDocuments;
    bool taskRestores = true;
    bool documentRestores = true;
};

Json trayInvite(const char* id)
{
    return Json{{"id", id}, {"team_name", "Acme"}, {"created_at", "2026-03-10T11:00:00Z"}};
}

TEST(NotificationTrayTest, TheBadgeCountsUnreadRowsAndLoadedInvitations)
{
    const struct
    {
        int unread;
        int read;
        std::optional<int> invites;
        const char* badge;
    } cases[] = {
        {9, 2, 1, "9+"}, {9, 0, 0, "9"}, {0, 1, 2, "2"}, {3, 0, std::nullopt, "3"}, {0, 4, 0, ""}, {12, 0, 0, "9+"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.badge);
        TrayRig rig;
        for (int i = 0; i < c.unread; ++i)
            rig.add(Json{{"id", "u" + std::to_string(i)}});
        for (int i = 0; i < c.read; ++i)
            rig.add(Json{{"id", "r" + std::to_string(i)}, {"is_read", true}});
        if (c.invites) {
            QList<Json> list;
            for (int i = 0; i < *c.invites; ++i)
                list.append(trayInvite(("i" + std::to_string(i)).c_str()));
            rig.setInvites(list);
        }
        rig.mount();
        EXPECT_EQ(rig.tray->badgeText(), QString::fromLatin1(c.badge));
        EXPECT_EQ(rig.tray->unreadCount(), c.unread);
    }
}

TEST(NotificationTrayTest, OnlyInvitationsShowNoCountPillAndNoMarkAllRead)
{
    TrayRig rig;
    rig.setInvites(QList<Json>{trayInvite("i1"), Json{{"id", "i2"}, {"message", "Join us"}}});
    rig.mount();
    EXPECT_EQ(rig.tray->badgeText(), QStringLiteral("2"));
    TrayRig::tap(rig.tray);
    ASSERT_TRUE(rig.tray->isPanelShown());
    NotificationTrayPanel* panel = rig.tray->panel();
    EXPECT_FALSE(panel->countPill()->isVisibleTo(panel));
    EXPECT_FALSE(panel->markAllLink()->isVisibleTo(panel));
    EXPECT_FALSE(panel->emptyText()->isVisibleTo(panel));
    QWidget* second = panel->inviteWidget(QStringLiteral("i2"));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->findChild<QLabel*>(QStringLiteral("tray-invite-team"))->text(), QStringLiteral("Invited to Unknown Team"));
    EXPECT_EQ(second->findChild<QLabel*>(QStringLiteral("tray-invite-role"))->text(), QStringLiteral("as member"));
    EXPECT_EQ(second->findChild<QLabel*>(QStringLiteral("tray-invite-message"))->text(), QStringLiteral("Join us"));

    TrayRig::tap(second->findChild<AppButton*>(QStringLiteral("tray-invite-accept")));
    ASSERT_TRUE(test::pumpUntil([&] { return rig.inviteRefreshes == 1; }));
    EXPECT_EQ(rig.answered, QStringList{QStringLiteral("accept:i2")});
    EXPECT_FALSE(rig.tray->isInviteBusy(QStringLiteral("i2")));
}

TEST(NotificationTrayTest, RowsShowTitleReadStateAndTime)
{
    TrayRig rig;
    rig.add(Json{{"id", "a"}, {"created_at", "2026-03-10T11:58:30Z"}});
    rig.add(Json{{"id", "b"}, {"title", "Review"}, {"message", "Please look"}, {"is_read", false},
                 {"created_at", "2026-03-09T12:01:00Z"}});
    rig.add(Json{{"id", "c"}, {"title", "Done"}, {"is_read", true}, {"created_at", "2026-03-07T12:00:00Z"}});
    rig.mount();
    TrayRig::tap(rig.tray);
    NotificationTrayPanel* panel = rig.tray->panel();
    EXPECT_EQ(panel->countPill()->text(), QStringLiteral("2"));
    EXPECT_TRUE(panel->markAllLink()->isVisibleTo(panel));
    auto text = [&](const char* id, const char* part) {
        return rig.row(id)->findChild<QLabel*>(QString::fromLatin1(part))->text();
    };
    EXPECT_EQ(text("a", "tray-row-title"), QStringLiteral("Notification"));
    EXPECT_EQ(text("a", "tray-row-time"), QStringLiteral("1m"));
    EXPECT_EQ(text("b", "tray-row-time"), QStringLiteral("23h"));
    EXPECT_EQ(text("b", "tray-row-message"), QStringLiteral("Please look"));
    EXPECT_EQ(text("c", "tray-row-time"), QStringLiteral("3d"));
    EXPECT_EQ(rig.row("c")->findChild<QLabel*>(QStringLiteral("tray-row-title"))->font().bold(), false);
    EXPECT_EQ(rig.row("b")->findChild<QLabel*>(QStringLiteral("tray-row-title"))->font().bold(), true);
    // A read row's title is muted, an unread one's is not.
    auto titleInk = [&](const char* id) {
        QLabel* title = rig.row(id)->findChild<QLabel*>(QStringLiteral("tray-row-title"));
        return title->palette().color(title->foregroundRole());
    };
    EXPECT_EQ(titleInk("c"), currentTokens().color(ColorRole::TextSecondary));
    EXPECT_EQ(titleInk("b"), currentTokens().color(ColorRole::TextPrimary));

    // With or without a message line, the title sits level with the time.
    for (const char* id : {"a", "b", "c"}) {
        auto* title = rig.row(id)->findChild<QLabel*>(QStringLiteral("tray-row-title"));
        auto* time = rig.row(id)->findChild<QLabel*>(QStringLiteral("tray-row-time"));
        const int titleMiddle = title->mapTo(rig.row(id), title->rect().center()).y();
        const int timeMiddle = time->mapTo(rig.row(id), time->rect().center()).y();
        EXPECT_NEAR(titleMiddle, timeMiddle, 2) << id;
    }
}

TEST(NotificationTrayTest, AThousandRowsBuildAScreenfulAndMarkingOneReadRebindsOnlyIt)
{
    TrayRig rig;
    Json data = Json::array();
    for (int i = 0; i < 1000; ++i)
        data.push_back(Json{{"id", "n" + std::to_string(i)}, {"title", "Row " + std::to_string(i)},
                            {"created_at", "2026-03-10T11:00:00Z"}});
    devbackend::ScriptedAnswer inbox = devbackend::ScriptedAnswer::json(200, Json{{"data", data}});
    inbox.times = 0;
    rig.backend->overrideRoute("GET", QStringLiteral("/api/notifications/task"), inbox);
    // The scripted inbox's rows are not in the stand-in's store: its marks are acknowledged here, or
    // the refused mark would load the inbox again and show the row unread.
    for (const char* id : {"n1", "n998"})
        rig.backend->overrideRoute("POST", QStringLiteral("/api/notifications/task/%1/read").arg(QLatin1String(id)),
                                   devbackend::ScriptedAnswer::json(200, Json{{"success", true}}));
    rig.mount();
    ASSERT_EQ(rig.tray->rows().size(), 1000);
    TrayRig::tap(rig.tray);
    rig.settle();
    NotificationTrayPanel* panel = rig.tray->panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->height(), NotificationTray::kPanelMaxHeight) << "the rows fill the panel to its cap";
    KeyedList* list = panel->list();
    EXPECT_LE(list->liveRowCount(), (list->viewport()->height() + 2 * list->overscan()) / 40 + 2);
    EXPECT_LT(list->createdRowCount(), 40);
    ASSERT_NE(rig.row("n0"), nullptr);
    EXPECT_EQ(rig.row("n999"), nullptr);

    QHash<QString, QWidget*> before;
    for (const QString& key : list->liveKeys())
        before.insert(key, list->rowForKey(key));
    auto title = [&](const char* id) { return rig.row(id)->findChild<QLabel*>(QStringLiteral("tray-row-title")); };
    ASSERT_TRUE(title("n1")->font().bold());
    QCoro::Task<void> marking = rig.tray->markAsRead(QStringLiteral("n1")); // the row changes before the request
    EXPECT_FALSE(title("n1")->font().bold());
    EXPECT_TRUE(title("n0")->font().bold());
    EXPECT_TRUE(title("n2")->font().bold());
    for (const QString& key : list->liveKeys())
        EXPECT_EQ(list->rowForKey(key), before.value(key)) << key.toStdString();
    EXPECT_EQ(panel->countPill()->text(), QStringLiteral("999"));
    test::waitForTask(std::move(marking));
    EXPECT_FALSE(title("n1")->font().bold()) << "the acknowledged mark stays";

    // A row far down comes on screen on a recycled widget, and its tap marks it read.
    panel->scrollToRow(QStringLiteral("n998"));
    QWidget* far = rig.row("n998");
    ASSERT_NE(far, nullptr);
    EXPECT_EQ(far->objectName(), QStringLiteral("tray-row-n998"));
    EXPECT_EQ(title("n998")->text(), QStringLiteral("Row 998"));
    EXPECT_LT(list->createdRowCount(), 60);
    TrayRig::tap(far);
    ASSERT_TRUE(test::pumpUntil([&] {
        return !rig.backend->requestsTo(QStringLiteral("/api/notifications/task/n998/read"), "POST").isEmpty();
    }));
    // The row shows the change once the holder's turn is delivered, which a loaded machine may run
    // after the request went out, and keeps it once the mark is acknowledged.
    EXPECT_TRUE(test::pumpUntil([&] { return !title("n998")->font().bold(); }));
    test::drainEvents();
    EXPECT_FALSE(title("n998")->font().bold());
}

TEST(NotificationTrayTest, TheEmptyInboxSaysAllClearAndTheFirstRowReplacesTheLine)
{
    TrayRig rig;
    rig.mount();
    TrayRig::tap(rig.tray);
    rig.settle();
    NotificationTrayPanel* panel = rig.tray->panel();
    EXPECT_TRUE(panel->emptyText()->isVisibleTo(panel));
    EXPECT_FALSE(panel->list()->isVisibleTo(panel));

    rig.add(Json{{"id", "first"}, {"title", "Hello"}});
    Q_EMIT rig.router.notifications(InboxEvent{QStringLiteral("notifications.created"), {}, Json::object(), rig.alice.userId});
    rig.settle();
    EXPECT_FALSE(panel->emptyText()->isVisibleTo(panel));
    ASSERT_NE(rig.row("first"), nullptr);
    EXPECT_TRUE(rig.row("first")->isVisibleTo(panel));
    EXPECT_LT(panel->height(), NotificationTray::kPanelMaxHeight) << "one row: the panel is as high as its content";
}

TEST(NotificationTrayTest, TapsWithoutADestinationMarkReadAndKeepThePanelOpen)
{
    TrayRig rig;
    rig.add(Json{{"id", "plain"}, {"title", "FYI"}});
    rig.add(Json{{"id", "invite"}, {"target_type", "invite"}, {"target_id", "i9"}});
    rig.add(Json{{"id", "room"}, {"target_type", "room"}, {"target_id", "r1"}});
    rig.mount();
    TrayRig::tap(rig.tray);
    rig.settle();
    for (const char* id : {"plain", "invite"}) {
        SCOPED_TRACE(id);
        TrayRig::tap(rig.row(id));
        ASSERT_TRUE(test::pumpUntil([&] {
            return !rig.backend->requestsTo(QStringLiteral("/api/notifications/task/") + QString::fromLatin1(id) +
                                                QStringLiteral("/read"), "POST").isEmpty();
        }));
        EXPECT_TRUE(rig.tray->isPanelShown());
    }
    EXPECT_TRUE(rig.opened.isEmpty());
    EXPECT_EQ(rig.tray->unreadCount(), 1);

    TrayRig::tap(rig.row("room"));
    ASSERT_TRUE(test::pumpUntil([&] { return rig.opened.size() == 1; }));
    EXPECT_EQ(rig.opened[0].targetId, QStringLiteral("r1"));
    EXPECT_FALSE(rig.tray->isPanelShown());
    EXPECT_EQ(rig.tray->unreadCount(), 0);
}

ChatMessage trayTestCall(const char* id, const char* placed)
{
    ChatMessage call;
    call.id = QString::fromLatin1(id);
    call.messageType = MessageType::call;
    call.createdAt = *parseIsoStrict(QString::fromLatin1(placed));
    call.metadata = Json{{"transcript_doc_id", "doc"}, {"session_pk", "pk"}, {"unnamed_speakers", 1}};
    return call;
}

TEST(NotificationTrayTest, AnUnnamedSpeakersRowOpensTheRoomThenItsCallToName)
{
    TrayRig rig;
    const Json row{{"id", "speakers"}, {"notification_type", "call_speakers_unnamed"}, {"target_type", "room"}, {"target_id", "r7"}};
    rig.add(row);
    rig.mount();
    rig.roomMessages = {trayTestCall("early", "2026-03-10T09:00:00Z"), trayTestCall("late", "2026-03-10T10:00:00Z")};
    test::waitForTask(rig.tray->onNotificationTap(rig.tray->rows()[0]));
    EXPECT_EQ(rig.openedRooms, QStringList{QStringLiteral("r7")});
    EXPECT_EQ(rig.pushedCalls, QStringList{QStringLiteral("late")});
    EXPECT_TRUE(rig.opened.isEmpty());

    // No call left to name: only the room opens.
    rig.roomMessages.clear();
    test::waitForTask(rig.tray->onNotificationTap(rig.tray->rows()[0]));
    EXPECT_EQ(rig.openedRooms.size(), 2);
    EXPECT_EQ(rig.pushedCalls.size(), 1);
}

TEST(NotificationTrayTest, TheOpenSignalShowsHeldRowsWithoutALoadAndTheButtonLoads)
{
    TrayRig rig;
    rig.add(Json{{"id", "n1"}});
    rig.mount();
    ASSERT_EQ(rig.fetches(), 1);
    rig.add(Json{{"id", "n2"}});
    rig.settle();
    const int afterEvent = rig.fetches(); // the stand-in's event is not routed here: no reload
    rig.openSignal.openNotificationTray();
    ASSERT_TRUE(rig.tray->isPanelShown());
    test::settleRequests();
    EXPECT_EQ(rig.fetches(), afterEvent);
    EXPECT_EQ(rig.tray->rows().size(), 1);

    // A tap inside stays inside; the close icon and a tap outside hide it.
    QTest::mouseClick(rig.tray->panel(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(rig.tray->isPanelShown());
    TrayRig::tap(rig.tray->panel()->findChild<AppButton*>(QStringLiteral("tray-close")));
    EXPECT_FALSE(rig.tray->isPanelShown());
    rig.openSignal.openNotificationTray();
    ASSERT_TRUE(rig.tray->isPanelShown());
    OverlayHost* host = OverlayHost::forWidget(rig.tray);
    ASSERT_NE(host, nullptr);
    QTest::mouseClick(host->layerWidget(OverlayLayer::Panels), Qt::LeftButton, {}, QPoint(20, 600));
    EXPECT_FALSE(rig.tray->isPanelShown());
    test::settleRequests();
    EXPECT_EQ(rig.fetches(), afterEvent);

    rig.openSignal.openNotificationTray();
    TrayRig::tap(rig.tray); // hides
    EXPECT_FALSE(rig.tray->isPanelShown());
    TrayRig::tap(rig.tray); // shows and loads
    EXPECT_TRUE(rig.tray->isPanelShown());
    rig.settle();
    EXPECT_EQ(rig.fetches(), afterEvent + 1);
    EXPECT_EQ(rig.tray->rows().size(), 2);
}

TEST(NotificationTrayTest, InboxEventsAndReconnectionsReloadAndAFailedLoadKeepsTheRows)
{
    TrayRig rig;
    rig.add(Json{{"id", "n1"}});
    rig.mount();
    rig.add(Json{{"id", "n2"}});
    Q_EMIT rig.router.notifications(InboxEvent{QStringLiteral("notifications.created"), {}, Json::object(), rig.alice.userId});
    rig.settle();
    EXPECT_EQ(rig.tray->rows().size(), 2);

    rig.add(Json{{"id", "n3"}});
    ASSERT_TRUE(rig.reconnectHook);
    rig.reconnectHook();
    rig.settle();
    EXPECT_EQ(rig.tray->rows().size(), 3);

    rig.backend->overrideRoute("GET", QStringLiteral("/api/notifications/task"),
                               devbackend::ScriptedAnswer::json(500, Json::object()));
    rig.reconnectHook();
    rig.settle();
    EXPECT_EQ(rig.tray->rows().size(), 3);
    delete rig.tray;
    rig.tray = nullptr;
    EXPECT_FALSE(rig.reconnectHook);
}

// Left to itself, the tray hears the window's account: its session's inbox events reload the rows.
TEST(NotificationTrayTest, ByDefaultTheWindowsAccountsInboxEventsReload)
{
    test::ThemeGuard theme;
    test::TestProcessContext process;
    test::TestSignIn ada(process, process.account(QStringLiteral("ada@example.com")));
    test::TestWindow window(process);
    AccountSession& session = window.signIn(ada);
    const auto addRow = [&](const char* id) {
        devbackend::standInAddTaskNotification(process.backend()->store(), process.backend()->events(),
                                               ada.account().userId, Json{{"id", id}});
    };
    TaskNotificationServiceOptions inboxOptions;
    const QString base = process.backend().baseUrl().toString();
    inboxOptions.backendUrl = [base] { return base; };
    inboxOptions.accessToken = [token = ada.account().accessToken] { return std::optional<QString>(token); };
    TaskNotificationService inbox(process.context().transport, inboxOptions);
    LocalNotificationService openSignal{nullptr, nullptr, nullptr};
    InviteHolder invites;
    NotificationTrayOptions options;
    options.inbox = notificationTrayInboxOf(inbox);
    options.onOpenRequest = notificationTrayOpenRequestsOf(openSignal);
    options.invites = notificationTrayInvitesOf(invites);
    QWidget host;
    host.resize(600, 400);
    addRow("n1");
    auto* tray = new NotificationTray(notificationTrayOptionsFor(window.state(), options), &host);
    const auto settled = [&] {
        EXPECT_TRUE(test::pumpUntil([&] { return !tray->isLoading(); }));
        test::settleRequests();
        EXPECT_TRUE(test::pumpUntil([&] { return !tray->isLoading(); }));
    };
    settled();
    ASSERT_EQ(tray->rows().size(), 1);

    addRow("n2");
    Q_EMIT session.inboxRouter().notifications(
        InboxEvent{QStringLiteral("notifications.created"), {}, Json::object(), ada.account().userId});
    settled();
    EXPECT_EQ(tray->rows().size(), 2);
    delete tray;
    test::settleRequests();
}

TEST(NotificationTrayTest, AReadAllTheInboxDoesNotConfirmReloadsTheRows)
{
    TrayRig rig;
    rig.add(Json{{"id", "n1"}});
    rig.add(Json{{"id", "n2"}});
    rig.mount();
    TrayRig::tap(rig.tray);
    rig.settle();
    rig.backend->overrideRoute("POST", QStringLiteral("/api/notifications/task/read-all"),
                               devbackend::ScriptedAnswer::json(409, Json::object()));
    const int before = rig.fetches();
    TrayRig::tap(rig.tray->panel()->markAllLink());
    EXPECT_EQ(rig.tray->unreadCount(), 0); // shown at once
    ASSERT_TRUE(test::pumpUntil([&] { return rig.fetches() == before + 1; }));
    rig.settle();
    EXPECT_EQ(rig.tray->unreadCount(), 2);

    rig.backend->clearOverrides();
    TrayRig::tap(rig.tray->panel()->markAllLink());
    test::settleRequests();
    rig.settle();
    EXPECT_EQ(rig.fetches(), before + 1);
    EXPECT_EQ(rig.tray->unreadCount(), 0);
}

TEST(NotificationTrayTest, RestoreIsOfferedOnlyForTrashRowsAndSafeRestoreCalls)
{
    TrayRig rig;
    const Json restore{{"command", "undo"}, {"method", "POST"}, {"path", "/api/v1/runs/x/restore"}};
    rig.add(Json{{"id", "terminal-bare"}, {"notification_type", "terminal_removed"}, {"reference_id", "run1"}});
    rig.add(Json{{"id", "terminal-call"}, {"notification_type", "terminal_removed"}, {"reference_id", "run1"}, {"restore", restore}});
    rig.add(Json{{"id", "task-empty"}, {"notification_type", "task_trashed"}, {"task_id", ""}, {"reference_id", "t1"}});
    rig.add(Json{{"id", "outside"}, {"restore", Json{{"command", "undo"}, {"method", "POST"}, {"path", "/admin/x"}}}});
    rig.add(Json{{"id", "climbing"}, {"restore", Json{{"command", "undo"}, {"method", "POST"}, {"path", "/api/../admin"}}}});
    rig.add(Json{{"id", "document"}, {"notification_type", "document_trashed"}, {"reference_id", "d1"}});
    rig.mount();
    TrayRig::tap(rig.tray);
    const struct
    {
        const char* id;
        bool offered;
    } cases[] = {{"terminal-bare", false}, {"terminal-call", true}, {"task-empty", false},
                 {"outside", false},       {"climbing", false},     {"document", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        ASSERT_NE(rig.row(c.id), nullptr);
        EXPECT_EQ(rig.row(c.id)->findChild<RestoreButton*>() != nullptr, c.offered);
    }
}

TEST(NotificationTrayTest, RestoringSaysWhatHappenedAndDismissesTheRow)
{
    TrayRig rig;
    rig.add(Json{{"id", "doc"}, {"notification_type", "document_trashed"}, {"reference_id", "d1"}});
    rig.add(Json{{"id", "task"}, {"notification_type", "task_trashed"}, {"task_id", "t1"}});
    rig.add(Json{{"id", "call"}, {"restore", Json{{"command", "undo"}, {"method", "PUT"}, {"path", "/api/v1/runs/r1/restore"},
                                                  {"body", Json{{"task_id", "t1"}}}}}});
    rig.add(Json{{"id", "terminal"}, {"notification_type", "terminal_removed"}, {"reference_id", "run1"}, {"task_id", "t1"}});
    rig.mount();
    TrayRig::tap(rig.tray);
    auto rowOf = [&](const char* id) {
        for (const Json& row : rig.tray->rows())
            if (row["id"] == id)
                return row;
        return Json();
    };

    rig.documentRestores = false;
    test::waitForTask(rig.tray->restoreFromNotification(rowOf("doc")));
    EXPECT_EQ(rig.snackText(), QStringLiteral("Could not restore document"));
    EXPECT_TRUE(rig.tray->restoredIds().isEmpty());
    rig.window.snacks->clear();

    rig.documentRestores = true;
    test::waitForTask(rig.tray->restoreFromNotification(rowOf("doc")));
    EXPECT_EQ(rig.snackText(), QStringLiteral("Restored"));
    EXPECT_TRUE(rig.tray->restoredIds().contains(QStringLiteral("doc")));
    EXPECT_TRUE(rowOf("doc").is_null()); // deleted at the inbox, gone from the list
    EXPECT_EQ(rig.restoredDocuments, (QStringList{QStringLiteral("d1"), QStringLiteral("d1")}));
    rig.window.snacks->clear();

    // The task store announces its own restore.
    test::waitForTask(rig.tray->restoreFromNotification(rowOf("task")));
    EXPECT_EQ(rig.restoredTasks, QStringList{QStringLiteral("t1")});
    EXPECT_FALSE(rig.window.snacks->isShowing());
    EXPECT_TRUE(rowOf("task").is_null());

    test::waitForTask(rig.tray->restoreFromNotification(rowOf("terminal")));
    EXPECT_EQ(rig.snackText(), QStringLiteral("Couldn't put the terminal back."));
    rig.window.snacks->clear();

    // A restore call the backend refuses, then one it takes while the row cannot be deleted.
    test::waitForTask(rig.tray->restoreFromNotification(rowOf("call")));
    EXPECT_EQ(rig.snackText(), QStringLiteral("Could not restore. Try again."));
    rig.window.snacks->clear();
    rig.backend->overrideRoute("PUT", QStringLiteral("/api/v1/runs/r1/restore"), devbackend::ScriptedAnswer::json(200, Json::object()));
    rig.backend->overrideRoute("DELETE", QStringLiteral("/api/notifications/task/call"), devbackend::ScriptedAnswer::json(500, Json::object()));
    test::waitForTask(rig.tray->restoreFromNotification(rowOf("call")));
    EXPECT_EQ(rig.snackText(), QStringLiteral("Restored"));
    const auto sent = rig.backend->requestsTo(QStringLiteral("/api/v1/runs/r1/restore"), "PUT");
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_EQ(Json::parse(sent.back().body.toStdString()), (Json{{"task_id", "t1"}}));
    ASSERT_FALSE(rowOf("call").is_null());
    EXPECT_TRUE(rowOf("call")["is_read"] == true);
    ASSERT_TRUE(test::pumpUntil([&] { return rig.row("call")->findChild<QWidget*>(QStringLiteral("tray-row-restored")); }));
    EXPECT_EQ(rig.row("call")->findChild<RestoreButton*>(), nullptr);
}

} // namespace
} // namespace tolvik

namespace tolvik {
namespace {

TEST(NotificationTrayTeardownTest, TheWindowMayTakeTheOpenPanelFirst)
{
    TrayRig rig;
    rig.add(Json{{"id", "n1"}});
    auto* window = new QWidget;
    window->resize(800, 600);
    new OverlayHost(window); // created first, so deleted before the tray
    window->show();
    rig.mount(window);
    rig.openSignal.openNotificationTray();
    ASSERT_TRUE(rig.tray->isPanelShown());
    QPointer<NotificationTrayPanel> panel = rig.tray->panel();
    QPointer<NotificationTray> tray = rig.tray;
    rig.tray = nullptr;
    delete window;
    EXPECT_TRUE(panel.isNull());
    EXPECT_TRUE(tray.isNull());
}

} // namespace
} // namespace tolvik
