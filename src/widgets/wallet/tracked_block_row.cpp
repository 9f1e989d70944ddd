#include "widgets/wallet/tracked_block_row.h"

#include "models/tasks/records/task.h"
#include "widgets/display/run_pauses.h"
#include "widgets/wallet/tracked_block_line.h"

#include <QHash>
#include <QVBoxLayout>

#include <memory>

namespace tolvik {

TrackedTaskLookup trackedTaskLookup(const QList<Task>& tasks)
{
    auto index = std::make_shared<QHash<QString, TrackedBlockTask>>();
    index->reserve(tasks.size());
    for (const Task& task : tasks) {
        const Json& metadata = task.metadataJson();
        const bool draft = metadata.is_object() && metadata.contains("time_draft");
        index->insert(task->id, TrackedBlockTask{task->id, task->title, draft});
    }
    return [index](const QString& taskId) -> std::optional<TrackedBlockTask> {
        const auto found = index->constFind(taskId);
        if (found == index->constEnd())
            return std::nullopt;
        return *found;
    };
}

TrackedBlockPlan trackedBlockPlan(const TrackedBlockRowFields& fields)
{
    const TimeEntry& entry = fields.entry;
    TrackedBlockPlan plan;
    plan.trackerMode = entry.fromTracker() && fields.trackerAllowed;
    const QStringList ids = entry.taskIds();
    if (!ids.isEmpty() && fields.tasks)
        plan.task = fields.tasks(ids.first());
    plan.title = trackedBlockTitle(entry, [&fields](const QString& id) -> std::optional<QString> {
        if (!fields.tasks)
            return std::nullopt;
        const std::optional<TrackedBlockTask> task = fields.tasks(id);
        return task ? std::optional<QString>(task->title) : std::nullopt;
    });
    const bool draft = plan.task && plan.task->draft;
    plan.tag = draft ? std::optional<QString>(QStringLiteral("Draft")) : entry.trackerTag();
    plan.spanMinutes = fields.run.spanMinutes(fields.now);
    plan.showsPauses = !entry.fromTracker() && !fields.run.pauses().empty() && !entry.running;
    const bool folds = plan.trackerMode && !fields.narrow;
    if (folds)
        plan.lineExpanded = fields.expanded;
    if (!plan.trackerMode)
        plan.tap = plan.task ? TrackedBlockTap::openTask : TrackedBlockTap::none;
    else
        plan.tap = fields.narrow ? TrackedBlockTap::sheet : TrackedBlockTap::toggle;
    plan.offersChooseTask = entry.isUnsorted() && plan.trackerMode && !entry.running;
    plan.showsDetails = fields.expanded && folds && fields.details != nullptr;
    return plan;
}

TimerRunPauses::TimerRunPauses(const TimeRun& run, Instant now, QWidget* parent)
    : QWidget(parent), _run(run), _now(now)
{
    setObjectName(QStringLiteral("timerRunPauses"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    _toggle = new RunPauseToggle(this);
    _toggle->setRun(_run);
    _toggle->setExpanded(false);
    column->addWidget(_toggle, 0, Qt::AlignLeft);
    connect(_toggle, &AppInteraction::tapped, this, [this] { setExpanded(!_expanded); });
}

void TimerRunPauses::setExpanded(bool expanded)
{
    if (expanded == _expanded)
        return;
    _expanded = expanded;
    _toggle->setExpanded(expanded);
    if (expanded) {
        _list = new RunPauseList(this);
        _list->setPauses(_run.pauses(), false, _now);
        layout()->addWidget(_list);
    } else if (_list) {
        _list->deleteLater();
        _list = nullptr;
    }
}

TrackedBlockRow::TrackedBlockRow(TrackedBlockRowFields fields, QWidget* parent)
    : QWidget(parent), _fields(std::move(fields)), _plan(trackedBlockPlan(_fields))
{
    setObjectName(QStringLiteral("trackedBlockRowHost"));
    TrackedBlockLineFields line;
    line.entry = _fields.entry;
    line.title = _plan.title;
    line.tag = _plan.tag;
    line.projects = _fields.projects;
    line.spanMinutes = _plan.spanMinutes;
    line.expanded = _plan.lineExpanded;
    line.tappable = _plan.tap != TrackedBlockTap::none;
    line.offersChooseTask = _plan.offersChooseTask;
    if (_plan.showsDetails)
        line.details = _fields.details(request());
    if (_plan.showsPauses) {
        _pauses = new TimerRunPauses(_fields.run, _fields.now);
        line.foot = _pauses;
    }
    _line = new TrackedBlockLine(std::move(line), _fields.now, this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_line);

    connect(_line, &TrackedBlockLine::tapped, this, [this] {
        switch (_plan.tap) {
        case TrackedBlockTap::none:
            return;
        case TrackedBlockTap::openTask:
            Q_EMIT openTaskRequested(_plan.task->id);
            return;
        case TrackedBlockTap::toggle:
            Q_EMIT toggleRequested();
            return;
        case TrackedBlockTap::sheet:
            Q_EMIT sheetRequested(request());
            return;
        }
    });
    connect(_line, &TrackedBlockLine::chooseTaskRequested, this, [this] { Q_EMIT chooseTaskRequested(request()); });
}

TrackedBlockRequest TrackedBlockRow::request() const
{
    TrackedBlockRequest request;
    request.entry = _fields.entry;
    request.rows = _fields.run.entries();
    request.agents = _fields.run.agents();
    if (_plan.task && _plan.task->draft)
        request.draftTaskId = _plan.task->id;
    request.title = _plan.title;
    request.week = _fields.week;
    return request;
}

} // namespace tolvik
