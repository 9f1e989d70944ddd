#include "screens/tasks/cycles/cycle_detail_view.h"

#include "core/links/internal_links.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/cycles/cycle_dates.h"
#include "models/cycles/cycle_lens_text.h"
#include "models/cycles/cycle_progress.h"
#include "providers/cycle_tasks/cycle_task_providers.h"
#include "providers/cycles/cycles_state.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"
#include "providers/tasks/store/task_permission_providers.h"
#include "providers/teams/workspace_notifier.h"
#include "screens/tasks/task_lens_header.h"
#include "screens/tasks/tasks_list_view.h"
#include "screens/kept_writes/kept_waiting_badge.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "widgets/chat/composer/composer_controls.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/cycles/cycle_burndown_chart.h"
#include "widgets/tasks/list/cycle_lens_rows.h"
#include "widgets/cycles/cycle_progress_bar.h"
#include "widgets/cycles/cycle_status_colors.h"
#include "widgets/display/cycle_progress_track.h"
#include "widgets/layout/panel_chrome.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/menu_mark.h"
#include "widgets/menus/menu_row.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_card.h"
#include "widgets/ui/controls/app_empty_state.h"
#include "widgets/ui/controls/app_separator.h"
#include "widgets/ui/controls/app_tabs.h"
#include "widgets/ui/motion/skeleton.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/ui/text/app_label.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QShowEvent>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {

namespace {

Q_LOGGING_CATEGORY(cycleDetailLog, "tolvik.cycles.detail")

const QString kCyclesListPath = QStringLiteral("/tasks/cycles");
constexpr char32_t kCycleActionsGlyph = 0xE0B6; // ellipsis
constexpr char32_t kCycleCloseGlyph = 0xE049;   // arrow-right
constexpr int kCycleAssigneeGap = 12;
constexpr int kCycleTwoCardsWidth = 640;

ThemedLabel* cycleDetailText(const QString& text, TextStyle style, std::function<QColor()> color)
{
    return new ThemedLabel(text, [style] { return style.toFont(); }, std::move(color));
}

std::function<QColor()> cycleDetailInk(int step)
{
    return [step] { return currentTokens().ink(step); };
}

// One assignee: name and done/scope on a line, the thin track below.
QWidget* cycleAssigneeCard(const CycleAssigneeProgress& entry)
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* line = new QHBoxLayout;
    auto* name = cycleDetailText(entry.userName, AppleTypography::bodyStyle(), cycleDetailInk(90));
    name->setObjectName(QStringLiteral("cycleAssigneeName"));
    name->setMinimumWidth(0);
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    line->addWidget(name, 1);
    auto* counts = cycleDetailText(QStringLiteral("%1/%2").arg(entry.progress.completedCount).arg(entry.progress.scopeCount),
                                   AppleTypography::captionStyle(), cycleDetailInk(50));
    counts->setObjectName(QStringLiteral("cycleAssigneeCounts"));
    line->addWidget(counts);
    column->addLayout(line);
    column->addWidget(new CycleProgressTrack(entry.progress.percentComplete));
    auto* card = new AppCard(body);
    card->setPadding(QMargins(12, 10, 12, 12));
    card->setObjectName(QStringLiteral("cycle-assignee-") + entry.userId.value_or(QStringLiteral("none")));
    return card;
}

