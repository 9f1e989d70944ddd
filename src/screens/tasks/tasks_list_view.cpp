#include "screens/tasks/tasks_list_view.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "core/theme/theme_fonts.h"
#include "models/cycles/cycle.h"
#include "models/tasks/records/task_ids.h"
#include "models/tasks/records/task_patch.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/cycles/cycles_state.h"
#include "providers/documents/doc_comment_watch.h"
#include "providers/documents/linked_documents.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/tasks/links/task_chat_links_provider.h"
#include "providers/tasks/store/task_child_create.h"
#include "providers/tasks/list/task_list_providers.h"
#include "providers/tasks/list/task_navigator_rows.h"
#include "providers/tasks/store/task_notifier.h"
#include "providers/tasks/store/task_permission_providers.h"
#include "providers/tasks/links/task_rooms.h"
#include "providers/tasks/list/task_selection_provider.h"
#include "providers/tasks/store/task_store_group_writes.h"
#include "models/tasks/list/apply_group.h"
#include "core/theme/glass_theme.h"
#include "screens/tasks/task_control_bindings.h"
#include "screens/tasks/task_bulk_bar_binding.h"
#include "screens/tasks/tasks_list_cells.h"
#include "screens/tasks/task_links_follow.h"
#include "screens/tasks/task_row_menu_binding.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "utils/time/clock.h"
#include "widgets/chat/composer/composer_controls.h"
#include "widgets/common/keyed_list.h"
#include "widgets/document_editor/doc_child_rows.h"
#include "widgets/tasks/list/task_bulk_action_bar.h"
#include "widgets/tasks/list/task_child_composer.h"
#include "widgets/tasks/list/task_composer_row.h"
#include "widgets/tasks/row/task_drag.h"
#include "widgets/tasks/list/task_empty_state.h"
#include "widgets/tasks/list/task_group_header.h"
#include "widgets/tasks/row/task_inline_title.h"
#include "widgets/tasks/list/task_navigator_sidebar.h"
#include "widgets/tasks/row/task_row.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_empty_state.h"
#include "widgets/ui/controls/app_foundations.h"
#include "widgets/ui/controls/row_action_buttons.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/motion/gesture.h"
#include "widgets/ui/motion/skeleton.h"
#include "widgets/ui/text/glyph_label.h"

#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace tolvik {

namespace {

// The dragged row's key beside the task id; nothing leaves the app.
constexpr char kTaskRowDragMimeType[] = "application/x-tolvik-task-row";

constexpr char32_t kTlvTrashGlyph = 0xE18D;    // trash-2

QString tlvKindOf(const QString& key)
{
    if (key.startsWith(QLatin1String("row:")))
        return QStringLiteral("row");
    if (key.startsWith(QLatin1String("group:")))
        return QStringLiteral("header");
    if (key.startsWith(QLatin1String("gap:")))
        return QStringLiteral("gap");
    if (key.startsWith(QLatin1String("composer:")) || key.endsWith(QLatin1String("/composer")))
        return QStringLiteral("composer");
    if (key.endsWith(QLatin1String("/status")))
        return QStringLiteral("status");
    if (key.endsWith(QLatin1String("/children")))
        return QStringLiteral("children");
    if (key.contains(QLatin1String("/sat:")))
        return QStringLiteral("satellite");
    if (key == QLatin1String("duplicates"))
        return QStringLiteral("duplicates");
    return QStringLiteral("empty");
}

// One group write of a header drop: a project group moves the task under the project (the
// catch-all group out of the parent it was dragged from), any other writes its field.
QCoro::Task<bool> tlvApplyHeaderGroup(QPointer<TaskNotifier> store, std::shared_ptr<TaskStoreGroupWrites> writes,
                                      Task task, TaskGroup group, std::optional<QString> fromParentId)
{
    if (!store)
        co_return false;
    if (group.groupBy == TaskGroupBy::project) {
        TaskMoveOptions options;
        co_return co_await store->moves().moveHierarchy(task->id, fromParentId, group.meta.projectId, std::move(options));
    }
    co_return co_await applyGroupToTask(std::move(task), std::move(group), *writes);
}

} // namespace

struct TasksListView::Impl
{
    class Delegate;

    TasksListView* q;
    StateContainer& window;
    TaskNotifier& store;
    std::shared_ptr<TaskRowKit> kit = std::make_shared<TaskRowKit>();

    QVBoxLayout* column = nullptr;
    KeyedList* list = nullptr;
    // Kept apart from the list: its children's last events reach the filter after the list's own
    // destructor has run, when asking it for its viewport is a call on a destroyed object.
    QWidget* listViewport = nullptr;
    QWidget* listBox = nullptr; // the list's padding, in the list's colour
    QPointer<QWidget> placeholder; // skeleton or empty state
    QPointer<TaskBulkActionBar> bulkBar;
    QPointer<TaskBulkBarBinding> bulkBinding;

    QSet<QString> loadingChildren;
    QSet<QString> failedChildren;
    QSet<QString> movingTaskIds;
    // The drag under way: the row it started on, its group key and the parent it was shown under.
    struct RowDrag
    {
        Task task;
        QString rowKey;
        QString groupKey;
        std::optional<QString> parentId;
    };
    std::optional<RowDrag> drag;
    // The group header the drag is over.
    std::optional<QString> hoverGroupKey;
    // The row edge the drag is over (its parent and the task it goes before) and the row under it.
    struct InsertTarget
    {
        std::optional<QString> parentId;
        std::optional<QString> beforeId;
        bool operator==(const InsertTarget&) const = default;
    };
    std::optional<InsertTarget> insertTarget;
    QPointer<TlvDropOverlay> dropOverlay;
    std::shared_ptr<TaskStoreGroupWrites> groupWrites;
    QSet<QString> expandedDocuments;
    std::optional<QString> renamingId;
    QHash<const TaskRow*, QPointer<RestoreButton>> restoreControls;
    std::function<QWidget*(QWidget*)> makeDuplicates;
    QPointer<QWidget> duplicatesSection;

    TaskListEntries entries;
    TaskListEntryInputs lastInputs;
    bool selectionMode = false;
    std::optional<QString> lastActiveId;
    int boundWindowWidth = -1;
    QSet<QString> selectedIds;
    std::function<bool(const Task&)> canEdit;
    std::function<bool(const Task&)> lastCanEdit;

    TaskLinksFollow linked{window, q, [this] { queueRebuild(); }};
    QList<ChatRoom> lastRooms;

    bool rebuildQueued = false;
    bool everythingChanged = true;
    // The view is going: rows that tell it something as they are destroyed are not heard.
    bool tearingDown = false;
    int builds = 0;
    int rowBinds = 0;

    Impl(TasksListView* view, StateContainer& w) : q(view), window(w), store(w.read(taskProvider)) {}

    bool trashed() const { return q->_inputs.variant == TaskListVariant::trashed; }

    // The window's clock, the one the task rules read.
    Instant now() { return window.read(taskRulesClockProvider).state()->now(); }

    void queueRebuild()
    {
        if (rebuildQueued)
            return;
        rebuildQueued = true;
        QMetaObject::invokeMethod(
            q,
            [this] {
                // A rebuild since the request already did the work.
                if (rebuildQueued)
                    rebuild();
            },
            Qt::QueuedConnection);
    }

    void followChatLinks(const QSet<QString>& expanded)
    {
        linked.followChatLinks(trashed() ? QStringList{} : chatLinkTaskIds(expanded));
    }

