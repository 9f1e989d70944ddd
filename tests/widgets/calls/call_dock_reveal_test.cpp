#include "widgets/calls/call_dock_reveal.h"
#include "widgets/common/layer_controller.h"

#include "support/fakes/fake_clock.h"

#include <gtest/gtest.h>

#include <QObject>

namespace tolvik {
namespace {

struct DockRevealRig
{
    test::FakeClock clock;
    LayerController layers;
    CallDockReveal reveal{clock, &layers};
    int notified = 0;

    DockRevealRig()
    {
        QObject::connect(&reveal, &CallDockReveal::shownChanged, [this](bool) { ++notified; });
        reveal.setEnabled(true);
    }
};

TEST(CallDockReveal, AMouseMoveShowsTheDockUntilAWholeQuietWindowPassed)
{
    DockRevealRig rig;
    EXPECT_FALSE(rig.reveal.shown());
    rig.reveal.mouseMoved(CallDockReveal::Pointer::mouse);
    EXPECT_TRUE(rig.reveal.shown());
    rig.clock.advanceMs(5000);
    rig.reveal.mouseMoved(CallDockReveal::Pointer::mouse);
    // The check at 10 s sees the move and arms again; the one at 20 s hides.
    rig.clock.advanceMs(5000);
    EXPECT_TRUE(rig.reveal.shown());
    rig.clock.advanceMs(9999);
    EXPECT_TRUE(rig.reveal.shown());
    rig.clock.advanceMs(1);
    EXPECT_FALSE(rig.reveal.shown());
    // Shown once, hidden once: a reveal while shown tells nothing.
    EXPECT_EQ(rig.notified, 2);
}

TEST(CallDockReveal, OnlyAMouseRevealsAndNothingRevealsWhileDisabled)
{
    DockRevealRig rig;
    for (CallDockReveal::Pointer pointer :
         {CallDockReveal::Pointer::touch, CallDockReveal::Pointer::stylus, CallDockReveal::Pointer::trackpad})
        rig.reveal.mouseMoved(pointer);
    EXPECT_FALSE(rig.reveal.shown());

    rig.reveal.setEnabled(false);
    rig.reveal.wake();
    rig.reveal.toggle();
    rig.reveal.setFocused(true);
    rig.reveal.setHovered(true);
    EXPECT_FALSE(rig.reveal.shown());
    EXPECT_FALSE(rig.reveal.focused());
    EXPECT_FALSE(rig.reveal.hovered());
}

TEST(CallDockReveal, HoverFocusOrAnOpenLayerHoldTheDockUntilTheFirstExpiryAfterwards)
{
    struct Case
    {
        const char* name;
        std::function<void(DockRevealRig&)> hold;
        std::function<void(DockRevealRig&)> release;
    };
    QObject owner;
    const Case cases[] = {
        {"hovered", [](DockRevealRig& r) { r.reveal.setHovered(true); },
         [](DockRevealRig& r) { r.reveal.setHovered(false); }},
        {"focused", [](DockRevealRig& r) { r.reveal.setFocused(true); },
         [](DockRevealRig& r) { r.reveal.setFocused(false); }},
        {"a menu open", [&owner](DockRevealRig& r) { r.layers.registerLayer(&owner, [] {}); },
         [&owner](DockRevealRig& r) { r.layers.unregister(&owner); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DockRevealRig rig;
        rig.reveal.wake();
        c.hold(rig);
        rig.clock.advanceMs(60000);
        EXPECT_TRUE(rig.reveal.shown());
        c.release(rig);
        // Releasing re-arms for hover and focus; a closed layer is seen at the running timer's end.
        rig.clock.advanceMs(CallDockReveal::kHideMs);
        EXPECT_FALSE(rig.reveal.shown());
    }
}

TEST(CallDockReveal, FocusShowsTheDockAndDisablingHidesItAndDropsAPendingTap)
{
    DockRevealRig rig;
    rig.reveal.setFocused(true);
    EXPECT_TRUE(rig.reveal.shown());
    rig.reveal.setFocused(false);

    rig.reveal.stageTouchDown(QPointF(10, 10));
    rig.reveal.stageTouchUp(QPointF(10, 10));
    rig.reveal.setEnabled(false);
    EXPECT_FALSE(rig.reveal.shown());
    EXPECT_FALSE(rig.reveal.hideTimerArmed());
    rig.reveal.setEnabled(true);
    rig.clock.advanceMs(1000);
    EXPECT_FALSE(rig.reveal.shown());
}

TEST(CallDockReveal, ASingleShortStillTapTogglesAfter300Ms)
{
    struct Case
    {
        const char* name;
        QPointF up;
        qint64 heldMs;
        bool wakeMeanwhile;
        bool toggles;
    };
    const Case cases[] = {
        {"still tap", QPointF(100, 100), 100, false, true},
        {"moved 18 points", QPointF(118, 100), 100, false, true},
        {"moved 19 points", QPointF(119, 100), 100, false, false},
        {"held 700 ms", QPointF(100, 100), 700, false, false},
        {"woken meanwhile", QPointF(100, 100), 100, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DockRevealRig rig;
        rig.reveal.stageTouchDown(QPointF(100, 100));
        rig.clock.advanceMs(c.heldMs);
        rig.reveal.stageTouchUp(c.up);
        if (c.wakeMeanwhile) {
            rig.reveal.wake();
            rig.reveal.toggle(); // hidden again: only the tap could show it now
        }
        rig.clock.advanceMs(CallDockReveal::kTapMs - 1);
        EXPECT_FALSE(rig.reveal.shown());
        rig.clock.advanceMs(1);
        EXPECT_EQ(rig.reveal.shown(), c.toggles);
    }
}

TEST(CallDockReveal, TwoTaps200MsApartToggleNothing)
{
    DockRevealRig rig;
    rig.reveal.stageTouchDown(QPointF(50, 50));
    rig.reveal.stageTouchUp(QPointF(50, 50));
    rig.clock.advanceMs(200);
    rig.reveal.stageTouchDown(QPointF(50, 50));
    rig.reveal.stageTouchUp(QPointF(50, 50));
    rig.clock.advanceMs(1000);
    EXPECT_FALSE(rig.reveal.shown());
    // A tap afterwards toggles again.
    rig.reveal.stageTouchDown(QPointF(50, 50));
    rig.reveal.stageTouchUp(QPointF(50, 50));
    rig.clock.advanceMs(CallDockReveal::kTapMs);
    EXPECT_TRUE(rig.reveal.shown());
}

} // namespace
} // namespace tolvik
