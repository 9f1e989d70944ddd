#include "screens/chat_list/open_chat_room.h"

#include "providers/chat/holder/chat_select_hook.h"
#include "providers/chat/holder/chat_window_hooks.h"
#include "providers/navigation/navigation_notifier.h"
#include "core/routing/location_history.h"
#include "providers/state/state_container.h"
#include "screens/chat_list/chat_detail_page.h"
#include "support/wait_for_task.h"
#include "widgets/routing/navigator.h"
#include "screens/shell/window_router.h"
#include "widgets/routing/router_view.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace tolvik {
namespace {

class OpenChatRoomTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LocationHistory::resetForTesting();
        auth.signedIn = true;
        RouterSources sources;
        sources.auth = [this] { return auth; };
        sources.lastActiveFeature = [] { return std::optional<QString>(); };
        window = std::make_unique<QWidget>();
        router = makeWindowRouter(std::move(sources), &state, window.get());
        state.read(chatSelectHookProvider).setHandler([this](const QString& id) { selected.append(id); });
    }
    void TearDown() override
    {
        window.reset();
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
    RedirectAuthSnapshot auth;
    std::unique_ptr<QWidget> window;
    RouterView* router = nullptr;
    QStringList selected;
};

TEST_F(OpenChatRoomTest, NarrowWindowsPushTheRoomPageOnce)
{
    window->resize(767, 600);
    test::waitForTask(openChatRoom(router, state, QStringLiteral("a/b c")));
    EXPECT_EQ(state.read(navigationProvider).state().activeFeature, QStringLiteral("chats"));
    EXPECT_EQ(selected, QStringList{"a/b c"});
    EXPECT_EQ(routeNames().size(), 2);
    EXPECT_EQ(routeNames().last(), QStringLiteral("ChatDetailPage:a/b c"));
    EXPECT_EQ(ChatDetailPage::location(QStringLiteral("a/b c")), QStringLiteral("/chats/a%2Fb%20c"));

    // The same room again: no second page of it.
    test::waitForTask(openChatRoom(router, state, QStringLiteral("a/b c"), true));
    ChatDetailPage::open(*router, state, QStringLiteral("a/b c"));
    EXPECT_EQ(routeNames().count(QStringLiteral("ChatDetailPage:a/b c")), 1);
}

TEST_F(OpenChatRoomTest, WideWindowsOpenInTheSplitView)
{
    window->resize(768, 600);
    test::waitForTask(openChatRoom(router, state, QStringLiteral("r1")));
    EXPECT_EQ(selected, QStringList{"r1"});
    EXPECT_EQ(state.read(chatSelectHookProvider).state(), QStringLiteral("r1"));
    EXPECT_EQ(router->currentLocation(), QStringLiteral("/chats"));
    EXPECT_EQ(router->rootNavigator()->depth(), 1);
}

// Pages the chat screens sit above open a room through the window's hook: nothing before it is
// installed, the same opening once it is, found from the widget the press came from.
TEST_F(OpenChatRoomTest, PagesBelowChatOpenRoomsThroughTheInstalledOpener)
{
    window->resize(767, 600);
    auto* page = new QWidget(router);
    const QStringList before = routeNames();
    test::waitForTask(openRoomFrom(page, state, QStringLiteral("r1")));
    EXPECT_TRUE(selected.isEmpty());
    EXPECT_EQ(routeNames(), before);

    installChatRoomOpener(state);
    test::waitForTask(openRoomFrom(page, state, QStringLiteral("r1")));
    EXPECT_EQ(state.read(navigationProvider).state().activeFeature, QStringLiteral("chats"));
    EXPECT_EQ(selected, QStringList{"r1"});
    EXPECT_EQ(routeNames().last(), QStringLiteral("ChatDetailPage:r1"));
}

} // namespace
} // namespace tolvik
