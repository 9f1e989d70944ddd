#include "screens/meetings/instant_meeting_dialog.h"

#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/async/completer.h"
#include "utils/async/spawn.h"
#include "utils/time/iso_time.h"
#include "widgets/common/overlay_host.h"
#include "widgets/meetings/invitee_chip.h"
#include "widgets/panels/panel_route.h"
#include "widgets/meetings/start_meeting_options.h"
#include "widgets/sharing/person_row.h"
#include "widgets/panels/section_flow_layout.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/motion/app_spinner.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

namespace tolvik {
namespace {

User instantPerson(const char* id, const char* name)
{
    User user;
    user.id = QLatin1String(id);
    user.displayName = QLatin1String(name);
    user.email = QLatin1String(id) + QStringLiteral("@x.io");
    return user;
}

class InstantMeetingDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dialog.reset();
        rooms.clear();
        requests.clear();
        started.clear();
        refreshed = 0;
        selected.clear();
        calls.clear();
        notices.clear();
        rings.clear();
        InstantMeetingPorts ports;
        ports.clock = &clock;
        ports.search = [this](WorkspacePeopleSearch& search, const QString& query) {
            search.search(
                query,
                [this](QString text) -> QCoro::Task<QList<User>> {
                    if (holdSearch && !text.isEmpty())
                        co_return co_await heldSearch.task();
                    co_return text.isEmpty() ? QList<User>{} : found;
                },
                QStringLiteral("team"));
        };
        ports.userId = [] { return std::optional<QString>(QStringLiteral("u-me")); };
        ports.createRoom = [this](QString title, QStringList members) {
            rooms.append({title, members});
            return roomAnswer.task();
        };
        ports.createMeeting = [this](InstantMeetingRequest request) -> QCoro::Task<ScheduledCall> {
            requests.append(request);
            ScheduledCall meeting;
            meeting.id = QStringLiteral("m1");
            meeting.title = request.title;
            co_return meeting;
        };
        ports.startMeeting = [this](QString id) -> QCoro::Task<CallSession> {
            started.append(id);
            CallSession session;
            session.sessionId = QStringLiteral("s1");
            co_return session;
        };
        ports.refreshUpcoming = [this] { ++refreshed; };
        ports.selectChat = [this](QString roomId) { selected.append(roomId); };
        ports.openCall = [this](CallSession session, std::optional<QString> roomId, QString title) -> QCoro::Task<void> {
            calls.append({session.sessionId, roomId.value_or(QStringLiteral("-")) + QLatin1Char('/') + title});
            co_return;
        };
        ports.ringInvitees = [this](QString sessionId, QStringList invitees) -> QCoro::Task<void> {
            rings.append({sessionId, invitees});
            if (ringFails)
                throw std::runtime_error("ring refused");
            co_return;
        };
        ports.notice = [this](const QString& text) { notices.append(text); };
        kept = ports;
        dialog = std::make_unique<InstantMeetingDialog>(std::move(ports));
    }

    void type(const QString& text)
    {
        dialog->searchField()->setText(text);
        clock.advanceMs(1000);
    }

    test::FakeClock clock;
    QList<User> found;
    bool holdSearch = false;
    Completer<QList<User>> heldSearch;
    QList<QPair<QString, QStringList>> rooms;
    Completer<QString> roomAnswer;
    QList<InstantMeetingRequest> requests;
    QStringList started;
    int refreshed = 0;
    QStringList selected;
    QList<QPair<QString, QString>> calls;
    QStringList notices;
    QList<QPair<QString, QStringList>> rings;
    bool ringFails = false;
    std::unique_ptr<InstantMeetingDialog> dialog;
    InstantMeetingPorts kept;
};

