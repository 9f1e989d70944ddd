#include "widgets/calls/dock/call_dock.h"

#include "widgets/calls/call_controls.h"
#include "widgets/calls/call_dock_reveal.h"
#include "widgets/calls/device_picker.h"
#include "widgets/chat/room_chrome/header_count_button.h"
#include "widgets/common/layer_controller.h"
#include "widgets/common/overlay_host.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/menu_row.h"

#include "support/fakes/fake_clock.h"

#include <gtest/gtest.h>

#include <QTest>

namespace tolvik {
namespace call_dock_test {

// A pretend call page: what each control's press did, in order.
struct PretendCall
{
    QStringList pressed;

    std::function<void()> press(const char* what)
    {
        return [this, what] { pressed.append(QString::fromLatin1(what)); };
    }

    DockDeviceToggle device(const char* what, bool active)
    {
        DockDeviceToggle toggle;
        toggle.active = active;
        toggle.onPressed = press(what);
        DevicePickerModel picker;
        picker.title = QString::fromLatin1(what);
        toggle.picker = picker;
        return toggle;
    }

    DockToggle toggle(const char* what, bool active = false, int badge = 0)
    {
        DockToggle toggle;
        toggle.active = active;
        toggle.onPressed = press(what);
        toggle.badgeCount = badge;
        return toggle;
    }

    // Camera, speaker and microphone with pickers, share, people, chat, transcript, minimise, end.
    CallDockInputs full()
    {
        CallDockInputs inputs;
        inputs.camera = device("camera", false);
        inputs.screenShare = toggle("share");
        inputs.people = toggle("people");
        inputs.chat = toggle("chat");
        inputs.transcript = toggle("transcript");
        inputs.speaker = device("speaker", true);
        inputs.mic = device("mic", false);
        inputs.onMinimize = press("minimize");
        inputs.onEnd = press("end");
        inputs.endIcon = 0xE138;
        inputs.endLabel = QStringLiteral("Leave call");
        return inputs;
    }
};

class CallDockTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->resize(1300, 700);
        new OverlayHost(window.get());
        dock = new CallDock(window.get());
        dock->setGeometry(0, 560, 1200, 80);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    void layOut(CallDockInputs inputs, int width, bool compact)
    {
        dock->setCompact(compact);
        dock->setInputs(std::move(inputs));
        dock->resize(width, 80);
        QCoreApplication::processEvents();
    }

    static void click(QWidget* widget)
    {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }

    PretendCall call;
    std::unique_ptr<QWidget> window;
    CallDock* dock = nullptr;
};

TEST_F(CallDockTest, AShortDockMovesControlsIntoMoreAndAWideOneGrowsTheEndButton)
{
    layOut(call.full(), 400, true);
    EXPECT_EQ(dock->overflow(), (QList<DockControlId>{DockControlId::screenShare, DockControlId::people,
                                                      DockControlId::chat, DockControlId::transcript,
                                                      DockControlId::minimize}));
    EXPECT_NE(dock->control(DockControlId::camera), nullptr);
    EXPECT_EQ(dock->control(DockControlId::people), nullptr);
    EXPECT_TRUE(dock->moreMenu()->isVisible());
    // Everything drawn stays inside the pill, and the pill inside the dock.
    EXPECT_TRUE(dock->rect().contains(dock->pillRect()));
    EXPECT_TRUE(dock->pillRect().contains(dock->endButton()->geometry()));

    layOut(call.full(), 400, false);
    EXPECT_EQ(dock->overflow(), (QList<DockControlId>{DockControlId::people, DockControlId::chat,
                                                      DockControlId::transcript, DockControlId::minimize}));

    layOut(call.full(), 1200, false);
    EXPECT_TRUE(dock->overflow().isEmpty());
    EXPECT_FALSE(dock->moreMenu()->isVisible());
    EXPECT_EQ(dock->endButton()->width(), 76);
    EXPECT_EQ(dock->endButton()->height(), 48);
}

TEST_F(CallDockTest, EachControlSaysItsStateAndRunsItsCallbackWhenClicked)
{
    CallDockInputs inputs = call.full();
    inputs.mic->active = true;      // muted
    inputs.speaker->active = false; // deafened
    inputs.camera->active = true;
    layOut(inputs, 1200, false);
    struct Case
    {
        DockControlId id;
        const char* label;
        CallControlTone tone;
        const char* pressed;
    };
    const Case cases[] = {
        {DockControlId::camera, "Turn off camera", CallControlTone::on, "camera"},
        {DockControlId::screenShare, "Share screen", CallControlTone::off, "share"},
        {DockControlId::people, "People", CallControlTone::off, "people"},
        {DockControlId::speaker, "Speaker off", CallControlTone::muted, "speaker"},
        {DockControlId::mic, "Unmute", CallControlTone::muted, "mic"},
        {DockControlId::minimize, "Minimize", CallControlTone::off, "minimize"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CallControlButton* button = dock->control(c.id);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->accessibleName(), QString::fromLatin1(c.label));
        EXPECT_EQ(button->tone(), c.tone);
        call.pressed.clear();
        click(button);
        EXPECT_EQ(call.pressed, QStringList{QString::fromLatin1(c.pressed)});
    }
    // Split controls carry their picker's caret one point to the right.
    DevicePicker* micPicker = dock->picker(DockControlId::mic);
    ASSERT_NE(micPicker, nullptr);
    EXPECT_EQ(micPicker->geometry().left(), dock->control(DockControlId::mic)->geometry().right() + 2);
}

TEST_F(CallDockTest, UnreadBadgesNameTheCountAndFollowTheChatIntoMore)
{
    CallDockInputs inputs = call.full();
    inputs.chat = call.toggle("chat", false, 3);
    layOut(inputs, 1200, false);
    EXPECT_EQ(dock->control(DockControlId::chat)->accessibleName(), QStringLiteral("Chat, 3 unread"));
    HeaderCountBadge* badge = dock->badgeOn(dock->control(DockControlId::chat));
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->count(), 3);
    EXPECT_EQ(badge->geometry().right(), dock->control(DockControlId::chat)->geometry().right() + 4);

