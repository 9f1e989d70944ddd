#include "screens/links/deep_link_handler.h"

#include "links_fixture.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/tasks/links/task_link_hooks.h"
#include "services/backend/backend_api_exception.h"
#include "services/calls/call_surfaces.h"
#include "services/http/transport_error.h"
#include "services/meetings/scheduled_meetings.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tolvik {
namespace {

// A meetings service that refuses or admits, and call surfaces that record.
class DeepLinkMeetings final : public ScheduledMeetings, public CallSurfaces
{
public:
    QCoro::Task<CallSession> joinScheduledMeetingByCode(QString code) override
    {
        codes.append(code);
        if (refusal)
            std::rethrow_exception(refusal);
        co_return CallSession(session);
    }
    QCoro::Task<void> startCall(CallStart call) override
    {
        started.append(call);
        co_return;
    }
    QCoro::Task<bool> joinLiveCall(QString, std::function<ChatRoom(const QString&)>) override { co_return false; }

    std::exception_ptr refusal;
    CallSession session;
    QStringList codes;
    QList<CallStart> started;
};

class DeepLinkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ScheduledMeetings::install(&meetings);
        CallSurfaces::install(&meetings);
        UINavigationHandler::Lookups lookups;
        lookups.entity = [this](QString id) -> QCoro::Task<std::optional<EntityRef>> {
            entityLookups.append(id);
            co_return std::optional<EntityRef>(entity);
        };
        lookups.room = [](QString) -> QCoro::Task<std::optional<ChatRoom>> { co_return std::nullopt; };
        UINavigationHandler::instance().setLookups(std::move(lookups));
    }
    void TearDown() override
    {
        ScheduledMeetings::install(nullptr);
        CallSurfaces::install(nullptr);
        UINavigationHandler::instance().setLookups({});
    }

    QCoro::Task<void> handle(const QString& link)
    {
        return UINavigationHandler::instance().handleDeepLink(link, w.state, w.router, w.window.get());
    }
    void run(const QString& link)
    {
        test::waitForTask(handle(link));
        test::LinksWindow::settle();
    }
    // The shown snack bar's text, then the next one's after it leaves.
    QStringList notices()
    {
        QStringList texts;
        for (int i = 0; i < 4 && w.snacks->isShowing(); ++i) {
            texts.append(w.snacks->currentText());
            w.snacks->dismissCurrent();
            w.clock.advanceMs(1000);
            test::LinksWindow::settle();
        }
        return texts;
    }

    test::LinksWindow w;
    DeepLinkMeetings meetings;
    std::optional<EntityRef> entity;
    QStringList entityLookups;
};

TEST_F(DeepLinkTest, CallLinksGoToTheCallPageWithTheirQuery)
{
    const QList<QPair<QString, QString>> cases{
        {QStringLiteral("call/s1?"), QStringLiteral("/call/s1")},
        {QStringLiteral("/call/s1?video=1"), QStringLiteral("/call/s1?video=1")},
        {QStringLiteral("call/s1?video=1"), QStringLiteral("/call/s1?video=1")},
        {QStringLiteral("tolvik://call/s1?a=b"), QStringLiteral("/call/s1?a=b")},
        {QStringLiteral("tolvik://call/s%201?a=b"), QStringLiteral("/call/s%201?a=b")},
        {QStringLiteral("brisko://call/s2?q=x%20y"), QStringLiteral("/call/s2?q=x%20y")},
    };
    for (const auto& [link, location] : cases) {
        w.router->go(QStringLiteral("/tasks"));
        run(link);
        EXPECT_EQ(w.router->currentLocation(), location) << link.toStdString();
    }
}

TEST_F(DeepLinkTest, OwnSchemeMeetingLinksOpenTheJoinScreenWithoutAnEntityRead)
{
    const QList<QPair<QString, QString>> cases{
        {QStringLiteral("tolvik://app/meet/abc-defg-hij"), QStringLiteral("/meet/abc-defg-hij")},
        {QStringLiteral("brisko://app/meet/a%20b"), QStringLiteral("/meet/a%20b")},
        {QStringLiteral("tolvik://meet/k1"), QStringLiteral("/meet/k1")},
    };
    for (const auto& [link, location] : cases) {
        w.router->go(QStringLiteral("/tasks"));
        run(link);
        EXPECT_EQ(w.router->currentLocation(), location) << link.toStdString();
    }
    EXPECT_TRUE(entityLookups.isEmpty());
}

TEST_F(DeepLinkTest, OwnSchemeEntitiesOpenTheirPlaceOrSayWhyNot)
{
    w.router->go(QStringLiteral("/tasks"));
    // One path segment: nothing is fetched.
    run(QStringLiteral("brisko://open/e1"));
    EXPECT_TRUE(entityLookups.isEmpty());
    EXPECT_FALSE(w.snacks->isShowing());

    run(QStringLiteral("brisko://open/x/e1"));
    EXPECT_EQ(entityLookups, QStringList{QStringLiteral("e1")});
    EXPECT_EQ(notices(), QStringList{QStringLiteral("Entity not found")});

    entity = EntityRef{QStringLiteral("e2"), QStringLiteral("document"), QStringLiteral("document"), QStringLiteral("d7")};
    run(QStringLiteral("tolvik://open/x/e2"));
    EXPECT_EQ(w.router->currentLocation(), QStringLiteral("/documents?id=d7"));
}

