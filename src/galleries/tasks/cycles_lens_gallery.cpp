#include "galleries/tasks/cycles_lens_gallery.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "providers/cycle_tasks/cycle_task_providers.h"
#include "providers/cycles/cycles_state.h"
#include "providers/state/state_container.h"
#include "providers/tasks/list/task_list_providers.h"
#include "providers/tasks/store/task_notifier.h"
#include "providers/tasks/store/task_permission_providers.h"
#include "providers/teams/workspace_notifier.h"
#include "screens/tasks/cycles/cycle_detail_view.h"
#include "screens/tasks/cycles/cycle_settings_dialog.h"
#include "screens/tasks/cycles/tasks_cycles_view.h"
#include "services/account/account_cleanup.h"
#include "utils/time/clock.h"
#include "widgets/cycles/cycle_burndown_chart.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/ui/text/app_label.h"

#include <QDate>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {
namespace {

// 10 March 2026, 09:00 UTC.
const Instant kCyclesGalleryNow = Instant::fromSeconds(1773133200);
const QString kCyclesGalleryUser = QStringLiteral("user-ada");
const QString kCyclesGalleryTeam = QStringLiteral("acme");
constexpr qint64 kCyclesGalleryDay = 86400LL * 1000;

class CyclesGalleryClock final : public Clock
{
public:
    Instant now() const override { return kCyclesGalleryNow; }
    qint64 monotonicMicros() const override { return 0; }
};

class CyclesGalleryScheduler final : public Scheduler
{
public:
    TimerHandle singleShot(qint64, std::function<void()> callback) override
    {
        callback();
        return TimerHandle(); // it ran already: nothing is left to cancel
    }
    TimerHandle periodic(qint64, std::function<void()>) override { return TimerHandle(std::make_shared<bool>(false)); }
};

Cycle cyclesGalleryCycle(const char* id, qint64 number, CycleStatus status, qint64 startDays, qint64 endDays,
                         const char* name = nullptr, qint64 taskCount = 0)
{
    Cycle cycle;
    cycle.id = QString::fromLatin1(id);
    cycle.teamId = kCyclesGalleryTeam;
    cycle.number = number;
    cycle.status = status;
    cycle.startsAt = kCyclesGalleryNow.plusMillis(startDays * kCyclesGalleryDay);
    cycle.endsAt = kCyclesGalleryNow.plusMillis(endDays * kCyclesGalleryDay);
    if (name)
        cycle.name = QString::fromLatin1(name);
    cycle.taskCount = taskCount;
    return cycle;
}

QList<Cycle> cyclesGalleryCycles()
{
    return {cyclesGalleryCycle("c10", 10, CycleStatus::completed, -60, -46, "Foundations", 9),
            cyclesGalleryCycle("c11", 11, CycleStatus::completed, -46, -32, nullptr, 5),
            cyclesGalleryCycle("c12", 12, CycleStatus::completed, -32, -18, "Beta hardening", 0),
            cyclesGalleryCycle("c13", 13, CycleStatus::cooldown, -18, -4, "Onboarding"),
            cyclesGalleryCycle("c14", 14, CycleStatus::active, -4, 10, "Spring launch"),
            cyclesGalleryCycle("c15", 15, CycleStatus::upcoming, 10, 24, "Polish"),
            cyclesGalleryCycle("c16", 16, CycleStatus::upcoming, 24, 38)};
}

QList<Task> cyclesGalleryTasks()
{
    static const QStringList titles{
        QStringLiteral("Draft the launch announcement"), QStringLiteral("Review the onboarding flow"),
        QStringLiteral("Fix the login redirect on Safari"), QStringLiteral("Write release notes for 2.4"),
        QStringLiteral("Update the pricing page copy"), QStringLiteral("Benchmark the search index"),
        QStringLiteral("Prepare the board meeting deck"), QStringLiteral("Triage incoming support tickets"),
        QStringLiteral("Record the product walkthrough"), QStringLiteral("Clean up stale feature flags"),
    };
    QList<Task> tasks;
    for (int n = 0; n < 14; ++n) {
        TaskData task;
        task.id = QStringLiteral("cyc-%1").arg(n, 2, 10, QLatin1Char('0'));
        task.title = titles[n % titles.size()];
        task.createdBy = kCyclesGalleryUser;
        task.createdAt = kCyclesGalleryNow.plusMillis(-3600000LL * (n + 1));
        task.updatedAt = task.createdAt;
        task.status = TaskStatus(n % 6);
        task.position = double(n);
        task.canEdit = true;
        if (n % 3)
            task.estimatedHours = double(1 + n % 4);
        task.cycleId = n < 10 ? QStringLiteral("c14") : n < 12 ? QStringLiteral("c13") : QStringLiteral("c15");
        tasks.append(Task(std::move(task)));
    }
    return tasks;
}

QList<CycleBurndownPoint> cyclesGallerySeries(int days, bool gap)
{
    QList<CycleBurndownPoint> points;
    const QDate first(2026, 3, 6);
    for (int day = 0; day < days; ++day) {
        CycleBurndownPoint point;
        point.date = first.addDays(day).toString(Qt::ISODate);
        point.idealRemainingHours = 2.0 * (13 - day);
        if (day <= 8) {
            point.scopeHours = 22 + (day > 3 ? 2 : 0);
            point.completedHours = 1.5 * day;
            if (!(gap && day == 4))
                point.startedHours = 3 + day % 3;
        }
        points.append(point);
    }
    return points;
}

CycleProgressReport cyclesGalleryReport()
{
    CycleProgressReport report;
    report.cycle = cyclesGalleryCycles()[4];
    report.series = cyclesGallerySeries(14, true);
    const QList<std::tuple<const char*, const char*, qint64, qint64, double>> people{
        {"u1", "Ada Lovelace", 3, 5, 60}, {"u2", "Grace Hopper", 1, 4, 25}, {"u3", "Katherine Johnson with a long name", 0, 2, 0}};
    for (const auto& [id, name, done, scope, percent] : people) {
        CycleAssigneeProgress entry;
        entry.userId = QString::fromLatin1(id);
        entry.userName = QString::fromLatin1(name);
        entry.progress.completedCount = done;
        entry.progress.scopeCount = scope;
        entry.progress.percentComplete = percent;
        report.byAssignee.append(entry);
    }
    return report;
}

} // namespace

