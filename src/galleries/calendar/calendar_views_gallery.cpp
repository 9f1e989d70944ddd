#include "galleries/calendar/calendar_views_gallery.h"

#include "core/theme/theme_controller.h"
#include "utils/time/iso_time.h"
#include "utils/time/local_zone.h"
#include "widgets/calendar/calendar_agenda_list.h"
#include "widgets/calendar/calendar_live_strip.h"
#include "widgets/calendar/calendar_mini_views.h"
#include "widgets/calendar/calendar_month_grid.h"
#include "widgets/calendar/calendar_new_entry_form.h"
#include "widgets/calendar/calendar_time_grid.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {
namespace {

// A fixed Tuesday afternoon, so every shot shows the same week.
Instant calendarGalleryAt(int day, int hour, int minute = 0)
{
    return instantFromDateTime(QDateTime(QDate(2026, 3, day), QTime(hour, minute), localTimeZone())).value_or(Instant());
}

Instant calendarGalleryNow()
{
    return calendarGalleryAt(3, 14, 20);
}

CalendarPerson calendarGalleryPerson(const char* id, const char* name, bool organizer = false)
{
    CalendarPerson person;
    person.userId = QString::fromLatin1(id);
    person.name = QString::fromLatin1(name);
    person.organizer = organizer;
    return person;
}

CalendarMeetingItem calendarGalleryMeeting(const char* id, const char* title, Instant start, int minutes, int people,
                                           std::optional<CalendarApp> app = std::nullopt,
                                           CalendarSource source = CalendarSource::tolvik)
{
    CalendarMeetingItem meeting;
    meeting.id = QString::fromLatin1(id);
    meeting.title = QString::fromUtf8(title);
    meeting.startAt = start;
    meeting.endAt = start.plusMicros(qint64(minutes) * 60 * 1'000'000);
    meeting.peopleCount = people;
    meeting.app = app;
    meeting.source = source;
    if (people > 1)
        meeting.people = {calendarGalleryPerson("me", "You", true), calendarGalleryPerson("ana", "Ana Lind"),
                          calendarGalleryPerson("bo", "Bo Berg"), calendarGalleryPerson("cai", "Cai Wu")};
    return meeting;
}

QList<CalendarItem> calendarGalleryItems()
{
    QList<CalendarItem> items;
    CalendarMeetingItem standup = calendarGalleryMeeting("standup", "Standup", calendarGalleryAt(2, 9, 30), 15, 4);
    items.append(standup);
    items.append(calendarGalleryMeeting("zoom", "Zoom · Roadmap", calendarGalleryAt(2, 11), 60, 4, CalendarApp::zoom));
    CalendarMeetingItem focus = calendarGalleryMeeting("focus", "Write report", calendarGalleryAt(3, 8), 90, 1);
    focus.task = CalendarTaskRef{QStringLiteral("t1"), QStringLiteral("Write report")};
    items.append(focus);
    CalendarMeetingItem declined = calendarGalleryMeeting("declined", "Vendor demo", calendarGalleryAt(3, 10), 60, 3,
                                                          std::nullopt, CalendarSource::google);
    declined.declined = true;
    items.append(declined);
    items.append(calendarGalleryMeeting("review", "Design review", calendarGalleryAt(3, 10, 15), 45, 3, CalendarApp::meet,
                                        CalendarSource::google));
    CalendarMeetingItem live = calendarGalleryMeeting("live", "Customer call", calendarGalleryAt(3, 14), 60, 3);
    live.live = CalendarLive{3, QStringLiteral("s1")};
    live.capture = CalendarCapture{true, QStringLiteral("s1")};
    items.append(live);
    CalendarCallItem missed;
    missed.id = QStringLiteral("call1");
    missed.startAt = calendarGalleryAt(4, 9);
    missed.endAt = calendarGalleryAt(4, 9, 5);
    missed.status = CalendarCallStatus::missed;
    missed.outgoing = false;
    missed.counterpart = CalendarCounterpart{QStringLiteral("Dov Hale"), QStringLiteral("dov")};
    items.append(missed);
    CalendarTrackedItem tracked;
    tracked.id = QStringLiteral("tr1");
    tracked.task = CalendarTaskRef{QStringLiteral("t2"), QStringLiteral("Fix the importer")};
    tracked.startAt = calendarGalleryAt(3, 12, 30);
    tracked.endAt = calendarGalleryAt(3, 13, 45);
    items.append(tracked);
    items.append(calendarGalleryMeeting("night", "Release watch", calendarGalleryAt(5, 22), 240, 2));
    CalendarDueItem due;
    due.id = QStringLiteral("d1");
    due.title = QStringLiteral("Ship the invoice export");
    due.dueDate = QStringLiteral("2026-03-05");
    items.append(due);
    CalendarMeetingItem offsite = calendarGalleryMeeting("offsite", "Team offsite", calendarGalleryAt(6, 0), 0, 6);
    offsite.allDay = true;
    offsite.startAt = parseIsoStrict(u"2026-03-06T00:00:00Z").value_or(Instant());
    offsite.endAt = parseIsoStrict(u"2026-03-07T00:00:00Z").value_or(Instant());
    items.append(offsite);
    for (int i = 0; i < 5; ++i)
        items.append(calendarGalleryMeeting(QByteArray("busy").append(char('a' + i)).constData(), "Interview",
                                            calendarGalleryAt(12, 9 + i), 45, 2));
    return items;
}

QList<Instant> calendarGalleryWeek()
{
    return visibleDays(CalendarViewMode::week, calendarGalleryNow());
}

class CalendarGalleryPage final : public QWidget
{
public:
    CalendarGalleryPage() { setAutoFillBackground(false); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), currentTokens().colors.systemBackground); }
};

