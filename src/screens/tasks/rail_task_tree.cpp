#include "screens/tasks/rail_task_tree.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/tasks/list/task_grouping.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/tasks/list/task_list_providers.h"
#include "providers/tasks/store/task_notifier.h"
#include "providers/teams/teams_list_notifier.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "widgets/common/keyed_list.h"
#include "widgets/feature_layout/entity_tree_row.h"
#include "widgets/tasks/list/task_group_header.h"
#include "widgets/display/task_status_icons.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/themed_label.h"

#include <QStackedLayout>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr char32_t kRailRetryGlyph = 0xE145; // refresh-cw
const QString kRailGroupPrefix = QStringLiteral("rail-tree-group-");
const QString kRailTaskPrefix = QStringLiteral("rail-tree-task:");
const QString kRailNonePrefix = QStringLiteral("rail-tree-none:");

} // namespace

// Named outside the anonymous namespace: the row record that holds it is declared in the header.
enum class RailRowKind { group, task, none };

namespace {

QString railKindName(RailRowKind kind)
{
    switch (kind) {
    case RailRowKind::group: return QStringLiteral("group");
    case RailRowKind::task: return QStringLiteral("task");
    case RailRowKind::none: return QStringLiteral("none");
    }
    return QStringLiteral("task");
}

// A list never read is not an empty one: it says why it shows nothing, and fills once read.
QString railEmptyText(const TaskState& store)
{
    if (!store.filters.search.trimmed().isEmpty())
        return QStringLiteral("No matching tasks");
    if (store.tasks.isEmpty() && store.listNotLoadedOffline)
        return QStringLiteral("You're offline. Tasks show once this computer is back online.");
    if (store.tasks.isEmpty() && store.listReadError)
        return QStringLiteral("Couldn't load tasks");
    return QStringLiteral("No tasks yet");
}

} // namespace

// What one key shows.
struct RailTaskTreeRow
{
    RailRowKind kind = RailRowKind::task;
        TaskGroup group;
        bool collapsed = false;
        Task task;
        int depth = 0;
        bool hasChildren = false;
        bool selected = false;
        bool expanded = false;
        bool loading = false;
        bool failed = false;
};

// The rows of the last build, by key.
struct RailTaskTree::Rows
{
    using Row = RailTaskTreeRow;
    QStringList keys;
    QHash<QString, Row> byKey;
};

class RailTaskTree::Delegate final : public KeyedListDelegate
{
    using Row = RailTaskTreeRow;

public:
    explicit Delegate(RailTaskTree* tree) : _tree(tree) {}

    QString rowKind(const QString& key) const override
    {
        const auto it = _tree->_rows->byKey.constFind(key);
        return railKindName(it == _tree->_rows->byKey.cend() ? RailRowKind::task : it->kind);
    }

    QWidget* createRow(const QString& kind, QWidget* parent) override
    {
        if (kind == railKindName(RailRowKind::group)) {
            auto* holder = new QWidget(parent);
            auto* column = new QVBoxLayout(holder);
            column->setContentsMargins(0, 0, 0, 0);
            return holder;
        }
        auto* row = new EntityTreeRow(parent);
        if (kind == railKindName(RailRowKind::none)) {
            row->setTitle(QStringLiteral("No subtasks"));
            row->setDimmed(true);
            row->setInteractionEnabled(false);
            return row;
        }
        row->setLeading(new LinearStatusIcon(TaskStatus::todo, 12));
        const QPointer<RailTaskTree> tree(_tree);
        QObject::connect(row, &AppInteraction::tapped, _tree, [tree, row] {
            if (const Row* shown = tree ? tree->rowOf(row) : nullptr)
                tree->selectTask(shown->task->id);
        });
        QObject::connect(row, &EntityTreeRow::expandToggled, _tree, [tree, row] {
            if (const Row* shown = tree ? tree->rowOf(row) : nullptr)
                tree->toggleExpand(shown->task->id);
        });
        return row;
    }