    // An open chat shows no badge.
    inputs.chat = call.toggle("chat", true, 3);
    layOut(inputs, 1200, false);
    EXPECT_EQ(dock->control(DockControlId::chat)->accessibleName(), QStringLiteral("Chat"));
    EXPECT_EQ(dock->badgeOn(dock->control(DockControlId::chat)), nullptr);

    // Overflowed and closed with 5 unread: More takes the badge and the name.
    inputs.chat = call.toggle("chat", false, 5);
    layOut(inputs, 400, true);
    ASSERT_NE(dock->moreButton(), nullptr);
    EXPECT_EQ(dock->moreButton()->accessibleName(), QStringLiteral("More, 5 unread"));
    ASSERT_NE(dock->badgeOn(dock->moreButton()), nullptr);
    EXPECT_EQ(dock->badgeOn(dock->moreButton())->count(), 5);
    EXPECT_EQ(dock->moreButton()->tone(), CallControlTone::off);

    // An overflowed open people panel turns More on.
    inputs.people = call.toggle("people", true);
    layOut(inputs, 400, true);
    EXPECT_EQ(dock->moreButton()->tone(), CallControlTone::on);
}

TEST_F(CallDockTest, MoreListsTheOverflowAndClosesBeforeARowsCallbackRuns)
{
    CallDockInputs inputs = call.full();
    inputs.people = call.toggle("people", true);
    bool openWhilePressed = true;
    inputs.people->onPressed = [&] { openWhilePressed = dock->moreMenu()->isOpen(); };
    layOut(inputs, 400, true);
    click(dock->moreButton());
    ASSERT_TRUE(dock->moreMenu()->isOpen());
    EXPECT_TRUE(dock->menuOpen());
    QStringList labels;
    MenuRow* people = nullptr;
    for (QWidget* row : dock->moreMenu()->rows()) {
        auto* menuRow = dynamic_cast<MenuRow*>(row);
        ASSERT_NE(menuRow, nullptr);
        labels.append(menuRow->label());
        if (menuRow->label() == QStringLiteral("People"))
            people = menuRow;
    }
    EXPECT_EQ(labels, (QStringList{"Share screen", "People", "Chat", "Transcript", "Minimize"}));
    ASSERT_NE(people, nullptr);
    EXPECT_TRUE(people->isSelected());
    EXPECT_EQ(dock->moreMenu()->panel()->width(), DockMetrics::kMenuWidth);
    // Opens above the dock.
    EXPECT_LE(dock->moreMenu()->panel()->mapToGlobal(QPoint(0, dock->moreMenu()->panel()->height())).y(),
              dock->mapToGlobal(dock->pillRect().topLeft()).y());
    click(people);
    EXPECT_FALSE(openWhilePressed);
    EXPECT_FALSE(dock->moreMenu()->isOpen());
    EXPECT_FALSE(dock->menuOpen());
}

