#include "screens/meetings/schedule_panel.h"
#include "core/calendar/scheduling_labels.h"

#include "core/calendar/calendar_days.h"
#include "core/calendar/meeting_proposal.h"
#include "utils/async/completer.h"

#include "providers/assistant/own_assistant.h"
#include "providers/teams/workspace_people_search.h"
#include "providers/state/state_container.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "widgets/calendar/calendar_card.h"
#include "widgets/calendar/duration_pills.h"
#include "widgets/common/overlay_host.h"
#include "widgets/meetings/add_invitee_field.h"
#include "widgets/panels/panel_route.h"
#include "widgets/ui/controls/app_button.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

class SchedulePanelWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        overlays = new OverlayHost(window.get());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    PanelRoute* topRoute() const
    {
        const QList<PanelRoute*> routes = PanelRoute::openRoutes(window.get());
        return routes.isEmpty() ? nullptr : routes.last();
    }
    static SchedulePanelRequest roomRequest()
    {
        SchedulePanelRequest request;
        request.roomId = QStringLiteral("r1");
        request.title = QStringLiteral("Launch");
        request.titleSeed = QStringLiteral("Launch");
        request.memberIds = {QStringLiteral("ana"), QStringLiteral("bo")};
        return request;
    }

    test::FakeClock clock;
    StateContainer state;
    std::unique_ptr<QWidget> window;
    OverlayHost* overlays = nullptr;
};

TEST_F(SchedulePanelWindowTest, NarrowWindowsGetTheBottomSheetAndWideOnesTheSideSheet)
{
    window->resize(767, 900);
    auto narrow = showSchedulePanel(window.get(), state, roomRequest());
    PanelRoute* route = topRoute();
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(route->presentation(), PanelPresentation::bottomSheet);
    auto* sheet = route->findChild<SchedulePanel*>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->presentation(), SchedulePanelPresentation::sheet);
    EXPECT_TRUE(sheet->phoneBody());
    EXPECT_FALSE(sheet->durationPills()->customPill()->isVisibleTo(sheet));
    EXPECT_EQ(sheet->titleField()->text(), QStringLiteral("Launch"));
    route->dismiss();
    test::waitForTask(std::move(narrow));

    window->resize(768, 900);
    auto wide = showSchedulePanel(window.get(), state, roomRequest());
    route = topRoute();
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(route->presentation(), PanelPresentation::sideSheet);
    clock.advanceMs(300);
    EXPECT_EQ(route->content()->width(), 420);
    auto* side = route->findChild<SchedulePanel*>();
    ASSERT_NE(side, nullptr);
    EXPECT_EQ(side->presentation(), SchedulePanelPresentation::side);
    EXPECT_FALSE(side->phoneBody());
    // Nobody has an availability answer yet.
    EXPECT_EQ(side->availabilityText(QStringLiteral("ana")), QStringLiteral("Checking calendar…"));
    route->dismiss();
    test::waitForTask(std::move(wide));
}

TEST_F(SchedulePanelWindowTest, TheDockedPanelTakesAddressesAndClosesThroughItsOwner)
{
    state.read(dockedSchedulePanelProvider).setState(roomRequest());
    std::unique_ptr<SchedulePanel> built(makeDockedSchedulePanel(state, roomRequest()));
    SchedulePanel* panel = built.get();
    EXPECT_EQ(panel->presentation(), SchedulePanelPresentation::docked);
    EXPECT_FALSE(panel->mainButton()->interactionEnabled()); // no slot picked yet

    QTest::keyClicks(panel->addField()->input(), QStringLiteral("Guest@X.io"));
    QTest::keyClick(panel->addField()->input(), Qt::Key_Return);
    EXPECT_EQ(panel->holder().state().invitees.last().key, QStringLiteral("guest@x.io"));
    EXPECT_EQ(panel->availabilityText(QStringLiteral("guest@x.io")), QStringLiteral("Guest"));

    auto* close = panel->findChild<AppButton*>(QStringLiteral("schedulePanelClose"));
    ASSERT_NE(close, nullptr);
    close->activate();
    EXPECT_EQ(state.read(dockedSchedulePanelProvider).state(), std::nullopt);
}