// The assignee cards in wrapping rows: two to a line from a 640-point window on, else one.
class CycleAssigneeGrid : public QWidget
{
public:
    explicit CycleAssigneeGrid(QWidget* parent = nullptr) : QWidget(parent)
    {
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    void setCards(QList<QWidget*> cards)
    {
        qDeleteAll(_cards);
        _cards = std::move(cards);
        for (QWidget* card : _cards) {
            card->setParent(this);
            card->show();
        }
        place(width(), true);
        updateGeometry();
    }
    qsizetype cardCount() const { return _cards.size(); }
    int columns() const
    {
        const QWidget* top = window();
        return (top ? top->width() : width()) >= kCycleTwoCardsWidth ? 2 : 1;
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return place(w, false); }
    QSize sizeHint() const override { return {400, place(std::max(width(), 400), false)}; }

protected:
    void resizeEvent(QResizeEvent*) override { place(width(), true); }

private:
    int place(int w, bool apply) const
    {
        const int perLine = columns();
        const int cardWidth = perLine == 2 ? (w - kCycleAssigneeGap) / 2 : w;
        int y = 0;
        for (qsizetype i = 0; i < _cards.size(); i += perLine) {
            int lineHeight = 0;
            for (int j = 0; j < perLine && i + j < _cards.size(); ++j)
                lineHeight = std::max(lineHeight, _cards[i + j]->heightForWidth(cardWidth) > 0
                                                      ? _cards[i + j]->heightForWidth(cardWidth)
                                                      : _cards[i + j]->sizeHint().height());
            if (apply) {
                for (int j = 0; j < perLine && i + j < _cards.size(); ++j)
                    _cards[i + j]->setGeometry(j * (cardWidth + kCycleAssigneeGap), y, cardWidth, lineHeight);
            }
            y += lineHeight + kCycleAssigneeGap;
        }
        return std::max(0, y - kCycleAssigneeGap);
    }
    QList<QWidget*> _cards;
};

} // namespace

CycleTitle::CycleTitle(const Cycle& cycle, bool editable, QWidget* parent)
    : QWidget(parent), _cycle(cycle), _committed(cycle.name.value_or(QString()))
{
    setObjectName(QStringLiteral("cycleTitle"));
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    if (editable) {
        _field = new AppInput;
        _field->setObjectName(QStringLiteral("cycle-name"));
        _field->setMaximumWidth(240);
        _field->setHintText(QStringLiteral("Cycle ") + QString::number(cycle.number));
        _field->setText(_committed);
        connect(_field, &AppInput::editingComplete, this, [this] { commit(); });
        line->addWidget(_field);
    } else {
        _label = new ThemedLabel(cycle.label(), [] { return panelTitleFont(); }, [] { return panelTitleColor(); });
        _label->setObjectName(QStringLiteral("cycleTitleLabel"));
        _label->setMinimumWidth(0);
        _label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        line->addWidget(_label);
    }
    line->addStretch(1);
}

QString CycleTitle::text() const
{
    return _field ? _field->text() : _label->text();
}

void CycleTitle::setCycle(const Cycle& cycle)
{
    _cycle = cycle;
    if (_label) {
        _label->setText(cycle.label());
        return;
    }
    const QString name = cycle.name.value_or(QString());
    // Typing not yet committed stays; a committed name the server did not keep gives way.
    if (name != _committed) {
        _committed = name;
        _field->setText(name);
    }
}

void CycleTitle::commit()
{
    if (!_field)
        return;
    const QString typed = _field->text();
    if (typed.trimmed() == _committed.trimmed())
        return;
    _committed = typed;
    Q_EMIT renameRequested(typed);
}

void CycleTitle::focusField()
{
    if (_field && _field->editor())
        _field->editor()->setFocus(Qt::OtherFocusReason);
}

