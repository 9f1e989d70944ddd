#include "screens/stages/stage_board_view.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/tasks/task_lens.h"
#include "providers/preferences/synced_preferences_notifier.h"
#include "providers/stages/stages_state.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/tasks/task_notifier.h"
#include "providers/tasks/task_view_providers.h"
#include "providers/teams/workspace_notifier.h"
#include "core/links/internal_links.h"
#include "core/routing/route_table.h"
#include "screens/tasks/task_lens_header.h"
#include "screens/tasks/task_lens_navigation.h"
#include "widgets/routing/router_view.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "widgets/ui/controls/pressable.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

namespace tolvik {
namespace {

QFont stageBoardFont(int weight, int size)
{
    return AppleTypography::role(weight, size).toFont();
}

} // namespace

QList<StageBoardColumn> stageBoardColumns(const StageGroup& group, const QList<Task>& tasks,
                                          const QHash<QString, QList<SubjectStage>>& taskStages,
                                          const std::optional<QString>& parentId)
{
    QList<StageBoardColumn> columns;
    QHash<QString, qsizetype> columnOf;
    for (const StageDefinition& stage : group.stages) {
        columnOf.insert(stage.key, columns.size());
        columns.append({stage, {}});
    }
    for (const Task& task : tasks) {
        if (parentId && !task->parentLinkIds.contains(*parentId))
            continue;
        const auto places = taskStages.constFind(task->id);
        if (places == taskStages.cend())
            continue;
        for (const SubjectStage& place : *places) {
            if (place.group.key != group.key)
                continue;
            const auto column = columnOf.constFind(place.stage);
            if (column != columnOf.cend())
                columns[*column].tasks.append(task);
            break;
        }
    }
    return columns;
}

StageBoardView::StageBoardView(StateContainer& state, QString groupKey, std::optional<QString> parentId,
                               QWidget* parent)
    : QWidget(parent), _state(state), _groupKey(std::move(groupKey)), _parentId(std::move(parentId))
{
    setObjectName(QStringLiteral("stageBoardView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(8);
    _title = new ThemedLabel(
        _groupKey, [] { return stageBoardFont(AppleTypography::semibold(), 14); }, [] { return currentTokens().ink(90); },
        this);
    _title->setObjectName(QStringLiteral("stageBoardView.title"));
    _title->setTextFormat(Qt::PlainText);
    // The workspace leaves its own header out on board pages: this one carries the switcher.
    TaskLensHeaderConfig header;
    header.path = QUrl(pipelineBoardLocation(_groupKey)).path(QUrl::FullyEncoded);
    header.title = _groupKey;
    header.titleView = _title;
    column->addWidget(new TaskLensHeader(state, std::move(header), this));
    _note = new ThemedLabel(
        QString(), [] { return stageBoardFont(AppleTypography::regular(), 12); }, [] { return currentTokens().ink(50); },
        this);
    _note->setObjectName(QStringLiteral("stageBoardView.note"));
    column->addWidget(_note);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    _board = new QWidget();
    _board->setObjectName(QStringLiteral("stageBoardView.columns"));
    new QHBoxLayout(_board);
    scroll->setWidget(_board);
    column->addWidget(scroll, 1);

    listen(state.read(stagesProvider), this, [this](const StagesState&) { refresh(); });
    listen(select(state.read(taskProvider), [](const TaskState& s) { return s.tasks; }), this,
           [this](const QList<Task>&) { refresh(); });
    refresh();
}

QString StageBoardView::titleText() const
{
    return _title->text();
}

void StageBoardView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (_remembered)
        return;
    _remembered = true;
    SyncedPreferencesNotifier& synced = _state.read(syncedPreferencesProvider);
    if (synced.read(taskBoardPipelinePreference()) != _groupKey)
        synced.write(taskBoardPipelinePreference(), Json(_groupKey.toStdString()));
    if (const std::optional<QString> team = _state.read(activeWorkspaceTeamIdProvider).state())
        spawn(_state.read(stagesProvider).loadGroups(*team), "load the board's pipelines");
}

void StageBoardView::refresh()
{
    const StagesState& stages = _state.read(stagesProvider).state();
    const std::optional<QString> team = _state.read(activeWorkspaceTeamIdProvider).state();
    _group = findStageGroup(stages.groupsByTeam, _groupKey, team);
    _title->setText(_group && !_group->name.isEmpty() ? _group->name : _groupKey);
    if (!_group) {
        _columns.clear();
        const bool loading = team && _state.read(stagesProvider).isLoading(*team);
        _note->setText(loading ? QStringLiteral("Loading…") : QStringLiteral("No board with this key"));
        _note->show();
        rebuildColumns();
        return;
    }
    QList<StageBoardColumn> columns =
        stageBoardColumns(*_group, _state.read(taskProvider).state().tasks, stages.taskStages, _parentId);
    _note->hide();
    if (columns == _columns && !_board->layout()->isEmpty())
        return;
    _columns = std::move(columns);
    rebuildColumns();
}

void StageBoardView::rebuildColumns()
{
    QLayout* row = _board->layout();
    while (QLayoutItem* item = row->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const StageBoardColumn& stageColumn : _columns) {
        auto* box = new QWidget(_board);
        box->setObjectName(QStringLiteral("stageBoardView.column"));
        box->setFixedWidth(240);
        auto* list = new QVBoxLayout(box);
        list->setContentsMargins(0, 0, 0, 0);
        list->setSpacing(2);
        auto* heading = new ThemedLabel(
            QStringLiteral("%1 · %2").arg(stageColumn.stage.name).arg(stageColumn.tasks.size()),
            [] { return stageBoardFont(AppleTypography::medium(), 12); }, [] { return currentTokens().ink(60); }, box);
        heading->setTextFormat(Qt::PlainText);
        list->addWidget(heading);
        for (const Task& task : stageColumn.tasks) {
            auto* card = new Pressable(box);
            card->setObjectName(QStringLiteral("stageBoardView.card"));
            card->setFixedHeight(32);
            card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            const QString title = task->title.trimmed();
            auto* label = new ThemedLabel(
                title.isEmpty() ? QStringLiteral("Untitled") : title,
                [] { return stageBoardFont(AppleTypography::regular(), 14); }, [] { return currentTokens().ink(85); });
            label->setTextFormat(Qt::PlainText);
            card->setContent(label);
            const QString id = task->id;
            connect(card, &AppInteraction::tapped, this, [this, id] { Q_EMIT openTaskRequested(id); });
            list->addWidget(card);
        }
        list->addStretch(1);
        row->addWidget(box);
    }
    static_cast<QHBoxLayout*>(row)->addStretch(1);
}

void installStageBoardPage(RouterView& router, StateContainer& state)
{
    router.setPageBuilder(QStringLiteral("StageBoardView"), [&state](const RouteMatch& match) -> QWidget* {
        auto* board = new StageBoardView(state, match.param(QStringLiteral("group")),
                                         match.queryValue(QStringLiteral("parent")));
        QObject::connect(board, &StageBoardView::openTaskRequested, board, [board](const QString& id) {
            if (TaskNavigate go = routerNavigateFrom(board))
                go(taskRoute(id));
        });
        return board;
    });
}

} // namespace tolvik