// Shown as the app shows it: each chip grows the panel, so Start Meeting and Cancel are never
// clipped, and the panel shrinks back as chips go.
TEST_F(InstantMeetingDialogTest, ThePanelGrowsWithItsChipsSoItsButtonsStayInSight)
{
    QWidget window;
    window.resize(1000, 800);
    new OverlayHost(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto shown = InstantMeetingDialog::showWith(&window, kept);
    InstantMeetingDialog* opened = nullptr;
    ASSERT_TRUE(test::pumpUntil([&] {
        opened = window.findChild<InstantMeetingDialog*>();
        return opened && opened->isVisible();
    }));
    const auto wholeInSight = [](QWidget* widget) {
        return widget->isVisible() && widget->visibleRegion().boundingRect().size() == widget->size();
    };
    ASSERT_TRUE(test::pumpUntil([&] { return wholeInSight(opened->startButton()); }));
    const int before = opened->height();
    for (int i = 0; i < 6; ++i)
        opened->addInvitee(instantPerson(QStringLiteral("p%1").arg(i).toLatin1().constData(),
                                         QStringLiteral("Person number %1").arg(i).toLatin1().constData()));
    EXPECT_TRUE(test::pumpUntil([&] { return opened->height() > before && wholeInSight(opened->startButton()); }))
        << "the chips pushed Start Meeting out of the panel";
    EXPECT_TRUE(wholeInSight(opened->findChild<AppButton*>(QStringLiteral("instantMeetingCancel"))));
    for (PanelRoute* route : PanelRoute::openRoutes(&window))
        route->dismiss();
    test::waitForTask(std::move(shown));
}

TEST_F(InstantMeetingDialogTest, ABlankNameStartsAMeetingInAMinuteAndOpensTheOrganisersCall)
{
    for (const QString& name : {QString(), QStringLiteral("   ")}) {
        SetUp();
        dialog->titleField()->setText(name);
        QSignalSpy closed(dialog.get(), &InstantMeetingDialog::closeRequested);
        spawn(dialog->startMeeting(), "test start");
        ASSERT_EQ(requests.size(), 1);
        EXPECT_EQ(requests.first().title, QStringLiteral("Meeting"));
        EXPECT_FALSE(requests.first().roomId.has_value());
        EXPECT_EQ(requests.first().participants, QStringList{QStringLiteral("u-me")});
        EXPECT_EQ(requests.first().start, clock.now().plusMicros(60'000'000));
        EXPECT_TRUE(rooms.isEmpty());
        EXPECT_EQ(started, QStringList{QStringLiteral("m1")});
        EXPECT_EQ(refreshed, 1);
        EXPECT_EQ(closed.count(), 1);
        EXPECT_TRUE(selected.isEmpty());
        // The started meeting's call opens for the organiser instead of running unseen.
        ASSERT_EQ(calls.size(), 1);
        EXPECT_EQ(calls.first(), qMakePair(QStringLiteral("s1"), QStringLiteral("-/Meeting")));
        EXPECT_TRUE(rings.isEmpty());
    }
}

TEST_F(InstantMeetingDialogTest, PickedPeopleLeaveTheResultsAndComeBackWhenTheirChipGoes)
{
    found = {instantPerson("u-ada", "Ada"), instantPerson("u-noor", "Noor")};
    type(QStringLiteral("ad"));
    ASSERT_EQ(dialog->visibleResults().size(), 2);
    dialog->addInvitee(found.first());
    EXPECT_TRUE(dialog->searchField()->text().isEmpty());
    EXPECT_EQ(dialog->invitees().size(), 1);
    type(QStringLiteral("ad"));
    ASSERT_EQ(dialog->visibleResults().size(), 1);
    EXPECT_EQ(dialog->visibleResults().first().id, QStringLiteral("u-noor"));
    dialog->removeInvitee(QStringLiteral("u-ada"));
    EXPECT_EQ(dialog->visibleResults().size(), 2);
}

TEST_F(InstantMeetingDialogTest, TheFieldSpinsWhileSearchingAndATappedPersonRowBecomesAChip)
{
    holdSearch = true;
    type(QStringLiteral("ad"));
    EXPECT_TRUE(dialog->searchSpinner()->isVisibleTo(dialog.get()));
    heldSearch.complete({instantPerson("u-ada", "Ada"), instantPerson("u-noor", "Noor")});
    ASSERT_TRUE(test::pumpUntil([&] { return dialog->visibleResults().size() == 2; }));
    EXPECT_FALSE(dialog->searchSpinner()->isVisibleTo(dialog.get()));
    auto* row = dialog->findChild<PersonRow*>(QStringLiteral("instantMeetingPerson:u-ada"));
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->isTappable());
    row->activate();
    ASSERT_EQ(dialog->invitees().size(), 1);
    EXPECT_EQ(dialog->invitees().first().id, QStringLiteral("u-ada"));
    auto* chip = dialog->findChild<InviteeChip*>(QStringLiteral("instantMeetingChip:u-ada"));
    ASSERT_NE(chip, nullptr);
    EXPECT_NE(dynamic_cast<SectionFlowLayout*>(chip->parentWidget()->layout()), nullptr) << "chips wrap";
}

