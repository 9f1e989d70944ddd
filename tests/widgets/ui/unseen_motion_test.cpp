// Looping animations run only while they can be seen: a page that hides takes
// every timer of its controls with it, and showing it again brings them back.
#include "support/fake_clock.h"
#include "widgets/ui/app_button.h"
#include "widgets/ui/app_spinner.h"
#include "widgets/ui/control_test_support.h"
#include "widgets/ui/motion_mark.h"
#include "widgets/ui/skeleton.h"
#include "widgets/ui/small_button.h"

#include <gtest/gtest.h>

#include <QStackedWidget>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace tolvik {
namespace {

struct UnseenMotionCase
{
    const char* name;
    // Puts one animating control on `page`.
    std::function<void(QWidget* page)> place;
};

const std::vector<UnseenMotionCase>& unseenMotionCases()
{
    static const std::vector<UnseenMotionCase> cases = {
        {"loading AppButton",
         [](QWidget* page) {
             auto* button = new AppButton(QStringLiteral("Send"), page);
             button->setLoading(true);
         }},
        {"loading AppIconButton",
         [](QWidget* page) {
             auto* button = new AppIconButton(glyphs::kPlus, QStringLiteral("Add"), page);
             button->setLoading(true);
         }},
        {"loading SmallButton",
         [](QWidget* page) {
             auto* button = new SmallButton(QStringLiteral("Retry"), SmallButtonTone::ghost, page);
             button->setLoading(true);
         }},
        {"loading GhostIconButton",
         [](QWidget* page) {
             auto* button = new GhostIconButton(glyphs::kPlus, QStringLiteral("Add"), page);
             button->setLoading(true);
         }},
        {"AppSpinner", [](QWidget* page) { new AppSpinner(AppSpinnerSize::md, page); }},
        {"Spinner", [](QWidget* page) { new Spinner(16, {}, page); }},
        {"Pulse", [](QWidget* page) { new Pulse(new QWidget, 1000, page); }},
        {"RecordingWaves", [](QWidget* page) { new RecordingWaves(20, page); }},
        {"SkeletonBox", [](QWidget* page) { new SkeletonBox(100, 20, 8, page); }},
    };
    return cases;
}

// A window with two pages, as the router stacks them: the tested control on
// the first, nothing on the second.
struct UnseenMotionWindow
{
    UnseenMotionWindow()
    {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        stack = new QStackedWidget(window.get());
        layout->addWidget(stack);
        page = new QWidget;
        new QVBoxLayout(page);
        stack->addWidget(page);
        stack->addWidget(new QWidget);
        window->resize(400, 300);
    }

    std::unique_ptr<QWidget> window;
    QStackedWidget* stack = nullptr;
    QWidget* page = nullptr;
};

TEST(UnseenMotion, PagesHiddenByTheStackOrTheWindowScheduleNothing)
{
    test::ThemeGuard theme;
    for (const UnseenMotionCase& c : unseenMotionCases()) {
        SCOPED_TRACE(c.name);
        test::FakeClock clock;
        UnseenMotionWindow w;
        c.place(w.page);
        w.window->show();
        // Finite eases (hover, press) end; the loop goes on.
        clock.advanceMs(1000);
        ASSERT_GT(clock.pendingTimers(), 0);

        // Another page in front.
        w.stack->setCurrentIndex(1);
        EXPECT_EQ(clock.pendingTimers(), 0);
        clock.advanceMs(1000);
        EXPECT_EQ(clock.pendingTimers(), 0);
        w.stack->setCurrentIndex(0);
        EXPECT_GT(clock.pendingTimers(), 0);

        // The whole window hidden.
        w.window->hide();
        EXPECT_EQ(clock.pendingTimers(), 0);
        w.window->show();
        EXPECT_GT(clock.pendingTimers(), 0);
    }
}

TEST(UnseenMotion, ASpinnerStoppedWhileHiddenStaysStoppedWhenShown)
{
    test::ThemeGuard theme;
    test::FakeClock clock;
    UnseenMotionWindow w;
    auto* button = new AppButton(QStringLiteral("Send"), w.page);
    button->setLoading(true);
    w.window->show();
    clock.advanceMs(1000);
    ASSERT_GT(clock.pendingTimers(), 0);

    w.stack->setCurrentIndex(1);
    button->setLoading(false);
    w.stack->setCurrentIndex(0);
    clock.advanceMs(1000);
    EXPECT_EQ(clock.pendingTimers(), 0);

    // Loading again while hidden starts nothing until the page shows.
    w.stack->setCurrentIndex(1);
    button->setLoading(true);
    EXPECT_EQ(clock.pendingTimers(), 0);
    w.stack->setCurrentIndex(0);
    EXPECT_GT(clock.pendingTimers(), 0);
}

} // namespace
} // namespace tolvik