CycleDetailView::CycleDetailView(StateContainer& state, QString cycleId, CyclesViewHooks hooks, QWidget* parent)
    : QWidget(parent), _state(&state), _cycleId(std::move(cycleId)), _hooks(std::move(hooks)),
      _pages(new QStackedLayout), _absentPage(new QWidget), _absentStack(new QStackedLayout),
      _skeleton(new TaskListSkeleton(6)), _notFoundPage(new QScrollArea)
{
    setObjectName(QStringLiteral("cycleDetailView"));
    setLayout(_pages);

    auto* back = new PanelBackButton(QStringLiteral("Back to cycles"));
    connect(back, &AppInteraction::tapped, this, [this] { goTo(kCyclesListPath); });
    TaskLensHeaderConfig config;
    config.path = kCyclesListPath + QLatin1Char('/') + _cycleId;
    config.title = QStringLiteral("Cycle");
    config.backButton = back;
    config.navigate = [this](const QString& location) { goTo(location); };
    auto* absentColumn = new QVBoxLayout(_absentPage);
    absentColumn->setContentsMargins(0, 0, 0, 0);
    absentColumn->setSpacing(0);
    absentColumn->addWidget(new TaskLensHeader(state, std::move(config)));
    absentColumn->addLayout(_absentStack, 1);
    _notFound = new AppEmptyState(QStringLiteral("Cycle not found"), AppEmptyStateVariant::list);
    _notFound->setObjectName(QStringLiteral("cycleNotFound"));
    _notFound->setMessage(QStringLiteral("It may have been deleted, or it belongs to another workspace."));
    auto* backToList = new AppButton(QStringLiteral("Back to cycles"));
    backToList->setObjectName(QStringLiteral("cycle-not-found-back"));
    backToList->setVariant(AppButtonVariant::outline);
    backToList->setSize(AppButtonSize::md);
    connect(backToList, &AppInteraction::tapped, this, [this] { goTo(kCyclesListPath); });
    _notFound->setAction(backToList);
    auto* notFoundScroll = static_cast<QScrollArea*>(_notFoundPage);
    notFoundScroll->setFrameShape(QFrame::NoFrame);
    notFoundScroll->setWidgetResizable(true);
    notFoundScroll->setWidget(_notFound);
    _absentStack->addWidget(_skeleton);
    _absentStack->addWidget(_notFoundPage);
    _pages->addWidget(_absentPage);

    const auto redraw = [this](const auto&) { refresh(); };
    listen(state.read(cyclesProvider), this, redraw);
    listen(state.read(cycleByIdProvider(_cycleId)), this, redraw);
    listen(state.read(cycleProgressProvider(_cycleId)), this, redraw);
    listen(state.read(tasksInCycleProvider(_cycleId)), this, redraw);
    listen(state.read(isActiveTeamAdminProvider), this, redraw);
    listen(select(state.read(taskProvider),
                  [](const TaskState& s) { return s.selectedTask ? std::optional<QString>((*s.selectedTask)->id) : std::nullopt; }),
           this, redraw);
    // The report is read once, when the detail first needs it.
    listen(state.read(cycleProgressReportProvider(_cycleId)), this, [this](const auto&) { refreshReport(); });
    refresh();
}

CycleDetailView::~CycleDetailView() = default;

bool CycleDetailView::showsSkeleton() const
{
    return _pages->currentWidget() == _absentPage && _absentStack->currentWidget() == _skeleton;
}

bool CycleDetailView::showsNotFound() const
{
    return _pages->currentWidget() == _absentPage && _absentStack->currentWidget() == _notFoundPage;
}

bool CycleDetailView::showsCycle() const
{
    return _presentPage && _pages->currentWidget() == _presentPage;
}

bool CycleDetailView::hasActionsMenu() const
{
    return _menu && !_menu->isHidden();
}

void CycleDetailView::goTo(const QString& location)
{
    if (_hooks.navigate) {
        _hooks.navigate(location);
        return;
    }
    if (TaskNavigate navigate = routerNavigateFrom(this))
        navigate(location);
}

void CycleDetailView::report(const QString& text)
{
    if (_hooks.report) {
        _hooks.report(text);
        return;
    }
    if (SnackBarHost* snacks = SnackBarHost::forWidget(this))
        snacks->show(SnackBarRequest{.text = text, .durationMs = 4000});
}

void CycleDetailView::setTab(int index)
{
    _tab = index == 1 ? 1 : 0;
    if (_tabs)
        _tabs->setValue(_tab);
    if (_tabPages)
        _tabPages->setCurrentIndex(_tab);
}