    void followDocuments(const QSet<QString>& ids)
    {
        linked.followDocuments(ids);
    }

    TaskListEntryInputs gatherInputs()
    {
        const TaskState& state = store.state();
        const TasksListViewInputs& in = q->_inputs;
        TaskListEntryInputs out;
        out.tasks = in.tasks;
        out.variant = in.variant;
        out.loadingChildren = loadingChildren;
        out.failedChildren = failedChildren;
        out.expandedDocuments = expandedDocuments;
        if (trashed()) {
            out.children = in.trashChildren;
            out.expandedIds = state.expandedTaskIds;
            followChatLinks({});
            followDocuments({});
            return out;
        }
        const TaskTreeChildren& tree = window.read(taskTreeChildrenProvider).state();
        for (auto it = tree.children.cbegin(); it != tree.children.cend(); ++it)
            out.children.insert(it.key(), it.value());
        out.expandedIds = state.expandedTaskIds;
        if (!tree.open.isEmpty())
            out.expandedIds.unite(tree.open);
        out.mutedIds = tree.muted;
        out.collapsedGroupKeys = state.collapsedGroupKeys;
        out.groupBy = window.read(taskGroupByProvider).state();
        out.subgroupBy = window.read(taskSubgroupByProvider).state();
        out.groupingContext = window.read(taskGroupingContextProvider).state();

        followChatLinks(out.expandedIds);
        followDocuments(documentIdsOfExpanded(out.tasks, out.children, out.expandedIds));
        const QList<ChatRoom>& rooms = window.read(chatRoomsProvider).state().toList();
        out.roomsByTask = roomsByTask(rooms, linked.chatLinks());
        out.documents = linked.documents();
        lastRooms = rooms;
        for (auto it = linked.documents().cbegin(); it != linked.documents().cend(); ++it)
            if (hasDocChildren(it.value().content, taskNavigatorDocumentThreadRooms(it.key(), rooms)))
                out.documentsWithChildren.insert(it.key());
        return out;
    }

    void showPlaceholder(QWidget* widget)
    {
        if (placeholder && placeholder != widget) {
            // Out of the column at once: a second rebuild in the same turn must not show both.
            placeholder->hide();
            column->removeWidget(placeholder);
            placeholder->deleteLater();
        }
        placeholder = widget;
        if (widget) {
            column->insertWidget(0, widget, 1);
            widget->show();
        }
        listBox->setVisible(!widget);
    }

    QWidget* makeNotReadState()
    {
        auto* state = new AppEmptyState(QStringLiteral("Tasks aren't loaded"), AppEmptyStateVariant::list);
        state->setObjectName(QStringLiteral("tasks-not-read"));
        state->setMessage(QStringLiteral("The list couldn't be read. Retry above to read it again."));
        return state;
    }

    QWidget* makeEmptyState()
    {
        const TasksListViewInputs& in = q->_inputs;
        if (trashed()) {
            auto* empty = new AppEmptyState(QStringLiteral("Trash is empty"), AppEmptyStateVariant::list);
            empty->setMessage(QStringLiteral("Deleted tasks show up here so you can restore them"));
            empty->setIcon(kTlvTrashGlyph);
            return empty;
        }
        TaskEmptyStateConfig config;
        config.searching = in.searching;
        config.title = in.emptyTitle;
        config.message = in.emptyMessage;
        AppButton* create = nullptr;
        if (in.offersCreate) {
            create = new AppButton(in.createLabel.value_or(QStringLiteral("Create Task")));
            create->setSize(AppButtonSize::sm);
            QObject::connect(create, &AppInteraction::tapped, q, [this] { Q_EMIT q->createTaskRequested(); });
        }
        return new TaskEmptyState(config, create);
    }

    void syncBulkBar()
    {
        if (selectionMode && !bulkBar) {
            bulkBar = new TaskBulkActionBar(q);
            column->addWidget(bulkBar);
            bulkBinding = new TaskBulkBarBinding(window, bulkBar);
        } else if (!selectionMode && bulkBar) {
            delete bulkBar;
        }
        if (bulkBinding)
            bulkBinding->setShownTasks(q->_inputs.tasks);
        const int bottom = selectionMode ? 4 : 4 + floatingComposerClearance(q->window() ? q->window()->width() : 1280);
        listBox->setContentsMargins(0, 4, 0, bottom);
    }

    // The width rows lay out by: the window's, or the list's own when the list sits in a column
    // narrower than a compact window (beside an open task), so titles keep their room.
    int rowLayoutWidth() const
    {
        const int windowWidth = q->window() ? q->window()->width() : 1280;
        if (!q->isVisible())
            return windowWidth;
        return std::min(windowWidth, std::max(q->width(), 1));
    }

    void rebuild()
    {
        rebuildQueued = false;
        const TaskState& state = store.state();
        const TasksListViewInputs& in = q->_inputs;
        if (state.isLoading && in.tasks.isEmpty() && !trashed()) {
            if (!dynamic_cast<TaskListSkeleton*>(placeholder.data()))
                showPlaceholder(new TaskListSkeleton(8));
            setEntries(TaskListEntries{});
            return;
        }
        if (in.tasks.isEmpty()) {
            // A refused read is not "no tasks": the read error line above offers Retry, and
            // nothing here offers to create one into a list that was never read.
            if (state.listNotLoadedOffline && state.tasks.isEmpty() && !trashed() && !in.searching) {
                if (!placeholder || placeholder->objectName() != QLatin1String("notLoadedOffline"))
                    showPlaceholder(makeNotLoadedOfflineState(QStringLiteral("tasks")));
                setEntries(TaskListEntries{});
                return;
            }
            if (state.listReadError && state.tasks.isEmpty() && !trashed() && !in.searching) {
                if (!placeholder || placeholder->objectName() != QLatin1String("tasks-not-read"))
                    showPlaceholder(makeNotReadState());
                setEntries(TaskListEntries{});
                return;
            }
            showPlaceholder(makeEmptyState());
            setEntries(TaskListEntries{});
            return;
        }
        showPlaceholder(nullptr);
        const auto& selection = window.read(taskSelectionProvider).state();
        const bool wasSelecting = selectionMode;
        const QSet<QString> wasSelected = selectedIds;
        const std::optional<QString> wasActive = std::exchange(lastActiveId, in.activeTaskId);
        selectionMode = selection.active && !trashed();
        selectedIds = selection.ids;
        // Every row and satellite makes room for the checkbox, or gives it back.
        if (wasSelecting != selectionMode)
            everythingChanged = true;
        // Rows lay out by the window's width: a new width binds them all again.
        const int width = rowLayoutWidth();
        if (std::exchange(boundWindowWidth, width) != width)
            everythingChanged = true;
        syncBulkBar();
        canEdit = taskEditRulesNow(window);
        lastInputs = gatherInputs();
        ++builds;
        TaskListEntries next = buildTaskListEntries(lastInputs);

        // Rows whose entry or row context changed are bound again; the rest keep their pixels.
        QStringList changed;
        if (!everythingChanged) {
            for (const TaskListEntry& e : next.entries) {
                const TaskListEntry* before = entries.find(e.key);
                if (!before)
                    continue;
                bool same = looksSame(*before, e);
                if (same && e.kind == TaskListEntryKind::row) {
                    const QString& id = e.task->id;
                    same = wasSelecting == selectionMode && wasSelected.contains(id) == selectedIds.contains(id)
                           && (wasActive == id) == (in.activeTaskId == id);
                }
                if (!same)
                    changed << e.key;
            }
        }
        const bool all = std::exchange(everythingChanged, false);
        entries = std::move(next);
        list->setKeys(entries.keys, entries.positions);
        if (all)
            list->keysChanged(list->liveKeys());
        else if (!changed.isEmpty())
            list->keysChanged(changed);
        if (bulkBinding)
            bulkBinding->setShownTasks(entries.visibleTasks);
    }