// A docked panel whose window narrowed moves into the side sheet as it is, at every width, and its
// Close then closes the sheet rather than a dock it has left.
TEST_F(SchedulePanelWindowTest, ADockedPanelMovedIntoTheSheetKeepsItsFormAndClosesWithTheSheet)
{
    for (const int width : {1100, 400}) {
        SCOPED_TRACE(width);
        window->resize(width, 800);
        QPointer<SchedulePanel> panel(makeDockedSchedulePanel(state, roomRequest()));
        QTest::keyClicks(panel->titleField(), QStringLiteral(" plan"));
        coverWithSchedulePanel(window.get(), panel);
        PanelRoute* route = topRoute();
        ASSERT_NE(route, nullptr);
        EXPECT_EQ(route->presentation(), PanelPresentation::sideSheet);
        EXPECT_EQ(PanelRoute::of(panel), route);
        EXPECT_TRUE(panel->isVisible());
        EXPECT_EQ(panel->titleField()->text(), QStringLiteral("Launch plan"));
        EXPECT_EQ(panel->holder().state().title, QStringLiteral("Launch plan"));

        // Whatever the room's dock shows now is not the panel's to close.
        state.read(dockedSchedulePanelProvider).setState(SchedulePanelRequest{QStringLiteral("other")});
        panel->findChild<AppButton*>(QStringLiteral("schedulePanelClose"))->activate();
        EXPECT_TRUE(route->isFinished());
        EXPECT_TRUE(state.read(dockedSchedulePanelProvider).state().has_value());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(panel) << "the sheet kept the panel it closed";
        state.read(dockedSchedulePanelProvider).setState(std::nullopt);
    }
}

// The organizer row names the signed-in user, never "You (you)" for someone with a name.
TEST_F(SchedulePanelWindowTest, TheOrganizerRowNamesTheSignedInUser)
{
    const auto organizerLine = [](const SchedulePanel& panel) {
        const QList<QWidget*> rows = panel.findChildren<QWidget*>(QStringLiteral("schedulePanelInvitee"));
        if (rows.isEmpty())
            return QString();
        for (const QLabel* label : rows.first()->findChildren<QLabel*>())
            if (label->text().endsWith(QStringLiteral(" (you)")))
                return label->text();
        return QString();
    };
    {
        StateContainer named(state, {signedInUserNameProvider.overrideWithValue(
                                         std::optional<QString>(QStringLiteral(" Ada Lovelace ")))});
        SchedulePanel panel(named, roomRequest(), SchedulePanelPresentation::docked);
        EXPECT_EQ(organizerLine(panel), QStringLiteral("Ada Lovelace (you)"));
    }
    StateContainer nameless(state, {signedInUserNameProvider.overrideWithValue(std::optional<QString>())});
    SchedulePanel panel(nameless, roomRequest(), SchedulePanelPresentation::docked);
    EXPECT_EQ(organizerLine(panel), QStringLiteral("You (you)"));
}

TEST_F(SchedulePanelWindowTest, TheAddFieldSearchesTheRosterAndAddsThePickedPerson)
{
    QStringList asked;
    SchedulePanel panel(state, roomRequest(), SchedulePanelPresentation::docked);
    panel.setPeopleSearch([&asked](WorkspacePeopleSearch& search, const QString& query) {
        asked.append(query);
        search.search(
            query,
            [](QString) -> QCoro::Task<QList<User>> {
                User cleo;
                cleo.id = QStringLiteral("cleo");
                cleo.displayName = QStringLiteral("Cleo Park");
                cleo.email = QStringLiteral("cleo@x.io");
                User bot;
                bot.id = QStringLiteral("bot");
                bot.displayName = QStringLiteral("Cleo Bot");
                bot.actorKind = QStringLiteral("agent");
                co_return QList<User>{cleo, bot};
            },
            QStringLiteral("scope"));
    });
    QTest::keyClicks(panel.addField()->input(), QStringLiteral("cl"));
    clock.advanceMs(WorkspacePeopleSearch::kDebounceMs);
    EXPECT_EQ(asked, (QStringList{QStringLiteral("c"), QStringLiteral("cl")}));
    const QList<AppInteraction*> rows = panel.addField()->findChildren<AppInteraction*>(QStringLiteral("addInviteeSuggestion"));
    ASSERT_EQ(rows.size(), 1); // the agent is left out
    EXPECT_EQ(rows.first()->accessibleName(), QStringLiteral("Cleo Park"));

    rows.first()->activate();
    EXPECT_EQ(panel.holder().state().invitees.last().userId, QStringLiteral("cleo"));
    EXPECT_TRUE(panel.addField()->input()->text().isEmpty());
    // Someone already on the list is not offered again.
    QTest::keyClicks(panel.addField()->input(), QStringLiteral("cl"));
    clock.advanceMs(WorkspacePeopleSearch::kDebounceMs);
    EXPECT_TRUE(panel.addField()->findChildren<AppInteraction*>(QStringLiteral("addInviteeSuggestion")).isEmpty());
    EXPECT_TRUE(panel.addField()->nobodyFoundShown());
}

