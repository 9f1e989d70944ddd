#include "galleries/calendar/calendar_screen_gallery.h"

#include "core/calendar/calendar_days.h"
#include "core/theme/theme_controller.h"
#include "galleries/tasks/task_gallery_store.h"
#include "providers/calendar/calendar_notifier.h"
#include "providers/calendar/calendar_providers.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/state/state_container.h"
#include "screens/calendar/calendar_screen.h"
#include "screens/calendar/calendar_settings_view.h"
#include "services/calendar/calendar_service.h"
#include "services/http/http_transport.h"
#include "utils/time/iso_time.h"
#include "widgets/common/overlay_host.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/ui/controls/app_button.h"

#include <QPainter>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace tolvik {
namespace {

std::string calendarScreenGalleryAt(Instant weekStart, int day, int hour, int minute = 0)
{
    const Instant at = addDays(weekStart, day).plusMicros((qint64(hour) * 60 + minute) * 60'000'000LL);
    return formatWireTime(at).toStdString();
}

// The week around the gallery's day: meetings, an invite, a due task, a call and tracked time.
Json calendarScreenGalleryItems(Instant now)
{
    const Instant week = startOfWeek(now);
    auto meeting = [&](const char* id, const char* title, int day, int hour, int minutes, int people, Json extra) {
        Json item{{"kind", "meeting"},
                  {"id", id},
                  {"title", title},
                  {"start_at", calendarScreenGalleryAt(week, day, hour)},
                  {"end_at", calendarScreenGalleryAt(week, day, hour, minutes)},
                  {"people_count", people},
                  {"organizer_id", kTaskGalleryUser.toStdString()},
                  {"people", Json::array({{{"name", "Ada Lovelace"}, {"user_id", kTaskGalleryUser.toStdString()}, {"organizer", true}},
                                          {{"name", "Bo Berg"}, {"user_id", "bo"}},
                                          {{"name", "Cai Wu"}, {"user_id", "cai"}}})}};
        for (const auto& [key, value] : extra.items())
            item[key] = value;
        return item;
    };
    Json items = Json::array();
    items.push_back(meeting("standup", "Standup", 0, 9, 15, 3, Json::object()));
    items.push_back(meeting("roadmap", "Roadmap review", 1, 11, 60, 3,
                            Json{{"app", "meet"}, {"response_counts", {{"yes", 1}, {"none", 1}}}}));
    items.push_back(meeting("vendor", "Vendor demo", 2, 14, 45, 4,
                            Json{{"source", "google"}, {"organizer_id", nullptr}, {"external_organizer_email", "sales@vendor.example"}}));
    items.push_back(meeting("retro", "Sprint retro", 3, 15, 60, 3, Json::object()));
    items.push_back(meeting("focus", "Write the report", 2, 9, 90, 1,
                            Json{{"task", {{"id", "t-report"}, {"title", "Write the report"}}}}));
    items.push_back(Json{{"kind", "due"}, {"id", "t-invoice"}, {"title", "Ship the invoice export"},
                         {"due_date", toLocalDateTime(addDays(week, 3)).date().toString(Qt::ISODate).toStdString()}});
    items.push_back(Json{{"kind", "call"}, {"session_id", "c1"}, {"start_at", calendarScreenGalleryAt(week, 1, 16)},
                         {"end_at", calendarScreenGalleryAt(week, 1, 16, 20)}, {"status", "missed"}, {"direction", "in"},
                         {"counterpart", {{"name", "Dov Hale"}, {"user_id", "dov"}}}});
    items.push_back(Json{{"kind", "tracked"}, {"id", "k1"}, {"start_at", calendarScreenGalleryAt(week, 0, 13)},
                         {"end_at", calendarScreenGalleryAt(week, 0, 14, 30)},
                         {"task", {{"id", "t-import"}, {"title", "Fix the importer"}}}});
    return Json{{"items", items}};
}

// Answers the calendar's range reads with the fixture week.
class CalendarScreenGalleryTransport final : public HttpTransport
{
public:
    explicit CalendarScreenGalleryTransport(Instant now) : _now(now) {}

