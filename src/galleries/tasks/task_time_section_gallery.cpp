#include "galleries/tasks/task_time_section_gallery.h"

#include "galleries/tasks/task_gallery_store.h"
#include "providers/time_tracking/time_tracking_provider.h"
#include "providers/wallet/currency_notifier.h"
#include "screens/tasks/editor/sections/task_time_section.h"
#include "providers/state/window_owners.h"
#include "services/http/http_transport.h"
#include "services/time_tracking/time_entries_service.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "utils/time/iso_time.h"
#include "widgets/common/overlay_host.h"

#include <QCoreApplication>
#include <QPointer>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace tolvik {
namespace {

const QString kSectionGalleryTask = QStringLiteral("task-gallery-time");
constexpr qint64 kSectionGalleryMinute = 60'000'000;

std::string sectionGalleryAt(Instant now, qint64 minutesAgo)
{
    return formatWireTime(now.plusMicros(-minutesAgo * kSectionGalleryMinute)).toStdString();
}

// One piece on the task, `minutesAgo` to `endedAgo` (none: running).
Json sectionGalleryPiece(Instant now, const char* id, const QString& user, qint64 minutesAgo, std::optional<qint64> endedAgo,
                         const char* note = nullptr, const char* resumes = nullptr)
{
    const qint64 minutes = endedAgo ? minutesAgo - *endedAgo : 0;
    Json entry{{"id", id},
               {"user_id", user.toStdString()},
               {"task_id", kSectionGalleryTask.toStdString()},
               {"started_at", sectionGalleryAt(now, minutesAgo)},
               {"ended_at", endedAgo ? Json(sectionGalleryAt(now, *endedAgo)) : Json()},
               {"minutes", minutes},
               {"running", !endedAgo},
               {"source", "timer"},
               {"note", note ? Json(note) : Json()},
               {"allocations", Json::array({Json{{"task_id", kSectionGalleryTask.toStdString()},
                                                 {"minutes", minutes},
                                                 {"note", note ? Json(note) : Json()}}})}};
    if (resumes)
        entry["resumed_from_id"] = resumes;
    return entry;
}

struct SectionGalleryData
{
    Json entries = Json::array();
    Json running = Json::array();
    Json paused = Json::array();
    Json earnings = Json::object();
};

// Two finished runs of the user's: one yesterday with a pause, one this morning with a note.
void sectionGalleryRuns(SectionGalleryData& data, Instant now)
{
    data.entries.push_back(sectionGalleryPiece(now, "run-a1", kTaskGalleryUser, 26 * 60, 25 * 60, nullptr));
    data.entries.push_back(sectionGalleryPiece(now, "run-a2", kTaskGalleryUser, 25 * 60 - 15, 24 * 60 - 30, nullptr, "run-a1"));
    data.entries.push_back(sectionGalleryPiece(now, "run-b", kTaskGalleryUser, 150, 105, "Reviewed the release notes"));
}

Json sectionGalleryEarnings(bool capped)
{
    const std::string me = kTaskGalleryUser.toStdString();
    if (!capped)
        return Json{{"task_id", kSectionGalleryTask.toStdString()},
                    {"minutes", 150},
                    {"multiplier", Json{{"applied", 1.0}, {"capped", false}}},
                    {"lines", Json::array({Json{{"user_id", me}, {"minutes", 150}, {"base_credits", 50.0}, {"hourly_rate", 20.0}}})},
                    {"credits", 50.0},
                    {"settled_credits", 50.0},
                    {"can_see_all", false}};
    return Json{{"task_id", kSectionGalleryTask.toStdString()},
                {"minutes", 240},
                {"multiplier", Json{{"applied", 1.5}, {"capped", true}, {"base", 2.0}}},
                {"lines", Json::array({Json{{"user_id", me}, {"minutes", 150}, {"base_credits", 50.0}, {"hourly_rate", 20.0}},
                                       Json{{"user_id", "user-bo"}, {"minutes", 90}, {"base_credits", 36.0}, {"hourly_rate", 24.0}}})},
                {"credits", 129.0},
                {"settled_credits", 0.0},
                {"can_see_all", true}};
}

SectionGalleryData sectionGalleryData(TaskTimeSectionLook look, Instant now)
{
    SectionGalleryData data;
    if (look == TaskTimeSectionLook::empty) {
        data.earnings = Json{{"task_id", kSectionGalleryTask.toStdString()}, {"minutes", 0}, {"lines", Json::array()}};
        return data;
    }
    sectionGalleryRuns(data, now);
    data.earnings = sectionGalleryEarnings(look == TaskTimeSectionLook::earningsCapped);
    switch (look) {
    case TaskTimeSectionLook::running:
    case TaskTimeSectionLook::narrow:
    case TaskTimeSectionLook::wide: {
        Json live = sectionGalleryPiece(now, "live", kTaskGalleryUser, 25, std::nullopt);
        data.entries.push_back(live);
        data.running.push_back(live);
        break;
    }
    case TaskTimeSectionLook::paused: {
        Json held = sectionGalleryPiece(now, "held", kTaskGalleryUser, 40, 12);
        held["paused"] = true;
        held["end_reason"] = "pause";
        data.entries.push_back(held);
        data.paused.push_back(held);
        break;
    }
    case TaskTimeSectionLook::teammate: {
        data.entries.push_back(sectionGalleryPiece(now, "theirs", QStringLiteral("user-bo"), 35, std::nullopt));
        break;
    }
    default:
        break;
    }
    return data;
}

// Answers the section's reads from the look's records; a command is answered with nothing.
class SectionGalleryTransport final : public HttpTransport
{
public:
    void setData(SectionGalleryData data) { _data = std::move(data); }