    void setEntries(TaskListEntries next)
    {
        entries = std::move(next);
        list->setKeys(entries.keys, entries.positions);
        syncBulkBar();
    }

    static bool looksSame(const TaskListEntry& a, const TaskListEntry& b)
    {
        if (a.kind != b.kind || a.separated != b.separated || a.depth != b.depth || !a.task.sharesRecordWith(b.task)
            || a.hasChildren != b.hasChildren || a.isExpanded != b.isExpanded || a.isMuted != b.isMuted
            || a.loading != b.loading || a.failed != b.failed || a.collapsed != b.collapsed || a.parentId != b.parentId)
            return false;
        if (a.kind == TaskListEntryKind::groupHeader)
            return a.group->title == b.group->title && a.group->tasks.size() == b.group->tasks.size()
                   && a.group->meta == b.group->meta;
        if (a.kind == TaskListEntryKind::satellite)
            return a.satellite->title == b.satellite->title;
        return true;
    }

    // ---- keyboard ----

    TaskRow* builtRow(const QString& rowKey) const
    {
        QWidget* cell = list->rowForKey(QStringLiteral("row:") + rowKey);
        return cell ? cell->findChild<TaskRow*>() : nullptr;
    }

    // Arrows move between task rows only; Right expands, Left collapses or goes to the parent.
    TaskRowKeyAnswer onRowKey(const QKeyEvent& event, const QString& rowKey, const Task& task, bool expanded,
                              bool hasChildren)
    {
        if (event.type() != QEvent::KeyPress)
            return TaskRowKeyAnswer::ignored;
        switch (event.key()) {
        case Qt::Key_Down:
        case Qt::Key_Up: {
            const qsizetype at = entries.rowKeys.indexOf(rowKey);
            // Rebuilt without this row: handled, nothing moves.
            if (at < 0)
                return TaskRowKeyAnswer::handled;
            const bool down = event.key() == Qt::Key_Down;
            const qsizetype next = std::clamp<qsizetype>(at + (down ? 1 : -1), 0, entries.rowKeys.size() - 1);
            focusRow(entries.rowKeys[next], down, 0);
            return TaskRowKeyAnswer::handled;
        }
        case Qt::Key_Right:
            if (!hasChildren || expanded)
                return TaskRowKeyAnswer::ignored;
            toggleExpanded(task);
            return TaskRowKeyAnswer::handled;
        case Qt::Key_Left:
            if (expanded) {
                toggleExpanded(task);
            } else if (const auto parent = entries.rowParent.constFind(rowKey); parent != entries.rowParent.cend()) {
                focusRow(*parent, false, 0);
            }
            return TaskRowKeyAnswer::handled;
        default:
            return TaskRowKeyAnswer::ignored;
        }
    }

    // Focuses a row, scrolling it into view; a row not built yet is scrolled to first and tried
    // again on the next turn, at most five times.
    void focusRow(const QString& rowKey, bool movingDown, int attempt)
    {
        const auto alignment = movingDown ? KeyedList::ScrollAlignment::Bottom : KeyedList::ScrollAlignment::Top;
        if (TaskRow* row = builtRow(rowKey); row && row->isVisible()) {
            list->scrollToKey(QStringLiteral("row:") + rowKey, alignment);
            row->setFocus(Qt::OtherFocusReason);
            return;
        }
        if (!entries.rowIndex.contains(rowKey) || attempt >= 5 || entries.entries.empty())
            return;
        list->scrollToKey(QStringLiteral("row:") + rowKey, alignment);
        QPointer<TasksListView> self(q);
        QMetaObject::invokeMethod(
            q,
            [self, this, rowKey, movingDown, attempt] {
                if (self)
                    focusRow(rowKey, movingDown, attempt + 1);
            },
            Qt::QueuedConnection);
    }

    // Enter or Space on a row: in selection mode a selectable task toggles, anything else opens.
    void activate(const Task& task)
    {
        const bool editable = canEdit && canEdit(task);
        const bool selectable = editable && !taskMirrorAccess(window, task, false).isMirrored;
        if (selectionMode && selectable) {
            window.read(taskSelectionProvider).toggle(task->id);
            return;
        }
        Q_EMIT q->openTaskRequested(task->id);
    }

    // ---- row drag and drop (board lists only) ----

    static constexpr int kEdgeStrip = 8;

    bool rowsDraggable() const { return !trashed() && !selectionMode; }

    // The dragged row's entry, named by its row key in the in-process payload.
    static QString draggedRowKey(const QMimeData* data)
    {
        return data ? QString::fromUtf8(data->data(QString::fromLatin1(kTaskRowDragMimeType))) : QString();
    }

    void startRowDrag(TaskRow* row)
    {
        const TaskListEntry* e = entryOf(row);
        if (!e || !beginDrag(e->rowKey))
            return;
        const Task task = e->task;
        const QString rowKey = e->rowKey;
        QPointer<TasksListView> self(q);
        auto* pointerDrag = new QDrag(row);
        QMimeData* data = taskDragMimeData(task->id);
        data->setData(QString::fromLatin1(kTaskRowDragMimeType), rowKey.toUtf8());
        pointerDrag->setMimeData(data);
        const RaisedDragImage image = dragImageOf(task);
        pointerDrag->setPixmap(image.pixmap);
        const QPoint grabbed = row->mapFromGlobal(QCursor::pos());
        pointerDrag->setHotSpot(image.faceOffset + QPoint(std::clamp(grabbed.x(), 0, kDragRowWidth - 1),
                                                          std::clamp(grabbed.y(), 0, std::max(0, row->height() - 1))));
        pointerDrag->exec(Qt::MoveAction);
        // A drop cleared it already; a cancelled drag did not.
        if (self)
            clearDrag();
    }

    static constexpr int kDragRowWidth = 320;

    // The row under the pointer: the task at depth 0 with every flag off, 320 wide, raised.
    RaisedDragImage dragImageOf(const Task& task)
    {
        TaskRowInputs in;
        in.task = task;
        in.now = now();
        in.windowWidth = rowLayoutWidth();
        TaskRow copy(kit, in);
        copy.resize(kDragRowWidth, std::max(copy.sizeHint().height(), 36));
        const AppTokens& tokens = currentTokens();
        return raisedDragImage(copy, tokens.color(ColorRole::Surface), AppRadii(tokens).base(), AppShadows::lg());
    }

    // A drag starts on a row (the view's rule: board lists outside selection mode, editable tasks).
    bool beginDrag(const QString& rowKey)
    {
        const TaskListEntry* e = entries.find(QStringLiteral("row:") + rowKey);
        if (!e || e->kind != TaskListEntryKind::row || !rowsDraggable() || !(canEdit && canEdit(e->task)))
            return false;
        drag = RowDrag{e->task, rowKey, rowKey.section(QLatin1Char('/'), 0, 0), e->parentId};
        refreshDragLooks();
        list->keysChanged({QStringLiteral("row:") + rowKey});
        return true;
    }