    QCoro::Task<HttpResponse> send(HttpRequest request) override
    {
        HttpResponse response;
        response.status = 200;
        const Json body = request.url.path().endsWith(QLatin1String("/calendar/entries"))
                              ? calendarScreenGalleryItems(_now)
                              : Json{{"data", Json()}};
        response.body = QByteArray::fromStdString(body.dump());
        co_return response;
    }

private:
    Instant _now;
};

enum class CalendarScreenLook { week, month, medium, agendaNarrow, meeting, draft, settings, sheet, due };

class CalendarScreenGallery final : public QWidget
{
public:
    explicit CalendarScreenGallery(CalendarScreenLook look)
        : _transport(kTaskGalleryNow),
          _service(BackendJsonClient([] { return std::optional<QString>(QStringLiteral("gallery")); }).over(_transport),
                   nullptr, _clock),
          _store(std::vector<ProviderOverride>{calendarProvider.overrideWith([this](StateContainer&) {
              CalendarDeps deps;
              deps.userId = kTaskGalleryUser;
              deps.service = &_service;
              return std::make_unique<CalendarNotifier>(std::move(deps));
          }),
                                                  calendarClockOverrideProvider().overrideWith([this](StateContainer&) {
                                                      return std::make_unique<ValueNotifier<const Clock*>>(&_store.clock);
                                                  })})
    {
        new OverlayHost(this);
        StateContainer& state = *_store.scope;
        state.read(calendarAnchorProvider).setState(startOfDay(kTaskGalleryNow));
        const bool narrow = look == CalendarScreenLook::agendaNarrow;
        switch (look) {
        case CalendarScreenLook::month: setCalendarView(state, CalendarViewMode::month, false); break;
        case CalendarScreenLook::agendaNarrow: setCalendarView(state, CalendarViewMode::agenda, true); break;
        default: setCalendarView(state, CalendarViewMode::week, false); break;
        }
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        auto* screen = new CalendarScreen(state, std::nullopt, false, this);
        _screen = screen;
        column->addWidget(screen);
        resize(narrow ? 420 : (look == CalendarScreenLook::medium ? 900 : 1320), narrow ? 820 : 800);
        QPointer<CalendarScreen> guard(screen);
        QTimer::singleShot(0, screen, [guard, look, &state] {
            if (!guard)
                return;
            switch (look) {
            case CalendarScreenLook::meeting:
                state.read(calendarSelectedKeyProvider).setState(QStringLiteral("meeting:vendor"));
                break;
            case CalendarScreenLook::due:
                state.read(calendarSelectedKeyProvider).setState(QStringLiteral("due:t-invoice"));
                break;
            case CalendarScreenLook::draft: {
                EntryDraft draft = EntryDraft::at(addDays(startOfWeek(kTaskGalleryNow), 3).plusMicros(10LL * 3'600'000'000LL));
                draft.title = QStringLiteral("Weekly sync");
                guard->startDraft(draft);
                break;
            }
            case CalendarScreenLook::settings: openCalendarSettings(state); break;
            case CalendarScreenLook::medium:
            case CalendarScreenLook::sheet: guard->showViewsSheet(); break;
            default: break;
            }
        });
    }

    // The screen goes before the store its column still writes to as it leaves.
    ~CalendarScreenGallery() override { delete _screen.data(); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), currentTokens().colors.systemBackground); }

private:
    QPointer<CalendarScreen> _screen;
    CalendarScreenGalleryTransport _transport;
    TaskGalleryClock _clock; // the gallery keeps no cache
    CalendarService _service;
    TaskGalleryStore _store;
};

// The alpha channel, where the working hours and the booking page show, on a computer that offers
// the meeting start card.
std::vector<ProviderOverride> schedulingGalleryOverrides()
{
    FeaturePolicyContext alpha;
    alpha.channel = BuildChannel::alpha;
    return {featurePolicyContextProvider.overrideWithValue(alpha), featurePolicyDecisionProvider.inScope(),
            isMeetingStartCardAvailableProvider.overrideWithValue(true)};
}

class SchedulingSectionGallery final : public QWidget
{
public:
    SchedulingSectionGallery() : _store(schedulingGalleryOverrides())
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(makeSchedulingSection(*_store.scope));
        resize(640, 760);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), currentTokens().colors.systemBackground); }

private:
    TaskGalleryStore _store;
};

// The working-hours panel as the settings open it.
class WorkingHoursPanelGallery final : public QWidget
{
public:
    WorkingHoursPanelGallery() : _store(schedulingGalleryOverrides())
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(40, 40, 40, 40);
        auto* done = new AppButton(QStringLiteral("Done"));
        done->setSize(AppButtonSize::sm);
        column->addWidget(new AdaptivePanel(AdaptivePanel::titleText(QStringLiteral("Working hours")),
                                            new CalendarWorkingHoursPanel(*_store.scope), {done}, 360, 0, false, true),
                          0, Qt::AlignCenter);
        column->addStretch(1);
        resize(520, 360);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), currentTokens().colors.systemBackground); }

private:
    TaskGalleryStore _store;
};

} // namespace

QList<GalleryScreen> calendarScreenGalleries()
{
    auto look = [](CalendarScreenLook which) {
        return [which] { return std::unique_ptr<QWidget>(new CalendarScreenGallery(which)); };
    };
    return {
        {QStringLiteral("calendar.screen"), look(CalendarScreenLook::week)},
        {QStringLiteral("calendar.screen.month"), look(CalendarScreenLook::month)},
        {QStringLiteral("calendar.screen.medium"), look(CalendarScreenLook::medium)},
        {QStringLiteral("calendar.screen.narrow"), look(CalendarScreenLook::agendaNarrow)},
        {QStringLiteral("calendar.pane.meeting"), look(CalendarScreenLook::meeting)},
        {QStringLiteral("calendar.pane.due"), look(CalendarScreenLook::due)},
        {QStringLiteral("calendar.pane.draft"), look(CalendarScreenLook::draft)},
        {QStringLiteral("calendar.pane.settings"), look(CalendarScreenLook::settings)},
        {QStringLiteral("calendar.views_sheet"), look(CalendarScreenLook::sheet)},
        {QStringLiteral("settings.scheduling"), [] { return std::unique_ptr<QWidget>(new SchedulingSectionGallery); }},
        {QStringLiteral("calendar.working_hours"), [] { return std::unique_ptr<QWidget>(new WorkingHoursPanelGallery); }},
    };
}

} // namespace tolvik