void CycleDetailView::buildPresent(const Cycle& cycle)
{
    StateContainer& state = *_state;
    _presentPage = new QWidget;
    _presentPage->setObjectName(QStringLiteral("cycleDetailPresent"));
    auto* column = new QVBoxLayout(_presentPage);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _title = new CycleTitle(cycle, state.read(isActiveTeamAdminProvider).state());
    connect(_title, &CycleTitle::renameRequested, this, [this](const QString& name) { spawn(rename(name), "rename a cycle"); });

    AnchoredMenuOptions options;
    options.side = MenuSide::bottom;
    options.align = MenuAlign::end;
    options.width = 256;
    _menu = new AnchoredMenu(
        [this](AnchoredMenuController& controller) -> QWidget* {
            auto* trigger = new AppIconButton(kCycleActionsGlyph, QStringLiteral("Cycle actions"));
            trigger->setObjectName(QStringLiteral("cycle-actions"));
            trigger->setAccessibleName(QStringLiteral("Cycle actions"));
            QObject::connect(trigger, &AppInteraction::tapped, trigger, [this, &controller] {
                if (!_closing)
                    controller.toggle();
            });
            return trigger;
        },
        [this](AnchoredMenuController& controller) {
            auto* row = new MenuRow(QStringLiteral("Move unfinished to the next cycle"));
            row->setObjectName(QStringLiteral("cycle-close"));
            row->setLeading(MenuMark::ofGlyph(kCycleCloseGlyph));
            row->setInteractionEnabled(!_closing);
            QObject::connect(row, &AppInteraction::tapped, row, [this, &controller] {
                controller.close();
                spawn(closeCycle(), "close a cycle");
            });
            return QList<QWidget*>{row};
        },
        options);
    _menu->setObjectName(QStringLiteral("cycleActionsMenu"));

    auto* back = new PanelBackButton(QStringLiteral("Back to cycles"));
    connect(back, &AppInteraction::tapped, this, [this] { goTo(kCyclesListPath); });
    TaskLensHeaderConfig config;
    config.path = kCyclesListPath + QLatin1Char('/') + _cycleId;
    config.title = cycle.label();
    config.titleView = _title;
    config.backButton = back;
    config.actions = {KeptWaitingBadge::forEntity(state, QStringLiteral("cycle:") + _cycleId), _menu};
    config.navigate = [this](const QString& location) { goTo(location); };
    _header = new TaskLensHeader(state, std::move(config));
    column->addWidget(_header);

    // Summary band: dates and status on a line, the progress bar below.
    auto* band = new QWidget;
    band->setObjectName(QStringLiteral("cycleSummaryBand"));
    auto* bandColumn = new QVBoxLayout(band);
    bandColumn->setContentsMargins(16, 8, 16, 12);
    bandColumn->setSpacing(8);
    auto* bandLine = new QHBoxLayout;
    _dates = cycleDetailText(QString(), AppleTypography::captionStyle(), cycleDetailInk(50));
    _dates->setObjectName(QStringLiteral("cycleDetailDates"));
    bandLine->addWidget(_dates);
    bandLine->addStretch(1);
    _dot = new CycleStatusDot(cycle.status, 8);
    bandLine->addWidget(_dot, 0, Qt::AlignVCenter);
    _statusLabel = cycleDetailText(QString(), AppleTypography::captionStyle(), [this] {
        return CycleStatusColors::cycleStatusTextColor(_shownCycle ? _shownCycle->status : CycleStatus::upcoming);
    });
    _statusLabel->setObjectName(QStringLiteral("cycleDetailStatus"));
    bandLine->addWidget(_statusLabel);
    bandColumn->addLayout(bandLine);
    _bar = new CycleProgressBar(state.read(cycleProgressProvider(_cycleId)).state());
    bandColumn->addWidget(_bar);
    column->addWidget(band);
    column->addWidget(new AppSeparator);

    _tabs = new AppTabs;
    _tabs->setObjectName(QStringLiteral("cycleDetailTabs"));
    _tabs->setTabs({AppTabItem{0, QStringLiteral("Overview")}, AppTabItem{1, QStringLiteral("Quests")}});
    _tabs->setValue(_tab);
    connect(_tabs, &AppTabs::valueChosen, this, [this](const QVariant& value) { setTab(value.toInt()); });
    auto* tabsLine = new QHBoxLayout;
    tabsLine->setContentsMargins(16, 8, 16, 8);
    tabsLine->addWidget(_tabs);
    tabsLine->addStretch(1);
    column->addLayout(tabsLine);

    _tabPages = new QStackedWidget;
    auto* overviewScroll = new QScrollArea;
    overviewScroll->setObjectName(QStringLiteral("cycleOverview"));
    overviewScroll->setFrameShape(QFrame::NoFrame);
    overviewScroll->setWidgetResizable(true);
    auto* overview = new QWidget;
    auto* overviewColumn = new QVBoxLayout(overview);
    const int clearance = floatingComposerClearance(window() ? window()->width() : 1024);
    overviewColumn->setContentsMargins(16, 8, 16, clearance);
    overviewColumn->setSpacing(12);
    overviewColumn->addWidget(new SectionLabel(QStringLiteral("Burndown"), SectionLabelDensity::panel));
    _chart = new CycleBurndownChart;
    overviewColumn->addWidget(_chart);
    _figures = cycleDetailText(QString(), AppleTypography::captionStyle(), cycleDetailInk(60));
    _figures->setObjectName(QStringLiteral("cycleDetailFigures"));
    _figures->setWordWrap(true);
    overviewColumn->addWidget(_figures);
    _assigneeSection = new QWidget;
    auto* assigneeColumn = new QVBoxLayout(_assigneeSection);
    assigneeColumn->setContentsMargins(0, 8, 0, 0);
    assigneeColumn->setSpacing(8);
    assigneeColumn->addWidget(new SectionLabel(QStringLiteral("By assignee"), SectionLabelDensity::panel));
    _assignees = new CycleAssigneeGrid;
    _assignees->setObjectName(QStringLiteral("cycleAssigneeCards"));
    assigneeColumn->addWidget(_assignees);
    overviewColumn->addWidget(_assigneeSection);
    overviewColumn->addStretch(1);
    overviewScroll->setWidget(overview);
    _tabPages->addWidget(overviewScroll);

    TasksListViewInputs inputs;
    inputs.variant = TaskListVariant::board;
    _quests = new TasksListView(state, inputs);
    _quests->setObjectName(QStringLiteral("cycleQuests"));
    connect(_quests, &TasksListView::openTaskRequested, this, [this](const QString& taskId) { goTo(taskRoute(taskId)); });
    _tabPages->addWidget(_quests);
    _tabPages->setCurrentIndex(_tab);
    column->addWidget(_tabPages, 1);

    _pages->addWidget(_presentPage);
    refreshReport();
    QTimer::singleShot(0, this, [this] { claimFocus(); });
}

