#include "providers/notifications/container_notification_window.h"

#include "providers/chat/holder/chat_panes.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/notifications/notification_handler_service.h"

#include "support/fixtures/chat_holder_fixture.h"

namespace tolvik {
namespace {

// The window's real state under tap routing; the navigator is always there.
class ContainerWindowProbe final : public ContainerNotificationWindow
{
public:
    using ContainerNotificationWindow::ContainerNotificationWindow;

    QStringList routes;

    std::optional<NavigatorContext> navigatorContext() override { return NavigatorContext{QPointer<QObject>(&_owner)}; }
    int windowWidth() const override { return 1200; }
    void go(const QString& route) override { routes.append(route); }
    bool isChatDetailShowing(const QString&) override { return false; }
    void openChatDetail(const NavigatorContext&, const QString&) override {}
    QCoro::Task<void> showTeamInvite(NavigatorContext, QString, std::optional<QString>) override { co_return; }
    QCoro::Task<void> openMeetingDetails(NavigatorContext, QString, bool) override { co_return; }

private:
    QObject _owner;
};

class ContainerNotificationWindowTest : public ChatHolderFixture
{
protected:
    ContainerNotificationWindowTest()
        : ChatHolderFixture({.holderInScope = true})
    {
        test::waitForTask(client->signInWithPassword(ada.email, ada.password));
        auto& holder = static_cast<ChatHolderProbe&>(ChatNotifier::of(*scope));
        holder._hooks.loadChatRooms = [] {};
        EXPECT_TRUE(test::pumpUntil([&] { return scope->read(authProvider).state().isAuthenticated; }));
        test::waitForTask(db->bindOwner(ada.userId));
        test::drainEvents();
        quiesce();
        rooms().setRooms({chatHolderRoom(roomId), chatHolderRoom(otherRoomId, ChatRoomType::group)});
        NotificationHandlerOptions options;
        options.trace = entryTrace.get();
        options.isLocalReady = [] { return true; };
        options.openTray = [] {};
        handler = std::make_unique<NotificationHandlerService>(options);
        window = std::make_unique<ContainerWindowProbe>(*scope);
        handler->setWindow(window.get());
        AppConstants::loadEnvironment({});
    }
    ~ContainerNotificationWindowTest() override
    {
        handler.reset();
        window.reset();
        AppConstants::unloadEnvironmentForTesting();
    }

    std::unique_ptr<NotificationHandlerService> handler;
    std::unique_ptr<ContainerWindowProbe> window;
};

TEST_F(ContainerNotificationWindowTest, ATapOpensTheListedRoomInTheChatStateAndIsVerified)
{
    const QString sent = QStringLiteral("m-push-1");
    Json tap{{"type", "message"}, {"room_id", roomId.toStdString()}, {"message_id", sent.toStdString()},
             {"sender_id", bob.userId.toStdString()}, {"sender_name", "Bob"}, {"content", "hello"}};
    EXPECT_TRUE(test::waitForTask(handler->handleChatNotificationTap(tap, nullptr, EntryPoint::macosNativeTap)));
    quiesce();
    EXPECT_EQ(window->selectedChatId(), roomId);
    EXPECT_EQ(scope->read(navigationProvider).state().activeFeature, QStringLiteral("chats"));
    EXPECT_EQ(window->routes, QStringList{"/chats"});
    // The room shows the tapped message: it scrolls there as to a search hit.
    EXPECT_EQ(scope->read(jumpToMessageProvider).state(), (JumpToMessageTarget{roomId, sent}));

    clock.advanceMs(NotificationHandlerService::kOpenCheckMs);
    const QList<Json> events = entryTrace->queue().events();
    ASSERT_FALSE(events.isEmpty());
    EXPECT_EQ(events.last()["outcome"], "opened");
    EXPECT_EQ(events.last()["fields"]["room_cached"], true);
    EXPECT_FALSE(events.last()["fields"].contains("verified"));
}

TEST_F(ContainerNotificationWindowTest, AThreadOutsideTheListIsListedAsItsPlaceholderAndItsRootExpands)
{
    const QString thread = QStringLiteral("thread-unknown");
    Json tap{{"type", "message"}, {"room_id", thread.toStdString()}, {"parent_room_id", roomId.toStdString()}};
    EXPECT_TRUE(test::waitForTask(handler->handleChatNotificationTap(tap)));
    const std::optional<ChatRoom> listed = window->listedRoom(thread);
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->parentRoomId, roomId);
    EXPECT_EQ(scope->read(expandedThreadRootProvider).state(), roomId);
    EXPECT_EQ(window->selectedChatId(), thread);
    EXPECT_EQ(scope->read(jumpToMessageProvider).state(), std::nullopt) << "no message named, no jump";
}

} // namespace
} // namespace tolvik
