#include "screens/meetings/meeting_window_toggle.h"

#include "support/pump_until.h"
#include "widgets/ui/controls/app_button.h"

#include <gtest/gtest.h>

#include <QWidget>

namespace tolvik {

namespace {

// The controls over plain values the test sets.
struct ToggleWorld
{
    std::optional<std::pair<QString, std::optional<QString>>> recording;
    std::optional<std::pair<QString, std::optional<QString>>> home;
    bool small = false;
    int fullApp = 0;
    int openSmall = 0;
    std::function<void()> changed;

    MeetingWindowControls controls()
    {
        MeetingWindowControls c;
        c.showsHome = [this](const QString& room, const std::optional<QString>& thread) {
            return small && home == std::make_pair(room, thread);
        };
        c.recordingIn = [this](const QString& room, const std::optional<QString>& thread) {
            return recording == std::make_pair(room, thread);
        };
        c.smallWindow = [this] { return small; };
        c.openInFullApp = [this] { ++fullApp; };
        c.openInSmallWindow = [this] { ++openSmall; };
        c.follow = [this](std::function<void()> onChange) {
            changed = std::move(onChange);
            return std::function<void()>([this] { changed = {}; });
        };
        return c;
    }
    void set() { if (changed) changed(); }
};

} // namespace

TEST(MeetingWindowToggleTest, ShowsWhatTheRoomCanDoAndDoesIt)
{
    ToggleWorld world;
    QWidget window;
    window.resize(1000, 700);
    auto* toggle = new MeetingWindowToggle(QStringLiteral("room1"), std::nullopt, world.controls(), &window);
    window.show();
    EXPECT_EQ(toggle->mode(), MeetingWindowToggle::Mode::none); // nothing recorded here
    EXPECT_FALSE(toggle->isVisible());

    world.recording = std::make_pair(QStringLiteral("room1"), std::optional<QString>(QStringLiteral("t1")));
    world.set();
    EXPECT_EQ(toggle->mode(), MeetingWindowToggle::Mode::none); // another thread's recording

    world.recording = std::make_pair(QStringLiteral("room1"), std::optional<QString>());
    world.set();
    ASSERT_EQ(toggle->mode(), MeetingWindowToggle::Mode::small);
    EXPECT_TRUE(toggle->isVisible());
    EXPECT_EQ(toggle->button()->objectName(), u"meeting-window-small");
    Q_EMIT toggle->button()->tapped();
    EXPECT_EQ(world.openSmall, 1);

    // Too narrow for a small window of its own.
    window.resize(700, 700);
    EXPECT_TRUE(test::pumpUntil([toggle] { return toggle->mode() == MeetingWindowToggle::Mode::none; }));

    // The small window shows this room: back to the full app at any width.
    world.small = true;
    world.home = world.recording;
    world.set();
    ASSERT_EQ(toggle->mode(), MeetingWindowToggle::Mode::fullApp);
    EXPECT_EQ(toggle->button()->objectName(), u"meeting-window-full-app");
    Q_EMIT toggle->button()->tapped();
    EXPECT_EQ(world.fullApp, 1);

    // The small window on for another room: nothing here.
    window.resize(1000, 700);
    EXPECT_TRUE(test::pumpUntil([&window] { return window.width() == 1000; }));
    world.home = std::make_pair(QStringLiteral("room2"), std::optional<QString>());
    world.set();
    EXPECT_EQ(toggle->mode(), MeetingWindowToggle::Mode::none);

    delete toggle;
    EXPECT_FALSE(world.changed); // it stopped following
}

} // namespace tolvik