    // Drag end, cancel and every drop: the whole drag state goes at once.
    void clearDrag()
    {
        const std::optional<RowDrag> was = std::exchange(drag, std::nullopt);
        hoverGroupKey.reset();
        insertTarget.reset();
        refreshDragLooks();
        if (was && entries.find(QStringLiteral("row:") + was->rowKey))
            list->keysChanged({QStringLiteral("row:") + was->rowKey});
    }

    // The headers in view show whether they take the drag and which one it is over; changed in
    // place, since a header may be the one telling the drop.
    void refreshDragLooks()
    {
        for (const QString& key : list->liveKeys()) {
            if (!key.startsWith(QLatin1String("group:")))
                continue;
            QWidget* cell = list->rowForKey(key);
            auto* header = cell ? cell->findChild<TaskGroupHeader*>() : nullptr;
            if (!header)
                continue;
            const QString groupKey = key.mid(6);
            header->setBlocked(drag && headerBlocked(groupKey));
            header->setDropTarget(hoverGroupKey == groupKey);
        }
        if (!drag || hoverGroupKey)
            showDropMarks(std::nullopt, std::nullopt);
    }

    void showDropMarks(std::optional<QRectF> line, std::optional<QRectF> fill)
    {
        if (!line && !fill && !dropOverlay)
            return;
        if (!dropOverlay)
            dropOverlay = new TlvDropOverlay(list->viewport());
        dropOverlay->showMarks(line, fill);
    }

    // Header drops: board lists that may drag rows, grouped by something.
    bool headerDropsAllowed() const { return rowsDraggable() && lastInputs.groupBy != TaskGroupBy::none; }

    // A header's groups: its group, and for a subgroup header the group then the subgroup.
    QList<TaskGroup> headerGroups(const QString& groupKey) const
    {
        const auto [outer, inner] = groupsOf(groupKey);
        QList<TaskGroup> groups;
        if (outer)
            groups << *outer;
        if (inner)
            groups << *inner;
        return groups;
    }

    // Refused unless a drag is under way from another group and every group of the header can
    // take a task.
    bool headerBlocked(const QString& groupKey) const
    {
        if (!headerDropsAllowed() || !drag || drag->groupKey == groupKey)
            return true;
        const QList<TaskGroup> groups = headerGroups(groupKey);
        return groups.isEmpty() || !std::all_of(groups.cbegin(), groups.cend(), canAssignToGroup);
    }

    void headerDragEntered(const QString& groupKey)
    {
        hoverGroupKey = groupKey;
        insertTarget.reset();
        refreshDragLooks();
    }

    void headerDragLeft(const QString& groupKey)
    {
        if (hoverGroupKey != groupKey)
            return;
        hoverGroupKey.reset();
        refreshDragLooks();
    }

    bool dropOnHeader(const QString& groupKey, const QString& taskId)
    {
        const bool blocked = headerBlocked(groupKey) || drag->task->id != taskId;
        const std::optional<RowDrag> noted = drag;
        const QList<TaskGroup> groups = headerGroups(groupKey);
        clearDrag();
        if (blocked)
            return false;
        const Task task = store.state().taskById(taskId).value_or(noted->task);
        spawn(applyGroups(task, groups, noted->parentId), "give a dropped task its group's value");
        return true;
    }

    // Marks the task as moving while its groups are written in order, then reloads the children of
    // every parent it had; the mark goes also when a write fails.
    QCoro::Task<void> applyGroups(Task task, QList<TaskGroup> groups, std::optional<QString> fromParentId)
    {
        QPointer<TasksListView> self(q);
        QPointer<TaskNotifier> owner(&store);
        const QString id = task->id;
        const QStringList parentsAtDrop = task->parentLinkIds;
        if (!groupWrites)
            groupWrites = std::make_shared<TaskStoreGroupWrites>(store, [owner]() -> std::optional<QString> {
                return owner ? owner->state().currentUserId : std::nullopt;
            });
        const std::shared_ptr<TaskStoreGroupWrites> writes = groupWrites;
        setMoving(id, true);
        std::exception_ptr failure;
        try {
            auto apply = [owner, writes, task, fromParentId](TaskGroup group) {
                return tlvApplyHeaderGroup(owner, writes, task, std::move(group), fromParentId);
            };
            QCoro::Task<bool> applying = applyTaskGroupsInOrder(std::move(groups), apply);
            co_await std::move(applying);
            for (const QString& parent : parentsAtDrop) {
                if (!owner)
                    break;
                QCoro::Task<bool> reload = owner->loadSubtasks(parent);
                co_await std::move(reload);
            }
        } catch (...) {
            failure = std::current_exception();
        }
        if (self)
            setMoving(id, false);
        if (failure)
            std::rethrow_exception(failure);
    }

    void setMoving(const QString& id, bool moving)
    {
        if (moving)
            movingTaskIds.insert(id);
        else
            movingTaskIds.remove(id);
        QStringList keys;
        for (const TaskListEntry& e : entries.entries)
            if (e.kind == TaskListEntryKind::row && e.task->id == id)
                keys << e.key;
        if (!keys.isEmpty())
            list->keysChanged(keys);
    }

    // Where a drop at a point of the list's viewport goes: the row's top strip (or the bottom
    // strip of a last sibling) when that edge may reorder the dragged task, else the row itself.
    struct RowDrop
    {
        const TaskListEntry* target = nullptr;
        bool edge = false;
        std::optional<QString> beforeId; // edges: none after the last sibling
    };

    std::optional<RowDrop> rowDropAt(QPoint viewportPos, const TaskListEntry& dragged)
    {
        const std::optional<KeyedList::RowHit> hit = list->liveRowAt(viewportPos, u"row:");
        if (!hit)
            return std::nullopt;
        const QRect& box = hit->box;
        const TaskListEntry* target = entries.find(hit->key);
        if (!target)
            return std::nullopt;
        const int y = viewportPos.y() - box.top();
        const bool top = y < kEdgeStrip;
        const bool bottom = target->isLastSibling && y >= box.height() - kEdgeStrip;
        if (top || bottom) {
            const std::optional<QString> before = top ? std::optional<QString>(target->task->id) : std::nullopt;
            if (edgeAccepts(dragged, *target, before))
                return RowDrop{target, true, before};
        }
        // Onto the row: any task but itself.
        if (target->task->id == dragged.task->id)
            return std::nullopt;
        return RowDrop{target, false, std::nullopt};
    }

    // The siblings at a row's level: its parent's children, or its group's top-level tasks.
    QList<Task> siblingsOf(const TaskListEntry& row) const
    {
        if (row.parentId)
            return lastInputs.children.value(*row.parentId);
        const QString groupKey = row.rowKey.section(QLatin1Char('/'), 0, 0);
        const TaskListEntry* header = entries.find(QStringLiteral("group:") + groupKey);
        if (header)
            return header->group->tasks;
        // Grouping none: the top-level rows of the list.
        QList<Task> top;
        for (const TaskListEntry& e : entries.entries)
            if (e.kind == TaskListEntryKind::row && !e.parentId)
                top << e.task;
        return top;
    }

    static bool containsTask(const QList<Task>& tasks, const QString& id)
    {
        return std::any_of(tasks.begin(), tasks.end(), [&id](const Task& t) { return t->id == id; });
    }

    // Edges only reorder within the level (and group) the task was dragged from.
    bool edgeAccepts(const TaskListEntry& dragged, const TaskListEntry& target, const std::optional<QString>& before)
    {
        if (before == dragged.task->id)
            return false;
        if (dragged.parentId != target.parentId)
            return false;
        const QList<Task> siblings = siblingsOf(target);
        return containsTask(siblings, dragged.task->id) && (!before || containsTask(siblings, *before));
    }

