#include "screens/meetings/meeting_details_panel.h"

#include "core/layout/linked_column_item_controls.h"

#include "meetings_screen_fixture.h"
#include "providers/chat/holder/chat_panes.h"
#include "providers/chat/rooms/room_side_items.h"
#include "support/wait_for_task.h"
#include "widgets/panels/panel_route.h"
#include "widgets/ui/controls/app_button.h"

#include <QLineEdit>

#include <algorithm>
#include <stdexcept>

namespace tolvik {
namespace {

class MeetingDetailsPanelTest : public MeetingsScreenTest
{
protected:
    MeetingDetailsPanel& panel(MeetingDetailsInputs inputs)
    {
        made = std::make_unique<MeetingDetailsPanel>(state(), std::move(inputs));
        made->setNotice([this](const QString& text, int) { notices.append(text); });
        return *made;
    }
    static bool shown(const QWidget* widget) { return widget->isVisibleTo(widget->parentWidget()); }
    std::unique_ptr<MeetingDetailsPanel> made;
};

TEST_F(MeetingDetailsPanelTest, AnEndedMeetingKeepsOnlyEditAndACancelledOneNothing)
{
    ScheduledCall meeting = meetingsTestMeeting("m1", at(8, 0));
    meeting.scheduledEndAt = at(9, 0); // an hour before now
    meeting.meetingLink = QStringLiteral("https://x/meet/abc");
    MeetingDetailsInputs inputs;
    inputs.meeting = meeting;
    inputs.currentUserId = QStringLiteral("me");
    set([](MeetingsTestInputs& in) { in.smartScheduling = true; });
    MeetingDetailsPanel& shownPanel = panel(inputs);
    EXPECT_FALSE(shown(shownPanel.joinButton()));
    EXPECT_FALSE(shown(shownPanel.copyButton()));
    EXPECT_FALSE(shown(shownPanel.rescheduleButton()));
    EXPECT_TRUE(shown(shownPanel.editButton()));
    EXPECT_FALSE(shown(shownPanel.inviteSection()));

    // The meetings state's copy wins: cancelled there, nothing is offered.
    ScheduledCall cancelled = meeting;
    cancelled.status = ScheduledCallStatus::cancelled;
    cancelled.scheduledEndAt = at(12, 0);
    meetings().setUpcoming({cancelled});
    EXPECT_FALSE(shown(shownPanel.joinButton()));
    EXPECT_FALSE(shown(shownPanel.editButton()));
    EXPECT_FALSE(shown(shownPanel.inviteSection()));
}

TEST_F(MeetingDetailsPanelTest, AViewerWhoIsNotTheOrganizerSeesNoRescheduleOrEdit)
{
    ScheduledCall meeting = meetingsTestMeeting("m1", at(14, 0));
    meeting.scheduledEndAt = at(15, 30);
    meeting.createdBy = QStringLiteral("ana");
    meeting.meetingLink = QStringLiteral("https://x/meet/abc");
    set([](MeetingsTestInputs& in) { in.smartScheduling = true; });
    MeetingDetailsInputs inputs;
    inputs.meeting = meeting;
    inputs.currentUserId = QStringLiteral("me");
    inputs.chatRoom = meetingsTestRoom("r1", "Design");
    inputs.participants = {meetingsTestPerson("ana", "Ana Lee")};
    MeetingDetailsPanel& shownPanel = panel(inputs);
    EXPECT_EQ(shownPanel.timeLineText(), QStringLiteral("Today, 2:00 PM – 3:30 PM · 90 min"));
    EXPECT_EQ(shownPanel.contextLineText(), QStringLiteral("Posted in Design · Scheduled by Ana Lee"));
    EXPECT_TRUE(shown(shownPanel.joinButton()));
    EXPECT_TRUE(shown(shownPanel.copyButton()));
    EXPECT_FALSE(shown(shownPanel.rescheduleButton()));
    EXPECT_FALSE(shown(shownPanel.editButton()));
}

TEST_F(MeetingDetailsPanelTest, FromAReminderWithoutARoomTheOrganizerIsNamedEvenWhenItIsTheViewer)
{
    ScheduledCall meeting = meetingsTestMeeting("m1", at(14, 0));
    meeting.createdBy = QStringLiteral("me");
    MeetingDetailsInputs inputs;
    inputs.meeting = meeting; // no room, no viewer id: as the reminder opens it
    inputs.participants = {meetingsTestPerson("me", "Mia Berg")};
    MeetingDetailsPanel& shownPanel = panel(inputs);
    EXPECT_EQ(shownPanel.contextLineText(), QStringLiteral("Scheduled by Mia Berg"));
    EXPECT_FALSE(shownPanel.contextLineText().contains(QStringLiteral("Posted in")));
}

TEST_F(MeetingDetailsPanelTest, JoinGoesThroughTheMeetingsJoinOnceAndOpensTheVideoCallInTheRoom)
{
    ScheduledCall meeting = meetingsTestMeeting("m1", at(10, 0));
    meeting.status = ScheduledCallStatus::started;
    meeting.meetingCode = QStringLiteral("abc-def");
    MeetingDetailsInputs inputs;
    inputs.meeting = meeting;
    inputs.chatRoom = meetingsTestRoom("r1", "Design");
    MeetingDetailsPanel& shownPanel = panel(inputs);
    QStringList joins;
    QList<CallStart> opened;
    ScheduledMeetingJoinPorts ports;
    ports.join = [&joins](QString id) -> QCoro::Task<CallSession> {
        joins.append(id);
        CallSession session;
        session.sessionId = QStringLiteral("s1");
        co_return session;
    };
    ports.openCallSurface = [&opened](CallStart call) { opened.append(std::move(call)); };
    shownPanel.setJoinPorts(ports);
    EXPECT_TRUE(shownPanel.liveDotLit());
    test::waitForTask(shownPanel.join());
    EXPECT_EQ(joins, QStringList{QStringLiteral("m1")});
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened.first().video);
    EXPECT_EQ(opened.first().room.id, QStringLiteral("r1"));
    EXPECT_EQ(opened.first().sessionId, QStringLiteral("s1"));
    EXPECT_FALSE(shownPanel.joining());