TEST_F(SchedulePanelWindowTest, TheSearchWaitsForTwoCharactersAndNobodyFoundWaitsForTheAnswer)
{
    SchedulePanel panel(state, roomRequest(), SchedulePanelPresentation::docked);
    QStringList sent;
    QList<Completer<QList<User>>> answers;
    panel.setPeopleSearch([&](WorkspacePeopleSearch& search, const QString& query) {
        search.search(
            query,
            [&](QString text) -> QCoro::Task<QList<User>> {
                sent.append(text);
                answers.append(Completer<QList<User>>());
                co_return co_await answers.last().task();
            },
            QStringLiteral("scope"));
    });
    AddInviteeField* field = panel.addField();
    field->input()->setFocus();
    QTest::keyClicks(field->input(), QStringLiteral("z"));
    clock.advanceMs(WorkspacePeopleSearch::kDebounceMs);
    EXPECT_TRUE(sent.isEmpty()) << "one character asks nothing";
    EXPECT_FALSE(field->nobodyFoundShown());

    QTest::keyClicks(field->input(), QStringLiteral("q"));
    clock.advanceMs(WorkspacePeopleSearch::kDebounceMs);
    ASSERT_EQ(sent, QStringList{QStringLiteral("zq")});
    EXPECT_TRUE(field->searching());
    EXPECT_FALSE(field->nobodyFoundShown()) << "not while the search runs";
    answers.last().complete(QList<User>());
    EXPECT_FALSE(field->searching());
    EXPECT_TRUE(field->nobodyFoundShown());

    // Seven people found still show five lines.
    QTest::keyClicks(field->input(), QStringLiteral("x"));
    clock.advanceMs(WorkspacePeopleSearch::kDebounceMs);
    QList<User> seven;
    for (int i = 0; i < 7; ++i) {
        User user;
        user.id = QStringLiteral("p%1").arg(i);
        user.displayName = QStringLiteral("Zqx %1").arg(i);
        seven.append(user);
    }
    answers.last().complete(seven);
    EXPECT_EQ(field->findChildren<AppInteraction*>(QStringLiteral("addInviteeSuggestion")).size(), AddInviteeField::kShownSuggestions);

    // Back to one character: what was found is no longer offered.
    field->input()->setText(QStringLiteral("z"));
    clock.advanceMs(WorkspacePeopleSearch::kDebounceMs);
    EXPECT_TRUE(field->findChildren<AppInteraction*>(QStringLiteral("addInviteeSuggestion")).isEmpty());
    EXPECT_EQ(sent.size(), 2);
}

