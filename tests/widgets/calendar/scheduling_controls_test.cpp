#include "widgets/calendar/calendar_card.h"
#include "widgets/calendar/duration_pills.h"
#include "widgets/calendar/guest_links_list.h"

#include "core/calendar/scheduling_labels.h"
#include "core/theme/theme_controller.h"
#include "models/calendar/availability_view.h"
#include "support/wait_for_task.h"
#include "utils/async/completer.h"
#include "utils/time/iso_time.h"
#include "widgets/calendar/best_time_row.h"
#include "widgets/calendar/slot_cell.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

Instant controlsLocal(int day, int hour, int minute = 0)
{
    return *instantFromDateTime(QDateTime(QDate(2030, 1, day), QTime(hour, minute)));
}

AvailabilityPerson controlsPerson(const char* key, AvailabilitySource source, const char* name = nullptr,
                                  bool organizer = false)
{
    AvailabilityPerson person;
    person.key = QString::fromLatin1(key);
    person.source = source;
    person.isOrganizer = organizer;
    if (name)
        person.name = QString::fromLatin1(name);
    return person;
}

// Two working days, 9:00-17:00 local, 60-minute meetings on 30-minute steps: the last slot starts
// at 16:00. Ada organises; Bo and Cy have calendars.
Availability controlsAnswer()
{
    Availability answer;
    answer.durationMinutes = 60;
    answer.slotMinutes = 30;
    answer.people = {controlsPerson("ada", AvailabilitySource::brisko, "Ada Lind", true),
                     controlsPerson("bo", AvailabilitySource::google, "Bo Berg"),
                     controlsPerson("cy", AvailabilitySource::brisko, "Cy Moss")};
    for (const int date : {7, 8}) {
        AvailabilityDay day;
        day.date = QStringLiteral("2030-01-0%1").arg(date);
        day.workStart = controlsLocal(date, 9);
        day.workEnd = controlsLocal(date, 17);
        for (Instant at = controlsLocal(date, 9); at <= controlsLocal(date, 16); at = at.plusMicros(30 * 60'000'000LL)) {
            AvailabilitySlot slot;
            slot.start = at;
            slot.end = at.plusMicros(60 * 60'000'000LL);
            slot.state = SlotState::open;
            day.slots.append(slot);
        }
        answer.days.append(day);
    }
    // Day one: 10:00 has Bo and Cy busy, 11:00 the organiser alone, 12:00 everyone but... the
    // organiser and two more; 9:00 is past.
    AvailabilityDay& first = answer.days[0];
    first.slots[0].past = true;
    first.slots[2].state = SlotState::partlyOpen;
    first.slots[2].busy = {"bo", "cy"};
    first.slots[4].state = SlotState::organizerBusy;
    first.slots[4].busy = {"ada"};
    first.slots[6].state = SlotState::organizerBusy;
    first.slots[6].busy = {"ada", "bo", "cy"};
    answer.best = {answer.days[1].slots[0]};
    return answer;
}

SlotCell* controlsCell(const CalendarCard& card, const char* date, int hour, int minute = 0)
{
    for (SlotCell* cell : card.cells()) {
        if (cell->objectName() == QStringLiteral("slot-cell:%1:%2").arg(QLatin1String(date)).arg(hour * 60 + minute))
            return cell;
    }
    return nullptr;
}

TEST(SchedulingCalendarCard, BeforeAnAnswerItShowsBarsOrTheErrorWithRetry)
{
    CalendarCard card;
    EXPECT_NE(card.findChild<QWidget*>(QStringLiteral("calendarCardLoading")), nullptr);
    CalendarCardInputs failed;
    failed.availability.reset();
    failed.error = QStringLiteral("Exception: down");
    card.setInputs(failed);
    EXPECT_EQ(card.findChild<QWidget*>(QStringLiteral("calendarCardLoading")), nullptr);
    EXPECT_TRUE(card.texts().contains(QStringLiteral("Couldn't read everyone's calendars.")));
    EXPECT_FALSE(card.texts().join(QLatin1Char(' ')).contains(QStringLiteral("down"))) << "the error text is not shown";
    QSignalSpy retried(&card, &CalendarCard::retry);
    card.findChild<AppInteraction*>(QStringLiteral("calendarCardRetry"))->activate();
    EXPECT_EQ(retried.size(), 1);

    // With an answer, a failed refresh keeps it on screen.
    failed.availability = controlsAnswer();
    card.setInputs(failed);
    EXPECT_TRUE(card.texts().contains(QStringLiteral("Couldn't refresh availability. Showing the last answer.")));
    EXPECT_FALSE(card.cells().isEmpty());
    failed.error.reset();
    failed.refreshing = true;
    card.setInputs(failed);
    EXPECT_TRUE(card.texts().contains(QStringLiteral("Checking calendars\u2026")));
}