std::unique_ptr<QWidget> calendarGalleryTimeGrid()
{
    auto page = std::make_unique<CalendarGalleryPage>();
    auto* column = new QVBoxLayout(page.get());
    column->setContentsMargins(0, 0, 0, 0);
    auto* strip = new CalendarLiveStrip(page.get());
    strip->setItems(calendarGalleryItems(), QStringLiteral("Hallway chat"));
    column->addWidget(strip);
    auto* grid = new CalendarTimeGrid(page.get());
    CalendarTimeGridInputs inputs;
    inputs.days = calendarGalleryWeek();
    inputs.items = calendarGalleryItems();
    inputs.now = calendarGalleryNow();
    inputs.showTracked = true;
    inputs.busyBlocks = {{calendarGalleryAt(4, 13), calendarGalleryAt(4, 14, 30), {QStringLiteral("Bo Berg"), QStringLiteral("Ana Lind")}},
                         {calendarGalleryAt(2, 15), calendarGalleryAt(2, 16), {QStringLiteral("Ana Lind")}}};
    inputs.selectedKey = QStringLiteral("meeting:review");
    inputs.draft = CalendarGridDraft{calendarGalleryAt(5, 15, 30), calendarGalleryAt(5, 16, 30), QString()};
    inputs.viewerId = QStringLiteral("me");
    grid->setInputs(inputs);
    column->addWidget(grid, 1);
    page->resize(1100, 760);
    return page;
}

std::unique_ptr<QWidget> calendarGalleryMonth()
{
    auto page = std::make_unique<CalendarGalleryPage>();
    auto* column = new QVBoxLayout(page.get());
    column->setContentsMargins(8, 8, 8, 8);
    auto* grid = new CalendarMonthGrid(page.get());
    grid->setInputs({visibleDays(CalendarViewMode::month, calendarGalleryNow()), 3, calendarGalleryItems(),
                     calendarGalleryNow(), QStringLiteral("meeting:standup")});
    column->addWidget(grid);
    page->resize(1000, 760);
    return page;
}