    bool acceptsDrag(const QMimeData* data, QPoint viewportPos)
    {
        const TaskListEntry* dragged = entries.find(QStringLiteral("row:") + draggedRowKey(data));
        if (!dragged || !rowsDraggable()) {
            dragLeftRows();
            return false;
        }
        const std::optional<RowDrop> drop = rowDropAt(viewportPos, *dragged);
        showRowDrop(drop);
        return drop.has_value();
    }

    // The line of the edge or the fill of the row a drop would take.
    void showRowDrop(const std::optional<RowDrop>& drop)
    {
        if (!drop) {
            dragLeftRows();
            return;
        }
        QWidget* cell = list->rowForKey(drop->target->key);
        const QRect box = cell ? QRect(cell->mapTo(list->viewport(), QPoint(0, 0)), cell->size()) : QRect();
        if (drop->edge) {
            insertTarget = InsertTarget{drop->target->parentId, drop->beforeId};
            const bool top = drop->beforeId.has_value();
            const double left = rowPaddingLeft(drop->target->depth);
            const double y = top ? box.top() : box.bottom() - 1;
            showDropMarks(QRectF(left, y, std::max(0.0, box.right() - 8 - left), 2), std::nullopt);
        } else {
            insertTarget.reset();
            showDropMarks(std::nullopt, QRectF(box));
        }
    }

    void dragLeftRows()
    {
        insertTarget.reset();
        showDropMarks(std::nullopt, std::nullopt);
    }

    bool dropAt(const QMimeData* data, QPoint viewportPos)
    {
        const TaskListEntry* found = entries.find(QStringLiteral("row:") + draggedRowKey(data));
        if (!found || !rowsDraggable()) {
            clearDrag();
            return false;
        }
        const TaskListEntry dragged = *found;
        const std::optional<RowDrop> drop = rowDropAt(viewportPos, dragged);
        if (!drop) {
            clearDrag();
            return false;
        }
        const TaskListEntry target = *drop->target;
        // Read at the drop: a window manager may take Alt at the start of a drag.
        const bool keepParents = QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier);
        clearDrag();
        const QString id = dragged.task->id;
        if (drop->edge) {
            if (!keepParents) {
                spawn(store.moves().reorderOccurrence(id, drop->beforeId, target.parentId, siblingsOf(target)),
                      "reorder a dragged task");
            } else {
                TaskMoveOptions options;
                options.beforeTaskId = drop->beforeId;
                options.add = true;
                spawn(store.moves().moveHierarchy(id, dragged.parentId, target.parentId, options),
                      "move a dragged task");
            }
            return true;
        }
        TaskMoveOptions options;
        options.add = keepParents;
        spawn(store.moves().moveHierarchy(id, dragged.parentId, target.task->id, options), "nest a dragged task");
        if (!store.state().expandedTaskIds.contains(target.task->id))
            toggleExpanded(target.task);
        return true;
    }

    // ---- actions ----

    void toggleExpanded(const Task& task)
    {
        const bool expanding = !store.state().expandedTaskIds.contains(task->id);
        store.view().toggleTaskExpanded(task->id);
        if (expanding && !trashed() && !lastInputs.children.contains(task->id)
            && taskListCountSaysChildren(task, lastInputs.children))
            loadChildren(task->id);
    }

    void loadChildren(const QString& id)
    {
        if (loadingChildren.contains(id))
            return;
        loadingChildren.insert(id);
        failedChildren.remove(id);
        queueRebuild();
        spawn(runLoad(id), "load a task's subtasks");
    }

    QCoro::Task<void> runLoad(QString id)
    {
        QPointer<TasksListView> self(q);
        QPointer<TaskNotifier> owner(&store);
        bool ok = false;
        try {
            ok = co_await store.loadSubtasks(id);
        } catch (...) {
            logCaughtFailure(logCategory("tasks.list"), "loading subtasks");
        }
        if (!self || !owner)
            co_return;
        loadingChildren.remove(id);
        if (!ok)
            failedChildren.insert(id);
        queueRebuild();
    }

    // The headers of a composer's place: its group and, for a subgroup, the subgroup.
    std::pair<const TaskGroup*, const TaskGroup*> groupsOf(const QString& groupKey) const
    {
        const qsizetype colon = groupKey.indexOf(QLatin1Char(':'));
        const TaskListEntry* outer = entries.find(QStringLiteral("group:") + groupKey.left(colon < 0 ? groupKey.size() : colon));
        const TaskListEntry* inner = colon < 0 ? nullptr : entries.find(QStringLiteral("group:") + groupKey);
        return {outer ? outer->group.get() : nullptr, inner ? inner->group.get() : nullptr};
    }

    // An assignee group's person as the one assignee; "Unassigned" gives nobody.
    QList<TaskAssignment> assigneeOfGroup(const TaskGroup& group)
    {
        QList<TaskAssignment> assignees;
        if (!group.meta.userId)
            return assignees;
        const QString userId = *group.meta.userId;
        TaskAssignment a;
        a.id = userId;
        a.actorId = userId;
        a.assignedBy = userId;
        a.assignedAt = now();
        a.userAvatar = group.meta.userAvatar;
        for (const Task& task : group.tasks) {
            for (const TaskAssignment& existing : task->questTeam)
                if (existing.actorId == userId) {
                    a.userName = existing.userName;
                    break;
                }
            if (a.userName)
                break;
        }
        assignees << a;
        return assignees;
    }

    // A task typed into a group's composer takes the values of the group and subgroup it is in.
    void createInContext(const QString& groupKey, const QString& title)
    {
        const auto places = groupsOf(groupKey);
        const TaskGroup* group = places.first;
        const TaskGroup* subgroup = places.second;
        // For each grouping kind the subgroup decides when it is of that kind, else the group.
        const auto decides = [&](TaskGroupBy kind) -> const TaskGroup* {
            if (subgroup && subgroup->groupBy == kind)
                return subgroup;
            if (group && group->groupBy == kind)
                return group;
            return nullptr;
        };
        OptimisticTaskOptions options;
        options.title = title;
        if (const TaskGroup* g = decides(TaskGroupBy::status); g && g->meta.status)
            options.status = *g->meta.status;
        if (const TaskGroup* g = decides(TaskGroupBy::priority); g && g->meta.priority)
            options.priority = *g->meta.priority;
        if (const TaskGroup* g = decides(TaskGroupBy::team))
            options.subTeamId = g->meta.teamId;
        if (const TaskGroup* g = decides(TaskGroupBy::assignee))
            options.assignees = assigneeOfGroup(*g);
        QStringList parents;
        if (const TaskGroup* g = decides(TaskGroupBy::project); g && g->meta.projectId)
            parents << *g->meta.projectId;
        store.creates().createTaskOptimistic(parents, options);
    }

    // Makes a child of the task and shows it: the parent expands, a new thread or document opens.
    QCoro::Task<void> addChild(Task parent, TaskChildKind kind, QString title)
    {
        QPointer<TasksListView> self(q);
        TaskChildOptions options;
        options.title = std::move(title);
        options.onOpen = [self](TaskChildKind made, const QString& id) {
            if (!self || made == TaskChildKind::subtask)
                return;
            if (made == TaskChildKind::thread)
                Q_EMIT self->openRoomRequested(id);
            else if (made == TaskChildKind::document)
                Q_EMIT self->openDocumentRequested(id);
        };
        const QString parentId = parent->id;
        const bool made = co_await createTaskChild(window, kind, std::move(parent), std::move(options));
        if (!self || !made)
            co_return;
        if (!store.state().expandedTaskIds.contains(parentId))
            store.view().toggleTaskExpanded(parentId);
    }

    void rename(const QString& id, const QString& title)
    {
        renamingId.reset();
        TaskPatchMap patch;
        patch.set(QStringLiteral("title"), title);
        spawn(store.edits().updateTask(id, patch), "rename a task");
        everythingChanged = true;
        queueRebuild();
    }

    TaskRowMenuEntry menuEntryFor(const TaskListEntry& e)
    {
        TaskRowMenuEntry m;
        m.task = e.task;
        m.parentId = e.parentId;
        m.canEdit = canEdit ? canEdit(e.task) : false;
        const QString id = e.task->id;
        m.onOpen = [this, id] { Q_EMIT q->openTaskRequested(id); };
        m.onRename = [this, id] {
            renamingId = id;
            everythingChanged = true;
            queueRebuild();
        };
        m.candidates = entries.visibleTasks;
        return m;
    }

    TaskRowInputs rowInputsFor(const TaskListEntry& e, QWidget*)
    {
        TaskRowInputs r;
        r.task = e.task;
        r.depth = e.depth;
        const QString& id = e.task->id;
        r.isActive = q->_inputs.activeTaskId == id;
        r.isSelected = selectedIds.contains(id);
        const bool editable = canEdit ? canEdit(e.task) : false;
        r.showCheckbox = selectionMode && !taskBulkEligible({e.task}, canEdit).isEmpty();
        r.hasChildren = e.hasChildren;
        r.isExpanded = e.isExpanded;
        r.isMuted = e.isMuted;
        r.isMoving = movingTaskIds.contains(id);
        r.isDragging = drag && drag->rowKey == e.rowKey;
        r.isTrashed = trashed();
        const TaskMirrorAccess access = taskMirrorAccess(window, e.task, false);
        r.canChangeStatus = editable && !trashed() && access.canChange(MirroredTaskField::status);
        r.renamable = editable && !trashed();
        const auto kids = lastInputs.children.constFind(id);
        if (kids != lastInputs.children.cend())
            r.loadedSubtasks = *kids;
        if (!trashed())
            r.menu = taskRowMenuItemsFor(window, menuEntryFor(e));
        r.now = now();
        r.windowWidth = rowLayoutWidth();
        if (e.task->cycleId) {
            const CyclesState& cycles = window.read(cyclesProvider).state();
            r.cycleLabel = cycleChipLabel(cycles.cycles.value_or(QList<Cycle>()), e.task->cycleId);
        }
        r.cyclesShown = window.read(cyclesShownProvider).state();
        return r;
    }

    const TaskListEntry* entryOf(QWidget* row) const
    {
        for (QWidget* w = row; w; w = w->parentWidget()) {
            const QString key = list->keyForRow(w);
            if (!key.isEmpty())
                return entries.find(key);
        }
        return nullptr;
    }

    QWidget* makeRow(const QString& kind, TlvCell* cell);
    void bindRow(TlvCell* cell, const QString& key);
    void bindGroupComposer(TlvComposerCell* cell, const TaskListEntry& e);
    void bindChildComposer(TlvComposerCell* cell, const TaskListEntry& e);
};

