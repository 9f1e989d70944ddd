#include "widgets/calls/screen_share_picker.h"

#include "core/theme/app_tokens.h"
#include "support/pump_until.h"
#include "support/fixtures/task_outcome.h"
#include "widgets/common/layer_controller.h"
#include "widgets/common/overlay_host.h"
#include "widgets/panels/panel_route.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_interaction.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QTest>

namespace tolvik {
namespace {

ScreenShareSource shareSource(const QString& id, const QString& name, bool screen)
{
    return ScreenShareSource{id, name, screen, std::nullopt};
}

QList<ScreenShareSource> twoScreensAndAWindow()
{
    return {shareSource(QStringLiteral("s1"), QStringLiteral("Screen 1"), true),
            shareSource(QStringLiteral("s2"), QStringLiteral("Screen 2"), true),
            shareSource(QStringLiteral("w1"), QStringLiteral("Notes"), false)};
}

QList<AppInteraction*> tilesOf(QWidget* picker)
{
    QList<AppInteraction*> tiles;
    for (AppInteraction* control : picker->findChildren<AppInteraction*>()) {
        if (control->accessibleName().startsWith(QLatin1String("Share ")))
            tiles.append(control);
    }
    return tiles;
}

bool answeredNone(const test::TaskOutcome<std::optional<ScreenShareSource>>& answer)
{
    return answer.done && answer.value.has_value() && !answer.value->has_value();
}

QStringList labelTexts(QWidget* inside)
{
    QStringList texts;
    for (const QLabel* label : inside->findChildren<QLabel*>())
        texts << label->text();
    return texts;
}

TEST(ScreenSharePickerLayout, ColumnsFollowTheAvailableWidth)
{
    struct Case
    {
        int width;
        int columns;
    };
    // (width + 12) / 192, rounded up; never below one.
    for (const Case c : {Case{0, 1}, Case{180, 1}, Case{181, 2}, Case{372, 2}, Case{373, 3}, Case{512, 3},
                         Case{536, 3}, Case{565, 4}, Case{-20, 1}}) {
        EXPECT_EQ(ScreenSharePicker::columnCount(c.width), c.columns) << c.width;
    }
}

TEST(ScreenSharePickerPanel, AsksForTheHeightThatShowsEveryTileWithTheirNames)
{
    QList<ScreenShareSource> sources = twoScreensAndAWindow();
    sources.append(shareSource(QStringLiteral("w2"), QStringLiteral("Terminal"), false));
    ScreenSharePicker picker(sources);
    picker.resize(608, 200);
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    // Measured in the form it shows in, as the panel route places it.
    picker.resize(608, picker.preferredHeight(608));
    QApplication::processEvents();
    QScrollArea* scroll = picker.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    const QRect visible(scroll->viewport()->mapTo(&picker, QPoint(0, 0)), scroll->viewport()->size());
    for (AppInteraction* tile : tilesOf(&picker)) {
        const QRect placed(tile->mapTo(&picker, QPoint(0, 0)), tile->size());
        EXPECT_LE(tile->geometry().bottom(), tile->parentWidget()->height() - 1) << "not clipped by its grid";
        EXPECT_TRUE(visible.contains(placed)) << tile->accessibleName().toStdString() << " at " << placed.y() << "+"
                                              << placed.height() << ", visible to " << visible.bottom();
    }
}

TEST(ScreenSharePickerPanel, ShowsScreensThenWindowsAndTellsTheTappedSource)
{
    ScreenSharePicker picker(twoScreensAndAWindow());
    picker.resize(560, 480);
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));

    const QStringList texts = labelTexts(&picker);
    EXPECT_TRUE(texts.contains(QStringLiteral("Share your screen")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Screens")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Windows")));
    EXPECT_FALSE(texts.contains(QStringLiteral("Nothing to share was found.")));
    QStringList names;
    const QList<AppInteraction*> tiles = tilesOf(&picker);
    for (const AppInteraction* tile : tiles)
        names << tile->accessibleName();
    EXPECT_EQ(names, (QStringList{"Share Screen 1", "Share Screen 2", "Share Notes"}));
    ASSERT_EQ(tiles.size(), 3);
    EXPECT_EQ(tiles[0]->height(), tiles[2]->height());
    EXPECT_GT(tiles[0]->width(), 100) << "tiles share the panel's width";
    EXPECT_LE(tiles[0]->width() * 9, tiles[0]->height() * 16) << "a 16:9 preview above the name";

    QList<ScreenShareSource> chosen;
    int cancels = 0;
    QObject::connect(&picker, &ScreenSharePicker::chosen, &picker,
                     [&](const ScreenShareSource& source) { chosen << source; });
    QObject::connect(&picker, &ScreenSharePicker::cancelled, &picker, [&] { ++cancels; });
    QTest::mouseClick(tiles[2], Qt::LeftButton);
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen[0].id, QStringLiteral("w1"));

    AppButton* cancel = nullptr;
    for (AppButton* button : picker.findChildren<AppButton*>()) {
        if (button->label() == QLatin1String("Cancel"))
            cancel = button;
    }
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->variant(), AppButtonVariant::ghost);
    EXPECT_EQ(cancel->size(), AppButtonSize::sm);
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_EQ(cancels, 1);
}

class ShowScreenSharePickerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->resize(1000, 700);
        overlays = new OverlayHost(window.get());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    PanelRoute* openRoute() const
    {
        const QList<PanelRoute*> routes = PanelRoute::openRoutes(window.get());
        return routes.size() == 1 ? routes.first() : nullptr;
    }

    ScreenSharePicker* picker() const
    {
        PanelRoute* route = openRoute();
        return route ? dynamic_cast<ScreenSharePicker*>(route->content()) : nullptr;
    }

    template<typename Outcome>
    void settle(const Outcome& outcome)
    {
        ASSERT_TRUE(test::pumpUntil([&] { return outcome->done; }));
        ASSERT_FALSE(outcome->error);
    }

    std::unique_ptr<QWidget> window;
    OverlayHost* overlays = nullptr;
};

TEST_F(ShowScreenSharePickerTest, TappingTheDimmedAreaAnswersNone)
{
    auto answer = test::followTask(showScreenSharePicker(window.get(), twoScreensAndAWindow()));
    PanelRoute* route = openRoute();
    ASSERT_NE(route, nullptr);
    ASSERT_NE(picker(), nullptr);
    EXPECT_EQ(route->options().barrierColor, AppTokens::blackAlpha(0.5));
    EXPECT_FALSE(route->contentPlacement().contains(QPoint(4, 4)));
    QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(4, 4));
    settle(answer);
    EXPECT_TRUE(answeredNone(*answer));
    EXPECT_EQ(openRoute(), nullptr);
}

TEST_F(ShowScreenSharePickerTest, AChoiceAnswersItsSourceAndWinsOverALaterDismissal)
{
    auto answer = test::followTask(showScreenSharePicker(window.get(), twoScreensAndAWindow()));
    ScreenSharePicker* shown = picker();
    ASSERT_NE(shown, nullptr);
    const QList<AppInteraction*> tiles = tilesOf(shown);
    ASSERT_EQ(tiles.size(), 3);
    QTest::mouseClick(tiles[1], Qt::LeftButton);
    EXPECT_FALSE(overlays->layers()->dismissTop()) << "the layer went with the choice";
    Q_EMIT shown->cancelled();
    settle(answer);
    ASSERT_TRUE(answer->value && *answer->value);
    EXPECT_EQ((*answer->value)->id, QStringLiteral("s2"));
}

TEST_F(ShowScreenSharePickerTest, ADismissalByTheLayersWinsOverALaterChoice)
{
    auto answer = test::followTask(showScreenSharePicker(window.get(), twoScreensAndAWindow()));
    ScreenSharePicker* shown = picker();
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(overlays->layers()->dismissTop());
    Q_EMIT shown->chosen(shown->sources().first());
    settle(answer);
    EXPECT_TRUE(answeredNone(*answer));
}

TEST_F(ShowScreenSharePickerTest, AnEmptyListStillOpensWithItsEmptyText)
{
    auto answer = test::followTask(showScreenSharePicker(window.get(), {}));
    ScreenSharePicker* shown = picker();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(labelTexts(shown).contains(QStringLiteral("Nothing to share was found.")));
    EXPECT_TRUE(tilesOf(shown).isEmpty());
    EXPECT_FALSE(answer->done);
    Q_EMIT shown->cancelled();
    settle(answer);
    EXPECT_TRUE(answeredNone(*answer));
}

TEST(ShowScreenSharePickerWithoutHost, AnswersNoneAtOnce)
{
    QWidget bare;
    auto answer = test::followTask(showScreenSharePicker(&bare, {shareSource(QStringLiteral("s1"), QStringLiteral("Screen 1"), true)}));
    ASSERT_TRUE(test::pumpUntil([&] { return answer->done; }));
    EXPECT_TRUE(answeredNone(*answer));
}

} // namespace
} // namespace tolvik
