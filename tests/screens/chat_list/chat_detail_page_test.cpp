#include "providers/state/state_container.h"
#include "screens/chat_list/chat_detail_page.h"
#include "support/pump_until.h"
#include "widgets/routing/navigator.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>

namespace tolvik {
namespace {

struct ChatPageOpenCase
{
    const char* name;
    QString chatId;
    QList<ChatPageFacts> pages;
    QSet<QString> opening;
    ChatPageOpenAction expected;
};

TEST(ChatPageOpenActionTest, DecidesFromTheMountedPagesAndThoseOnTheirWay)
{
    const QList<ChatPageOpenCase> cases = {
        {"no page yet", "a", {}, {}, ChatPageOpenAction::push},
        {"being pushed", "a", {}, {"a"}, ChatPageOpenAction::none},
        {"on top", "b", {{"a", false}, {"b", true}}, {}, ChatPageOpenAction::none},
        {"further down", "a", {{"a", false}, {"b", true}}, {}, ChatPageOpenAction::returnToMounted},
        {"another room", "c", {{"a", false}, {"b", true}}, {}, ChatPageOpenAction::replaceTop},
        // The newest page of the room decides.
        {"newest of two", "a", {{"a", false}, {"b", false}, {"a", true}}, {}, ChatPageOpenAction::none},
    };
    for (const ChatPageOpenCase& c : cases)
        EXPECT_EQ(chatPageOpenAction(c.chatId, c.pages, c.opening), c.expected) << c.name;
}

// A narrow window with a navigator whose root is a plain page; room pages
// record what they ask of the chat state.
class ChatDetailPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->resize(500, 700);
        navigator = new Navigator(window.get());
        navigator->setGeometry(window->rect());
        navigator->setRoot(new QLabel(QStringLiteral("list")), QStringLiteral("root"));
        window->show();
        hooks.content = [](const QString& chatId) { return new QLabel(chatId); };
        hooks.selectedChat = [this] { return selected; };
        hooks.selectChat = [this](const QString& id) {
            selects.append(id);
            selected = id;
        };
        hooks.releaseSelection = [this](const QString& released, const std::optional<QString>& fallback) {
            releases.append(released + QStringLiteral("->") + fallback.value_or(QStringLiteral("none")));
            if (selected == released && fallback != released)
                selected = fallback;
        };
    }
    void TearDown() override
    {
        window.reset();
        settle();
        EXPECT_TRUE(ChatDetailPage::mountedPages().isEmpty());
    }

    void open(const QString& chatId) { ChatDetailPage::open(*navigator, state, chatId, hooks); }
    // Built pages mount, gone pages release, after the events in hand.
    static void settle()
    {
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }
    QStringList routeNames() const
    {
        QStringList names;
        for (const NavigatorRoute& route : navigator->routes())
            names.append(route.name);
        return names;
    }
    // Two rooms opened in one turn stack two pages (later opens replace the top one).
    void openAThenB()
    {
        open(QStringLiteral("a"));
        open(QStringLiteral("b"));
        settle();
        ASSERT_EQ(routeNames(), (QStringList{"root", "ChatDetailPage:a", "ChatDetailPage:b"}));
    }

    StateContainer state;
    std::unique_ptr<QWidget> window;
    Navigator* navigator = nullptr;
    ChatDetailPageHooks hooks;
    std::optional<QString> selected;
    QStringList selects;
    QStringList releases;
};

TEST_F(ChatDetailPageTest, OpeningARoomFurtherDownPopsBackToIt)
{
    openAThenB();
    // Each page selected its room once, in the order they were built.
    EXPECT_EQ(selects, (QStringList{"a", "b"}));
    open(QStringLiteral("a"));
    settle();
    EXPECT_EQ(routeNames(), (QStringList{"root", "ChatDetailPage:a"}));
    // Popping "b" hands the selection back to "a".
    EXPECT_EQ(releases, QStringList{"b->a"});
    EXPECT_EQ(selected, QStringLiteral("a"));
    EXPECT_TRUE(ChatDetailPage::isShowing(QStringLiteral("a")));
}

TEST_F(ChatDetailPageTest, AnotherRoomReplacesTheTopRoomPage)
{
    openAThenB();
    open(QStringLiteral("c"));
    settle();
    EXPECT_EQ(routeNames(), (QStringList{"root", "ChatDetailPage:a", "ChatDetailPage:c"}));
    // The replacing page is the fallback, so its room stays selected.
    EXPECT_EQ(releases, QStringList{"b->c"});
    EXPECT_EQ(selected, QStringLiteral("c"));
    ASSERT_EQ(ChatDetailPage::mountedPages().size(), 2);
    EXPECT_EQ(ChatDetailPage::topPage()->chatId(), QStringLiteral("c"));
}

TEST_F(ChatDetailPageTest, TheRoomOnTopOrOnItsWayIsNotPushedAgain)
{
    open(QStringLiteral("a"));
    open(QStringLiteral("a")); // before the first page is built
    settle();
    EXPECT_EQ(routeNames(), (QStringList{"root", "ChatDetailPage:a"}));
    open(QStringLiteral("a"));
    settle();
    EXPECT_EQ(routeNames(), (QStringList{"root", "ChatDetailPage:a"}));
    EXPECT_EQ(selects, QStringList{"a"});
}

TEST_F(ChatDetailPageTest, APageCoveringTheRoomPagesIsPoppedBeforeTheReplace)
{
    openAThenB();
    navigator->push(new QLabel(QStringLiteral("profile")), QStringLiteral("profile"));
    EXPECT_FALSE(ChatDetailPage::isShowing(QStringLiteral("b")));
    EXPECT_EQ(ChatDetailPage::topPage(), nullptr);
    open(QStringLiteral("c"));
    settle();
    EXPECT_EQ(routeNames(), (QStringList{"root", "ChatDetailPage:a", "ChatDetailPage:c"}));
    EXPECT_TRUE(ChatDetailPage::isShowing(QStringLiteral("c")));
}

TEST_F(ChatDetailPageTest, ClosingPagesHandsTheSelectionBackDownToNone)
{
    openAThenB();
    navigator->pop();
    settle();
    EXPECT_EQ(selected, QStringLiteral("a"));
    navigator->pop();
    settle();
    EXPECT_EQ(releases, (QStringList{"b->a", "a->none"}));
    EXPECT_EQ(selected, std::nullopt);
}

TEST_F(ChatDetailPageTest, WideningDocksEveryRoomPageAndKeepsTheSelection)
{
    openAThenB();
    window->resize(1100, 700);
    navigator->setGeometry(window->rect());
    ASSERT_TRUE(test::pumpUntil([&] { return navigator->depth() == 1; }));
    settle();
    EXPECT_EQ(routeNames(), QStringList{"root"});
    EXPECT_TRUE(releases.isEmpty());
    EXPECT_EQ(selected, QStringLiteral("b"));
}

} // namespace
} // namespace tolvik