TEST_F(CallDockTest, WhileEndingTheEndButtonSpinsAndAPressDoesNothing)
{
    CallDockInputs inputs = call.full();
    inputs.ending = true;
    layOut(inputs, 1200, false);
    click(dock->endButton());
    EXPECT_TRUE(call.pressed.isEmpty());
    EXPECT_TRUE(dock->endButton()->busy());
    EXPECT_EQ(dock->endButton()->accessibleName(), QStringLiteral("Leave call"));

    inputs.ending = false;
    layOut(inputs, 1200, false);
    click(dock->endButton());
    EXPECT_EQ(call.pressed, QStringList{"end"});
}

TEST_F(CallDockTest, ViewsStandBeforeADividerAndDenseShrinksEveryButton)
{
    CallDockInputs inputs;
    DockView chatView{0xE116, QStringLiteral("Chat"), true, 2, call.press("view chat")};
    DockView notes{0xE0CC, QStringLiteral("Notepad"), false, 0, call.press("view notes")};
    inputs.views = {chatView, notes};
    inputs.onEnd = call.press("end");
    inputs.endLabel = QStringLiteral("End for everyone");
    inputs.dense = true;
    layOut(inputs, 1200, false);
    ASSERT_EQ(dock->viewButtons().size(), 2);
    CallControlButton* first = dock->viewButtons().at(0);
    EXPECT_EQ(first->tone(), CallControlTone::on);
    EXPECT_EQ(first->accessibleName(), QStringLiteral("Chat, 2 unread"));
    EXPECT_EQ(first->accessibleDescription(), QStringLiteral("Selected"));
    EXPECT_EQ(dock->viewButtons().at(1)->tone(), CallControlTone::off);
    // The divider stands between the last view and the end button.
    const QRect divider = dock->dividerRect();
    ASSERT_FALSE(divider.isEmpty());
    EXPECT_GT(divider.left(), dock->viewButtons().at(1)->geometry().right());
    EXPECT_LT(divider.right(), dock->endButton()->geometry().left());
    EXPECT_EQ(first->width(), 32);
    EXPECT_EQ(first->iconSize(), 16);
    EXPECT_EQ(dock->endButton()->width(), 48);
    click(dock->viewButtons().at(1));
    EXPECT_EQ(call.pressed, QStringList{"view notes"});
}

TEST_F(CallDockTest, HoverFocusAndAnOpenMenuHoldTheReveal)
{
    test::FakeClock clock;
    LayerController layers;
    CallDockReveal reveal(clock, &layers);
    reveal.setEnabled(true);
    layOut(call.full(), 400, true);
    holdRevealWithDock(*dock, reveal);
    reveal.wake();

    QTest::mouseMove(dock, dock->pillRect().center() - QPoint(0, dock->pillRect().height() / 2 - 1));
    // Below the pill, within the dock: the shadow's room is not the dock.
    QTest::mouseMove(dock, QPoint(dock->pillRect().center().x(), dock->pillRect().bottom() + 10));
    EXPECT_FALSE(reveal.hovered());
    QTest::mouseMove(dock->control(DockControlId::mic), QPoint(5, 5));
    QTest::mouseMove(dock, QPoint(dock->pillRect().left() + 2, dock->pillRect().center().y()));
    EXPECT_TRUE(reveal.hovered());
    QTest::mouseMove(window.get(), QPoint(5, 5));
    EXPECT_FALSE(reveal.hovered());

    dock->control(DockControlId::mic)->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(reveal.focused());
    window->setFocus();
    EXPECT_FALSE(reveal.focused());

    click(dock->moreButton());
    ASSERT_TRUE(dock->moreMenu()->isOpen());
    EXPECT_TRUE(reveal.menuOpen());
    clock.advanceMs(3 * CallDockReveal::kHideMs);
    EXPECT_TRUE(reveal.shown());
    dock->moreMenu()->close();
    EXPECT_FALSE(reveal.menuOpen());
    clock.advanceMs(CallDockReveal::kHideMs);
    EXPECT_FALSE(reveal.shown());
}

} // namespace call_dock_test
} // namespace tolvik
