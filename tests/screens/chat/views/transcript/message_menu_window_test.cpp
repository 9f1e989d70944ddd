#include "screens/chat/chat_detail_screen.h"
#include "screens/chat/room_message_menus.h"
#include "screens/chat/room_header_area.h"
#include "screens/chat/views/room/chat_header.h"
#include "screens/chat/chat_detail_test_fixture.h"

#include "screens/chat/views/transcript/message_list_view.h"
#include "widgets/chat/transcript/message_bubble.h"
#include "widgets/chat/actions/message_hover_bar.h"
#include "widgets/chat/actions/message_options_sheet.h"
#include "widgets/common/keyed_list.h"
#include "widgets/common/overlay_host.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/panel_route.h"
#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"

#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QWindow>

namespace tolvik {
namespace {

void settleMenuWindow()
{
    test::drainEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    test::drainEvents();
}

// The room as a window of its own, driven through its window handle the way a
// pointer and a keyboard reach it.
class MessageMenuWindowTest : public ChatDetailScreenTest, public ::testing::WithParamInterface<QSize>
{
protected:
    ChatDetailScreen& openRoom(QSize size)
    {
        set([](DetailTestInputs& in) {
            in.selected = detailTestRoom("r1");
            QList<ChatMessage> items;
            for (int n = 1; n <= 12; ++n)
                items.append(detailTestMessage(QStringLiteral("r1"), n, n % 2 == 0 ? "me" : "bob"));
            in.messages = MessageList{items};
        });
        ChatDetailScreen& pane = makeScreen();
        new OverlayHost(&pane);
        pane.resize(size);
        settleMenuWindow();
        QWindow* handle = pane.windowHandle();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(handle));
        settleMenuWindow();
        // The pointer starts on the header: one an earlier test left where a row now
        // stands would have hovered that row as the window showed.
        QTest::mouseMove(handle, QPoint(size.width() / 2, 4));
        settleMenuWindow();
        return pane;
    }
    MessageBubble* rowOf(ChatDetailScreen& pane, const QString& id)
    {
        MessageBubble* found = nullptr;
        test::pumpUntil(
            [&] {
                for (MessageBubble* b : pane.findChildren<MessageBubble*>())
                    if (b->isVisible() && b->inputs().message.id == id)
                        found = b;
                return found != nullptr;
            },
            2000);
        return found;
    }
    static QPoint inWindow(QWidget* widget, QPoint at) { return widget->mapTo(widget->window(), at); }
    // Moves the pointer onto the row, then onto its bar's More button; answers the button.
    HoverBarButton* hoverMore(ChatDetailScreen& pane, MessageBubble* row)
    {
        QWindow* handle = pane.windowHandle();
        QTest::mouseMove(handle, inWindow(row, QPoint(row->width() / 2, row->height() / 2)));
        settleMenuWindow();
        MessageHoverBar* bar = row->hoverBar();
        if (!bar)
            return nullptr;
        HoverBarButton* more = nullptr;
        for (HoverBarButton* b : bar->findChildren<HoverBarButton*>())
            if (b->label() == QLatin1String("More"))
                more = b;
        if (more)
            QTest::mouseMove(handle, inWindow(more, more->rect().center()));
        settleMenuWindow();
        return more;
    }
    // Every menu or sheet the window shows over the room.
    static QList<QWidget*> openMenus(ChatDetailScreen& pane)
    {
        QList<QWidget*> open;
        for (QWidget* w : pane.window()->findChildren<QWidget*>()) {
            if (!w->isVisible())
                continue;
            if (w->objectName() == QLatin1String("anchoredMenu.panel")
                || w->objectName() == QLatin1String("messageOptionsCard"))
                open.append(w);
        }
        return open;
    }
    static QRect windowRect(QWidget* w) { return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size()); }
    // Bars on show: one given up is hidden at once and deleted on a later turn.
    static int shownBars(QWidget* viewport)
    {
        int shown = 0;
        for (MessageHoverBar* bar : viewport->findChildren<MessageHoverBar*>())
            if (bar->isVisible())
                ++shown;
        return shown;
    }
    static std::string describe(const QRect& r)
    {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
    }
    void key(ChatDetailScreen& pane, Qt::Key k)
    {
        QTest::keyClick(pane.windowHandle(), k);
        settleMenuWindow();
    }
    // The label of the row that has the keyboard focus.
    static QString focusedLabel()
    {
        QWidget* focus = QApplication::focusWidget();
        return focus ? focus->accessibleName() : QString();
    }
    // Moves the focus down the open menu until a row named `label` has it; false when it never does.
    bool arrowDownTo(ChatDetailScreen& pane, const QString& label)
    {
        for (int i = 0; i < 30; ++i) {
            if (focusedLabel() == label)
                return true;
            key(pane, Qt::Key_Down);
        }
        return focusedLabel() == label;
    }
    // Opens the More menu of the newest message with one click and waits out a long press.
    AnchoredMenu* clickMore(ChatDetailScreen& pane, const QString& id)
    {
        MessageBubble* row = rowOf(pane, id);
        if (!row)
            return nullptr;
        HoverBarButton* more = hoverMore(pane, row);
        if (!more)
            return nullptr;
        QTest::mouseClick(pane.windowHandle(), Qt::LeftButton, {}, inWindow(more, more->rect().center()));
        settleMenuWindow();
        // A press held on a row opens its sheet; a click on the bar is no such press.
        clock.advanceMs(1000);
        settleMenuWindow();
        return row->hoverBar() ? row->hoverBar()->menu() : nullptr;
    }
    MessageOptionsSheet* rightClick(ChatDetailScreen& pane, const QString& id)
    {
        MessageBubble* row = rowOf(pane, id);
        if (!row)
            return nullptr;
        const QPoint at = inWindow(row, QPoint(row->width() / 2, row->height() / 2));
        QTest::mouseMove(pane.windowHandle(), at);
        QTest::mouseClick(pane.windowHandle(), Qt::RightButton, {}, at);
        settleMenuWindow();
        return pane.messageMenus().optionsSheet();
    }