class TasksListView::Impl::Delegate final : public KeyedListDelegate
{
public:
    explicit Delegate(Impl& d) : _d(d) {}

    QString rowKind(const QString& key) const override { return tlvKindOf(key); }

    QWidget* createRow(const QString& kind, QWidget* parent) override
    {
        auto* cell = new TlvCell(parent);
        cell->setContent(_d.makeRow(kind, cell));
        return cell;
    }

    void bindRow(QWidget* row, const QString& key) override { _d.bindRow(static_cast<TlvCell*>(row), key); }

    int estimateHeight(const QString& key, int) const override
    {
        const QString kind = tlvKindOf(key);
        if (kind == QLatin1String("gap"))
            return 16;
        // The duplicates section is built to learn its height; it keeps its row (setDuplicatesSection).
        if (kind == QLatin1String("duplicates"))
            return _d.makeDuplicates ? 1 : 0;
        if (kind == QLatin1String("empty"))
            return 0;
        return 36;
    }

private:
    Impl& _d;
};

QWidget* TasksListView::Impl::makeRow(const QString& kind, TlvCell* cell)
{
    if (kind == QLatin1String("row")) {
        auto* row = new TaskRow(kit, TaskRowInputs{}, cell);
        QObject::connect(row, &TaskRow::activated, q, [this, row] {
            if (const TaskListEntry* e = entryOf(row))
                activate(e->task);
        });
        new FinePointerDraggable(row, [this, row](QWidget*) { startRowDrag(row); });
        row->setKeyHandler([this, row](const QKeyEvent& event) {
            const TaskListEntry* e = entryOf(row);
            if (!e)
                return TaskRowKeyAnswer::ignored;
            const TaskListEntry shown = *e;
            return onRowKey(event, shown.rowKey, shown.task, shown.isExpanded, shown.hasChildren);
        });
        QObject::connect(row, &TaskRow::expandToggled, q, [this, row] {
            if (const TaskListEntry* e = entryOf(row))
                toggleExpanded(e->task);
        });
        QObject::connect(row, &TaskRow::renameRequested, q, [this, row] {
            const TaskListEntry* e = entryOf(row);
            if (!e || trashed() || !(canEdit && canEdit(e->task)))
                return;
            renamingId = e->task->id;
            everythingChanged = true;
            queueRebuild();
        });
        QObject::connect(row, &TaskRow::statusChangeRequested, q, [this](const QString& id, TaskStatus status) {
            spawn(store.edits().updateTaskStatus(id, status), "set a task's status");
        });
        QObject::connect(row, &TaskRow::menuActionChosen, q, [this, row](TaskRowMenuAction action) {
            const TaskListEntry* e = entryOf(row);
            if (!e || trashed())
                return;
            spawn(runTaskRowMenuAction(window, QPointer<QWidget>(q), menuEntryFor(*e), action),
                  "run a task row's menu action");
        });
        return row;
    }
    if (kind == QLatin1String("header"))
        return new QWidget(cell);
    if (kind == QLatin1String("gap"))
        return new TlvSpacer(16, cell);
    if (kind == QLatin1String("satellite"))
        return new TlvSatelliteRow(cell);
    if (kind == QLatin1String("status"))
        return new TlvStatusRow(cell);
    if (kind == QLatin1String("composer"))
        return new TlvComposerCell(cell);
    if (kind == QLatin1String("children"))
        return new TlvDocChildren(cell);
    return new TlvSpacer(0, cell);
}