TEST_F(SchedulePanelWindowTest, TheFooterNamesWhatTheButtonDoesAndTheBookedBoxFollowsTheSend)
{
    SchedulePanel panel(state, roomRequest(), SchedulePanelPresentation::docked);
    EXPECT_EQ(panel.mainButton()->label(), QStringLiteral("Pick a time to schedule"));
    EXPECT_FALSE(panel.mainButton()->interactionEnabled());
    // No paging back before this week; one step forward offers it (the arrows show with an answer).
    CalendarCard* card = panel.calendarCard();
    EXPECT_FALSE(card->inputs().canGoBack);
    Q_EMIT card->nextWeek();
    ASSERT_TRUE(test::pumpUntil([&] { return card->inputs().canGoBack; }));
    EXPECT_EQ(panel.holder().weekOffset(), 1);
    Q_EMIT card->previousWeek();
    ASSERT_TRUE(test::pumpUntil([&] { return !card->inputs().canGoBack; }));
    EXPECT_EQ(panel.holder().weekOffset(), 0);
    auto* posted = panel.findChild<QWidget*>(QStringLiteral("schedulePanelPosted"));
    ASSERT_NE(posted, nullptr);
    EXPECT_EQ(qobject_cast<QLabel*>(posted)->text(), QStringLiteral("Posted in Launch · members invited"));

    QList<Completer<std::optional<ScheduledCall>>> sends;
    ScheduleBookingOps ops;
    ops.newLocalId = [] { return QStringLiteral("local-1"); };
    ops.schedule = [&](MeetingRequest) -> QCoro::Task<std::optional<ScheduledCall>> {
        sends.append(Completer<std::optional<ScheduledCall>>());
        co_return co_await sends.last().task();
    };
    ops.retrySchedule = [&](QString) -> QCoro::Task<std::optional<ScheduledCall>> {
        sends.append(Completer<std::optional<ScheduledCall>>());
        co_return co_await sends.last().task();
    };
    QStringList discarded;
    ops.discard = [&](QString id) { discarded.append(id); };
    panel.holder().setOps(ops);

    AvailabilitySlot slot;
    slot.start = addDays(startOfWeek(clock.now()), 1).plusMicros(10LL * 3'600'000'000);
    slot.end = slot.start.plusMicros(30LL * 60'000'000);
    slot.state = SlotState::open;
    panel.holder().pick(slot);
    const QString when = whenLabel(slot.start, slot.end);
    EXPECT_EQ(panel.mainButton()->label(), QStringLiteral("Schedule · ") + when);
    EXPECT_TRUE(panel.mainButton()->interactionEnabled());

    panel.mainButton()->activate();
    EXPECT_EQ(panel.bookedTitle(), QStringLiteral("Scheduled · ") + when);
    EXPECT_EQ(panel.bookedLine(), QStringLiteral("Sending the invites…"));
    EXPECT_FALSE(panel.mainButton()->isVisibleTo(&panel));
    sends.last().complete(std::nullopt);
    EXPECT_EQ(panel.bookedTitle(), QStringLiteral("Couldn't schedule ") + when);
    EXPECT_EQ(panel.bookedLine(), QStringLiteral("Nothing was sent. Try again, or discard it."));
    auto* retry = panel.findChild<AppButton*>(QStringLiteral("schedulePanelRetry"));
    auto* discard = panel.findChild<AppButton*>(QStringLiteral("schedulePanelDiscard"));
    ASSERT_TRUE(retry && discard);
    EXPECT_TRUE(retry->isVisibleTo(&panel));
    EXPECT_TRUE(discard->isVisibleTo(&panel));

    retry->activate();
    ScheduledCall made;
    made.id = QStringLiteral("m-1");
    sends.last().complete(made);
    // Two members seeded, plus the organiser.
    EXPECT_EQ(panel.bookedLine(), QStringLiteral("ICS invites emailed to all 3 attendees, you included. Posted in Launch."));
    EXPECT_FALSE(retry->isVisibleTo(&panel));
    EXPECT_TRUE(panel.findChild<AppButton*>(QStringLiteral("schedulePanelUndo"))->isVisibleTo(&panel));
}

TEST_F(SchedulePanelWindowTest, AnEditSavesOnlyRealChangesAndARetriedMoveKeepsItsTime)
{
    SchedulePanelRequest request = roomRequest();
    ScheduledCall meeting;
    meeting.id = QStringLiteral("m1");
    meeting.title = QStringLiteral("Review");
    meeting.scheduledStart = addDays(startOfWeek(clock.now()), 2).plusMicros(9LL * 3'600'000'000);
    meeting.scheduledEndAt = meeting.scheduledStart.plusMicros(30LL * 60'000'000);
    request.meeting = meeting;
    SchedulePanel panel(state, request, SchedulePanelPresentation::docked);
    auto* description = panel.findChild<QPlainTextEdit*>(QStringLiteral("schedule-panel-description"));
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(panel.mainButton()->label(), QStringLiteral("Pick a time to schedule"));
    description->setPlainText(QStringLiteral("Agenda"));
    EXPECT_EQ(panel.mainButton()->label(), QStringLiteral("Save"));
    EXPECT_TRUE(panel.mainButton()->interactionEnabled());
    description->setPlainText(QString());
    QTest::keyClick(panel.titleField(), Qt::Key_Backspace);
    EXPECT_EQ(panel.mainButton()->label(), QStringLiteral("Save")) << "a changed title";
    QTest::keyClicks(panel.titleField(), QStringLiteral("w"));
    EXPECT_FALSE(panel.mainButton()->interactionEnabled()) << "the old title typed back";

    QList<Completer<std::optional<ScheduledCall>>> sends;
    ScheduleBookingOps ops;
    ops.update = [&](QString, MeetingChange) -> QCoro::Task<std::optional<ScheduledCall>> {
        sends.append(Completer<std::optional<ScheduledCall>>());
        co_return co_await sends.last().task();
    };
    panel.holder().setOps(ops);
    AvailabilitySlot slot;
    slot.start = meeting.scheduledStart.plusMicros(3LL * 3'600'000'000);
    slot.end = slot.start.plusMicros(30LL * 60'000'000);
    slot.state = SlotState::open;
    panel.holder().pick(slot);
    const QString when = whenLabel(slot.start, slot.end);
    EXPECT_EQ(panel.mainButton()->label(), QStringLiteral("Move · ") + when);
    panel.mainButton()->activate();
    EXPECT_EQ(panel.bookedTitle(), QStringLiteral("Moved · ") + when);
    sends.last().complete(std::nullopt);
    EXPECT_EQ(panel.bookedTitle(), QStringLiteral("Couldn't move it to ") + when);
    panel.findChild<AppButton*>(QStringLiteral("schedulePanelRetry"))->activate();
    EXPECT_TRUE(panel.bookedTitle().isEmpty());
    EXPECT_EQ(panel.mainButton()->label(), QStringLiteral("Move · ") + when);
    EXPECT_EQ(sends.size(), 1) << "a failed edit is sent again from the form";
}

} // namespace
} // namespace tolvik
