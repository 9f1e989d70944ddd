#include "widgets/documents/analysis_progress_dialog.h"

#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "widgets/common/overlay_host.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>

namespace tolvik {
namespace {

TEST(AnalysisProgressDialog, OneCardAtATimeThatOnlyItsCloseOrItsTimeTakesAway)
{
    test::FakeClock clock;
    QWidget window;
    window.resize(800, 600);
    new OverlayHost(&window);
    window.show();

    showAnalysisProgressDialog(&window, &clock);
    showAnalysisProgressDialog(&window, &clock);
    EXPECT_FALSE(shownAnalysisProgressDialog(&window)) << "it shows after the turn";
    test::drainEvents();
    QWidget* card = shownAnalysisProgressDialog(&window);
    ASSERT_TRUE(card);
    EXPECT_EQ(window.findChildren<QWidget*>(QStringLiteral("analysisProgressTitle")).size(), 1) << "one card";
    auto* title = card->findChild<QLabel*>(QStringLiteral("analysisProgressTitle"));
    auto* text = card->findChild<QLabel*>(QStringLiteral("analysisProgressText"));
    ASSERT_TRUE(title && text);
    EXPECT_EQ(title->text(), QStringLiteral("Call Analysis in Progress"));
    EXPECT_EQ(text->text(), QStringLiteral("Analyzing call recording...\nThis may take a few moments."));

    QTest::keyClick(card, Qt::Key_Escape);
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(5, 5));
    test::drainEvents();
    EXPECT_EQ(shownAnalysisProgressDialog(&window), card) << "neither Escape nor a click outside closes it";

    closeAnalysisProgressDialog(&window);
    EXPECT_FALSE(shownAnalysisProgressDialog(&window));
    closeAnalysisProgressDialog(&window); // nothing shown: nothing happens

    // A new card has its own 3 s; the first card's time does not close it.
    clock.advanceMs(2000);
    showAnalysisProgressDialog(&window, &clock);
    test::drainEvents();
    QWidget* second = shownAnalysisProgressDialog(&window);
    ASSERT_TRUE(second);
    clock.advanceMs(1500);
    test::drainEvents();
    EXPECT_EQ(shownAnalysisProgressDialog(&window), second);
    clock.advanceMs(1600);
    test::drainEvents();
    EXPECT_FALSE(shownAnalysisProgressDialog(&window)) << "it closed itself after 3 s";
}

} // namespace
} // namespace tolvik
