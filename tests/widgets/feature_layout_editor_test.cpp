#include "widgets/feature_layout/entity_editor_bar.h"
#include "widgets/feature_layout/save_status_indicator.h"

#include "support/fakes/fake_clock.h"
#include "widgets/display/clamped_text.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/work/linked_column_item_actions.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>

namespace tolvik {
namespace {

TEST(SaveStatusIndicatorTest, RetryLabelNamesTheMessageOrAsksToRetrySaving)
{
    EXPECT_EQ(SaveStatusIndicator::retryLabel({SaveStatus::error, QStringLiteral("x")}),
              QStringLiteral("Retry \u2014 x"));
    EXPECT_EQ(SaveStatusIndicator::retryLabel({SaveStatus::error, QString()}), QStringLiteral("Retry saving"));
    EXPECT_EQ(SaveStatusIndicator::retryLabel({SaveStatus::error, std::nullopt}), QStringLiteral("Retry saving"));
}

class SaveStatusIndicatorWindowTest : public ::testing::Test
{
protected:
    SaveStatusIndicator* mount(int width, SaveState state)
    {
        window = std::make_unique<QWidget>();
        window->resize(width, 300);
        auto* indicator = new SaveStatusIndicator(state, window.get());
        indicator->move(10, 10);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return indicator;
    }

    test::FakeClock clock;
    std::unique_ptr<QWidget> window;
};

TEST_F(SaveStatusIndicatorWindowTest, ErrorFormOffersRetryWithTheMessageAsTooltip)
{
    SaveStatusIndicator* indicator = mount(1000, {SaveStatus::error, QStringLiteral("Network down")});
    EXPECT_EQ(indicator->labelText(), QStringLiteral("Error"));
    EXPECT_EQ(indicator->toolTip(), QStringLiteral("Network down"));
    EXPECT_EQ(indicator->retryControl(), nullptr);

    int retries = 0;
    QObject::connect(indicator, &SaveStatusIndicator::retryRequested, [&retries] { ++retries; });
    indicator->setRetryable(true);
    SaveRetryControl* retry = indicator->retryControl();
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(retry->toolTip(), QStringLiteral("Retry \u2014 Network down"));
    // On a desktop window it hides until hovered or focused, yet still works.
    clock.advanceMs(200);
    EXPECT_EQ(retry->visibility(), 0.0);
    retry->activate();
    EXPECT_EQ(retries, 1);

    indicator->setRetrying(true);
    EXPECT_TRUE(retry->toolTip().isEmpty());
    retry->activate();
    EXPECT_EQ(retries, 1);
}

TEST_F(SaveStatusIndicatorWindowTest, AWriteKeptForTheBackendSaysItIsWaitingAndOffersNoRetry)
{
    SaveStatusIndicator* indicator = mount(1000, SaveState::waiting());
    indicator->setRetryable(true);
    EXPECT_EQ(indicator->labelText(), QStringLiteral("Waiting to send"));
    EXPECT_EQ(indicator->accessibleName(), QStringLiteral("Waiting to send"));
    EXPECT_TRUE(indicator->toolTip().isEmpty());
    EXPECT_EQ(indicator->retryControl(), nullptr) << "it goes out by itself";
}

TEST_F(SaveStatusIndicatorWindowTest, NarrowWindowShowsGlyphsOnlyAndRetryAlways)
{
    SaveStatusIndicator* indicator = mount(500, {SaveStatus::error, QStringLiteral("x")});
    indicator->setRetryable(true);
    clock.advanceMs(200);
    EXPECT_TRUE(indicator->labelText().isEmpty());
    ASSERT_NE(indicator->retryControl(), nullptr);
    EXPECT_EQ(indicator->retryControl()->visibility(), 1.0);
}

TEST_F(SaveStatusIndicatorWindowTest, IdleFadesTheSavedFormOutAndHidesIt)
{
    SaveStatusIndicator* indicator = mount(1000, {SaveStatus::saving, std::nullopt});
    EXPECT_EQ(indicator->labelText(), QStringLiteral("Saving..."));
    indicator->setState({SaveStatus::saved, std::nullopt});
    EXPECT_EQ(indicator->labelText(), QStringLiteral("Saved"));
    EXPECT_EQ(indicator->accessibleName(), QStringLiteral("Saved"));
    indicator->setState({SaveStatus::idle, std::nullopt});
    EXPECT_EQ(indicator->shownStatus(), SaveStatus::saved);
    clock.advanceMs(75);
    EXPECT_GT(indicator->contentOpacity(), 0.0);
    EXPECT_LT(indicator->contentOpacity(), 1.0);
    clock.advanceMs(100);
    EXPECT_EQ(indicator->contentOpacity(), 0.0);
    EXPECT_TRUE(indicator->accessibleName().isEmpty());
}

class EntityEditorBarTest : public ::testing::Test
{
protected:
    EntityEditorBar* mount(int width, EntityEditorBarConfig config, QWidget* item = nullptr)
    {
        window = std::make_unique<QWidget>();
        window->resize(width, 300);
        QWidget* host = item ? item : window.get();
        if (item)
            item->setParent(window.get());
        auto* bar = new EntityEditorBar(std::move(config), host);
        bar->setGeometry(0, 0, width, EntityEditorBar::kHeight);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return bar;
    }

