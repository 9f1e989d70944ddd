#include "screens/wallet/my_week_view.h"

#include "core/formatting/tracked_time_format.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/wallet/money_format.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "providers/tasks/store/task_notifier.h"
#include "providers/teams/workspace_notifier.h"
#include "providers/time_tracking/time_tracking_provider.h"
#include "providers/wallet/currency_notifier.h"
#include "providers/wallet/wallet_failures.h"
#include "screens/wallet/tracked_block_actions.h"
#include "utils/async/spawn.h"
#include "utils/time/clock.h"
#include "utils/time/monday.h"
#include "widgets/chat/composer/composer_controls.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/motion/skeleton.h"
#include "widgets/ui/text/themed_label.h"
#include "widgets/wallet/tracked_block_line.h"
#include "widgets/wallet/tracked_block_row.h"
#include "widgets/wallet/wallet_column_flow.h"
#include "widgets/wallet/week_controls.h"
#include "widgets/wallet/week_day_bars.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tolvik {
namespace {

QColor myWeekDimmed()
{
    return currentTokens().color(ColorRole::TextSecondary);
}

} // namespace

MyWeekView::MyWeekView(StateContainer& state, QWidget* parent)
    : QScrollArea(parent), _state(state), _week(mondayOf(windowClock(state).now()))
{
    setObjectName(QStringLiteral("myWeekView"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    auto request = [this] { _buildLater.request(); };
    listen(_state.read(personalTeamIdProvider), this, [request](const std::optional<QString>&) { request(); });
    listen(_state.read(activeWorkspaceTeamIdProvider), this, [request](const std::optional<QString>&) { request(); });
    listen(_state.read(walletUserIdProvider), this, [request](const std::optional<QString>&) { request(); });
    listen(_state.read(taskProvider), this, [request](const auto&) { request(); });
    listen(_state.read(featurePolicyDecisionProvider(AppFeature::timeTracker)), this,
           [request](const FeaturePolicyDecision&) { request(); });
    watchInputs();
    build();
}

MyWeekView::~MyWeekView() = default;

void MyWeekView::watchInputs()
{
    delete _watch;
    _watch = new QObject(this);
    auto request = [this] { _buildLater.request(); };
    listen(_state.read(myWeekEntriesProvider(_week)), _watch,
           [request](const CachedRead<std::vector<TimeEntry>>&) { request(); });
    const std::optional<QString> team = _state.read(activeWorkspaceTeamIdProvider).state();
    const std::optional<QString> user = _state.read(walletUserIdProvider).state();
    _reportKey.reset();
    if (team && user) {
        _reportKey = WeekReportKey{*team, *user, _week};
        listen(_state.read(weekReportProvider(*_reportKey)), _watch,
               [request](const CachedRead<WeekReport>&) { request(); });
    }
}

void MyWeekView::setWeek(Instant week)
{
    if (week == _week)
        return;
    _week = week;
    _chosenDay.reset();
    _expandedEntryId.reset();
    watchInputs();
    _buildLater.request();
}

void MyWeekView::chooseDay(Instant day)
{
    _chosenDay = day;
    _expandedEntryId.reset();
    _buildLater.request();
}

void MyWeekView::toggleRow(const QString& entryId)
{
    if (_expandedEntryId == entryId)
        _expandedEntryId.reset();
    else
        _expandedEntryId = entryId;
    _buildLater.request();
}

void MyWeekView::rebuildNow()
{
    build();
}

QList<WeekFigure*> MyWeekView::figures() const
{
    return _content ? _content->findChildren<WeekFigure*>() : QList<WeekFigure*>{};
}

QList<TrackedBlockRow*> MyWeekView::rows() const
{
    return _content ? _content->findChildren<TrackedBlockRow*>() : QList<TrackedBlockRow*>{};
}

void MyWeekView::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    const int bottom = floatingComposerClearance(window() ? window()->width() : width());
    if (_column && _column->contentsMargins().bottom() != bottom)
        _column->setContentsMargins(12, 12, 12, bottom);
}

void MyWeekView::build()
{
    // A team or user that changed since the inputs were watched moves the report's key.
    const std::optional<QString> team = _state.read(activeWorkspaceTeamIdProvider).state();
    const std::optional<QString> user = _state.read(walletUserIdProvider).state();
    const std::optional<WeekReportKey> key =
        team && user ? std::optional<WeekReportKey>(WeekReportKey{*team, *user, _week}) : std::nullopt;
    if (key != _reportKey)
        watchInputs();

    const Instant now = windowClock(_state).now();
    const CachedRead<std::vector<TimeEntry>>& read = _state.read(myWeekEntriesProvider(_week)).state();
    // The shown workspace's key, as the workspace holder names it ("personal" for the own space);
    // read through the active team so a window that fixes the team agrees with itself.
    const std::optional<QString> personal = _state.read(personalTeamIdProvider).state();
    const QString workspace = !team || team == personal ? QStringLiteral("personal") : *team;
    const WeekEntryKeep keep = [&workspace, &personal](const TimeEntry& entry) {
        if (entry.fromTracker() && entry.taskIds().isEmpty())
            return true;
        return entryInWorkspace(entry, workspace, personal);
    };
    _days = myWeekDays(read.value.value_or(std::vector<TimeEntry>{}), _week, keep, now);
    _shown = shownWeekDay(_days, _chosenDay, now);

    std::optional<WeekReport> report;
    if (_reportKey)
        report = _state.read(weekReportProvider(*_reportKey)).state().value;
    _person.reset();
    if (report)
        for (const WeekPerson& p : report->people)
            if (user && p.userId == *user) {
                _person = p;
                break;
            }

    // The last build may still be delivering a tap: it goes later.
    if (QWidget* old = takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    _content = new QWidget;
    _column = new QVBoxLayout(_content);
    _column->setContentsMargins(12, 12, 12, floatingComposerClearance(window() ? window()->width() : 1024));
    _column->setSpacing(12);

    _stepper = new WeekStepper(_week, now);
    connect(_stepper, &WeekStepper::changed, this, [this](Instant week) { setWeek(week); });
    _column->addWidget(_stepper);

    if (report && !report->summary.isEmpty()) {
        auto* summary = new ThemedLabel(report->summary, [] { return AppleTypography::bodySmStyle().toFont(); },
                                        [] { return currentTokens().color(ColorRole::TextPrimary); });
        summary->setWordWrap(true);
        _column->addWidget(summary);
    }

    qint64 weekMinutes = 0;
    qint64 weekUnsorted = 0;
    for (const MyWeekDay& day : _days) {
        weekMinutes += day.minutes;
        weekUnsorted += day.unsortedMinutes;
    }
    const qint64 tracked = _person ? _person->minutes : weekMinutes - weekUnsorted;
    const qint64 unsorted = _person ? _person->unsortedMinutes : weekUnsorted;
    auto* figures = new WalletColumnFlow([](int width) { return width >= 480 ? 3 : width >= 300 ? 2 : 1; }, 12);
    figures->addTile(new WeekFigure(QStringLiteral("Tracked"), formatTrackedDuration(tracked),
                                    unsorted >= 1 ? std::optional<QString>(QStringLiteral("+ ") + formatTrackedDuration(unsorted)
                                                                           + QStringLiteral(" unsorted"))
                                                  : std::nullopt));
    if (_person) {
        const bool valued = _person->valueCredits.has_value();
        figures->addTile(new WeekFigure(
            QStringLiteral("Worth"), valued ? formatMoney(*_person->valueCredits) : QStringLiteral("—"),
            !valued && _person->minutes > 0 ? std::optional<QString>(QStringLiteral("No rate here")) : std::nullopt));
        figures->addTile(new WeekFigure(QStringLiteral("Paid"), _person->paidCredits ? formatMoney(*_person->paidCredits)
                                                                                     : QStringLiteral("—")));
    }
    _column->addWidget(figures);

    std::vector<WeekDay> bars;
    for (const MyWeekDay& day : _days)
        bars.push_back(WeekDay{day.date, day.minutes, day.unsortedMinutes});
    _bars = new WeekDayBars(std::move(bars), 64, _shown, true);
    connect(_bars, &WeekDayBars::daySelected, this, [this](Instant day) { chooseDay(day); });
    _column->addWidget(_bars);

    const MyWeekDay* shownDay = nullptr;
    for (const MyWeekDay& day : _days)
        if (day.date == _shown)
            shownDay = &day;
    auto* header = new QHBoxLayout;
    auto* dayName = new ThemedLabel(longWeekDay(_shown), [] {
        QFont font = AppleTypography::bodyStyle().toFont();
        font.setBold(true);
        return font;
    }, [] { return currentTokens().color(ColorRole::TextPrimary); });
    header->addWidget(dayName, 1);
    QString dayMinutes = formatTrackedDuration(shownDay ? shownDay->minutes : 0);
    if (shownDay && shownDay->unsortedMinutes > 0)
        dayMinutes += QStringLiteral(" · ") + formatTrackedDuration(shownDay->unsortedMinutes) + QStringLiteral(" unsorted");
    header->addWidget(new ThemedLabel(dayMinutes, [] { return AppleTypography::captionStyle().toFont(); }, myWeekDimmed));
    _dayHeader = longWeekDay(_shown) + QLatin1Char('|') + dayMinutes;
    _column->addLayout(header);

    _emptyText.clear();
    if (!read.value && read.loading) {
        _column->addWidget(new BalanceCardSkeleton);
    } else if (shownDay && !shownDay->runs.empty()) {
        const std::vector<WeekProject> projects = _person ? _person->projects : std::vector<WeekProject>{};
        auto* blocks = new QVBoxLayout;
        blocks->setSpacing(0);
        for (const TimeRun& run : shownDay->runs) {
            const QString id = run.row().id;
            QPointer<MyWeekView> self(this);
            auto toggle = [self, id] {
                if (self)
                    self->toggleRow(id);
            };
            auto* row = new TrackedBlockRow(trackedBlockRowFields(_state, this, run, projects, _expandedEntryId == id,
                                                                  _week, toggle));
            connect(row, &TrackedBlockRow::toggleRequested, this, toggle);
            bindTrackedBlockRow(row, _state);
            blocks->addWidget(row);
        }
        _column->addLayout(blocks);
    } else {
        bool any = false;
        for (const MyWeekDay& day : _days)
            any = any || !day.entries.empty();
        const bool failed = read.error && !any;
        _emptyText = failed ? weekReadFailure(read.failure) : QStringLiteral("Nothing tracked this day.");
        auto* empty = new ThemedLabel(_emptyText, [] { return AppleTypography::bodySmStyle().toFont(); }, myWeekDimmed);
        empty->setObjectName(QStringLiteral("myWeekEmpty"));
        empty->setAlignment(Qt::AlignCenter);
        _column->addWidget(empty);
        if (failed) {
            auto* retry = new AppButton(QStringLiteral("Retry"));
            retry->setObjectName(QStringLiteral("myWeekRetry"));
            retry->setVariant(AppButtonVariant::outline);
            retry->setSize(AppButtonSize::sm);
            QPointer<MyWeekView> self(this);
            connect(retry, &AppInteraction::tapped, this, [self] {
                if (self)
                    spawn(self->_state.read(myWeekEntriesProvider(self->_week)).refetch(), "wallet: read my week again");
            });
            _column->addWidget(retry, 0, Qt::AlignHCenter);
        }
    }

    if (_person && (!_person->projects.empty() || _person->unsortedMinutes > 0)) {
        std::vector<WeekBreakdownRow> rows;
        for (std::size_t i = 0; i < _person->projects.size(); ++i) {
            const WeekProject& project = _person->projects[i];
            rows.push_back({project.projectId ? trackedProjectColor(i) : currentTokens().ink(30), project.title,
                            project.minutes});
        }
        if (_person->unsortedMinutes > 0)
            rows.push_back({currentTokens().colors.warning, QStringLiteral("Unsorted"), _person->unsortedMinutes});
        _column->addWidget(new WeekBreakdown(QStringLiteral("By project"), std::move(rows)));
    }
    if (_person && !_person->kinds.empty()) {
        std::vector<WeekBreakdownRow> rows;
        for (const WeekKind& kind : _person->kinds)
            rows.push_back({std::nullopt, kind.label(), kind.minutes});
        _column->addWidget(new WeekBreakdown(QStringLiteral("By kind of work"), std::move(rows)));
    }
    _column->addStretch(1);
    setWidget(_content);
}

} // namespace tolvik