TEST_F(DeepLinkTest, DocumentsAndTheTaskListOpenFromTheirPaths)
{
    w.router->go(QStringLiteral("/chats"));
    run(QStringLiteral("documents"));
    EXPECT_EQ(w.router->currentLocation(), QStringLiteral("/chats"));
    run(QStringLiteral("documents/d1"));
    EXPECT_EQ(w.router->currentLocation(), QStringLiteral("/documents?id=d1"));

    std::optional<std::optional<QString>> selected;
    TaskLinkHooks hooks;
    hooks.selectTask = [&selected](const std::optional<QString>& id) { selected = id; };
    w.state.read(taskLinkHooksProvider).install(hooks);
    run(QStringLiteral("tasks"));
    EXPECT_EQ(w.state.read(navigationProvider).state().activeFeature, QStringLiteral("tasks"));
    ASSERT_TRUE(selected);
    EXPECT_EQ(*selected, std::nullopt);
}

TEST_F(DeepLinkTest, AMissingTaskIsLookedForAgainAfterAForcedRefreshThenNotFound)
{
    QStringList loaded{QStringLiteral("t1")};
    QList<bool> refreshes;
    QStringList selections;
    TaskLinkHooks hooks;
    hooks.isLoaded = [&loaded](const QString& id) { return loaded.contains(id); };
    hooks.selectedTaskId = [] { return std::optional<QString>(); };
    hooks.selectTask = [&selections](const std::optional<QString>& id) { selections.append(id.value_or("-")); };
    hooks.loadTasks = [&refreshes](bool force) -> QCoro::Task<void> {
        refreshes.append(force);
        co_return;
    };
    w.state.read(taskLinkHooksProvider).install(hooks);

    w.router->go(QStringLiteral("/chats"));
    auto missing = handle(QStringLiteral("task/t9"));
    test::LinksWindow::settle();
    w.clock.advanceMs(499);
    EXPECT_TRUE(refreshes.isEmpty());
    w.clock.advanceMs(1);
    test::waitForTask(std::move(missing));
    EXPECT_EQ(refreshes, QList<bool>{true});
    EXPECT_EQ(notices(), QStringList{QStringLiteral("Task not found")});
    EXPECT_EQ(w.router->currentLocation(), QStringLiteral("/chats"));

    // Found after the refresh: selected and opened.
    hooks.loadTasks = [&refreshes, &loaded](bool force) -> QCoro::Task<void> {
        refreshes.append(force);
        loaded.append(QStringLiteral("t2"));
        co_return;
    };
    w.state.read(taskLinkHooksProvider).install(hooks);
    auto later = handle(QStringLiteral("/task/t2"));
    w.clock.advanceMs(500);
    test::waitForTask(std::move(later));
    EXPECT_EQ(selections, QStringList{QStringLiteral("t2")});
    EXPECT_EQ(w.router->currentLocation(), QStringLiteral("/tasks/t2"));

    // Already shown, or not one id: nothing more.
    run(QStringLiteral("task/t2"));
    run(QStringLiteral("task/t1/x"));
    EXPECT_EQ(selections.size(), 1);
    EXPECT_EQ(refreshes.size(), 2);
}

TEST_F(DeepLinkTest, ARefusedMeetingSaysWhyByTheErrorsTypeThenInvalidLink)
{
    struct Case
    {
        std::exception_ptr error;
        QString notice;
    };
    const QList<Case> cases{
        {std::make_exception_ptr(BackendApiException(404, QStringLiteral("not_found"), QStringLiteral("Gone"))),
         QStringLiteral("Meeting not found. The meeting code may be invalid or expired.")},
        {std::make_exception_ptr(BackendApiException(409, QStringLiteral("unique_active_call_per_chat"),
                                                     QStringLiteral("Conflict"))),
         QStringLiteral("This meeting is already active. Please end the existing call first or join from the chat room.")},
        {std::make_exception_ptr(TransportError(TransportErrorKind::ConnectionRefused, true, QStringLiteral("refused"))),
         QStringLiteral("Network error. Please check your internet connection.")},
        {std::make_exception_ptr(BackendApiException(500, QStringLiteral("boom"), QStringLiteral("Not found anywhere"))),
         QStringLiteral("Failed to join meeting. Please try again.")},
        {std::make_exception_ptr(std::runtime_error("Meeting NOT FOUND")),
         QStringLiteral("Meeting not found. The meeting code may be invalid or expired.")},
    };
    for (const Case& c : cases) {
        meetings.refusal = c.error;
        run(QStringLiteral("meet/abc"));
        EXPECT_EQ(notices(), (QStringList{c.notice, QStringLiteral("Invalid link")})) << c.notice.toStdString();
    }
    EXPECT_TRUE(meetings.started.isEmpty());
}

TEST_F(DeepLinkTest, AnAdmittedMeetingStartsItsCallInAPlaceholderRoom)
{
    meetings.session.sessionId = QStringLiteral("s5");
    meetings.session.callType = QStringLiteral("video");
    meetings.session.callTitle = QStringLiteral("Standup");
    meetings.session.chatRoomId = QStringLiteral("room-gone");
    run(QStringLiteral("meet/abc"));
    ASSERT_EQ(meetings.started.size(), 1);
    const CallStart& call = meetings.started.first();
    EXPECT_TRUE(call.video);
    EXPECT_EQ(call.sessionId, QStringLiteral("s5"));
    EXPECT_EQ(call.room.id, QStringLiteral("meeting_abc"));
    EXPECT_EQ(call.room.name, std::optional<QString>(QStringLiteral("Standup")));
    EXPECT_EQ(call.room.type, ChatRoomType::group);
    EXPECT_TRUE(call.room.participantIds.isEmpty());
    EXPECT_TRUE(call.participants.isEmpty());
    EXPECT_FALSE(w.snacks->isShowing());
}

} // namespace
} // namespace tolvik
