#include "screens/meetings/meeting_room_picker.h"

#include "meetings_screen_fixture.h"
#include "support/pump_until.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/ui/controls/app_search_field.h"

namespace tolvik {
namespace {

class MeetingRoomPickerTest : public MeetingsScreenTest
{
protected:
    void SetUp() override
    {
        MeetingsScreenTest::SetUp();
        set([](MeetingsTestInputs& in) {
            in.rooms = {meetingsTestRoom("a", "Alpha", 100), meetingsTestRoom("b", "Beta", 300),
                        meetingsTestRoom("c", "Gamma", 200)};
        });
    }
    static QStringList ids(const MeetingRoomPicker& picker)
    {
        QStringList out;
        for (const auto& option : picker.options())
            out.append(option.first);
        return out;
    }
};

TEST_F(MeetingRoomPickerTest, OffersRoomsNewestFirstAndMarksTheChoiceTheCallerHolds)
{
    MeetingRoomPicker picker(state(), QStringLiteral("Post to chat"), QStringLiteral("New meeting room"), std::nullopt,
                             window.get());
    EXPECT_EQ(ids(picker), (QStringList{"b", "c", "a"}));
    EXPECT_EQ(picker.triggerText(), QStringLiteral("New meeting room"));
    EXPECT_TRUE(picker.noneMarked());

    std::optional<std::optional<QString>> told;
    QObject::connect(&picker, &MeetingRoomPicker::changed, &picker,
                     [&told](const std::optional<QString>& id) { told = id; });
    picker.pick(QStringLiteral("c"));
    ASSERT_TRUE(told);
    EXPECT_EQ(*told, std::optional<QString>(QStringLiteral("c")));
    // The picker never changes the choice by itself.
    EXPECT_TRUE(picker.noneMarked());
    picker.setChosenRoomId(QStringLiteral("c"));
    EXPECT_EQ(picker.triggerText(), QStringLiteral("Gamma"));
    EXPECT_TRUE(picker.optionMarked(QStringLiteral("c")));
    picker.pick(std::nullopt);
    EXPECT_EQ(*told, std::nullopt);

    // A chosen room not in the list: the none text, and nothing marked.
    picker.setChosenRoomId(QStringLiteral("gone"));
    EXPECT_EQ(picker.triggerText(), QStringLiteral("New meeting room"));
    EXPECT_FALSE(picker.noneMarked());
    for (const QString& id : ids(picker))
        EXPECT_FALSE(picker.optionMarked(id));
}

TEST_F(MeetingRoomPickerTest, TheSearchFiltersAndStaysAcrossOpenings)
{
    MeetingRoomPicker picker(state(), QStringLiteral("Post to chat"), QStringLiteral("New meeting room"), std::nullopt,
                             window.get());
    picker.show();
    picker.menu()->open();
    test::drainEvents();
    auto* search = picker.menu()->panel()->findChild<AppSearchField*>(QStringLiteral("meetingRoomPickerSearch"));
    ASSERT_NE(search, nullptr);
    picker.setSearchText(QStringLiteral("ph"));
    EXPECT_EQ(ids(picker), QStringList{"a"});
    ASSERT_NE(picker.list(), nullptr);
    EXPECT_EQ(picker.list()->count(), 1);
    picker.setSearchText(QStringLiteral("zzz"));
    EXPECT_TRUE(ids(picker).isEmpty());
    EXPECT_FALSE(picker.list()->isVisibleTo(picker.menu()->panel()));

    picker.setSearchText(QStringLiteral("ta"));
    picker.menu()->close();
    test::drainEvents();
    picker.menu()->open();
    test::drainEvents();
    search = picker.menu()->panel()->findChild<AppSearchField*>(QStringLiteral("meetingRoomPickerSearch"));
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->text(), QStringLiteral("ta"));
    EXPECT_EQ(ids(picker), (QStringList{"b"}));
    picker.menu()->close();
}

TEST_F(MeetingRoomPickerTest, WithAWorkspaceOnlyRoomsARecordingMayBeFiledInAreOffered)
{
    set([](MeetingsTestInputs& in) {
        ChatRoom open = meetingsTestRoom("open", "Open", 100);
        open.teamId = QStringLiteral("w1");
        open.visibility = RoomVisibility::workspace;
        ChatRoom other = open;
        other.id = QStringLiteral("other");
        other.teamId = QStringLiteral("w2");
        ChatRoom hidden = open;
        hidden.id = QStringLiteral("private");
        hidden.visibility = RoomVisibility::private_;
        ChatRoom thread = open;
        thread.id = QStringLiteral("thread");
        thread.parentRoomId = QStringLiteral("open");
        ChatRoom viewOnly = open;
        viewOnly.id = QStringLiteral("view");
        viewOnly.viewerAccessLevel = QStringLiteral("view");
        ChatRoom left = open;
        left.id = QStringLiteral("left");
        left.leftAt = Instant::fromSeconds(50);
        in.rooms = {open, other, hidden, thread, viewOnly, left};
    });
    MeetingRoomPicker picker(state(), QStringLiteral("Room"), QStringLiteral("New room"), QStringLiteral("w1"),
                             window.get());
    EXPECT_EQ(ids(picker), QStringList{"open"});
}

} // namespace
} // namespace tolvik