    test::FakeClock clock;
};


class MessageHoverMenuWindowTest : public MessageMenuWindowTest
{
};

TEST_P(MessageHoverMenuWindowTest, OneClickOnMoreOpensOneMenuInsideTheWindowThatTheKeyboardWorks)
{
    ChatDetailScreen& pane = openRoom(GetParam());
    QPointer<AnchoredMenu> menu = clickMore(pane, QStringLiteral("m12"));
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->isOpen());
    const QList<QWidget*> menus = openMenus(pane);
    ASSERT_EQ(menus.size(), 1) << "the bar's menu and the row's sheet both opened";
    EXPECT_EQ(menus.first(), menu->panel());
    const QRect inside = windowRect(menus.first());
    EXPECT_TRUE(QRect(QPoint(0, 0), pane.size()).contains(inside)) << describe(inside);

    // Escape closes it.
    key(pane, Qt::Key_Escape);
    EXPECT_TRUE(!menu || !menu->isOpen());
    EXPECT_TRUE(openMenus(pane).isEmpty());

    // A click outside closes it too.
    menu = clickMore(pane, QStringLiteral("m12"));
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->isOpen());
    // On someone else's row, left of the menu: a click there does nothing of its own.
    MessageBubble* other = rowOf(pane, QStringLiteral("m11"));
    ASSERT_NE(other, nullptr);
    const QPoint outside = inWindow(other, QPoint(int(other->bodyRect().left()) + 40, other->height() / 2));
    ASSERT_FALSE(windowRect(menu->panel()).contains(outside));
    QTest::mouseClick(pane.windowHandle(), Qt::LeftButton, {}, outside);
    settleMenuWindow();
    EXPECT_TRUE(!menu || !menu->isOpen());
    EXPECT_TRUE(openMenus(pane).isEmpty());

    // The keyboard reaches Delete, and Enter asks to confirm it.
    menu = clickMore(pane, QStringLiteral("m12"));
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->isOpen());
    ASSERT_TRUE(arrowDownTo(pane, QStringLiteral("Delete for everyone"))) << focusedLabel().toStdString();
    key(pane, Qt::Key_Return);
    EXPECT_TRUE(!menu || !menu->isOpen());
    test::pumpUntil([&] { return !PanelRoute::openRoutes(&pane).isEmpty(); }, 1000);
    ASSERT_EQ(PanelRoute::openRoutes(&pane).size(), 1);
    key(pane, Qt::Key_Escape);
    test::pumpUntil([&] { return PanelRoute::openRoutes(&pane).isEmpty(); }, 1000);
    EXPECT_TRUE(PanelRoute::openRoutes(&pane).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(WideWindows, MessageHoverMenuWindowTest, ::testing::Values(QSize(1200, 780), QSize(800, 420)));

// The bar stands over the transcript, not inside its row: above the row's
// top margin where there is room, never under the header or out of the list.
TEST_F(MessageMenuWindowTest, HoverBarStandsAboveItsRowInsideTheVisibleTranscript)
{
    set([](DetailTestInputs& in) {
        in.selected = detailTestRoom("r1");
        QList<ChatMessage> items;
        // One sender throughout: rows after the first are follow-ups with a small top margin.
        for (int n = 1; n <= 30; ++n) {
            ChatMessage m = detailTestMessage(QStringLiteral("r1"), n, "bob");
            m.content = QStringLiteral("line %1 ").arg(n) + QString(QStringLiteral("wide words ")).repeated(n % 3 == 0 ? 11 : 1);
            items.append(m);
        }
        in.messages = MessageList{items};
    });
    ChatDetailScreen& pane = makeScreen();
    new OverlayHost(&pane);
    pane.resize(1000, 700);
    settleMenuWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pane.windowHandle()));
    settleMenuWindow();
    QWindow* handle = pane.windowHandle();
    QTest::mouseMove(handle, QPoint(500, 4));
    settleMenuWindow();
    auto* viewport = pane.messageList()->findChild<QWidget*>(QStringLiteral("keyedListViewport"));
    ASSERT_NE(viewport, nullptr);
    const QRect visible = windowRect(viewport);
    const QRect header = windowRect(pane.headerArea().header());
    ASSERT_GE(visible.top(), header.bottom());
    auto boxOf = [](MessageHoverBar* bar) {
        constexpr int room = MessageHoverBar::kShadowRoom;
        return windowRect(bar).adjusted(room, room, -room, -room);
    };

    // A follow-up row in the middle, whose one line of text runs under the bar.
    MessageBubble* middle = rowOf(pane, QStringLiteral("m27"));
    ASSERT_NE(middle, nullptr);
    QTest::mouseMove(handle, inWindow(middle, QPoint(40, middle->height() / 2)));
    settleMenuWindow();
    ASSERT_NE(middle->hoverBar(), nullptr);
    QRect box = boxOf(middle->hoverBar());
    const QRect rowRect = windowRect(middle);
    EXPECT_EQ(box.right(), rowRect.right());
    EXPECT_EQ(box.top(), rowRect.top() + int(middle->margins().top) - 16) << describe(box) << " row " << describe(rowRect);
    EXPECT_TRUE(visible.contains(box));
    // The end of the line shows under the bar: ink below the bar's box, inside the row, where the bar spans.
    {
        const QImage shot = pane.window()->grab().toImage();
        const double dpr = shot.devicePixelRatio();
        int ink = 0;
        for (int y = box.bottom() + 1; y < rowRect.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                if (shot.pixelColor(QPointF(x, y).toPoint() * dpr).lightness() < 100)
                    ++ink;
        EXPECT_GT(ink, 20) << "the bar hides the end of the text";
    }
    // Only one bar in the transcript.
    EXPECT_EQ(shownBars(viewport), 1);

    // The pointer goes from the row onto the bar: the bar stays and works.
    HoverBarButton* reply = middle->hoverBar()->button(QStringLiteral("Reply"));
    ASSERT_NE(reply, nullptr);
    QTest::mouseMove(handle, inWindow(reply, reply->rect().center()));
    settleMenuWindow();
    ASSERT_NE(middle->hoverBar(), nullptr);
    EXPECT_TRUE(middle->hovered());
    // Off the bar into the row above: that row's bar replaces it.
    MessageBubble* above = rowOf(pane, QStringLiteral("m26"));
    ASSERT_NE(above, nullptr);
    QTest::mouseMove(handle, inWindow(above, QPoint(40, 2 + int(above->margins().top))));
    settleMenuWindow();
    EXPECT_EQ(middle->hoverBar(), nullptr);
    EXPECT_FALSE(middle->hovered());
    EXPECT_NE(above->hoverBar(), nullptr);
    EXPECT_EQ(shownBars(viewport), 1);

    // The top row of the scrolled-up transcript: its bar stays below the header, inside the list.
    pane.messageList()->findChild<KeyedList*>()->verticalScrollBar()->setValue(0);
    settleMenuWindow();
    MessageBubble* first = rowOf(pane, QStringLiteral("m1"));
    ASSERT_NE(first, nullptr);
    QTest::mouseMove(handle, inWindow(first, QPoint(40, first->height() - 4)));
    settleMenuWindow();
    ASSERT_NE(first->hoverBar(), nullptr);
    box = boxOf(first->hoverBar());
    EXPECT_TRUE(visible.contains(box)) << describe(box) << " in " << describe(visible);
    EXPECT_GT(box.top(), header.bottom());
    // Scrolled so the row's top is out of sight: the bar stays at the list's top edge, not under the header.
    QScrollBar* scroll = pane.messageList()->findChild<KeyedList*>()->verticalScrollBar();
    scroll->setValue(windowRect(first).top() - visible.top() + 8);
    settleMenuWindow();
    ASSERT_LT(windowRect(first).top(), visible.top());
    QTest::mouseMove(handle, QPoint(60, visible.top() + 40));
    settleMenuWindow();
    QTest::mouseMove(handle, inWindow(first, QPoint(40, first->height() - 4)));
    settleMenuWindow();
    ASSERT_NE(first->hoverBar(), nullptr);
    box = boxOf(first->hoverBar());
    EXPECT_EQ(box.top(), visible.top()) << describe(box) << " in " << describe(visible);
    EXPECT_TRUE(visible.contains(box)) << describe(box) << " in " << describe(visible);
}