    // A failed join says so and leaves the button usable.
    ports.join = [](QString) -> QCoro::Task<CallSession> {
        throw std::runtime_error("Meeting is full");
        co_return CallSession{};
    };
    shownPanel.setJoinPorts(ports);
    shownPanel.setNotice({}); // the join's own bar message goes through the panel
    test::waitForTask(shownPanel.join());
    EXPECT_FALSE(shownPanel.joining());
    EXPECT_TRUE(shownPanel.joinButton()->interactionEnabled());
}

TEST_F(MeetingDetailsPanelTest, AnEmailInviteIsSentTrimmedAsTypedAndFailuresSaySo)
{
    MeetingDetailsInputs inputs;
    inputs.meeting = meetingsTestMeeting("m1", at(14, 0));
    MeetingDetailsPanel& shownPanel = panel(inputs);
    QStringList sent;
    bool fail = false;
    shownPanel.setEmailInvite([&sent, &fail](QString id, QString address) -> QCoro::Task<void> {
        if (fail)
            throw std::runtime_error("Guest invites are off");
        sent.append(id + QLatin1Char(' ') + address);
        co_return;
    });
    shownPanel.emailField()->setText(QStringLiteral("not an address"));
    EXPECT_FALSE(shownPanel.sendButton()->interactionEnabled());
    test::waitForTask(shownPanel.sendEmailInvite());
    EXPECT_TRUE(sent.isEmpty());

    shownPanel.emailField()->setText(QStringLiteral("  Guest@Example.COM "));
    EXPECT_TRUE(shownPanel.sendButton()->interactionEnabled());
    test::waitForTask(shownPanel.sendEmailInvite());
    EXPECT_EQ(sent, QStringList{QStringLiteral("m1 Guest@Example.COM")});
    EXPECT_TRUE(shownPanel.emailField()->text().isEmpty());
    EXPECT_EQ(notices.last(), QStringLiteral("Invite sent to Guest@Example.COM"));
    // The guest is listed as invited at once, though no meetings list holds this meeting.
    const auto listed = [&shownPanel](const QString& key) {
        const QList<MeetingAttendee> attendees = shownPanel.attendees();
        return std::any_of(attendees.begin(), attendees.end(), [&key](const MeetingAttendee& one) { return one.key == key; });
    };
    EXPECT_TRUE(listed(QStringLiteral("Guest@Example.COM")));
    auto* people = shownPanel.findChild<MeetingAttendeesList*>(QStringLiteral("meetingDetailsPeople"));
    ASSERT_NE(people, nullptr);
    EXPECT_NE(people->findChild<QWidget*>(QStringLiteral("attendee-email:Guest@Example.COM")), nullptr);

    fail = true;
    shownPanel.emailField()->setText(QStringLiteral("bo@example.com"));
    test::waitForTask(shownPanel.sendEmailInvite());
    EXPECT_EQ(notices.last(), QStringLiteral("Failed to send invite: Guest invites are off"));
    EXPECT_EQ(shownPanel.emailField()->text(), QStringLiteral("bo@example.com"));
    EXPECT_FALSE(listed(QStringLiteral("bo@example.com")));
    EXPECT_FALSE(shownPanel.sending());
}

TEST_F(MeetingDetailsPanelTest, InvitationStatesShowForTheOrganizerAndSpeakersBeyondTheAttendees)
{
    ScheduledCall meeting = meetingsTestMeeting("m1", at(14, 0));
    meeting.participants = {QStringLiteral("ana")};
    meeting.invitedEmails = {QStringLiteral("guest@x.io")};
    meeting.invites = QByteArray(R"([{"email":"guest@x.io","method":"request","status":"accepted"},)"
                                 R"({"email":"other@x.io","method":"share","status":"sent"}])");
    set([](MeetingsTestInputs& in) { in.smartScheduling = true; });
    MeetingDetailsInputs inputs;
    inputs.meeting = meeting;
    inputs.currentUserId = QStringLiteral("me");
    inputs.participants = {meetingsTestPerson("ana", "Ana Lee"), meetingsTestPerson("me", "Mia Berg")};
    inputs.speakers = QStringList{QStringLiteral("ana lee "), QStringLiteral("Speaker B"), QStringLiteral("Cleo")};
    MeetingDetailsPanel& shownPanel = panel(inputs);
    EXPECT_EQ(shownPanel.speakerRows(), (QStringList{QStringLiteral("Speaker B"), QStringLiteral("Cleo")}));
    EXPECT_EQ(shownPanel.peopleHeading(), QStringLiteral("People"));
    const QList<MeetingAttendee> expected{{QStringLiteral("me"), QStringLiteral("You"), QStringLiteral("Organizer")},
                                          {QStringLiteral("ana"), QStringLiteral("Ana Lee"), QString()},
                                          {QStringLiteral("guest@x.io"), QStringLiteral("guest@x.io"), QStringLiteral("Accepted")}};
    EXPECT_EQ(shownPanel.attendees(), expected);

    // The people section is the attendees list, given the meeting's people, its host, the viewer,
    // the organizer's invitation records and the speakers beyond the attendees.
    auto* list = shownPanel.findChild<MeetingAttendeesList*>(QStringLiteral("meetingDetailsPeople"));
    ASSERT_NE(list, nullptr);
    const MeetingAttendeesData& data = list->data();
    EXPECT_EQ(data.attendeeIds, QStringList{QStringLiteral("ana")});
    EXPECT_EQ(data.hostId, std::optional<QString>(QStringLiteral("me")));
    EXPECT_EQ(data.viewerId, std::optional<QString>(QStringLiteral("me")));
    EXPECT_EQ(data.title, QStringLiteral("People"));
    EXPECT_EQ(data.invitedEmails, QStringList{QStringLiteral("guest@x.io")});
    EXPECT_EQ(data.invites.keys(), QStringList{QStringLiteral("guest@x.io")}) << "only invitations asked of people";
    ASSERT_EQ(data.speakers.size(), 2);
    EXPECT_TRUE(data.speakers[0].unnamed);
    EXPECT_FALSE(data.speakers[1].unnamed);
    EXPECT_NE(list->findChild<QWidget*>(QStringLiteral("attendee-email:guest@x.io")), nullptr);
    EXPECT_NE(list->findChild<QWidget*>(QStringLiteral("attendee-speaker:Cleo")), nullptr);

    // Six attendees fold after five into "and 1 more member".
    ScheduledCall crowded = meeting;
    crowded.id = QStringLiteral("m2");
    crowded.participants = {QStringLiteral("a1"), QStringLiteral("a2"), QStringLiteral("a3"), QStringLiteral("a4"),
                            QStringLiteral("a5"), QStringLiteral("a6")};
    MeetingDetailsInputs more;
    more.meeting = crowded;
    more.currentUserId = QStringLiteral("me");
    MeetingDetailsPanel& crowdedPanel = panel(more);
    auto* folded = crowdedPanel.findChild<QLabel*>(QStringLiteral("attendees-more"));
    ASSERT_NE(folded, nullptr);
    EXPECT_EQ(folded->text(), QStringLiteral("and 1 more member"));
}

TEST_F(MeetingDetailsPanelTest, InsideALinkedColumnItemTheHeaderTakesTheItemsBackAndActions)
{
    MeetingDetailsInputs inputs;
    inputs.meeting = meetingsTestMeeting("m1", at(14, 0));
    int closed = 0, back = 0;
    inputs.onClose = [&closed] { ++closed; };
    MeetingDetailsPanel& shownPanel = panel(inputs);
    auto* close = shownPanel.findChild<AppInteraction*>(QStringLiteral("meeting-details-close"));
    ASSERT_NE(close, nullptr);
    close->activate();
    EXPECT_EQ(closed, 1);

    QWidget item;
    LinkedColumnItemControls controls;
    controls.onBack = [&back] { ++back; };
    controls.onOpenFull = [] {};
    LinkedColumnItemControls::set(&item, controls);
    shownPanel.setParent(&item);
    QCoreApplication::processEvents();
    const auto live = [&shownPanel](const char* name) {
        for (auto* control : shownPanel.findChildren<AppInteraction*>(QString::fromLatin1(name)))
            if (control->isVisibleTo(&shownPanel))
                return control;
        return static_cast<AppInteraction*>(nullptr);
    };
    EXPECT_EQ(live("meeting-details-close"), nullptr);
    ASSERT_NE(live("linked-column-back"), nullptr);
    EXPECT_NE(live("linked-column-open-full"), nullptr);
    live("linked-column-back")->activate();
    EXPECT_EQ(back, 1);

    shownPanel.setParent(nullptr);
    EXPECT_NE(live("meeting-details-close"), nullptr) << "out of the item its own close comes back";
    EXPECT_EQ(live("linked-column-back"), nullptr);
}

TEST_F(MeetingDetailsPanelTest, AMeetingNeitherHeldNorFetchableOpensNothing)
{
    state();
    MeetingDetailsOpening opening;
    opening.notice = [this](const QString& text, int) { notices.append(text); };
    test::waitForTask(openMeetingDetailsById(window.get(), state(), QStringLiteral("gone"), opening));
    EXPECT_EQ(notices, QStringList{QStringLiteral("Could not open the meeting")});
    EXPECT_EQ(state().read(meetingDetailsProvider).state(), std::nullopt);
    EXPECT_TRUE(PanelRoute::openRoutes(window.get()).isEmpty());
}

TEST_F(MeetingDetailsPanelTest, WideWindowsWithARoomDockTheDetailsAndClearTheNotepadNarrowOnesPushAPage)
{
    const ChatRoom room = meetingsTestRoom("r1", "Design");
    set([&room](MeetingsTestInputs& in) { in.selected = room; });
    const ScheduledCall meeting = meetingsTestMeeting("m1", at(14, 0));
    meetings().setUpcoming({meeting});
    MeetingNotepadEntry notes;
    notes.roomId = QStringLiteral("r1");
    state().read(meetingNotepadProvider).setState(notes);
    state().read(threadsDirectoryOpenProvider).setState(true);

    test::waitForTask(openMeetingDetailsById(window.get(), state(), QStringLiteral("m1")));
    const std::optional<MeetingDetailsEntry> docked = state().read(meetingDetailsProvider).state();
    ASSERT_TRUE(docked);
    EXPECT_EQ(docked->meeting.id, QStringLiteral("m1"));
    EXPECT_EQ(state().read(meetingNotepadProvider).state(), std::nullopt);
    EXPECT_FALSE(state().read(threadsDirectoryOpenProvider).state());
    EXPECT_TRUE(PanelRoute::openRoutes(window.get()).isEmpty());

    // Narrow: a page with the panel, closed by its own close control.
    state().read(meetingDetailsProvider).setState(std::nullopt);
    window->resize(600, 800);
    MeetingDetailsOpening asPage;
    auto opening = openMeetingDetailsById(window.get(), state(), QStringLiteral("m1"), asPage);
    const QList<PanelRoute*> routes = PanelRoute::openRoutes(window.get());
    ASSERT_EQ(routes.size(), 1);
    auto* page = routes.first()->findChild<MeetingDetailsPanel*>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->titleText(), QStringLiteral("Plan m1"));
    EXPECT_EQ(state().read(meetingDetailsProvider).state(), std::nullopt);
    auto* close = page->findChild<AppInteraction*>(QStringLiteral("meeting-details-close"));
    ASSERT_NE(close, nullptr);
    close->activate();
    test::waitForTask(std::move(opening));
}

} // namespace
} // namespace tolvik
