#include "widgets/chat/actions/reaction_controls.h"

#include "models/chat/messages/reaction_bar.h"
#include "utils/prefs/preferences.h"
#include "widgets/chat/actions/native_emoji_sheet.h"
#include "widgets/panels/panel_route.h"
#include "widgets/ui/controls/app_button.h"

#include "support/pump_until.h"
#include "support/ui/snack_window.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

namespace tolvik {
namespace {

QStringList twentyFour()
{
    QStringList bar;
    for (int i = 0; i < 24; ++i)
        bar.append(QStringLiteral("e%1").arg(i));
    return bar;
}

// A bar over a fresh preferences file, recording what it calls.
class EmojiBarTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(QTest::qWaitForWindowExposed(&host.window)); }

    EmojiBarWithAdd* makeBar()
    {
        auto* bar = new EmojiBarWithAdd(prefs, &host.window);
        QObject::connect(bar, &EmojiBarWithAdd::reacted, bar,
                         [this](const QString& emoji) { calls.append(QStringLiteral("react ") + emoji); });
        QObject::connect(bar, &EmojiBarWithAdd::closeRequested, bar, [this] { calls.append(QStringLiteral("close")); });
        QObject::connect(bar, &EmojiBarWithAdd::changed, bar, [this] { calls.append(QStringLiteral("changed")); });
        bar->resize(bar->sizeHint().expandedTo(QSize(600, 40)));
        bar->show();
        test::drainEvents();
        return bar;
    }

    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    test::SnackWindow host{900, 700};
    QStringList calls;
};

TEST_F(EmojiBarTest, ShowsTheDefaultsThenPlusAndATapReactsThenCloses)
{
    EmojiBarWithAdd* bar = makeBar();
    EXPECT_EQ(bar->barEmojis(), reaction_bar::defaultEmojis());
    EXPECT_EQ(bar->row()->emojis(), reaction_bar::defaultEmojis());
    ASSERT_NE(bar->addButton(), nullptr);
    EXPECT_EQ(bar->addButton()->geometry().size(), QSize(28, 28));
    EXPECT_GT(bar->addButton()->geometry().left(), bar->row()->geometry().right());

    ReactionEmojiRow* row = bar->row();
    QTest::mouseClick(row, Qt::LeftButton, {}, row->cellRects(row->width()).at(2).center().toPoint());
    EXPECT_EQ(calls, (QStringList{QStringLiteral("react 😂"), QStringLiteral("close")}));
}

TEST_F(EmojiBarTest, TheExtraPickerGrowsTheBarWithoutReactingAndStaysOpen)
{
    EmojiBarWithAdd* bar = makeBar();
    QTest::mouseClick(bar->addButton(), Qt::LeftButton);
    test::drainEvents();
    const QList<PanelRoute*> routes = PanelRoute::openRoutes(&host.window);
    ASSERT_EQ(routes.size(), 1);
    QPointer<PanelRoute> route = routes.first();
    auto* picker = qobject_cast<ExtraReactionPicker*>(route->content());
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(route->contentPlacement().height(), ExtraReactionPicker::kHeight);
    EXPECT_EQ(picker->doneButton()->label(), QStringLiteral("Done"));

    Q_EMIT picker->grid()->picked(QStringLiteral("😂")); // already on the bar
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_FALSE(prefs.contains(reaction_bar::kPreferenceKey));

    Q_EMIT picker->grid()->picked(QStringLiteral("🔥"));
    const QStringList grown = reaction_bar::defaultEmojis() + QStringList{QStringLiteral("🔥")};
    EXPECT_EQ(bar->barEmojis(), grown);
    EXPECT_EQ(bar->row()->emojis(), grown);
    EXPECT_EQ(reaction_bar::load(prefs), grown);
    EXPECT_EQ(calls, QStringList{QStringLiteral("changed")});
    EXPECT_TRUE(route && !route->isFinished());

    // The bar left the screen: a later choice goes to the stored bar.
    delete bar;
    Q_EMIT picker->grid()->picked(QStringLiteral("🎉"));
    EXPECT_EQ(reaction_bar::load(prefs), grown + QStringList{QStringLiteral("🎉")});

    QTest::mouseClick(picker->doneButton(), Qt::LeftButton);
    EXPECT_TRUE(!route || route->isFinished());
}

TEST_F(EmojiBarTest, AFullOrRejectedStoredBar)
{
    reaction_bar::store(prefs, twentyFour());
    EmojiBarWithAdd* full = makeBar();
    EXPECT_EQ(full->barEmojis(), twentyFour());
    EmojiBarWithAdd::addChosenEmoji(full, prefs, QStringLiteral("🔥"));
    EXPECT_EQ(full->barEmojis(), twentyFour());
    EXPECT_EQ(reaction_bar::load(prefs), twentyFour());
    EXPECT_TRUE(calls.isEmpty());

    prefs.setString(reaction_bar::kPreferenceKey, QStringLiteral("[\"👍\", 1]"));
    EXPECT_EQ(makeBar()->barEmojis(), reaction_bar::defaultEmojis());
}

TEST_F(EmojiBarTest, TheFullPickerClosesThenReacts)
{
    QStringList order;
    QPointer<PanelRoute> route;
    route = showFullReactionPicker(&host.window, [&](const QString& emoji) {
        order.append(route && !route->isFinished() ? QStringLiteral("open") : QStringLiteral("closed"));
        order.append(emoji);
    });
    ASSERT_TRUE(route);
    test::drainEvents();
    auto* tiles = route->findChild<ReactionEmojiRow*>(QStringLiteral("fullReactionPickerTiles"));
    ASSERT_NE(tiles, nullptr);
    EXPECT_EQ(tiles->emojis(), reaction_bar::pickerEmojis());
    EXPECT_EQ(tiles->emojis().size(), 8);
    Q_EMIT tiles->picked(QStringLiteral("😡"));
    EXPECT_EQ(order, (QStringList{QStringLiteral("closed"), QStringLiteral("😡")}));
}

TEST_F(EmojiBarTest, TheInlineBarOffersCopyLinkOnlyForTextWithALink)
{
    EXPECT_FALSE(inlineBarLink(QStringLiteral("no address here")));
    EXPECT_EQ(inlineBarLink(QStringLiteral("see https://a.b/c and http://d.e")), QStringLiteral("https://a.b/c"));

    InlineReactionBar plain(inlineBarLink(QStringLiteral("lunch?")), &host.window);
    EXPECT_EQ(plain.copyLinkButton(), nullptr);
    EXPECT_EQ(plain.row()->emojis(), reaction_bar::inlineEmojis());

    QStringList seen;
    auto* linked = new InlineReactionBar(inlineBarLink(QStringLiteral("read https://a.b/c")), &host.window);
    QObject::connect(linked, &InlineReactionBar::reacted, linked, [&](const QString& emoji) { seen.append(emoji); });
    QObject::connect(linked, &InlineReactionBar::done, linked, [&] { seen.append(QStringLiteral("done")); });
    linked->resize(linked->sizeHint());
    linked->show();
    test::drainEvents();
    ASSERT_NE(linked->copyLinkButton(), nullptr);
    EXPECT_EQ(linked->copyLinkButton()->label(), QStringLiteral("Copy link"));
    QTest::mouseClick(linked->copyLinkButton(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("https://a.b/c"));
    Q_EMIT linked->row()->picked(QStringLiteral("\U0001F625"));
    EXPECT_EQ(seen, (QStringList{QStringLiteral("done"), QStringLiteral("\U0001F625"), QStringLiteral("done")}));
}

} // namespace
} // namespace tolvik
