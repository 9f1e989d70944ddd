// The calendar: "/calendar" from the rail, the sidebar's "Working hours" opening the calendar's
// settings with a click, week to month to agenda and back by keys, a drag down
// the grid drafts a meeting of that hour, its title typed, Ada invited and saved, and the saved
// meeting opened in the pane with the span dragged. Ada's own client, on a computer in New York,
// shows it in her calendar within 2 s at New York's time of that hour.
#include "tour_peer.h"

#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/tolvik_app.h"
#include "core/calendar/calendar_days.h"
#include "models/calendar/calendar_screen_rules.h"
#include "models/calendar/working_hours.h"
#include "providers/calendar/calendar_providers.h"
#include "providers/preferences/synced_preferences_notifier.h"
#include "providers/state/state_container.h"
#include "providers/teams/invite_follow.h"
#include "screens/calendar/calendar_pane.h"
#include "screens/calendar/calendar_screen.h"
#include "utils/time/clock.h"
#include "utils/time/iso_time.h"
#include "models/calendar/calendar_entry_labels.h"
#include "widgets/calendar/calendar_agenda_list.h"
#include "widgets/calendar/calendar_live_strip.h"
#include "widgets/calendar/calendar_month_grid.h"
#include "widgets/calendar/calendar_new_entry_form.h"
#include "widgets/calendar/calendar_time_grid.h"
#include "widgets/common/keyed_list.h"
#include "widgets/feature_layout/section_nav_sidebar.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"

#include <qcoro/qcorotimer.h>

#include <QAccessible>
#include <QApplication>
#include <QDateTime>
#include <QProcess>
#include <QScrollArea>
#include <QTimeZone>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <variant>

namespace {

tolvik::CalendarScreen* journeyCalendarScreen(QWidget* window)
{
    if (!window)
        return nullptr;
    for (tolvik::CalendarScreen* screen : window->findChildren<tolvik::CalendarScreen*>())
        if (screen->isVisible())
            return screen;
    return nullptr;
}

// A key as a person presses it: to whatever has the focus inside the calendar.
void journeyCalendarPress(tolvik::CalendarScreen* screen, Qt::Key key)
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus || !screen->isAncestorOf(focus))
        focus = screen;
    QTest::keyClick(focus, key);
}

void journeyCalendarClick(QWidget* widget, QPoint at)
{
    QTest::mouseMove(widget, at);
    QTest::mouseClick(widget, Qt::LeftButton, {}, at);
}