void TasksListView::Impl::bindRow(TlvCell* cell, const QString& key)
{
    const TaskListEntry* found = entries.find(key);
    if (!found)
        return;
    const TaskListEntry e = *found;
    cell->setSeparated(e.separated);
    QWidget* content = cell->content();
    switch (e.kind) {
    case TaskListEntryKind::row: {
        auto* row = static_cast<TaskRow*>(content);
        ++rowBinds;
        row->setInputs(rowInputsFor(e, row));
        // A row given another task has a new timer mark: bound once, it follows that task.
        if (TaskTrackingIndicator* mark = row->trackingIndicator(); mark && !mark->property("listBound").toBool()) {
            bindTaskTrackingIndicator(*mark, window);
            mark->setProperty("listBound", true);
        }
        if (renamingId == e.task->id && !row->titleEditor()) {
            auto* editor = new TaskInlineTitle(e.task->title);
            const QString id = e.task->id;
            QObject::connect(editor, &TaskInlineTitle::saved, q, [this, id](const QString& title) { rename(id, title); });
            QObject::connect(editor, &TaskInlineTitle::cancelled, q, [this] {
                renamingId.reset();
                everythingChanged = true;
                queueRebuild();
            });
            row->setTitleEditor(editor);
        } else if (renamingId != e.task->id && row->titleEditor()) {
            row->setTitleEditor(nullptr);
        }
        if (trashed() && q->_inputs.offersRestore) {
            // One restore control per row widget, telling whichever task the row shows when pressed.
            QPointer<RestoreButton>& restore = restoreControls[row];
            if (!restore) {
                restore = new RestoreButton([this, row]() -> QCoro::Task<void> {
                    if (const TaskListEntry* shown = entryOf(row))
                        Q_EMIT q->restoreTaskRequested(shown->task->id);
                    co_return;
                });
                row->setRestoreControl(restore);
            }
            restore->setVisible(taskMirrorAccess(window, e.task, false).canTrash());
        }
        break;
    }
    case TaskListEntryKind::groupHeader: {
        // Headers are few: one made afresh per binding.
        auto* holder = content;
        delete holder->layout();
        qDeleteAll(holder->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
        auto* line = new QHBoxLayout(holder);
        line->setContentsMargins(e.isSubgroup ? 20 : 0, 0, 0, 0);
        TaskGroupHeaderOptions options;
        options.toggleable = true;
        options.openable = e.group->meta.projectId.has_value();
        auto* header = new TaskGroupHeader(*e.group, options, holder);
        header->setCollapsed(e.collapsed);
        line->addWidget(header);
        // A child made in a shown holder stays hidden until shown, and the list measures it now:
        // a hidden header would take no height and never be measured again.
        header->show();
        const QString groupKey = e.groupKey;
        QObject::connect(header, &TaskGroupHeader::toggleRequested, q,
                         [this, groupKey] { store.view().toggleGroupCollapsed(groupKey); });
        if (e.group->meta.projectId) {
            const QString project = *e.group->meta.projectId;
            QObject::connect(header, &TaskGroupHeader::openRequested, q,
                             [this, project] { Q_EMIT q->openTaskRequested(project); });
        }
        if (headerDropsAllowed()) {
            header->setWillAccept([this, groupKey] { return !headerBlocked(groupKey); });
            QObject::connect(header, &TaskGroupHeader::dragEntered, q, [this, groupKey] { headerDragEntered(groupKey); });
            QObject::connect(header, &TaskGroupHeader::dragLeft, q, [this, groupKey] { headerDragLeft(groupKey); });
            QObject::connect(header, &TaskGroupHeader::taskDropped, q,
                             [this, groupKey](const QString& taskId) { dropOnHeader(groupKey, taskId); });
        }
        header->setBlocked(drag && headerBlocked(groupKey));
        header->setDropTarget(hoverGroupKey == groupKey);
        break;
    }
    case TaskListEntryKind::satellite: {
        auto* sat = static_cast<TlvSatelliteRow*>(content);
        sat->bind(*e.satellite, e.depth, selectionMode, e.hasChildren, e.isExpanded);
        const TaskSatellite satellite = *e.satellite;
        sat->onOpen = [this, satellite] {
            if (satellite.kind == TaskSatelliteKind::chat)
                Q_EMIT q->openRoomRequested(satellite.id);
            else
                Q_EMIT q->openDocumentRequested(satellite.id);
        };
        sat->onToggle = [this, id = satellite.id] { q->toggleDocument(id); };
        break;
    }
    case TaskListEntryKind::subtaskStatus: {
        auto* status = static_cast<TlvStatusRow*>(content);
        status->bind(e.depth, e.loading, e.task->title);
        status->onRetry = [this, id = e.task->id] { q->reloadChildren(id); };
        break;
    }
    case TaskListEntryKind::groupComposer:
        bindGroupComposer(static_cast<TlvComposerCell*>(content), e);
        break;
    case TaskListEntryKind::childComposer:
        bindChildComposer(static_cast<TlvComposerCell*>(content), e);
        break;
    case TaskListEntryKind::satelliteChildren: {
        auto* children = static_cast<TlvDocChildren*>(content);
        const QString documentId = e.satellite->id;
        DocCommentsNotifier& comments = window.read(docCommentsProvider(documentId));
        QPointer<TlvDocChildren> shown(children);
        children->bind(documentId, comments, rowPaddingLeft(e.depth), [this, shown, documentId] {
            if (!shown)
                return;
            // Read again each time: the holder may have been made anew since.
            const DocCommentsNotifier& comments = window.read(docCommentsProvider(documentId));
            std::optional<QString> text;
            if (const auto doc = linked.documents().constFind(documentId); doc != linked.documents().cend())
                text = doc->content;
            const QList<DocCommentThread>& threads = comments.state().threads;
            // Thread rooms known before the threads themselves: they are on their way.
            const bool loading = threads.isEmpty() && taskNavigatorDocumentThreadRooms(documentId, lastRooms) > 0;
            shown->rows()->setChildren(docChildren(text, threads), loading);
        });
        children->onOpen = [this, documentId] { Q_EMIT q->openDocumentRequested(documentId); };
        break;
    }
    case TaskListEntryKind::duplicates:
        if (makeDuplicates && !duplicatesSection) {
            duplicatesSection = makeDuplicates(cell);
            cell->setContent(duplicatesSection);
        }
        break;
    default:
        break;
    }
}

void TasksListView::Impl::bindGroupComposer(TlvComposerCell* cell, const TaskListEntry& e)
{
    const auto [group, subgroup] = groupsOf(e.groupKey);
    TaskComposerRowInputs in;
    in.label = QStringLiteral("Add task");
    if (!group) {
        // Grouping none: the single group of every task.
        in.indent = 0;
        in.hint = QStringLiteral("Add a task…");
        in.name = QStringLiteral("Add a task to All tasks");
    } else {
        const TaskGroup* place = subgroup ? subgroup : group;
        in.indent = subgroup ? 20 : 8;
        in.hint = QStringLiteral("Add a task to ") + place->title + QStringLiteral("…");
        in.name = QStringLiteral("Add a task to ") + place->title;
    }
    const QString groupKey = e.groupKey;
    auto submit = [this, groupKey](QString title) -> QCoro::Task<void> {
        createInContext(groupKey, title);
        co_return;
    };
    auto* composer = static_cast<TaskComposerRow*>(cell->contentFor(e.key));
    if (!composer) {
        composer = new TaskComposerRow(in, submit);
        QObject::connect(composer, &TaskComposerRow::closed, q, [this, key = e.key] {
            if (!tearingDown)
                list->rowHeightChanged(key);
        });
        cell->setContent(e.key, composer);
    } else {
        composer->setInputs(in);
        composer->setOnSubmit(submit);
    }
}

void TasksListView::Impl::bindChildComposer(TlvComposerCell* cell, const TaskListEntry& e)
{
    // Only those who may edit the task add to it; for others the entry takes no room.
    if (!(canEdit && canEdit(e.task))) {
        cell->setContent(e.key, nullptr);
        return;
    }
    TaskChildComposerInputs in;
    in.indent = rowPaddingLeft(e.depth);
    in.parentLabel = e.task->title.isEmpty() ? QStringLiteral("this task") : e.task->title;
    in.kinds = QList<TaskChildKind>(taskRowChildKinds.begin(), taskRowChildKinds.end());
    in.addLabel = QStringLiteral("Add");
    const Task task = e.task;
    auto create = [this, task](TaskChildKind kind, QString title) -> QCoro::Task<void> {
        co_await addChild(task, kind, std::move(title));
    };
    auto* composer = static_cast<TaskChildComposer*>(cell->contentFor(e.key));
    if (!composer) {
        composer = new TaskChildComposer(in, create);
        cell->setContent(e.key, composer);
    } else {
        composer->setInputs(in);
        composer->setOnCreate(create);
    }
}

TasksListView::TasksListView(StateContainer& window, TasksListViewInputs inputs, QWidget* parent)
    : QWidget(parent), _inputs(std::move(inputs)), _d(std::make_unique<Impl>(this, window))
{
    _d->column = new QVBoxLayout(this);
    _d->column->setContentsMargins(0, 0, 0, 0);
    _d->column->setSpacing(0);
    _d->listBox = new TlvListBox(this);
    auto* boxLayout = new QVBoxLayout(_d->listBox);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    _d->list = new KeyedList(_d->listBox);
    _d->list->setFrameShape(QFrame::NoFrame);
    _d->list->setBackgroundFill([] { return currentTokens().colors.systemBackground; });
    _d->list->setDelegate(std::make_unique<Impl::Delegate>(*_d));
    boxLayout->addWidget(_d->list);
    _d->listViewport = _d->list->viewport();
    _d->listViewport->setAcceptDrops(true);
    _d->listViewport->installEventFilter(this);
    _d->column->addWidget(_d->listBox, 1);

    const auto queue = [this](const auto&) { _d->queueRebuild(); };
    const auto queueAll = [this](const auto&) {
        _d->everythingChanged = true;
        _d->queueRebuild();
    };
    // Only what the view reads of the store: its tasks come in through the inputs.
    TaskNotifier& store = window.read(taskProvider);
    listen(select(store, [](const TaskState& s) { return s.isLoading; }), this, queue);
    listen(select(store, [](const TaskState& s) { return s.expandedTaskIds; }), this, queue);
    listen(select(store, [](const TaskState& s) { return s.collapsedGroupKeys; }), this, queue);
    listen(window.read(taskTreeChildrenProvider), this, queue);
    listen(window.read(taskGroupByProvider), this, queue);
    listen(window.read(taskSubgroupByProvider), this, queue);
    listen(window.read(taskGroupingContextProvider), this, queue);
    listen(window.read(taskSelectionProvider), this, queue);
    listen(window.read(chatRoomsProvider), this, queue);
    // Rights change what every row offers.
    listen(window.read(taskRulesUserIdProvider), this, queueAll);
    listen(window.read(taskRulesWorkspaceRolesProvider), this, queueAll);
    listen(window.read(taskRulesSharesProvider), this, queueAll);
    // Cycle pills read the workspace's cycles and whether cycles are on.
    listen(window.read(cyclesProvider), this, queueAll);
    listen(window.read(cyclesShownProvider), this, queueAll);
    _d->rebuild();
}

TasksListView::~TasksListView()
{
    // The rows go first, while the view's state is still there: a composer that loses the focus
    // as it goes tells the view it closed.
    _d->tearingDown = true;
    delete _d->listBox;
}

void TasksListView::setInputs(TasksListViewInputs inputs)
{
    if (inputs.variant != _inputs.variant || inputs.offersRestore != _inputs.offersRestore)
        _d->everythingChanged = true;
    _inputs = std::move(inputs);
    _d->rebuild();
}

const TaskListEntries& TasksListView::entries() const
{
    return _d->entries;
}

KeyedList* TasksListView::list() const
{
    return _d->list;
}

bool TasksListView::showsSkeleton() const
{
    return _d->placeholder && dynamic_cast<TaskListSkeleton*>(_d->placeholder.data());
}

bool TasksListView::showsEmptyState() const
{
    return _d->placeholder && !showsSkeleton() && !showsNotRead();
}

bool TasksListView::showsNotRead() const
{
    return _d->placeholder && _d->placeholder->objectName() == QLatin1String("tasks-not-read");
}

bool TasksListView::showsBulkBar() const
{
    return _d->bulkBar != nullptr;
}

int TasksListView::rowBinds() const
{
    return _d->rowBinds;
}

int TasksListView::builds() const
{
    return _d->builds;
}

void TasksListView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (_d->rowLayoutWidth() != _d->boundWindowWidth)
        _d->queueRebuild();
}