    test::FakeClock clock;
    std::unique_ptr<QWidget> window;
};

TEST_F(EntityEditorBarTest, PaddingFollowsTheWindowWidth)
{
    EXPECT_EQ(mount(639, {})->horizontalPadding(), 12);
    EXPECT_EQ(mount(640, {})->horizontalPadding(), 16);
}

TEST_F(EntityEditorBarTest, BackButtonOnlyWithOnBackAndItsLabel)
{
    EntityEditorBar* plain = mount(900, {.title = QStringLiteral("Untitled")});
    EXPECT_EQ(plain->backButton(), nullptr);
    int backs = 0;
    EntityEditorBarConfig config;
    config.title = QStringLiteral("Spec");
    config.onBack = [&backs] { ++backs; };
    config.backLabel = QStringLiteral("Back to documents");
    EntityEditorBar* bar = mount(900, config);
    ASSERT_NE(bar->backButton(), nullptr);
    EXPECT_EQ(bar->backButton()->accessibleName(), QStringLiteral("Back to documents"));
    bar->backButton()->activate();
    EXPECT_EQ(backs, 1);
}

TEST_F(EntityEditorBarTest, LinkedColumnItemGetsItsBackAndOpenFullPage)
{
    auto* item = new QWidget();
    int backs = 0;
    int opened = 0;
    LinkedColumnItemControls::set(item, LinkedColumnItemControls{.onBack = [&backs] { ++backs; },
                                                                 .onOpenFull = [&opened] { ++opened; }});
    EntityEditorBar* bar = mount(900, {.title = QStringLiteral("Task")}, item);
    ASSERT_NE(bar->backButton(), nullptr);
    EXPECT_EQ(bar->backButton()->accessibleName(), QStringLiteral("Back to linked work"));
    bar->backButton()->activate();
    EXPECT_EQ(backs, 1);
    ASSERT_NE(bar->openFullPageButton(), nullptr);
    bar->openFullPageButton()->activate();
    EXPECT_EQ(opened, 1);
}

TEST_F(EntityEditorBarTest, CaptionAndStatusNeverCrowdTheTitle)
{
    auto* status = new QLabel(QString(300, QLatin1Char('s')));
    EntityEditorBarConfig config;
    config.title = QString(200, QLatin1Char('t'));
    config.caption = QString(300, QLatin1Char('c'));
    config.status = status;
    EntityEditorBar* bar = mount(1000, config);
    QCoreApplication::processEvents();
    const int row = 1000 - 2 * 16;
    EXPECT_LE(bar->captionText()->width(), int(row * 0.35));
    EXPECT_GE(bar->titleText()->width(), status->width());
}

TEST_F(EntityEditorBarTest, ASaveStateThatGrowsGetsTheWidthOfItsText)
{
    auto* save = new SaveStatusIndicator(SaveState::saved());
    EntityEditorBarConfig config;
    config.title = QStringLiteral("Plan");
    config.actions = {save};
    EntityEditorBar* bar = mount(1000, config);
    QCoreApplication::processEvents();
    const int right = save->geometry().right();
    save->setState(SaveState::waiting());
    ASSERT_EQ(save->labelText(), QString::fromLatin1(SaveStatusIndicator::kWaitingLabel));
    QCoreApplication::processEvents();
    EXPECT_GE(save->width(), save->sizeHint().width()) << "\"Waiting to send\" is clipped";
    EXPECT_EQ(save->geometry().right(), right) << "it grows towards the title";
    EXPECT_LE(bar->titleText()->geometry().right(), save->x());
}

TEST_F(EntityEditorBarTest, AnActionANewerBarTookOverIsPlacedOnlyByItAndMayBeDeleted)
{
    auto* chip = new QWidget;
    chip->setFixedSize(44, 44);
    EntityEditorBarConfig first;
    first.title = QStringLiteral("Plan");
    first.actions = {chip};
    EntityEditorBar* old = mount(100, first);
    // A rebuilt header takes the same control over; the old bar stays behind, hidden.
    EntityEditorBarConfig second;
    second.title = QStringLiteral("Plan");
    second.actions = {chip};
    auto* fresh = new EntityEditorBar(std::move(second), window.get());
    fresh->setGeometry(0, 0, 900, EntityEditorBar::kHeight);
    fresh->show();
    old->hide();
    QCoreApplication::processEvents();
    const int placed = chip->x();
    EXPECT_GT(placed, 800) << "the newer bar sets it at its end";
    old->resize(120, EntityEditorBar::kHeight);
    chip->hide();
    chip->show();
    EXPECT_EQ(chip->x(), placed) << "the old bar no longer moves it";
    // Its owner deletes it: the old bar, laid out again, touches nothing.
    delete chip;
    old->resize(140, EntityEditorBar::kHeight);
    fresh->resize(880, EntityEditorBar::kHeight);
    EXPECT_EQ(fresh->titleText()->parentWidget(), fresh);
}

} // namespace
} // namespace tolvik