TEST(SchedulingCalendarCard, TheLastStartsTooLateForTheLengthAndTheChosenSpanIsPainted)
{
    CalendarCard card;
    CalendarCardInputs inputs;
    inputs.availability = controlsAnswer();
    card.setInputs(inputs);
    for (const char* date : {"2030-01-07", "2030-01-08"}) {
        SlotCell* late = controlsCell(card, date, 16, 30);
        ASSERT_NE(late, nullptr) << date;
        EXPECT_EQ(late->tip(), QStringLiteral("Too late for this length"));
        EXPECT_FALSE(late->interactionEnabled());
        EXPECT_TRUE(late->paint().dashed);
    }
    // Choosing 16:00 of the second day paints it with its clock, and its 16:30, selected.
    inputs.selectedStart = controlsLocal(8, 16);
    card.setInputs(inputs);
    const CalendarSlotPaint selected = CalendarSlotPaint::of(currentTokens(), std::nullopt, true, false);
    EXPECT_EQ(controlsCell(card, "2030-01-08", 16)->paint(), selected);
    EXPECT_EQ(controlsCell(card, "2030-01-08", 16)->text(), shortClockLabel(controlsLocal(8, 16)));
    EXPECT_EQ(controlsCell(card, "2030-01-08", 16, 30)->paint(), selected);
    EXPECT_NE(controlsCell(card, "2030-01-07", 16, 30)->paint(), selected);
}

TEST(SchedulingCalendarCard, CellsCountTheBusyAndTellPastAndOrganiserTimes)
{
    CalendarCard card;
    CalendarCardInputs inputs;
    inputs.availability = controlsAnswer();
    card.setInputs(inputs);
    SlotCell* busy = controlsCell(card, "2030-01-07", 10);
    EXPECT_EQ(busy->text(), QStringLiteral("2 busy"));
    EXPECT_EQ(busy->tip(), QStringLiteral("Busy: Bo and Cy"));
    SlotCell* past = controlsCell(card, "2030-01-07", 9);
    EXPECT_FALSE(past->interactionEnabled());
    EXPECT_TRUE(past->paint().dashed);
    EXPECT_EQ(past->tip(), QStringLiteral("In the past"));
    EXPECT_TRUE(past->accessibleName().endsWith(QStringLiteral(", in the past")));
    EXPECT_EQ(controlsCell(card, "2030-01-07", 11)->tip(), QStringLiteral("You are busy"));
    EXPECT_EQ(controlsCell(card, "2030-01-07", 12)->tip(), QStringLiteral("You are busy \u00b7 also Bo and Cy"));

    // Inside the chosen span the busy cell shows no count.
    inputs.selectedStart = controlsLocal(7, 9, 30);
    card.setInputs(inputs);
    EXPECT_EQ(controlsCell(card, "2030-01-07", 10)->text(), QString());

    // Picking is told; without a pick action nothing is tappable.
    QSignalSpy picked(&card, &CalendarCard::picked);
    controlsCell(card, "2030-01-08", 10)->activate();
    ASSERT_EQ(picked.size(), 1);
    EXPECT_EQ(picked.at(0).at(0).value<AvailabilitySlot>().start, controlsLocal(8, 10));
    inputs.pickEnabled = false;
    card.setInputs(inputs);
    for (SlotCell* cell : card.cells())
        EXPECT_FALSE(cell->interactionEnabled());
    for (BestTimeRow* row : card.bestTimeRows())
        EXPECT_FALSE(row->interactionEnabled());
}