std::unique_ptr<QWidget> calendarGalleryAgenda(bool narrow)
{
    auto page = std::make_unique<CalendarGalleryPage>();
    auto* column = new QVBoxLayout(page.get());
    column->setContentsMargins(0, 0, 0, 0);
    auto* agenda = new CalendarAgendaList(page.get());
    QList<Instant> days;
    for (int i = 0; i < 14; ++i)
        days.append(addDays(startOfDay(calendarGalleryAt(2, 12)), i));
    CalendarAgendaInputs inputs;
    inputs.days = days;
    inputs.anchor = days.first();
    inputs.entries = calendarGalleryItems();
    inputs.now = calendarGalleryNow();
    inputs.showTracked = true;
    inputs.selectedKey = QStringLiteral("meeting:review");
    inputs.showWeekStrip = narrow;
    agenda->setInputs(inputs);
    column->addWidget(agenda);
    page->resize(narrow ? 390 : 720, 760);
    return page;
}

std::unique_ptr<QWidget> calendarGalleryForm(bool withPeople)
{
    auto page = std::make_unique<CalendarGalleryPage>();
    auto* column = new QVBoxLayout(page.get());
    column->setContentsMargins(0, 0, 0, 0);
    auto* form = new CalendarNewEntryForm(page.get());
    EntryDraft draft = EntryDraft::at(calendarGalleryAt(4, 10, 30));
    if (withPeople) {
        draft.title = QStringLiteral("Roadmap sync");
        draft.people = {{QStringLiteral("ana"), QStringLiteral("Ana Lind")}};
        draft.emails = {QStringLiteral("guest@example.com")};
        draft.end = calendarGalleryAt(4, 11, 30);
    }
    form->setDraft(draft);
    QObject::connect(form, &CalendarNewEntryForm::changed, form, [form](const EntryDraft& next) { form->setDraft(next); });
    form->setTasks({{QStringLiteral("t1"), QStringLiteral("Write report")}, {QStringLiteral("t2"), QStringLiteral("Fix the importer")}});
    column->addWidget(form);
    page->resize(420, 620);
    return page;
}

std::unique_ptr<QWidget> calendarGallerySide()
{
    auto page = std::make_unique<CalendarGalleryPage>();
    auto* column = new QVBoxLayout(page.get());
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(12);
    auto* picker = new CalendarViewPicker(page.get());
    picker->setMode(CalendarViewMode::week);
    column->addWidget(picker, 0, Qt::AlignLeft);
    auto* month = new CalendarMiniMonth(page.get());
    month->setDays(startOfDay(calendarGalleryAt(5, 12)), calendarGalleryNow());
    month->setFixedSize(252, 270);
    column->addWidget(month);
    auto* layers = new CalendarLayerRows(page.get());
    QMap<CalendarLayer, bool> on = layersFrom(Json::object());
    on.insert(CalendarLayer::calls, false);
    layers->setLayers(on, true);
    column->addWidget(layers);
    auto* strip = new CalendarWeekStrip(page.get());
    strip->setDays(startOfDay(calendarGalleryAt(5, 12)), calendarGalleryNow());
    column->addWidget(strip);
    column->addStretch(1);
    page->resize(300, 760);
    return page;
}

} // namespace

QList<GalleryScreen> calendarViewsGalleries()
{
    return {
        {QStringLiteral("calendar.time_grid"), [] { return calendarGalleryTimeGrid(); }},
        {QStringLiteral("calendar.month_grid"), [] { return calendarGalleryMonth(); }},
        {QStringLiteral("calendar.agenda"), [] { return calendarGalleryAgenda(false); }},
        {QStringLiteral("calendar.agenda.narrow"), [] { return calendarGalleryAgenda(true); }},
        {QStringLiteral("calendar.new_entry"), [] { return calendarGalleryForm(false); }},
        {QStringLiteral("calendar.new_entry.people"), [] { return calendarGalleryForm(true); }},
        {QStringLiteral("calendar.side"), [] { return calendarGallerySide(); }},
    };
}

} // namespace tolvik
