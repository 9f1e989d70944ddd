#include "app_bootstrap/window/idle_warm_up.h"
#include "support/fakes/fake_clock.h"
#include "widgets/chat/transcript/message_text_part.h"
#include "widgets/chat/transcript/transcript_warm_up.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

namespace tolvik {
namespace {

// A thread CPU counter the test moves by hand, with the steps that ran.
struct IdleWarmUpRig
{
    test::FakeClock clock;
    double cpuMs = 0;
    QStringList ran;
    QObject owner;

    QPointer<IdleWarmUp> make(const QStringList& names)
    {
        QList<std::function<void()>> steps;
        for (const QString& name : names)
            steps.push_back([this, name] { ran.push_back(name); });
        return new IdleWarmUp(steps, clock, [this] { return cpuMs; }, &owner);
    }

    // One window of the given CPU use.
    void window(double usedMs)
    {
        cpuMs += usedMs;
        clock.advanceMs(IdleWarmUp::kWindowMs);
    }

    static void reapDeleted() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

TEST(IdleWarmUp, RunsOneStepPerQuietWindowInOrderAndNotWhileTheThreadIsBusy)
{
    IdleWarmUpRig rig;
    QPointer<IdleWarmUp> warm = rig.make({"a", "b", "c"});
    rig.window(0);
    EXPECT_TRUE(rig.ran.isEmpty()) << "nothing runs before start";

    warm->start();
    rig.window(40);
    rig.window(IdleWarmUp::kQuietCpuMs);
    EXPECT_TRUE(rig.ran.isEmpty()) << "a busy window runs nothing";

    rig.window(1);
    EXPECT_EQ(rig.ran, QStringList({"a"}));
    rig.window(30);
    EXPECT_EQ(rig.ran, QStringList({"a"}));
    rig.window(0);
    rig.window(0);
    EXPECT_EQ(rig.ran, QStringList({"a", "b", "c"}));

    IdleWarmUpRig::reapDeleted();
    EXPECT_TRUE(warm.isNull()) << "it goes once the last step ran";
    EXPECT_EQ(rig.clock.pendingTimers(), 0);
}

TEST(IdleWarmUp, AThreadThatNeverGoesQuietDropsTheRest)
{
    IdleWarmUpRig rig;
    QPointer<IdleWarmUp> warm = rig.make({"a"});
    warm->start();
    for (qint64 at = 0; at < IdleWarmUp::kGiveUpMs; at += IdleWarmUp::kWindowMs)
        rig.window(50);
    IdleWarmUpRig::reapDeleted();
    EXPECT_TRUE(warm.isNull());
    EXPECT_TRUE(rig.ran.isEmpty());
    EXPECT_EQ(rig.clock.pendingTimers(), 0);
    rig.window(0);
    EXPECT_TRUE(rig.ran.isEmpty());
}

TEST(IdleWarmUp, GoneWithItsOwnerItRunsNothing)
{
    IdleWarmUpRig rig;
    auto owner = std::make_unique<QObject>();
    bool ran = false;
    auto* warm = new IdleWarmUp({[&ran] { ran = true; }}, rig.clock, [&rig] { return rig.cpuMs; }, owner.get());
    warm->start();
    owner.reset();
    rig.window(0);
    EXPECT_FALSE(ran);
    EXPECT_EQ(rig.clock.pendingTimers(), 0);
}

// The transcript's steps lay a text out and paint it without a window or the
// shared layouts of any transcript.
TEST(TranscriptWarmUp, LaysOutAndPaintsAMessageTextOffScreen)
{
    const QList<std::function<void()>> steps = transcriptWarmUpSteps(1200);
    ASSERT_FALSE(steps.isEmpty());
    const qint64 built = MessageTextPart::charactersBuilt();
    const int windows = int(QApplication::topLevelWidgets().size());
    for (const auto& step : steps)
        step();
    EXPECT_GT(MessageTextPart::charactersBuilt(), built + 40);
    EXPECT_EQ(int(QApplication::topLevelWidgets().size()), windows);
}

} // namespace
} // namespace tolvik