TEST(SchedulingCalendarCard, UnknownPeopleGetANoteAndALegendEntryUntilRemoved)
{
    Availability answer = controlsAnswer();
    answer.people.append(controlsPerson("guest", AvailabilitySource::none));
    CalendarCard card;
    CalendarCardInputs inputs;
    inputs.availability = answer;
    inputs.knownNames = {{QStringLiteral("guest"), QStringLiteral("Gus Guest")}};
    card.setInputs(inputs);
    EXPECT_TRUE(card.texts().contains(QStringLiteral("Unknown")));
    EXPECT_TRUE(card.texts().contains(QStringLiteral("Gus Guest has no connected calendar, so their availability is unknown.")));
    inputs.removed = {QStringLiteral("guest")};
    card.setInputs(inputs);
    EXPECT_FALSE(card.texts().contains(QStringLiteral("Unknown")));
    EXPECT_TRUE(card.texts().contains(QStringLiteral("Everyone free")));
}

TEST(SchedulingCalendarCard, WithoutWorkingDaysTheHeaderStaysAndTheArrowsWork)
{
    Availability answer = controlsAnswer();
    for (AvailabilityDay& day : answer.days)
        day.working = false;
    CalendarCard card;
    CalendarCardInputs inputs;
    inputs.availability = answer;
    card.setInputs(inputs);
    EXPECT_TRUE(card.texts().contains(QStringLiteral("No working days in this range.")));
    auto* range = card.findChild<QLabel*>(QStringLiteral("calendarCardRange"));
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(range->text(), QString());
    QSignalSpy next(&card, &CalendarCard::nextWeek);
    QSignalSpy back(&card, &CalendarCard::previousWeek);
    card.findChild<AppInteraction*>(QStringLiteral("calendarCardNext"))->activate();
    card.findChild<AppInteraction*>(QStringLiteral("calendarCardPrevious"))->activate();
    EXPECT_EQ(next.size(), 1);
    EXPECT_EQ(back.size(), 1);
}

TEST(SchedulingCalendarCard, TheDayLayoutFallsBackFromAStalePickedDay)
{
    CalendarCard card;
    CalendarCardInputs inputs;
    inputs.availability = controlsAnswer();
    inputs.layout = CalendarCardLayout::day;
    inputs.showBestTimes = false;
    card.setInputs(inputs);
    const auto shownDay = [&card] {
        for (CalendarDayTab* tab : card.dayTabs()) {
            if (tab->selected())
                return int(card.dayTabs().indexOf(tab));
        }
        return -1;
    };
    EXPECT_EQ(shownDay(), 1) << "the first best time's day";
    card.dayTabs().at(0)->activate();
    EXPECT_EQ(card.pickedDay(), QStringLiteral("2030-01-07"));
    EXPECT_EQ(shownDay(), 0);
    // The picked day gone from the answer: the day of the chosen start.
    Availability later = controlsAnswer();
    later.days.removeFirst();
    AvailabilityDay extra = later.days[0];
    extra.date = QStringLiteral("2030-01-09");
    extra.workStart = controlsLocal(9, 9);
    extra.workEnd = controlsLocal(9, 17);
    for (AvailabilitySlot& slot : extra.slots) {
        slot.start = slot.start.plusMicros(24 * 3600'000'000LL);
        slot.end = slot.end.plusMicros(24 * 3600'000'000LL);
    }
    later.days.append(extra);
    inputs.availability = later;
    inputs.selectedStart = extra.slots[1].start;
    card.setInputs(inputs);
    EXPECT_EQ(shownDay(), 1);
    SlotCell* chosen = controlsCell(card, "2030-01-09", 9, 30);
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->secondLine(), QStringLiteral("Selected"));
    EXPECT_EQ(controlsCell(card, "2030-01-09", 16, 30)->secondLine(), QStringLiteral("Too long"));
    // Then the first best slot's day, then the first day.
    inputs.selectedStart.reset();
    card.setInputs(inputs);
    EXPECT_EQ(shownDay(), 0) << "the best time (8 January) is the shown first day";
}