struct CyclesLensGallery::Fixture
{
    CyclesGalleryClock clock;
    CyclesGalleryScheduler scheduler;
    AccountSlots slots;
    StateContainer root;
    std::unique_ptr<StateContainer> scope;

    explicit Fixture(bool cyclesOn)
    {
        std::vector<ProviderOverride> overrides = taskListProvidersInScope();
        for (ProviderOverride& own : cycleTaskProvidersInScope())
            overrides.push_back(std::move(own));
        overrides.push_back(taskRulesUserIdProvider.overrideWithValue(std::optional<QString>(kCyclesGalleryUser)));
        overrides.push_back(taskRulesClockProvider.overrideWith(
            [this](StateContainer&) { return std::make_unique<ValueNotifier<Clock*>>(&clock); }));
        overrides.push_back(taskProvider.overrideWith([this](StateContainer&) {
            TaskNotifierDeps deps;
            deps.clock = &clock;
            deps.scheduler = &scheduler;
            deps.slots = &slots;
            deps.signedInUserId = [] { return std::optional<QString>(kCyclesGalleryUser); };
            return std::make_unique<TaskNotifier>(std::move(deps));
        }));
        overrides.push_back(activeWorkspaceTeamIdProvider.overrideWithValue(std::optional<QString>(kCyclesGalleryTeam)));
        overrides.push_back(isActiveTeamAdminProvider.overrideWithValue(true));
        overrides.push_back(cyclesProvider.overrideWith([](StateContainer& c) {
            return std::make_unique<CyclesNotifier>(c, CyclesState{kCyclesGalleryTeam, cyclesGalleryCycles(), false, std::nullopt});
        }));
        overrides.push_back(cycleSettingsProvider.overrideWith([cyclesOn](StateContainer& c) {
            CycleSettings settings;
            settings.teamId = kCyclesGalleryTeam;
            settings.enabled = cyclesOn;
            settings.cooldownDays = 2;
            settings.defaultEstimateHours = 1.5;
            return std::make_unique<CycleSettingsNotifier>(c, CycleSettingsState{kCyclesGalleryTeam, settings, false, std::nullopt});
        }));
        overrides.push_back(cyclesShownProvider.inScope());
        overrides.push_back(cycleByIdProvider.inScope());
        overrides.push_back(activeCycleProvider.inScope());
        overrides.push_back(cycleDefaultEstimateHoursProvider.inScope());
        overrides.push_back(cycleProgressReportProvider.overrideWith([](StateContainer& c, const QString& id) {
            CycleReportState state;
            if (id == QLatin1String("c14"))
                state.report = cyclesGalleryReport();
            return std::make_unique<CycleReportNotifier>(c, id, state);
        }));
        scope = std::make_unique<StateContainer>(root, std::move(overrides));
        TaskNotifier& store = scope->read(taskProvider);
        store.put(cyclesGalleryTasks());
    }
};

