#include "screens/meetings/schedule_meeting_dialog.h"

#include "meetings_screen_fixture.h"
#include "screens/meetings/meeting_list_row.h"
#include "screens/meetings/meeting_room_picker.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/time/iso_time.h"
#include "widgets/common/overlay_host.h"
#include "widgets/display/collapsible_section.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/settings/settings_row.h"
#include "widgets/ui/controls/app_button.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSignalSpy>

namespace tolvik {
namespace {

class ScheduleMeetingDialogTest : public MeetingsScreenTest
{
protected:
    ScheduleMeetingDialog& dialog(ScheduleDialogRequest request = {})
    {
        made = std::make_unique<ScheduleMeetingDialog>(state(), std::move(request));
        made->setNotice([this](const QString& text, int) { notices.append(text); });
        made->setPeopleSearch({});
        return *made;
    }
    // Scripts the people search: every query finds `found`.
    void findPeople(ScheduleMeetingDialog& shown, QList<User> found)
    {
        shown.setPeopleSearch([found](WorkspacePeopleSearch& search, const QString& query) {
            search.search(query, [found](QString) -> QCoro::Task<QList<User>> { co_return found; }, QStringLiteral("scope"));
        });
    }
    static User user(const char* id, const char* name, const char* email)
    {
        User person;
        person.id = QString::fromLatin1(id);
        person.displayName = QString::fromUtf8(name);
        person.email = QString::fromLatin1(email);
        return person;
    }
    QDateTime local(int hour, int minute) const { return toLocalDateTime(at(hour, minute)); }
    std::unique_ptr<ScheduleMeetingDialog> made;
};

TEST_F(ScheduleMeetingDialogTest, OpensAtTheNextHalfHourAndRefusesAStartInTheCurrentMinute)
{
    clock.setWallClock(at(10, 5).plusMillis(30'000)); // 10:05:30
    ScheduleMeetingDialog& shown = dialog();
    ASSERT_TRUE(shown.scheduledAt());
    EXPECT_EQ(*shown.scheduledAt(), local(10, 30));
    QSignalSpy finished(&shown, &ScheduleMeetingDialog::finished);

    shown.setDateTime(local(10, 5));
    EXPECT_FALSE(shown.schedule());
    EXPECT_EQ(notices, QStringList{QStringLiteral("Please select a future date and time")});
    EXPECT_TRUE(meetings().state().upcoming.isEmpty());
    EXPECT_EQ(finished.count(), 0);

    shown.setDateTime(local(10, 6));
    EXPECT_TRUE(shown.schedule());
    ASSERT_EQ(finished.count(), 1);
    EXPECT_TRUE(finished.first().first().toBool());
    // Handed over at once: the meeting shows in the list (it failed here, being signed out).
    ASSERT_EQ(meetings().state().upcoming.size(), 1);
    const ScheduledCall made = meetings().state().upcoming.first();
    EXPECT_EQ(made.scheduledStart, at(10, 6));
    EXPECT_EQ(made.title, QStringLiteral("Meeting"));
    EXPECT_EQ(made.createdBy, QStringLiteral("me"));
    EXPECT_EQ(notices.last(), QStringLiteral("Couldn't schedule that meeting - retry it from Upcoming in Calls"));
}

TEST_F(ScheduleMeetingDialogTest, TheTitleFollowsThePickedRoomUntilTypedAndTheGuestsSwitchResets)
{
    set([](MeetingsTestInputs& in) {
        ChatRoom design = meetingsTestRoom("r1", "Design", 200);
        design.hasExternalParticipants = true;
        in.rooms = {design, meetingsTestRoom("r2", "Sales", 100)};
        in.participants.insert(QStringLiteral("r1"), {meetingsTestPerson("me", "Mia"), meetingsTestPerson("g", "Gus", true)});
        in.participants.insert(QStringLiteral("r2"), {meetingsTestPerson("me", "Mia")});
    });
    ScheduleMeetingDialog& shown = dialog();
    ASSERT_NE(shown.roomPicker(), nullptr);
    EXPECT_FALSE(shown.guestsRow()->isVisibleTo(&shown));

    shown.chooseRoom(QStringLiteral("r1"));
    EXPECT_EQ(shown.titleField()->text(), QStringLiteral("Design"));
    EXPECT_EQ(shown.roomPicker()->triggerText(), QStringLiteral("Design"));
    EXPECT_TRUE(shown.guestsRow()->isVisibleTo(&shown));
    shown.setIncludeGuests(true);
    EXPECT_TRUE(shown.includeGuests());
    shown.chooseRoom(QStringLiteral("r2"));
    EXPECT_FALSE(shown.includeGuests());
    EXPECT_EQ(shown.titleField()->text(), QStringLiteral("Sales"));
    shown.chooseRoom(QStringLiteral("r1"));
    EXPECT_FALSE(shown.includeGuests());

    // "New meeting room" empties an untouched title, so saving uses "Meeting".
    shown.chooseRoom(std::nullopt);
    EXPECT_TRUE(shown.titleField()->text().isEmpty());
    EXPECT_FALSE(shown.guestsRow()->isVisibleTo(&shown));

    // A typed title stays through room changes.
    QTest::keyClicks(shown.titleField(), QStringLiteral("Roadmap"));
    shown.chooseRoom(QStringLiteral("r2"));
    EXPECT_EQ(shown.titleField()->text(), QStringLiteral("Roadmap"));
    shown.setDateTime(local(15, 0));
    ASSERT_TRUE(shown.schedule());
    ASSERT_EQ(meetings().state().upcoming.size(), 1);
    EXPECT_EQ(meetings().state().upcoming.first().title, QStringLiteral("Roadmap"));
    EXPECT_EQ(meetings().state().upcoming.first().chatRoomId, std::optional<QString>(QStringLiteral("r2")));
}

TEST_F(ScheduleMeetingDialogTest, AFixedRoomShowsItsLineAndAGuestViewerNeverSeesTheSwitch)
{
    set([](MeetingsTestInputs& in) {
        in.rooms = {meetingsTestRoom("r1", "design", 200)};
        in.participants.insert(QStringLiteral("r1"), {meetingsTestPerson("me", "Mia", true), meetingsTestPerson("a", "Ana")});
    });
    ScheduleDialogRequest request;
    request.roomId = QStringLiteral("r1");
    request.roomName = QStringLiteral("design");
    request.participantIds = QStringList{QStringLiteral("me"), QStringLiteral("a")};
    ScheduleMeetingDialog& shown = dialog(request);
    EXPECT_EQ(shown.roomPicker(), nullptr);
    EXPECT_EQ(shown.titleField()->text(), QStringLiteral("design"));
    EXPECT_EQ(shown.fixedRoomLine(), QStringLiteral("Posted in this chat · everyone invited"));
    EXPECT_FALSE(shown.guestsRow()->isVisibleTo(&shown));
    shown.titleField()->clear();
    shown.setDateTime(local(15, 0));
    ASSERT_TRUE(shown.schedule());
    const ScheduledCall made = meetings().state().upcoming.first();
    // An emptied title falls back to the fixed room's name; the room's members come along.
    EXPECT_EQ(made.title, QStringLiteral("design"));
    EXPECT_EQ(made.chatRoomId, std::optional<QString>(QStringLiteral("r1")));
    EXPECT_EQ(made.participants, (QStringList{QStringLiteral("me"), QStringLiteral("a")}));
}

TEST_F(ScheduleMeetingDialogTest, AddressesAreAddedOnceAndATypedOneIsInvitedOnSave)
{
    ScheduleMeetingDialog& shown = dialog();
    QLineEdit* field = shown.inviteField();
    field->setText(QStringLiteral("not an address"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(shown.invitedEmails().isEmpty());
    EXPECT_EQ(field->text(), QStringLiteral("not an address"));

    field->setText(QStringLiteral(" Guest@X.io "));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(shown.invitedEmails(), QStringList{QStringLiteral("guest@x.io")});
    EXPECT_TRUE(field->text().isEmpty());
    field->setText(QStringLiteral("guest@x.io"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(shown.invitedEmails(), QStringList{QStringLiteral("guest@x.io")});
    EXPECT_EQ(field->text(), QStringLiteral("guest@x.io"));

    // A valid new address left in the field is invited with the rest.
    field->setText(QStringLiteral("late@x.io"));
    shown.setDateTime(local(15, 0));
    ASSERT_TRUE(shown.schedule());
    EXPECT_EQ(meetings().state().upcoming.first().invitedEmails,
              (QStringList{QStringLiteral("guest@x.io"), QStringLiteral("late@x.io")}));
}

TEST_F(ScheduleMeetingDialogTest, TheRoomsMembersTheChosenPeopleAndTheViewerAreNeverOffered)
{
    ScheduleDialogRequest request;
    request.roomId = QStringLiteral("r1");
    request.roomName = QStringLiteral("Design");
    request.participantIds = QStringList{QStringLiteral("ana")};
    ScheduleMeetingDialog& shown = dialog(request);
    findPeople(shown, {user("ana", "Ana Lee", "ana@x.io"), user("bo", "Bo Berg", "bo@x.io"),
                       user("me", "Mia Berg", "mia@x.io"), user("cy", "Cy Berg", "cy@x.io")});
    const auto offeredIds = [&shown] {
        QStringList ids;
        for (const InviteSuggestion& suggestion : shown.suggestions()) {
            if (suggestion.kind == InviteSuggestion::Kind::person)
                ids.append(suggestion.person.userId);
        }
        return ids;
    };
    shown.inviteField()->setText(QStringLiteral("berg"));
    clock.advanceMs(WorkspacePeopleSearch::kDebounceMs);
    ASSERT_TRUE(test::pumpUntil([&] { return !offeredIds().isEmpty(); }));
    EXPECT_EQ(offeredIds(), (QStringList{QStringLiteral("bo"), QStringLiteral("cy")}));

    InvitePerson bo{QStringLiteral("bo"), QStringLiteral("Bo Berg"), std::nullopt, QStringLiteral("bo@x.io")};
    shown.addPerson(bo);
    EXPECT_TRUE(shown.inviteField()->text().isEmpty());
    shown.inviteField()->setText(QStringLiteral("berg"));
    clock.advanceMs(WorkspacePeopleSearch::kDebounceMs);
    ASSERT_TRUE(test::pumpUntil([&] { return !offeredIds().isEmpty(); }));
    EXPECT_EQ(offeredIds(), QStringList{QStringLiteral("cy")});

    // A member's address, found by the search, reads as a note rather than an e-mail row.
    shown.inviteField()->setText(QStringLiteral("ana@x.io"));
    clock.advanceMs(WorkspacePeopleSearch::kDebounceMs);
    ASSERT_TRUE(test::pumpUntil([&] {
        return !shown.suggestions().isEmpty() && shown.suggestions().last().kind != InviteSuggestion::Kind::email;
    }));
    EXPECT_EQ(shown.suggestions().last().kind, InviteSuggestion::Kind::note);

    shown.setDateTime(local(15, 0));
    ASSERT_TRUE(shown.schedule());
    EXPECT_EQ(meetings().state().upcoming.first().participants, (QStringList{QStringLiteral("ana"), QStringLiteral("bo")}));
    EXPECT_TRUE(meetings().state().upcoming.first().invitedEmails.isEmpty());
}

TEST_F(ScheduleMeetingDialogTest, TheSuggestionListTakesTheRoomThePanelOffers)
{
    ScheduleMeetingDialog& shown = dialog();
    shown.setOfferedHeight(100);
    EXPECT_EQ(shown.suggestionListHeight(), 86);
    shown.setOfferedHeight(200);
    EXPECT_EQ(shown.suggestionListHeight(), 138);
    shown.setOfferedHeight(1000);
    EXPECT_EQ(shown.suggestionListHeight(), 190);
}

} // namespace
} // namespace tolvik

namespace tolvik {
namespace {

TEST_F(ScheduleMeetingDialogTest, ThePickerOpensAtTheChosenTimeAndItsAnswerDropsSeconds)
{
    ScheduleMeetingDialog& shown = dialog();
    QDateTime openedAt;
    const QDateTime answer = local(16, 45).addSecs(20);
    shown.setDateTimePicker([&openedAt, answer](QWidget*, QDateTime from) -> QCoro::Task<std::optional<QDateTime>> {
        openedAt = from;
        co_return answer;
    });
    test::waitForTask(shown.pickDateTime());
    EXPECT_EQ(openedAt, local(10, 30));
    ASSERT_TRUE(shown.scheduledAt());
    EXPECT_EQ(*shown.scheduledAt(), local(16, 45));
    EXPECT_EQ(QString(shown.dateButton()->label()).replace(QChar(0x202F), QLatin1Char(' ')),
              QStringLiteral("Today · 4:45 PM"));

    // A dismissed picker changes nothing.
    shown.setDateTimePicker([](QWidget*, QDateTime) -> QCoro::Task<std::optional<QDateTime>> { co_return std::nullopt; });
    test::waitForTask(shown.pickDateTime());
    EXPECT_EQ(*shown.scheduledAt(), local(16, 45));
}

TEST_F(ScheduleMeetingDialogTest, OpenedLateInTheDayItProposesMidnightOfTheNextDay)
{
    clock.setWallClock(at(23, 45));
    ScheduleMeetingDialog& shown = dialog();
    ASSERT_TRUE(shown.scheduledAt());
    EXPECT_EQ(shown.scheduledAt()->date(), local(23, 45).date().addDays(1));
    EXPECT_EQ(shown.scheduledAt()->time(), QTime(0, 0));
    EXPECT_TRUE(shown.dateButton()->label().startsWith(QStringLiteral("Tomorrow"))) << shown.dateButton()->label().toStdString();
}

TEST_F(ScheduleMeetingDialogTest, SuggestionsOutliveABriefBlurButNotALongOneAndAClosedDialogStaysPut)
{
    ScheduleMeetingDialog& shown = dialog();
    findPeople(shown, {user("bo", "Bo Berg", "bo@x.io")});
    const auto focus = [&shown](QEvent::Type type) {
        QFocusEvent event(type, Qt::TabFocusReason);
        QCoreApplication::sendEvent(shown.inviteField(), &event);
    };
    focus(QEvent::FocusIn);
    shown.inviteField()->setText(QStringLiteral("berg"));
    clock.advanceMs(WorkspacePeopleSearch::kDebounceMs);
    ASSERT_TRUE(test::pumpUntil([&] { return shown.suggestionsShown(); }));

    // Back within 200 ms: still shown, and the first wait no longer counts.
    focus(QEvent::FocusOut);
    clock.advanceMs(150);
    EXPECT_TRUE(shown.suggestionsShown());
    focus(QEvent::FocusIn);
    clock.advanceMs(100);
    EXPECT_TRUE(shown.suggestionsShown());

    // Away for 200 ms: hidden.
    focus(QEvent::FocusOut);
    clock.advanceMs(199);
    EXPECT_TRUE(shown.suggestionsShown());
    clock.advanceMs(1);
    EXPECT_FALSE(shown.suggestionsShown());

    // Closed during the wait: the wait's end changes nothing.
    focus(QEvent::FocusIn);
    ASSERT_TRUE(shown.suggestionsShown());
    focus(QEvent::FocusOut);
    shown.leave();
    clock.advanceMs(1000);
    EXPECT_TRUE(shown.suggestionsShown());
}

TEST_F(ScheduleMeetingDialogTest, TheUpcomingListShowsTheRoomsMeetingsAndScrollsPast220Points)
{
    MeetingsState initial;
    for (int i = 0; i < 12; ++i)
        initial.upcoming.append(meetingsTestMeeting(QByteArray("m" + QByteArray::number(i)).constData(), at(11 + i / 4, (i % 4) * 15)));
    initial.upcoming.append(meetingsTestMeeting("elsewhere", at(12, 0), "r2"));
    state(initial);
    set([](MeetingsTestInputs& in) { in.rooms = {meetingsTestRoom("r1", "Design"), meetingsTestRoom("r2", "Ops")}; });

    ScheduleDialogRequest request;
    request.roomId = QStringLiteral("r1");
    request.roomName = QStringLiteral("Design");
    ScheduleMeetingDialog& shown = dialog(request);
    ScheduleDialogUpcoming* upcoming = shown.upcoming();
    ASSERT_FALSE(upcoming->isHidden());
    ASSERT_NE(upcoming->section(), nullptr);
    EXPECT_TRUE(upcoming->section()->isOpen());
    EXPECT_EQ(upcoming->section()->countText(), QStringLiteral("(12)"));
    ASSERT_EQ(upcoming->rows().size(), 12);
    EXPECT_EQ(upcoming->rows().first()->objectName(), QStringLiteral("dialog-meeting-m0"));
    EXPECT_EQ(upcoming->rowFor(QStringLiteral("elsewhere")), nullptr);
    EXPECT_EQ(upcoming->list()->objectName(), QStringLiteral("schedule-dialog-upcoming"));
    EXPECT_EQ(upcoming->list()->height(), ScheduleDialogUpcoming::kMaxListHeight);
    EXPECT_GT(upcoming->list()->widget()->sizeHint().height(), ScheduleDialogUpcoming::kMaxListHeight);

    // Leaving through a row closes the dialog first.
    QSignalSpy finished(&shown, &ScheduleMeetingDialog::finished);
    upcoming->rows().first()->openDetails();
    ASSERT_EQ(finished.count(), 1);
    EXPECT_FALSE(finished.first().first().toBool());

    // A room without meetings has no section at all.
    ScheduleDialogRequest quiet;
    quiet.roomId = QStringLiteral("r3");
    ScheduleMeetingDialog& empty = dialog(quiet);
    EXPECT_TRUE(empty.upcoming()->isHidden());
    EXPECT_EQ(empty.upcoming()->section(), nullptr);
}

// Shown as the app shows it, over a window: its room menu draws above the dialog and its scrim, a
// click in the menu picks rather than dismissing the dialog, and Escape closes the menu, then the dialog.
TEST_F(ScheduleMeetingDialogTest, ItsMenusDrawAboveItAndEscapeClosesIt)
{
    set([](MeetingsTestInputs& in) { in.rooms = {meetingsTestRoom("r1", "Design", 200), meetingsTestRoom("r2", "Sales", 100)}; });
    StateContainer& container = state();
    auto shown = showScheduleMeetingDialog(window.get(), container, {});
    ScheduleMeetingDialog* dialog = nullptr;
    ASSERT_TRUE(test::pumpUntil([&] {
        dialog = window->findChild<ScheduleMeetingDialog*>();
        return dialog && dialog->isVisible();
    }));
    ASSERT_NE(dialog->roomPicker(), nullptr);
    AnchoredMenu* menu = dialog->roomPicker()->menu();
    ASSERT_NE(menu, nullptr);
    menu->open();
    ASSERT_TRUE(test::pumpUntil([menu] { return menu->isOpen() && menu->panel() && menu->panel()->isVisible(); }));
    QWidget* panels = overlays->layerWidget(OverlayLayer::Panels);
    EXPECT_TRUE(panels->isAncestorOf(menu->panel())) << "in the dialog's layer, not under it";
    const QList<QWidget*> stacked = overlays->overlays(OverlayLayer::Panels);
    ASSERT_FALSE(stacked.isEmpty());
    EXPECT_EQ(stacked.last(), menu->panel()) << "on top of the dialog";
    EXPECT_EQ(QApplication::widgetAt(menu->panel()->mapToGlobal(menu->panel()->rect().center())) != nullptr
                  && menu->panel()->isAncestorOf(QApplication::widgetAt(menu->panel()->mapToGlobal(menu->panel()->rect().center()))),
              true)
        << "a click on the menu reaches the menu";

    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window.get(), Qt::Key_Escape);
    ASSERT_TRUE(test::pumpUntil([menu] { return !menu->isOpen(); }));
    EXPECT_TRUE(dialog->isVisible()) << "the first Escape closes only the menu";

    // Escape from the description closes the dialog too.
    QTest::keyClick(dialog->descriptionField(), Qt::Key_Escape);
    EXPECT_EQ(test::waitForTask(std::move(shown)), std::nullopt);
}

} // namespace
} // namespace tolvik