void CycleDetailView::claimFocus()
{
    if (_focusClaimed || !_state || !_title)
        return;
    _focusClaimed = true;
    if (claimPendingCycleTitleFocus(*_state, _cycleId))
        _title->focusField();
}

void CycleDetailView::refresh()
{
    if (!_state)
        return;
    StateContainer& state = *_state;
    const std::optional<Cycle> cycle = state.read(cycleByIdProvider(_cycleId)).state();
    _shownCycle = cycle;
    if (!cycle) {
        const CyclesState& read = state.read(cyclesProvider).state();
        const bool loading = read.loading || !read.cycles.has_value();
        _absentStack->setCurrentWidget(loading ? static_cast<QWidget*>(_skeleton) : _notFoundPage);
        _pages->setCurrentWidget(_absentPage);
        return;
    }
    if (!_presentPage)
        buildPresent(*cycle);
    _title->setCycle(*cycle);
    _menu->setVisible(cycle->status == CycleStatus::active || cycle->status == CycleStatus::cooldown);
    if (auto* trigger = qobject_cast<AppInteraction*>(_menu->trigger())) {
        trigger->setInteractionEnabled(!_closing);
    }
    QString dates = cycleDateRange(*cycle);
    if (cycle->status == CycleStatus::active)
        dates += QStringLiteral(" \u00b7 ") + cycleDaysLeftText(cycle->daysRemaining(state.read(taskRulesClockProvider).state()->now()), false);
    _dates->setText(dates);
    _dot->setStatus(cycle->status);
    _statusLabel->setText(cycleStatusLabel(cycle->status));
    _statusLabel->setColorSource([status = cycle->status] { return CycleStatusColors::cycleStatusTextColor(status); });
    const CycleProgress progress = state.read(cycleProgressProvider(_cycleId)).state();
    _bar->setProgress(progress);
    _figures->setText(QStringLiteral("Scope %1   Started %2   Completed %3   Left %4")
                          .arg(cycleHoursText(progress.scopeHours), cycleHoursText(progress.startedHours),
                               cycleHoursText(progress.completedHours), cycleHoursText(progress.remainingHours)));

    TasksListViewInputs inputs = _quests->inputs();
    inputs.tasks = state.read(tasksInCycleProvider(_cycleId)).state();
    const std::optional<Task>& selected = state.read(taskProvider).state().selectedTask;
    inputs.activeTaskId = selected ? std::optional<QString>((*selected)->id) : std::nullopt;
    _quests->setInputs(std::move(inputs));
    _pages->setCurrentWidget(_presentPage);
}