// A press, a few moves with the button held and a release, as a mouse drags.
void journeyCalendarDrag(QWidget* widget, QPoint from, QPoint to)
{
    const auto send = [widget](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    };
    QTest::mouseMove(widget, from);
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    for (int step = 1; step <= 4; ++step)
        send(QEvent::MouseMove, from + (to - from) * step / 4, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

// A month cell as assistive technology names it, so the journey finds days as a reader does.
bool journeyCalendarMonthNames(tolvik::CalendarMonthGrid* grid, const QString& day)
{
    QAccessibleInterface* node = grid ? QAccessible::queryAccessibleInterface(grid) : nullptr;
    if (!node)
        return false;
    for (int i = 0; i < node->childCount(); ++i)
        if (QAccessibleInterface* child = node->child(i); child && child->text(QAccessible::Name).startsWith(day))
            return true;
    return false;
}

// Where in the day area a tap lands on `target`'s half hour, clear of any entry; scrolled into view.
std::optional<QPoint> journeyCalendarPointFor(tolvik::CalendarTimeGrid* grid, tolvik::Instant target)
{
    QWidget* area = grid->dayArea();
    for (int x = 4; x < area->width(); x += 8)
        for (int y = 2; y < area->height(); y += 4) {
            const QPoint point(x, y + 12);
            if (grid->timeAt(QPointF(x, y)) != target || grid->timeAt(QPointF(point)) != target)
                continue;
            bool clear = true;
            for (const tolvik::CalendarGridBlock& block : grid->blocks())
                clear = clear && !block.rect.adjusted(-6, -6, 6, 6).contains(point);
            if (!clear)
                continue;
            grid->scrollArea()->ensureVisible(point.x(), point.y(), 0, 80);
            return point;
        }
    return std::nullopt;
}

// The first free hour from two hours ahead in the shown days, with where to tap for it.
std::optional<std::pair<tolvik::Instant, QPoint>> journeyCalendarFreeHour(tolvik::CalendarTimeGrid* grid, tolvik::Instant now)
{
    const tolvik::Instant earliest = now.plusMicros(2LL * 3'600'000'000LL);
    for (const tolvik::Instant day : grid->inputs().days)
        for (int hour = 8; hour <= 21; ++hour) {
            const tolvik::Instant at = day.plusMicros(qint64(hour) * 3'600'000'000LL);
            if (at < earliest)
                continue;
            if (const std::optional<QPoint> point = journeyCalendarPointFor(grid, at))
                return std::make_pair(at, *point);
        }
    return std::nullopt;
}

// A sidebar entry on show, as a person finds it by its label.
tolvik::SidebarButton* journeyCalendarSidebarEntry(QWidget* window, const QString& label)
{
    for (tolvik::SidebarButton* entry : window->findChildren<tolvik::SidebarButton*>())
        if (entry->isVisible() && entry->config().label == label)
            return entry;
    return nullptr;
}

// The sidebar's switch of a layer, as a person finds it by its label.
tolvik::CalendarLayerRow* journeyCalendarLayerRow(QWidget* window, const QString& label)
{
    for (tolvik::CalendarLayerRow* row : window->findChildren<tolvik::CalendarLayerRow*>())
        if (row->isVisible() && row->accessibleName() == label)
            return row;
    return nullptr;
}

constexpr auto kCalendarPeerEmail = "ada@tolvik.local";
constexpr auto kCalendarPeerZone = "America/New_York";

} // namespace

QCoro::Task<bool> journeyCalendar(TourContext& context)
{
    const QString journey = QStringLiteral("calendar");
    tolvik::TolvikApp* root = tourRootView(context);
    QPointer<QWidget> window = context.application->mainWindow();
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    if (!root || !window || !state)
        co_return tourFail(context, journey, QStringLiteral("calendar"), QStringLiteral("no main window"));
    if (!context.workspaceId.isEmpty()) {
        auto activate = tolvik::activateWorkspace(*state, context.workspaceId);
        co_await std::move(activate);
    }
    tourPrint(QStringLiteral("   opened /calendar ") + tourOpen(*root, QStringLiteral("/calendar")));
    tourRestPointer();
    auto shown = tourCaptureWhen(
        context, journey, QStringLiteral("calendar-week"),
        [window, state] {
            auto* screen = journeyCalendarScreen(window);
            if (!screen || screen->body() != screen->timeGrid())
                return false;
            const tolvik::CalendarState& calendar = state->read(tolvik::calendarProvider).state();
            return calendar.activeKey && calendar.ranges.contains(*calendar.activeKey)
                && !calendar.ranges.value(*calendar.activeKey).loading;
        },
        QStringLiteral("the calendar's week did not show"));
    if (!co_await std::move(shown))
        co_return false;
    tolvik::CalendarScreen* screen = journeyCalendarScreen(window);
    // A second run starts where a first one left the views: on the week, nothing open.
    screen->closePane();

    // The sidebar's "Working hours" (a sidebar of 768 points and more): the summary is its second
    // line, the entry ends inside the column, and a click opens the calendar's settings in the pane.
    if (window->width() >= 768) {
        tolvik::SidebarButton* hours = journeyCalendarSidebarEntry(window, QStringLiteral("Working hours"));
        if (!hours)
            co_return tourFail(context, journey, QStringLiteral("calendar-working-hours-entry"),
                               QStringLiteral("the sidebar shows no \"Working hours\""));
        const QString summary = tolvik::workingHoursSummary(
            state->read(tolvik::syncedPreferencesProvider).read(tolvik::workingHoursPreference()));
        if (hours->config().subtitle.value_or(QString()) != summary)
            co_return tourFail(context, journey, QStringLiteral("calendar-working-hours-entry"),
                               QStringLiteral("\"Working hours\" reads \"%1\" under it, not \"%2\"")
                                   .arg(hours->config().subtitle.value_or(QString()), summary));
        QWidget* column = hours->parentWidget();
        for (QWidget* up = hours->parentWidget(); up; up = up->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(up)) {
                area->ensureWidgetVisible(hours); // scrolled to, as a person would
                column = area->viewport();
                break;
            }
        const QRect inColumn(hours->mapTo(column, QPoint(0, 0)), hours->size());
        if (inColumn.left() < 0 || inColumn.right() > column->rect().right())
            co_return tourFail(context, journey, QStringLiteral("calendar-working-hours-entry"),
                               QStringLiteral("\"Working hours\" runs past its column (%1 to %2 of %3)")
                                   .arg(inColumn.left())
                                   .arg(inColumn.right())
                                   .arg(column->width()));
        QTest::mouseClick(hours, Qt::LeftButton, {}, hours->rect().center());
        tourRestPointer();
        auto settings = tourCaptureWhen(
            context, journey, QStringLiteral("calendar-working-hours-entry"),
            [state] { return state->read(tolvik::calendarSettingsOpenProvider).state(); },
            QStringLiteral("a click on \"Working hours\" did not open the calendar's settings"));
        if (!co_await std::move(settings))
            co_return false;
        screen = journeyCalendarScreen(window);
        screen->closePane();
    }
    screen->setFocus(Qt::MouseFocusReason);

    // M: the month, whose cells name their days.
    journeyCalendarPress(screen, Qt::Key_M);
    const QString today = tolvik::calendarDayCellLabel(state->read(tolvik::calendarAnchorProvider).state());
    auto month = tourCaptureWhen(
        context, journey, QStringLiteral("calendar-month"),
        [window, today] {
            auto* shownScreen = journeyCalendarScreen(window);
            return shownScreen && shownScreen->body() == shownScreen->monthGrid()
                && journeyCalendarMonthNames(shownScreen->monthGrid(), today);
        },
        QStringLiteral("M did not show the month with its days named"));
    if (!co_await std::move(month))
        co_return false;
    // A: the agenda.
    journeyCalendarPress(screen, Qt::Key_A);
    auto agenda = tourCaptureWhen(
        context, journey, QStringLiteral("calendar-agenda"),
        [window] {
            auto* shownScreen = journeyCalendarScreen(window);
            return shownScreen && shownScreen->body() == static_cast<QWidget*>(shownScreen->agenda());
        },
        QStringLiteral("A did not show the agenda"));
    if (!co_await std::move(agenda))
        co_return false;
    // It opens at today (or the first day after it that holds anything), not scrolled past it.
    {
        tolvik::CalendarAgendaList* list = journeyCalendarScreen(window)->agenda();
        const QString anchorDay = tolvik::dayKey(state->read(tolvik::calendarAnchorProvider).state());
        const QStringList visible = list->list()->visibleKeys();
        QString firstSection;
        for (const QString& key : list->rowKeys())
            if (key.startsWith(QStringLiteral("section:")) && key.mid(8) >= anchorDay) {
                firstSection = key;
                break;
            }
        if (!firstSection.isEmpty() && (visible.isEmpty() || visible.first() != firstSection))
            co_return tourFail(context, journey, QStringLiteral("calendar-agenda"),
                               QStringLiteral("the agenda opened at %1, not at %2").arg(visible.value(0), firstSection));
    }
    // W: back to the week, then T for today's.
    journeyCalendarPress(screen, Qt::Key_W);
    journeyCalendarPress(screen, Qt::Key_T);
    auto week = tourWaitUntil([window] {
        auto* shownScreen = journeyCalendarScreen(window);
        return shownScreen && shownScreen->body() == shownScreen->timeGrid() && !shownScreen->timeGrid()->inputs().days.isEmpty();
    }, 10000);
    if (!co_await std::move(week))
        co_return tourFail(context, journey, QStringLiteral("calendar-week-again"), QStringLiteral("W did not bring the week back"));

    // The demo's due tasks fill the grid's days: their layer goes off in the sidebar for the tap,
    // and comes back at the end.
    const auto dueLayerOn = [state] {
        return state->read(tolvik::calendarLayersProvider).state().value(tolvik::CalendarLayer::due, true);
    };
    const bool dueWasOn = dueLayerOn();
    if (dueWasOn) {
        tolvik::CalendarLayerRow* row = journeyCalendarLayerRow(window, tolvik::calendarLayerLabel(tolvik::CalendarLayer::due));
        if (!row)
            co_return tourFail(context, journey, QStringLiteral("calendar-layers"), QStringLiteral("the sidebar has no Due tasks switch"));
        journeyCalendarClick(row, QPoint(row->width() / 2, row->height() / 2));
        auto off = tourWaitUntil([dueLayerOn] { return !dueLayerOn(); }, 10000);
        if (!co_await std::move(off))
            co_return tourFail(context, journey, QStringLiteral("calendar-layers"), QStringLiteral("Due tasks did not switch off"));
        // The grid drops the due tasks' blocks before a free hour is looked for between them.
        auto cleared = tourWaitUntil(
            [window] {
                auto* shownScreen = journeyCalendarScreen(window);
                const QList<tolvik::CalendarGridBlock> blocks = shownScreen ? shownScreen->timeGrid()->blocks() : QList<tolvik::CalendarGridBlock>{};
                return shownScreen && std::none_of(blocks.begin(), blocks.end(), [](const tolvik::CalendarGridBlock& block) {
                           return std::holds_alternative<tolvik::CalendarDueItem>(block.item);
                       });
            },
            kTourShowCapMs);
        if (!co_await std::move(cleared))
            co_return tourFail(context, journey, QStringLiteral("calendar-layers"),
                               QStringLiteral("the grid still shows due tasks with their layer off"));
    }
    // A drag down a free hour ahead drafts a meeting of that hour (next week's, when this one is full).
    const tolvik::Instant now = tolvik::calendarClock(*state).now();
    const QString name = QStringLiteral("Weekly sync ") + QString::number(now.seconds() % 100000);
    // Ada watches her calendar for it from New York meanwhile.
    TourPeer peer;
    peer.timeZone = QString::fromLatin1(kCalendarPeerZone);
    if (!peer.start(context, journey, QStringLiteral("peer"), QString::fromLatin1(kCalendarPeerEmail),
                    {QStringLiteral("--peer-watch"), QStringLiteral("calendar"), QStringLiteral("--peer-watch-arg"), name,
                     QStringLiteral("--peer-route"), QStringLiteral("/calendar")}))
        co_return false;
    std::optional<std::pair<tolvik::Instant, QPoint>> free = journeyCalendarFreeHour(screen->timeGrid(), now);
    if (!free) {
        journeyCalendarPress(screen, Qt::Key_K);
        auto stepped = tourWaitUntil([window, now] {
            auto* shownScreen = journeyCalendarScreen(window);
            return shownScreen && !shownScreen->timeGrid()->inputs().days.isEmpty()
                && shownScreen->timeGrid()->inputs().days.first() > now;
        }, 10000);
        co_await std::move(stepped);
        // The next week laid out: a free hour shows on it.
        auto found = tourWaitUntil(
            [&free, screen, now] {
                free = journeyCalendarFreeHour(screen->timeGrid(), now);
                return free.has_value();
            },
            kTourShowCapMs);
        co_await std::move(found);
    }
    if (!free)
        co_return tourFail(context, journey, QStringLiteral("calendar-draft"), QStringLiteral("the grid has no free hour to drag over"));
    const tolvik::Instant target = free->first;
    const tolvik::Instant targetEnd = target.plusMicros(3'600'000'000LL);
    // From the hour's first half down into its second: the span is the whole hour.
    journeyCalendarDrag(screen->timeGrid()->dayArea(), free->second,
                        free->second + QPoint(0, int(tolvik::calendarGrid::kHourHeight / 2)));
    auto drafted = tourCaptureWhen(
        context, journey, QStringLiteral("calendar-draft"),
        [window, state, target, targetEnd] {
            auto* shownScreen = journeyCalendarScreen(window);
            const auto draft = state->read(tolvik::calendarDraftProvider).state();
            return shownScreen && shownScreen->pane() && shownScreen->pane()->form() && draft && draft->start == target
                && draft->end == targetEnd;
        },
        QStringLiteral("a drag on the grid did not draft a meeting of the hour dragged over in the pane"));
    if (!co_await std::move(drafted))
        co_return false;

    // The title typed into its field: letters stay in it, whatever the calendar's keys are.
    tolvik::CalendarNewEntryForm* form = screen->pane()->form();
    QWidget* title = form->titleField()->editor();
    journeyCalendarClick(title, QPoint(12, title->height() / 2));
    for (const QChar c : name) {
        if (QWidget* focus = QApplication::focusWidget())
            QTest::keyClick(focus, c.toLatin1());
        co_await QCoro::sleepFor(std::chrono::milliseconds(15));
    }
    auto typed = tourWaitUntil([state, name, target] {
        const auto draft = state->read(tolvik::calendarDraftProvider).state();
        return draft && draft->title == name && draft->start == target;
    }, 10000);
    if (!co_await std::move(typed))
        co_return tourFail(context, journey, QStringLiteral("calendar-draft-typed"),
                           QStringLiteral("the typed title did not reach the draft (or a letter moved the calendar)"));
    // Ada is invited through the people field, as a person finds her.
    tolvik::CalendarPeopleField* people = screen->pane()->form()->peopleField();
    QWidget* search = people->searchField();
    journeyCalendarClick(search, QPoint(12, search->height() / 2));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Ada"));
    tolvik::AppButton* suggestion = nullptr;
    auto suggested = tourWaitUntil([people, &suggestion] {
        for (tolvik::AppButton* row : people->suggestionRows())
            if (row->isVisible() && row->accessibleName().contains(QStringLiteral("Ada Lind")))
                suggestion = row;
        return suggestion != nullptr;
    }, 10000);
    if (!co_await std::move(suggested))
        co_return tourFail(context, journey, QStringLiteral("calendar-draft-people"),
                           QStringLiteral("searching the people field for Ada suggested no Ada Lind"));
    journeyCalendarClick(suggestion, suggestion->rect().center());
    auto invited = tourWaitUntil([state] {
        const auto draft = state->read(tolvik::calendarDraftProvider).state();
        return draft && draft->people.size() == 1;
    }, 10000);
    if (!co_await std::move(invited))
        co_return tourFail(context, journey, QStringLiteral("calendar-draft-people"), QStringLiteral("Ada did not join the draft"));

    TourPeer* reading = &peer;
    QProcess* process = peer.process.get();
    auto up = tourWaitUntil([reading, process] { return reading->ready || process->state() == QProcess::NotRunning; }, 90000);
    co_await std::move(up);
    if (!peer.ready)
        co_return tourFail(context, journey, QStringLiteral("calendar-peer-not-ready"),
                           QStringLiteral("Ada's client was not ready; its last words:\n") + peer.tail());
    QWidget* save = screen->pane()->form()->saveButton();
    auto seenByAda = tourPeerSeesChange(context, peer, journey, [save] {
        journeyCalendarClick(save, QPoint(save->width() / 2, save->height() / 2));
    });
    if (!co_await std::move(seenByAda))
        co_return tourFail(context, journey, QStringLiteral("calendar-peer"),
                           QStringLiteral("Ada's calendar did not show the new meeting within 2 s"));
    // At New York's time of the hour dragged.
    const QTimeZone newYork{QByteArray(kCalendarPeerZone)};
    const QString there = QDateTime::fromMSecsSinceEpoch(target.millis(), newYork).toString(QStringLiteral("yyyy-MM-dd HH:mm"))
                          + u'-' + QDateTime::fromMSecsSinceEpoch(targetEnd.millis(), newYork).toString(QStringLiteral("HH:mm"));
    if (!peer.said(QStringLiteral("SEEN ") + there))
        co_return tourFail(context, journey, QStringLiteral("calendar-peer-zone"),
                           QStringLiteral("Ada's calendar in New York did not show it at %1; its last words:\n%2").arg(there, peer.tail()));

    // Saved: the new meeting, no longer pending, opens in the pane.
    auto opened = tourCaptureWhen(
        context, journey, QStringLiteral("calendar-meeting"),
        [window, state, name, target, targetEnd] {
            auto* shownScreen = journeyCalendarScreen(window);
            const auto key = state->read(tolvik::calendarSelectedKeyProvider).state();
            if (!shownScreen || !shownScreen->pane() || !key || key->startsWith(QStringLiteral("meeting:pending-")))
                return false;
            const auto& selected = shownScreen->pane()->inputs().selected;
            const auto* meeting = selected ? std::get_if<tolvik::CalendarMeetingItem>(&*selected) : nullptr;
            return meeting && meeting->title == name && shownScreen->pane()->shownKey() == *key
                && meeting->startAt == target && meeting->endAt == targetEnd;
        },
        QStringLiteral("the saved meeting did not open in the pane with the span dragged"));
    if (!co_await std::move(opened))
        co_return false;
    // Its people come named from the stand-in, never as "Someone".
    if (const auto& selected = screen->pane()->inputs().selected) {
        if (const auto* meeting = std::get_if<tolvik::CalendarMeetingItem>(&*selected))
            for (const tolvik::CalendarPerson& person : meeting->people)
                if (person.name == QLatin1String("Someone"))
                    co_return tourFail(context, journey, QStringLiteral("calendar-meeting"),
                                       QStringLiteral("a person of the saved meeting has no name"));
    }
    // Escape closes it; the week index rests in the column again.
    journeyCalendarPress(screen, Qt::Key_Escape);
    auto rested = tourCaptureWhen(
        context, journey, QStringLiteral("calendar-week-index"),
        [window] {
            auto* shownScreen = journeyCalendarScreen(window);
            return shownScreen && shownScreen->pane() && shownScreen->pane()->shownKey() == QLatin1String("week");
        },
        QStringLiteral("Escape did not close the meeting's pane"));
    if (!co_await std::move(rested))
        co_return false;
    if (dueWasOn) {
        if (tolvik::CalendarLayerRow* row = journeyCalendarLayerRow(window, tolvik::calendarLayerLabel(tolvik::CalendarLayer::due)))
            journeyCalendarClick(row, QPoint(row->width() / 2, row->height() / 2));
        auto on = tourWaitUntil([dueLayerOn] { return dueLayerOn(); }, 10000);
        if (!co_await std::move(on))
            co_return tourFail(context, journey, QStringLiteral("calendar-layers"), QStringLiteral("Due tasks did not come back on"));
    }
    peer.tell(QStringLiteral("DONE"));
    auto ended = tourWaitUntil([process] { return process->state() == QProcess::NotRunning; }, 30000);
    co_await std::move(ended);
    if (process->state() != QProcess::NotRunning || process->exitCode() != 0)
        co_return tourFail(context, journey, QStringLiteral("calendar-peer-failed"),
                           QStringLiteral("Ada's client failed; its last words:\n") + peer.tail());
    co_return true;
}