    void bindRow(QWidget* widget, const QString& key) override
    {
        const Row& row = _tree->_rows->byKey.value(key);
        if (row.kind == RailRowKind::group) {
            bindGroup(widget, row);
            return;
        }
        auto* tree = static_cast<EntityTreeRow*>(widget);
        if (row.kind == RailRowKind::none) {
            tree->setDepth(row.depth);
            return;
        }
        const Task& task = row.task;
        tree->setDepth(row.depth);
        tree->setTitle(task->title.isEmpty() ? QStringLiteral("Untitled") : task->title);
        tree->setSelected(row.selected);
        tree->setExpanded(row.expanded);
        tree->setHasChildren(row.hasChildren);
        if (auto* icon = tree->findChild<LinearStatusIcon*>())
            icon->setStatus(task->status);
        if (row.loading) {
            auto* spinner = new AppSpinner(AppSpinnerSize::xs);
            spinner->setObjectName(QStringLiteral("rail-tree-loading"));
            tree->setTrailing(spinner);
        } else if (row.failed) {
            auto* retry = new AppIconButton(kRailRetryGlyph, QStringLiteral("Retry loading subtasks"));
            retry->setObjectName(QStringLiteral("rail-tree-retry"));
            retry->setBoxSize(20);
            retry->setIconSize(12);
            const QPointer<RailTaskTree> owner(_tree);
            const QString id = task->id;
            QObject::connect(retry, &AppInteraction::tapped, _tree, [owner, id] {
                if (owner)
                    owner->loadChildren(id);
            });
            tree->setTrailing(retry);
        } else {
            tree->setTrailing(nullptr);
        }
    }

    int estimateHeight(const QString& key, int) const override
    {
        return key.startsWith(kRailGroupPrefix) ? 36 : 28;
    }

private:
    void bindGroup(QWidget* holder, const Row& row)
    {
        // A header shows one group's title and count: a new one per bind.
        for (QWidget* old : holder->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            old->deleteLater();
        TaskGroupHeaderOptions options;
        options.toggleable = true;
        options.rowHeight = 36;
        auto* header = new TaskGroupHeader(row.group, options, holder);
        header->setCollapsed(row.collapsed);
        const QPointer<RailTaskTree> tree(_tree);
        const QString key = row.group.key;
        QObject::connect(header, &TaskGroupHeader::toggleRequested, _tree, [tree, key] {
            if (tree)
                tree->toggleGroup(key);
        });
        holder->layout()->addWidget(header);
    }

    RailTaskTree* _tree;
};

RailTaskTree::RailTaskTree(StateContainer& state, QWidget* parent)
    : QWidget(parent), _state(&state), _collapsedGroups{QStringLiteral("done"), QStringLiteral("cancelled")},
      _rows(std::make_shared<Rows>()), _list(new KeyedList), _empty(nullptr)
{
    setObjectName(QStringLiteral("rail-task-tree"));
    _empty = new ThemedLabel(
        QString(), [] { return AppleTypography::captionStyle().toFont(); },
        [] { return currentTokens().ink(InkStep::ink40); });
    _empty->setAlignment(Qt::AlignCenter);
    _empty->setWordWrap(true);
    _empty->setObjectName(QStringLiteral("rail-tree-empty"));
    auto* stack = new QStackedLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(_list);
    stack->addWidget(_empty);
    _list->setDelegate(std::make_unique<Delegate>(this));

    const auto again = [this](const auto&) { queueRebuild(); };
    listen(state.read(taskProvider), this, again);
    listen(state.read(filteredTasksProvider), this, again);
    listen(state.read(taskTreeChildrenProvider), this, again);
    listen(state.read(myTeamsProvider), this, again);
    rebuild();
}

RailTaskTree::~RailTaskTree() = default;

const RailTaskTreeRow* RailTaskTree::rowOf(const QWidget* row) const
{
    const QString key = _list->keyForRow(row);
    const auto it = _rows->byKey.constFind(key);
    return it == _rows->byKey.cend() || it->kind != RailRowKind::task ? nullptr : &*it;
}

QStringList RailTaskTree::rowKeys() const
{
    return _rows->keys;
}

QString RailTaskTree::emptyText() const
{
    return _rows->keys.isEmpty() ? _empty->text() : QString();
}

void RailTaskTree::queueRebuild()
{
    if (_rebuildQueued)
        return;
    _rebuildQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            _rebuildQueued = false;
            rebuild();
        },
        Qt::QueuedConnection);
}