void CycleDetailView::refreshReport()
{
    if (!_state || !_chart)
        return;
    const CycleReportState& read = _state->read(cycleProgressReportProvider(_cycleId)).state();
    _chart->setLoading(read.loading);
    _chart->setPoints(read.report ? read.report->series : QList<CycleBurndownPoint>());
    auto* grid = static_cast<CycleAssigneeGrid*>(_assignees);
    QList<QWidget*> cards;
    if (read.report) {
        for (const CycleAssigneeProgress& entry : read.report->byAssignee)
            cards.append(cycleAssigneeCard(entry));
    }
    grid->setCards(cards);
    _assigneeSection->setVisible(!cards.isEmpty());
}

void CycleDetailView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (_presentPage)
        QTimer::singleShot(0, this, [this] { claimFocus(); });
}

QCoro::Task<void> CycleDetailView::closeCycle()
{
    if (_closing || !_state)
        co_return;
    QPointer<CycleDetailView> self(this);
    _closing = true;
    refresh();
    std::optional<QString> failure;
    CycleCloseResult result;
    try {
        result = co_await closeWorkspaceCycle(*_state, _cycleId);
    } catch (...) {
        failure = cycleFailureText(std::current_exception(), QStringLiteral("Failed to close cycle"), "closing a cycle");
    }
    if (!self)
        co_return;
    self->_closing = false;
    self->refresh();
    if (failure) {
        self->report(*failure);
        co_return;
    }
    // Not closed: the cycles were read again; the view stays.
    if (result.closed)
        self->goTo(kCyclesListPath);
}

QCoro::Task<void> CycleDetailView::rename(QString name)
{
    if (!_state)
        co_return;
    QPointer<CycleDetailView> self(this);
    bool failed = false;
    try {
        co_await renameCycle(*_state, _cycleId, name);
    } catch (...) {
        logCaughtFailure(cycleDetailLog(), "renaming a cycle", QtInfoMsg);
        failed = true;
    }
    if (self && failed)
        self->report(QStringLiteral("Failed to rename cycle"));
}

} // namespace tolvik
