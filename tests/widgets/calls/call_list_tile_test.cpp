#include "widgets/calls/call_list_tile.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "widgets/common/overlay_host.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/ui/controls/app_button.h"

#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QSignalSpy>
#include <QTest>

namespace tolvik {
namespace {

CallListTileInputs callTileInputs()
{
    CallListTileInputs in;
    in.title = QStringLiteral("Call with Noor");
    in.meta = {CallListMeta{0, QStringLiteral("10:30")}, CallListMeta{0, QStringLiteral("12 min")}};
    in.tappable = true;
    return in;
}

TEST(CallListTileRows, LinesAndInsetsFollowTheInputs)
{
    QWidget host;
    host.resize(480, 200);
    auto* tile = new CallListTile(&host);
    tile->setGeometry(0, 0, 480, CallListTile::kHeight);
    CallListTileInputs in = callTileInputs();
    tile->setInputs(in);
    host.show();
    EXPECT_EQ(tile->rightInset(), 10) << "no menu: 10 on the right";
    EXPECT_EQ(tile->menu(), nullptr);
    EXPECT_EQ(tile->drawnLines(), (QStringList{"Call with Noor", "10:30 12 min"})) << "empty subtitle and error take no line";
    EXPECT_GE(tile->sizeHint().height(), CallListTile::kHeight);

    in.subtitle = QStringLiteral("Design");
    in.error = QStringLiteral("Couldn't save the notes");
    tile->setInputs(in);
    EXPECT_EQ(tile->drawnLines().size(), 4);
    EXPECT_GT(tile->sizeHint().height(), CallListTile::kHeight) << "four lines need more than the minimum";

    QSignalSpy taps(tile, &CallListTile::tapped);
    QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(200, 20));
    EXPECT_EQ(taps.count(), 1);
    // Right click without a menu: nothing opens, the event goes on.
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(100, 20), tile->mapToGlobal(QPoint(100, 20)));
    QCoreApplication::sendEvent(tile, &rightClick);
    EXPECT_FALSE(rightClick.isAccepted());
}

TEST(CallListTileRows, TheMenuButtonShowsOnHoverAndItsRowsAreTold)
{
    QWidget host;
    host.resize(480, 300);
    new OverlayHost(&host);
    auto* tile = new CallListTile(&host);
    tile->setGeometry(0, 100, 480, CallListTile::kHeight); // away from where the pointer rests
    CallListTileInputs in = callTileInputs();
    in.menuItems = {CallListMenuItem{QStringLiteral("call-back"), QStringLiteral("Call back")},
                    CallListMenuItem{QStringLiteral("delete"), QStringLiteral("Delete"), true}};
    in.menuLabel = QStringLiteral("Call actions");
    tile->setInputs(in);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    ASSERT_NE(tile->menu(), nullptr);
    EXPECT_EQ(tile->rightInset(), 40);
    ASSERT_NE(tile->menuButton(), nullptr);
    EXPECT_EQ(tile->menuButton()->toolTip(), QStringLiteral("Call actions"));
    tile->menuButton()->clearFocus();
    EXPECT_FALSE(tile->menuButtonShown()) << "transparent until hovered";
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QCoreApplication::sendEvent(tile, &enter);
    EXPECT_TRUE(tile->menuButtonShown());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(tile, &leave);
    EXPECT_FALSE(tile->menuButtonShown());
    tile->menuButton()->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(tile->menuButtonShown()) << "shown while focus is inside the row";
    tile->menuButton()->clearFocus();
    EXPECT_FALSE(tile->menuButtonShown());

    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(100, 20), tile->mapToGlobal(QPoint(100, 20)));
    QCoreApplication::sendEvent(tile, &rightClick);
    ASSERT_TRUE(tile->menu()->isOpen()) << "a right click opens the menu";
    EXPECT_TRUE(tile->menuButtonShown()) << "shown while the menu is open";
    const QList<QWidget*> rows = tile->menu()->rows();
    ASSERT_EQ(rows.size(), 2);
    QSignalSpy chosen(tile, &CallListTile::menuItemChosen);
    QTest::mouseClick(rows[1], Qt::LeftButton, {}, rows[1]->rect().center());
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.first().first().toString(), QStringLiteral("delete"));
    EXPECT_FALSE(tile->menu()->isOpen());
}

TEST(CallListTileRows, TonesColourTheRow)
{
    const AppTokens tokens = currentTokens();
    const CallListToneColors live = callListToneColors(CallListTone::live, tokens);
    EXPECT_TRUE(live.tint && live.border) << "live: tinted with a border";
    EXPECT_EQ(live.title, tokens.colors.success);
    const CallListToneColors missed = callListToneColors(CallListTone::missed, tokens);
    EXPECT_FALSE(missed.tint || missed.border);
    EXPECT_EQ(missed.title, tokens.color(ColorRole::Error));
    EXPECT_EQ(missed.line, tokens.color(ColorRole::Error));
    const CallListToneColors waiting = callListToneColors(CallListTone::waiting, tokens);
    EXPECT_EQ(waiting.tint, tokens.colors.warning);
    EXPECT_FALSE(waiting.border);
}

TEST(CallListTileRows, TheJoinButtonWithoutAnActionDoesNothing)
{
    CallJoinButton join(QStringLiteral("Join Zoom"));
    join.resize(join.sizeHint());
    join.show();
    QSignalSpy requested(&join, &CallJoinButton::joinRequested);
    QTest::mouseClick(&join, Qt::LeftButton, {}, join.rect().center());
    EXPECT_EQ(requested.count(), 0);
    EXPECT_EQ(join.label(), QStringLiteral("Join Zoom"));
    join.setActionable(true);
    QTest::mouseClick(&join, Qt::LeftButton, {}, join.rect().center());
    EXPECT_EQ(requested.count(), 1);

    CallLensSectionHeader header(QStringLiteral("Upcoming"));
    EXPECT_EQ(header.shownText(), QStringLiteral("UPCOMING"));
}

TEST(CallListTileRows, ANonLiveAvatarDrawsNoDot)
{
    const AppTokens tokens = currentTokens();
    const auto draw = [&tokens](const CallListAvatar& avatar) {
        QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        paintCallListAvatar(painter, QRectF(0, 0, 40, 40), avatar, tokens);
        painter.end();
        return image;
    };
    CallListAvatar dotOnly;
    dotOnly.liveDot = true;
    CallListAvatar plain;
    EXPECT_EQ(draw(dotOnly), draw(plain)) << "a dot needs live";
    CallListAvatar live;
    live.live = true;
    live.liveDot = true;
    CallListAvatar liveNoDot;
    liveNoDot.live = true;
    EXPECT_NE(draw(live), draw(liveNoDot));
}

} // namespace
} // namespace tolvik