class MessageOptionsWindowTest : public MessageMenuWindowTest
{
};

TEST_P(MessageOptionsWindowTest, RightClickSheetStaysInsideTheWindowClosesAndReachesDeleteByKeyboard)
{
    ChatDetailScreen& pane = openRoom(GetParam());
    QPointer<MessageOptionsSheet> sheet = rightClick(pane, QStringLiteral("m12"));
    ASSERT_TRUE(sheet);
    ASSERT_EQ(openMenus(pane).size(), 1);
    const QRect card = windowRect(sheet->card());
    EXPECT_TRUE(QRect(QPoint(0, 0), pane.size()).contains(card)) << describe(card);

    key(pane, Qt::Key_Escape);
    EXPECT_TRUE(sheet.isNull());

    sheet = rightClick(pane, QStringLiteral("m12"));
    ASSERT_TRUE(sheet);
    const QRect again = windowRect(sheet->card());
    QPoint outside(again.left() > 40 ? 20 : pane.width() - 20, 20);
    QTest::mouseClick(pane.windowHandle(), Qt::LeftButton, {}, outside);
    settleMenuWindow();
    EXPECT_TRUE(sheet.isNull());

    // Down from the first row to Delete, Enter: the delete sheet over the room, with its surface.
    sheet = rightClick(pane, QStringLiteral("m12"));
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(arrowDownTo(pane, QStringLiteral("Delete"))) << focusedLabel().toStdString();
    // The row the keyboard reached is on show, inside the card.
    QWidget* deleteRow = QApplication::focusWidget();
    EXPECT_TRUE(windowRect(sheet->card()).contains(windowRect(deleteRow))) << describe(windowRect(deleteRow));
    key(pane, Qt::Key_Return);
    EXPECT_TRUE(sheet.isNull());
    test::pumpUntil([&] { return !PanelRoute::openRoutes(&pane).isEmpty(); }, 1000);
    const QList<PanelRoute*> routes = PanelRoute::openRoutes(&pane);
    ASSERT_EQ(routes.size(), 1);
    auto* panel = qobject_cast<AdaptivePanel*>(routes.first()->content());
    ASSERT_NE(panel, nullptr);
    test::pumpUntil([&] { return panel->isVisible() && panel->width() > 0; }, 1000);
    EXPECT_EQ(panel->isSheetForm(), GetParam().width() < 768);
    const QRect placed = windowRect(panel);
    const QRect room = windowRect(&pane);
    EXPECT_TRUE(room.contains(placed)) << describe(placed);
    EXPECT_GE(placed.width(), 300);
    // Its surface is painted under the title: a pixel beside the text is the surface colour.
    const QImage shot = pane.window()->grab().toImage();
    const QColor surface = currentTokens().color(ColorRole::Surface);
    const QPoint probe = placed.topLeft() + QPoint(placed.width() - 12, placed.height() / 2);
    const QColor seen = shot.pixelColor(probe * shot.devicePixelRatio());
    EXPECT_LE(std::abs(seen.red() - surface.red()) + std::abs(seen.green() - surface.green())
                  + std::abs(seen.blue() - surface.blue()),
              12)
        << seen.name().toStdString() << " vs " << surface.name().toStdString();
    key(pane, Qt::Key_Escape);
    test::pumpUntil([&] { return PanelRoute::openRoutes(&pane).isEmpty(); }, 1000);
    EXPECT_TRUE(PanelRoute::openRoutes(&pane).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, MessageOptionsWindowTest,
                         ::testing::Values(QSize(1200, 780), QSize(1200, 420), QSize(420, 700)));

} // namespace
} // namespace tolvik