bool TasksListView::eventFilter(QObject* watched, QEvent* event)
{
    if (!_d->tearingDown && watched == _d->listViewport) {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* move = static_cast<QDragMoveEvent*>(event);
            if (_d->acceptsDrag(move->mimeData(), move->position().toPoint()))
                move->acceptProposedAction();
            else
                move->ignore();
            return true;
        }
        case QEvent::DragLeave:
            _d->dragLeftRows();
            return true;
        case QEvent::ChildAdded:
            // Rows made during a drag stack above the marks: keep the marks on top.
            if (_d->dropOverlay && _d->dropOverlay->isVisible())
                QMetaObject::invokeMethod(_d->dropOverlay, [overlay = _d->dropOverlay] {
                    if (overlay)
                        overlay->raise();
                }, Qt::QueuedConnection);
            break;
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            if (_d->dropAt(drop->mimeData(), drop->position().toPoint()))
                drop->acceptProposedAction();
            else
                drop->ignore();
            return true;
        }
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TasksListView::setDuplicatesSection(std::function<QWidget*(QWidget* parent)> make)
{
    _d->makeDuplicates = std::move(make);
    delete _d->duplicatesSection;
    // The section shows and hides itself: its row stays built so it can tell its new height.
    _d->list->setKeepAlive(QStringLiteral("duplicates"), bool(_d->makeDuplicates));
    // Given again, the entry is measured afresh (an empty one measured 0 and was never built again).
    if (_d->list->contains(QStringLiteral("duplicates"))) {
        _d->list->removeKeys({QStringLiteral("duplicates")});
        _d->list->insertKeys(0, {QStringLiteral("duplicates")});
    }
}

bool TasksListView::beginRowDrag(const QString& rowKey)
{
    return _d->beginDrag(rowKey);
}

void TasksListView::endRowDrag()
{
    _d->clearDrag();
}

bool TasksListView::rowDragUnderWay() const
{
    return _d->drag.has_value();
}

std::optional<QString> TasksListView::dropHeaderKey() const
{
    return _d->hoverGroupKey;
}

std::optional<QRectF> TasksListView::insertionLine() const
{
    return _d->dropOverlay && _d->dropOverlay->isVisible() ? _d->dropOverlay->line() : std::nullopt;
}

const QSet<QString>& TasksListView::movingTaskIds() const
{
    return _d->movingTaskIds;
}

void TasksListView::reloadChildren(const QString& taskId)
{
    _d->loadChildren(taskId);
}

void TasksListView::toggleDocument(const QString& documentId)
{
    if (!_d->expandedDocuments.remove(documentId))
        _d->expandedDocuments.insert(documentId);
    _d->queueRebuild();
}

} // namespace tolvik