TEST(SchedulingDurationPills, SelectionFollowsTheLengthAndTheCustomPill)
{
    DurationPills pills;
    pills.setCustomOffered(true);
    pills.setValue(45);
    EXPECT_TRUE(pills.customPill()->selected());
    EXPECT_EQ(pills.customPill()->label(), QStringLiteral("45 min"));
    for (const int minutes : {30, 60, 90})
        EXPECT_FALSE(pills.pill(minutes)->selected());
    pills.setCustomOffered(false);
    EXPECT_FALSE(pills.customPill()->isVisibleTo(&pills));
    for (const int minutes : {30, 60, 90})
        EXPECT_FALSE(pills.pill(minutes)->selected());

    pills.setValue(60);
    EXPECT_TRUE(pills.pill(60)->selected());
    EXPECT_EQ(pills.pill(60)->label(), QStringLiteral("1 hr"));
    pills.setCompact(true);
    EXPECT_EQ(pills.pill(60)->label(), QStringLiteral("1h"));
    EXPECT_EQ(pills.pill(90)->label(), QStringLiteral("90m"));
    pills.setCustomOffered(true);
    EXPECT_EQ(pills.customPill()->label(), QStringLiteral("Custom"));
    EXPECT_TRUE(pills.customPill()->emphasised());

    QSignalSpy chosen(&pills, &DurationPills::chosen);
    pills.pill(60)->activate();
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen.at(0).at(0).toInt(), 60) << "the selected pill tells its length again";
}

// A refusal as the list's calls report one.
struct ControlsRefusal : std::runtime_error
{
    ControlsRefusal(QString code, QString message) : std::runtime_error("refused"), code(std::move(code)), text(std::move(message)) {}
    QString code;
    QString text;
};

struct ControlsLinks
{
    QList<GuestLinkState> links;
    GuestLinkChange answer;
    std::optional<ControlsRefusal> refusal;
    bool confirm = true;
    int loads = 0;
    QStringList sent;
    std::optional<Completer<GuestLinkChange>> held;

    GuestLinksCalls calls()
    {
        GuestLinksCalls calls;
        calls.load = [this](QString) -> QCoro::Task<QList<GuestLinkState>> {
            ++loads;
            // A copy: the task may move what it is given.
            co_return QList<GuestLinkState>(links);
        };
        const auto change = [this](const char* what) {
            return [this, what](QString, QString email) -> QCoro::Task<GuestLinkChange> {
                sent.append(QString::fromLatin1(what) + QLatin1Char(':') + email);
                if (held)
                    co_return co_await held->task();
                if (refusal)
                    throw *refusal;
                co_return GuestLinkChange(answer);
            };
        };
        calls.resend = change("resend");
        calls.revoke = change("revoke");
        calls.refusalOf = [](const std::exception& error) -> std::optional<std::pair<QString, QString>> {
            if (const auto* refused = dynamic_cast<const ControlsRefusal*>(&error))
                return std::pair{refused->code, refused->text};
            return std::nullopt;
        };
        calls.confirm = [this](QWidget*, QString, QString) -> QCoro::Task<bool> { co_return confirm; };
        return calls;
    }
};

TEST(SchedulingGuestLinks, StatusesOfferTheirActions)
{
    EXPECT_EQ(guestLinkStatusLabel(GuestLinkStatus::claimed), QStringLiteral("Opened"));
    EXPECT_EQ(guestLinkActions(GuestLinkStatus::claimed), QStringList{"revoke"});
    EXPECT_EQ(guestLinkActions(GuestLinkStatus::revoked), QStringList{"resend"});
    EXPECT_EQ(guestLinkActions(GuestLinkStatus::notSent), QStringList{"resend"});
    EXPECT_EQ(guestLinkActions(GuestLinkStatus::sent), (QStringList{"resend", "revoke"}));
    EXPECT_EQ(guestLinkActions(GuestLinkStatus::expired), (QStringList{"resend", "revoke"}));

    ControlsLinks backend;
    GuestLinksList list(backend.calls());
    list.setInputs(QStringLiteral("p1"), QStringLiteral("open|a"));
    ASSERT_TRUE(list.links());
    EXPECT_TRUE(list.links()->isEmpty());
    EXPECT_EQ(list.findChild<QWidget*>(QStringLiteral("guestLinksRetry")), nullptr) << "no guests shows nothing";
}