CyclesLensGallery::CyclesLensGallery(CyclesLensGalleryLook look, QWidget* parent)
    : QWidget(parent), _fixture(std::make_unique<Fixture>(look != CyclesLensGalleryLook::empty))
{
    setObjectName(QStringLiteral("cycles-lens-gallery"));
    resize(1100, 820);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    CyclesViewHooks hooks;
    hooks.navigate = [](const QString&) {};
    hooks.openSettings = [](const QString&) {};
    hooks.report = [](const QString&) {};
    StateContainer& state = *_fixture->scope;
    switch (look) {
    case CyclesLensGalleryLook::list:
    case CyclesLensGalleryLook::empty: {
        auto* list = new CyclesListView(state, hooks, this);
        if (look == CyclesLensGalleryLook::list)
            list->toggleSection(CycleStatus::completed);
        _view = list;
        break;
    }
    case CyclesLensGalleryLook::detail:
        _view = new CycleDetailView(state, QStringLiteral("c14"), hooks, this);
        break;
    case CyclesLensGalleryLook::settings: {
        resize(640, 860);
        auto* holder = new QWidget(this);
        auto* column = new QVBoxLayout(holder);
        column->setContentsMargins(48, 24, 48, 24);
        auto* body = new CycleSettingsDialog(state, kCyclesGalleryTeam);
        body->cooldownField()->setText(QStringLiteral("3"));
        auto* panel = new AdaptivePanel(AdaptivePanel::titleText(QStringLiteral("Cycle settings")), body,
                                        {body->cancelButton(), body->saveButton()}, 448, 0, false, false);
        column->addWidget(panel);
        column->addStretch(1);
        _view = holder;
        break;
    }
    case CyclesLensGalleryLook::burndown: {
        resize(900, 1180);
        auto* holder = new QWidget(this);
        auto* column = new QVBoxLayout(holder);
        column->setContentsMargins(24, 24, 24, 24);
        column->setSpacing(12);
        const auto add = [column](const QString& caption, QList<CycleBurndownPoint> points, bool loading,
                                  std::optional<double> hoverX) {
            column->addWidget(new SectionLabel(caption));
            auto* chart = new CycleBurndownChart;
            chart->setLoading(loading);
            chart->setPoints(std::move(points));
            chart->setFixedWidth(840);
            chart->setFixedHeight(chart->heightForWidth(840));
            column->addWidget(chart);
            if (hoverX) {
                chart->resize(840, chart->height());
                chart->plot()->resize(840, CycleBurndownChart::kPlotHeight);
                chart->plot()->hoverAt(*hoverX);
            }
        };
        add(QStringLiteral("Fourteen days, a day without started hours, hovered"), cyclesGallerySeries(14, true), false, 640.0);
        add(QStringLiteral("A single day, hovered"), cyclesGallerySeries(1, false), false, 40.0);
        add(QStringLiteral("Loading"), {}, true, std::nullopt);
        column->addStretch(1);
        _view = holder;
        break;
    }
    }
    layout->addWidget(_view);
}

CyclesLensGallery::~CyclesLensGallery()
{
    delete _view;
}

void CyclesLensGallery::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), currentTokens().colors.systemBackground);
}

} // namespace tolvik
