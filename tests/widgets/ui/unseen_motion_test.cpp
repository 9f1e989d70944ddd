// Looping animations run only while they can be seen: a page that hides takes
// every timer of its controls with it, and showing it again brings them back.
#include "support/fixtures/agent_reply_fixture.h"
#include "support/fakes/fake_clock.h"
#include "widgets/chat/agents/agent_generating_block.h"
#include "widgets/chat/transcript/message_list_skeleton.h"
#include "widgets/chat/composer/recording_bar.h"
#include "widgets/chat/transcript/typing_indicator.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/control_test_support.h"
#include "widgets/ui/motion/motion_mark.h"
#include "widgets/ui/motion/skeleton.h"
#include "widgets/ui/controls/small_button.h"
#include "widgets/ui/motion/while_shown.h"

#include <gtest/gtest.h>

#include <QAbstractAnimation>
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
        {"AnimatedDots", [](QWidget* page) { new AnimatedDots(std::nullopt, page); }},
        {"TypingIndicatorWidget",
         [](QWidget* page) {
             auto* line = new TypingIndicatorWidget(page);
             line->setLine({QStringLiteral("Ada")}, std::nullopt);
         }},
        {"MessageListSkeleton", [](QWidget* page) { new MessageListSkeleton(page); }},
        {"RecordingWaveform", [](QWidget* page) { new RecordingWaveform(page); }},
        {"recording RecordingPulsingDot",
         [](QWidget* page) { (new RecordingPulsingDot(page))->setActive(true); }},
        {"working AgentGeneratingBlock",
         [](QWidget* page) {
             AgentGeneratingBlock::Inputs in;
             in.senderName = QStringLiteral("Ada");
             in.message = test::agentReply(AgentGenerationStatus::streaming, Clock::instance().now());
             new AgentGeneratingBlock(in, page);
         }},
    };
    return cases;
}

// A looping animation running in the window, or a timer pending on the clock.
bool unseenMotionRuns(const QWidget& window, const test::FakeClock& clock)
{
    if (clock.pendingTimers() > 0)
        return true;
    for (const QAbstractAnimation* animation : window.findChildren<QAbstractAnimation*>())
        if (animation->state() == QAbstractAnimation::Running && animation->loopCount() < 0)
            return true;
    return false;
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
        // Made on a page not yet shown: nothing runs.
        EXPECT_FALSE(unseenMotionRuns(*w.window, clock));
        w.window->show();
        // Finite eases (hover, press) end; the loop goes on.
        clock.advanceMs(1000);
        ASSERT_TRUE(unseenMotionRuns(*w.window, clock));

        // Another page in front.
        w.stack->setCurrentIndex(1);
        EXPECT_FALSE(unseenMotionRuns(*w.window, clock));
        clock.advanceMs(1000);
        EXPECT_FALSE(unseenMotionRuns(*w.window, clock));
        w.stack->setCurrentIndex(0);
        EXPECT_TRUE(unseenMotionRuns(*w.window, clock));

        // The control itself hidden, then shown.
        for (QWidget* control : w.page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            control->hide();
        EXPECT_FALSE(unseenMotionRuns(*w.window, clock));
        for (QWidget* control : w.page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            control->show();
        EXPECT_TRUE(unseenMotionRuns(*w.window, clock));

        // The window minimised, then back.
        w.window->showMinimized();
        EXPECT_FALSE(unseenMotionRuns(*w.window, clock));
        w.window->showNormal();
        EXPECT_TRUE(unseenMotionRuns(*w.window, clock));

        // The whole window hidden.
        w.window->hide();
        EXPECT_FALSE(unseenMotionRuns(*w.window, clock));
        w.window->show();
        EXPECT_TRUE(unseenMotionRuns(*w.window, clock));
    }
}

TEST(UnseenMotion, AWantedLoopRunsOnlyWhileShownAndAnUnwantedOneNever)
{
    // The counters outlive the window: closing it hides the control once more.
    int starts = 0;
    int stops = 0;
    UnseenMotionWindow w;
    auto* control = new QWidget(w.page);
    auto* loop = new WhileShown(control, [&starts] { ++starts; }, [&stops] { ++stops; }, false);
    w.window->show();
    EXPECT_FALSE(loop->isRunning()) << "not wanted";
    loop->setWanted(true);
    EXPECT_TRUE(loop->isRunning());
    w.stack->setCurrentIndex(1);
    loop->setWanted(false);
    loop->setWanted(true);
    EXPECT_FALSE(loop->isRunning()) << "wanted again while hidden";
    w.stack->setCurrentIndex(0);
    EXPECT_TRUE(loop->isRunning());
    EXPECT_EQ(starts, 2);
    EXPECT_EQ(stops, 1) << "one stop for one run, however often it is hidden or unwanted";

    // Made for a widget already on show: it runs at once.
    auto* late = new WhileShown(control, [] {}, [] {});
    EXPECT_TRUE(late->isRunning());
}

TEST(UnseenMotion, APausedWaveAndAnIdleDotStayStillWhenShown)
{
    UnseenMotionWindow w;
    auto* wave = new RecordingWaveform(w.page);
    auto* dot = new RecordingPulsingDot(w.page);
    w.window->show();
    EXPECT_TRUE(wave->isWaving());
    EXPECT_FALSE(dot->isPulsing());
    wave->setPaused(true);
    dot->setActive(true);
    EXPECT_FALSE(wave->isWaving());
    EXPECT_TRUE(dot->isPulsing());
    w.stack->setCurrentIndex(1);
    wave->setPaused(false);
    EXPECT_FALSE(wave->isWaving()) << "resumed while hidden";
    w.stack->setCurrentIndex(0);
    EXPECT_TRUE(wave->isWaving());
    dot->setActive(false);
    EXPECT_FALSE(dot->isPulsing());
    EXPECT_DOUBLE_EQ(dot->opacity(), 1.0);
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

// A window whose loop's stop touches a member of its own: the window hides
// from QWidget's destructor, after that member is gone.
class UnseenMotionOwnWindow final : public QWidget
{
public:
    explicit UnseenMotionOwnWindow(std::shared_ptr<int> touchedAfterGone)
    {
        new WhileShown(this, [] {}, [alive = _alive, touchedAfterGone] {
            if (*alive == 0)
                ++*touchedAfterGone;
        });
    }
    ~UnseenMotionOwnWindow() override { *_alive = 0; }

private:
    std::shared_ptr<int> _alive = std::make_shared<int>(1);
};

TEST(UnseenMotion, AWindowClosedByItsDestructorRunsNoStopOnItsFreedMembers)
{
    auto touched = std::make_shared<int>(0);
    auto* window = new UnseenMotionOwnWindow(touched);
    window->show();
    window->hide();
    window->show();
    delete window;
    EXPECT_EQ(*touched, 0);
}

} // namespace
} // namespace tolvik