TEST(SchedulingGuestLinks, ActionsLeaveTheirNotesUnderTheRow)
{
    ControlsLinks backend;
    backend.links = {{QStringLiteral("ann@x.io"), GuestLinkStatus::claimed}, {QStringLiteral("bo@x.io"), GuestLinkStatus::sent}};
    GuestLinksList list(backend.calls());
    list.setInputs(QStringLiteral("p1"), QStringLiteral("open|a"));
    ASSERT_EQ(list.links()->size(), 2);

    // A revoked claimed link the server removed nobody for.
    backend.answer = GuestLinkChange{GuestLinkState{QStringLiteral("ann@x.io"), GuestLinkStatus::revoked}, std::nullopt, {}};
    test::waitForTask(list.choose(QStringLiteral("ann@x.io"), QStringLiteral("revoke")));
    EXPECT_EQ(list.note(QStringLiteral("ann@x.io")),
              (GuestLinkNote{false, QStringLiteral("Link revoked. A room admin can remove them from this conversation.")}));
    // Revoking a link that was only sent leaves no note.
    test::waitForTask(list.choose(QStringLiteral("bo@x.io"), QStringLiteral("revoke")));
    EXPECT_EQ(list.note(QStringLiteral("bo@x.io")), std::nullopt);
    // A resend the mail cannot deliver.
    backend.answer = GuestLinkChange{std::nullopt, GuestLinksSent{{}, {QStringLiteral("bo@x.io")}}, {}};
    test::waitForTask(list.choose(QStringLiteral("bo@x.io"), QStringLiteral("resend")));
    EXPECT_EQ(list.note(QStringLiteral("bo@x.io")), (GuestLinkNote{true, QStringLiteral("Couldn't email this address. Try again.")}));
    // A refused resend of an opened link.
    backend.refusal = ControlsRefusal(QStringLiteral("link_claimed"), QStringLiteral("Nope"));
    test::waitForTask(list.choose(QStringLiteral("ann@x.io"), QStringLiteral("resend")));
    EXPECT_EQ(list.note(QStringLiteral("ann@x.io")), (GuestLinkNote{true, QStringLiteral("Already opened. Revoke it first.")}));
    backend.refusal = ControlsRefusal(QStringLiteral("other"), QStringLiteral("Not your proposal"));
    test::waitForTask(list.choose(QStringLiteral("ann@x.io"), QStringLiteral("resend")));
    EXPECT_EQ(list.note(QStringLiteral("ann@x.io")), (GuestLinkNote{true, QStringLiteral("Not your proposal")}));

    // A cancelled confirmation sends nothing.
    const QStringList before = backend.sent;
    backend.confirm = false;
    test::waitForTask(list.choose(QStringLiteral("bo@x.io"), QStringLiteral("revoke")));
    EXPECT_EQ(backend.sent, before);
    EXPECT_EQ(backend.loads, 6) << "each action ended with a load";
}

TEST(SchedulingGuestLinks, APendingActionDisablesOnlyItsRowAndAKeyChangeReloads)
{
    ControlsLinks backend;
    backend.links = {{QStringLiteral("ann@x.io"), GuestLinkStatus::sent}, {QStringLiteral("bo@x.io"), GuestLinkStatus::sent}};
    GuestLinksList list(backend.calls());
    list.setInputs(QStringLiteral("p1"), QStringLiteral("open|a"));
    ASSERT_EQ(list.links()->size(), 2);
    backend.held.emplace();
    bool done = false;
    QCoro::Task<void> running = [](GuestLinksList& l, bool& finished) -> QCoro::Task<void> {
        co_await l.choose(QStringLiteral("ann@x.io"), QStringLiteral("resend"));
        finished = true;
    }(list, done);
    QCoreApplication::processEvents();
    EXPECT_EQ(list.pending(QStringLiteral("ann@x.io")), QStringLiteral("resend"));
    EXPECT_EQ(list.pending(QStringLiteral("bo@x.io")), std::nullopt);
    const auto menuOf = [&list](const char* email) {
        return list.findChild<QWidget*>(QStringLiteral("guest-link:") + QLatin1String(email))->findChild<AppInteraction*>(
            QStringLiteral("guestLinkMenu"));
    };
    EXPECT_FALSE(menuOf("ann@x.io")->interactionEnabled());
    EXPECT_TRUE(menuOf("bo@x.io")->interactionEnabled());
    backend.held->complete(GuestLinkChange{});
    test::waitForTask(std::move(running));
    EXPECT_TRUE(done);
    EXPECT_EQ(list.note(QStringLiteral("ann@x.io")), (GuestLinkNote{false, QStringLiteral("Link sent")}));
    ASSERT_EQ(list.links()->size(), 2);

    // A new refresh key reloads; the rows stay meanwhile.
    const int loads = backend.loads;
    list.setInputs(QStringLiteral("p1"), QStringLiteral("booked|a"));
    EXPECT_EQ(backend.loads, loads + 1);
    EXPECT_EQ(list.links()->size(), 2);
}

} // namespace
} // namespace tolvik