void RailTaskTree::rebuild()
{
    if (!_state)
        return;
    StateContainer& state = *_state;
    const TaskState& store = state.read(taskProvider).state();
    GroupingContext context;
    context.teams = state.read(myTeamsProvider).state().teams;
    context.currentUserId = store.currentUserId;
    const QList<TaskGroup> groups = groupTasks(state.read(filteredTasksProvider).state(), store.groupBy, context);
    const TaskTreeChildren& laid = state.read(taskTreeChildrenProvider).state();
    QHash<QString, QList<Task>> children;
    children.reserve(laid.children.size());
    for (auto it = laid.children.cbegin(); it != laid.children.cend(); ++it)
        children.insert(it.key(), it.value());
    const std::optional<QString> selected =
        store.selectedTask ? std::optional<QString>((*store.selectedTask)->id) : std::nullopt;

    auto rows = std::make_shared<Rows>();
    const auto add = [&rows](const QString& key, Rows::Row row) {
        if (rows->byKey.contains(key))
            return;
        rows->keys.append(key);
        rows->byKey.insert(key, std::move(row));
    };
    std::function<void(const std::vector<TaskTreeNode>&, const QString&)> addNodes =
        [&](const std::vector<TaskTreeNode>& nodes, const QString& path) {
            for (const TaskTreeNode& node : nodes) {
                const QString id = node.task->id;
                const QString here = path + QLatin1Char('/') + id;
                Rows::Row row;
                row.kind = RailRowKind::task;
                row.task = node.task;
                row.depth = node.depth;
                row.hasChildren = !node.children.empty() || node.task->subtaskCount.value_or(0) > 0;
                row.selected = selected == id;
                row.expanded = _expanded.contains(id);
                row.loading = _loadingChildren.contains(id);
                row.failed = _failedChildren.contains(id);
                add(kRailTaskPrefix + here, row);
                if (!row.expanded)
                    continue;
                if (!node.children.empty()) {
                    addNodes(node.children, here);
                } else if (!row.loading && !row.failed) {
                    Rows::Row none;
                    none.kind = RailRowKind::none;
                    none.depth = node.depth + 1;
                    add(kRailNonePrefix + here, none);
                }
            }
        };
    for (const TaskGroup& group : groups) {
        Rows::Row header;
        header.kind = RailRowKind::group;
        header.group = group;
        header.collapsed = _collapsedGroups.contains(group.key);
        add(kRailGroupPrefix + group.key, header);
        if (!header.collapsed)
            addNodes(buildTaskTree(group.tasks, children), group.key);
    }

    auto* stack = static_cast<QStackedLayout*>(layout());
    if (groups.isEmpty()) {
        _empty->setText(railEmptyText(store));
        stack->setCurrentWidget(_empty);
    } else {
        stack->setCurrentWidget(_list);
    }
    // Rows that stay rebind from the new table.
    const QStringList live = _list->liveKeys();
    _rows = std::move(rows);
    _list->setKeys(_rows->keys);
    QStringList kept;
    for (const QString& key : live)
        if (_rows->byKey.contains(key))
            kept.append(key);
    _list->keysChanged(kept);
}

void RailTaskTree::toggleGroup(const QString& key)
{
    if (!_collapsedGroups.remove(key))
        _collapsedGroups.insert(key);
    rebuild();
}

void RailTaskTree::toggleExpand(const QString& taskId)
{
    const bool wasExpanded = _expanded.contains(taskId);
    if (wasExpanded)
        _expanded.remove(taskId);
    else
        _expanded.insert(taskId);
    if (!wasExpanded && _state && !_state->read(taskProvider).state().subtasksByParent.contains(taskId)) {
        loadChildren(taskId);
        return;
    }
    rebuild();
}

void RailTaskTree::loadChildren(const QString& taskId)
{
    if (!_state)
        return;
    _loadingChildren.insert(taskId);
    _failedChildren.remove(taskId);
    rebuild();
    const QPointer<RailTaskTree> self(this);
    const QPointer<TaskNotifier> owner(&_state->read(taskProvider));
    spawn(
        [](QPointer<RailTaskTree> self, QPointer<TaskNotifier> owner, QString id) -> QCoro::Task<void> {
            bool ok = false;
            if (!owner)
                co_return;
            try {
                QCoro::Task<bool> read = owner->loadSubtasks(id);
                ok = co_await std::move(read);
            } catch (...) {
                logCaughtFailure(logCategory("tasks.rail"), "loading subtasks");
            }
            // A tree that went meanwhile changes nothing; the store keeps what arrived.
            if (!self)
                co_return;
            self->_loadingChildren.remove(id);
            if (!ok)
                self->_failedChildren.insert(id);
            self->rebuild();
        }(self, owner, taskId),
        "load a task's subtasks for the rail");
}

void RailTaskTree::selectTask(const QString& taskId)
{
    if (!_state)
        return;
    TaskNotifier& store = _state->read(taskProvider);
    for (const auto& row : std::as_const(_rows->byKey)) {
        if (row.kind == RailRowKind::task && row.task->id == taskId) {
            store.selectTask(row.task);
            store.view().setFiltersSheetOpen(false);
            return;
        }
    }
}

} // namespace tolvik

#include "moc_rail_task_tree.cpp"