TEST_F(InstantMeetingDialogTest, WithInviteesAFailedRoomKeepsTheDialogAndItsFieldsAndWhileStartingBothButtonsWait)
{
    dialog->titleField()->setText(QStringLiteral("Standup"));
    dialog->addInvitee(instantPerson("u-ada", "Ada"));
    QSignalSpy closed(dialog.get(), &InstantMeetingDialog::closeRequested);
    spawn(dialog->startMeeting(), "test start");
    ASSERT_EQ(rooms.size(), 1);
    EXPECT_EQ(rooms.first().first, QStringLiteral("Standup"));
    EXPECT_EQ(rooms.first().second, QStringList{QStringLiteral("u-ada")});
    EXPECT_TRUE(dialog->starting());
    EXPECT_FALSE(dialog->startButton()->isEnabled());
    EXPECT_FALSE(dialog->cancelButton()->isEnabled());
    EXPECT_EQ(dialog->startButton()->label(), QStringLiteral("Starting..."));
    // A second press while starting does nothing.
    spawn(dialog->startMeeting(), "test start again");
    EXPECT_EQ(rooms.size(), 1);

    roomAnswer.fail(std::runtime_error("Failed to create chat room: offline"));
    EXPECT_EQ(notices, QStringList{QStringLiteral("Failed to start meeting: Failed to create chat room: offline")});
    EXPECT_EQ(closed.count(), 0);
    EXPECT_FALSE(dialog->starting());
    EXPECT_TRUE(dialog->startButton()->isEnabled());
    EXPECT_EQ(dialog->titleField()->text(), QStringLiteral("Standup"));
    EXPECT_EQ(dialog->invitees().size(), 1);
    EXPECT_TRUE(requests.isEmpty());

    roomAnswer = {};
    spawn(dialog->startMeeting(), "test start after failure");
    roomAnswer.complete(QStringLiteral("r-new"));
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.first().roomId, QStringLiteral("r-new"));
    EXPECT_EQ(requests.first().participants, (QStringList{QStringLiteral("u-me"), QStringLiteral("u-ada")}));
    EXPECT_EQ(selected, QStringList{QStringLiteral("r-new")});
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls.first().second, QStringLiteral("r-new/Standup"));
    // The invitees are rung into the meeting's call, not left to find it in the calendar.
    EXPECT_EQ(rings, (QList<QPair<QString, QStringList>>{{QStringLiteral("s1"), {QStringLiteral("u-ada")}}}));
}

// A ring that is refused does not undo the started meeting: the dialog closes, the call opens and
// no failure is told.
TEST_F(InstantMeetingDialogTest, ARefusedRingStillClosesTheDialogAndOpensTheCall)
{
    ringFails = true;
    dialog->addInvitee(instantPerson("u-ada", "Ada"));
    dialog->addInvitee(instantPerson("u-noor", "Noor"));
    QSignalSpy closed(dialog.get(), &InstantMeetingDialog::closeRequested);
    spawn(dialog->startMeeting(), "test start");
    roomAnswer.complete(QStringLiteral("r-new"));
    EXPECT_EQ(rings, (QList<QPair<QString, QStringList>>{
                         {QStringLiteral("s1"), {QStringLiteral("u-ada"), QStringLiteral("u-noor")}}}));
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(calls.size(), 1);
    EXPECT_TRUE(notices.isEmpty());
}

TEST(StartMeetingOptionsTest, InPersonIsAbsentWithoutCaptureAndInactiveWhileRecording)
{
    const auto titles = [](const StartMeetingOptions& options) {
        QStringList out;
        for (StartMeetingOption* option : options.options())
            out << option->title();
        return out;
    };
    StartMeetingOptions options;
    EXPECT_FALSE(options.inPersonShown());
    EXPECT_EQ(titles(options), QStringList{QStringLiteral("Online, now")});
    EXPECT_EQ(options.caption()->text(), QStringLiteral("This computer offers to record calls in other apps."));
    QSignalSpy online(&options, &StartMeetingOptions::onlineChosen);
    QSignalSpy inPerson(&options, &StartMeetingOptions::inPersonChosen);
    options.options().first()->activate();
    EXPECT_EQ(online.count(), 1);

    options.setCaptureAvailable(true);
    ASSERT_EQ(titles(options), (QStringList{QStringLiteral("Online, now"), QStringLiteral("In person")}));
    StartMeetingOption* choose = options.options().last();
    EXPECT_TRUE(choose->hasAction());
    EXPECT_EQ(choose->drawnOpacity(), 1.0);
    EXPECT_EQ(choose->subtitle(), QStringLiteral("Records the room on this device."));
    choose->activate();
    EXPECT_EQ(inPerson.count(), 1);

    // While a capture is live it stays listed, at half opacity, and does nothing.
    options.setRecording(true);
    ASSERT_EQ(titles(options).size(), 2);
    choose = options.options().last();
    EXPECT_FALSE(choose->hasAction());
    EXPECT_EQ(choose->drawnOpacity(), 0.5);
    EXPECT_EQ(choose->subtitle(), QStringLiteral("A meeting is being recorded."));
    choose->activate();
    EXPECT_EQ(inPerson.count(), 1);
}

} // namespace
} // namespace tolvik