    QCoro::Task<HttpResponse> send(HttpRequest request) override
    {
        const QString path = request.url.path();
        Json body = Json{{"data", Json()}};
        if (path.endsWith(QLatin1String("/time-entries/running")))
            body = Json{{"data", _data.running}, {"paused", _data.paused}, {"tracking", Json::array()}};
        else if (path.endsWith(QLatin1String("/time-entries/earnings")))
            body = Json{{"data", _data.earnings}};
        else if (path.endsWith(QLatin1String("/time-entries/")) || path.endsWith(QLatin1String("/time-entries")))
            body = Json{{"data", _data.entries}, {"next_cursor", Json()}};
        HttpResponse response;
        response.status = 200;
        response.body = QByteArray::fromStdString(body.dump());
        co_return response;
    }

private:
    SectionGalleryData _data;
};

} // namespace

struct TaskTimeSectionGallery::Parts
{
    SectionGalleryTransport transport;
    TimeEntriesService service{
        TimeEntriesService::clientWith([] { return std::optional<QString>(QStringLiteral("gallery")); }).over(transport),
        [] { return QStringLiteral("UTC"); }};
    std::unique_ptr<TaskGalleryStore> store;
    QPointer<TaskTimeSection> openOnShow;
};

TaskTimeSectionGallery::TaskTimeSectionGallery(TaskTimeSectionLook look, QWidget* parent)
    : QWidget(parent), _parts(std::make_unique<Parts>())
{
    setObjectName(QStringLiteral("taskTimeSectionGallery"));
    const int width = look == TaskTimeSectionLook::narrow ? 400 : (look == TaskTimeSectionLook::wide ? 760 : 560);
    resize(width, 720);
    TimeEntriesService* service = &_parts->service;
    _parts->store = std::make_unique<TaskGalleryStore>(std::vector<ProviderOverride>{
        timeTrackingProvider.overrideWith([service](StateContainer&) {
            TimeTrackingDeps deps;
            deps.userId = kTaskGalleryUser;
            deps.service = service;
            return std::make_unique<TimeTrackingNotifier>(std::move(deps));
        }),
        walletUserIdProvider.overrideWithValue(std::optional<QString>(kTaskGalleryUser))});
    StateContainer& state = *_parts->store->scope;
    // The records read against the window's clock as the gallery is made.
    _parts->transport.setData(sectionGalleryData(look, windowClock(state).now()));
    auto* overlays = new OverlayHost(this);
    (void)overlays;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    TaskTimeSection::Inputs inputs;
    inputs.taskId = kSectionGalleryTask;
    inputs.taskTitle = QStringLiteral("Ship the release");
    inputs.trackedMinutes = look == TaskTimeSectionLook::empty ? 0 : 150;
    inputs.canEdit = true;
    auto* section = new TaskTimeSection(state, inputs);
    column->addWidget(section);
    column->addStretch(1);

    // The reads are answered at once; the still waits until the section shows them.
    TimeTrackingNotifier& store = state.read(timeTrackingProvider);
    spawn(store.refreshRunning(), "gallery.time.running");
    const auto loaded = [&store] {
        const TimeTrackingState& s = store.state();
        return s.entriesByTask.contains(kSectionGalleryTask) && s.earningsByTask.contains(kSectionGalleryTask)
               && !s.loadingTasks.contains(kSectionGalleryTask);
    };
    for (int turn = 0; turn < 100 && !loaded(); ++turn)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    for (int turn = 0; turn < 5; ++turn)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (look == TaskTimeSectionLook::logForm)
        _parts->openOnShow = section;
}

void TaskTimeSectionGallery::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Opened once shown, so the form and what follows it are laid out at the shown width.
    if (_parts->openOnShow) {
        _parts->openOnShow->openLogForm();
        _parts->openOnShow = nullptr;
    }
}

TaskTimeSectionGallery::~TaskTimeSectionGallery() = default;

} // namespace tolvik
