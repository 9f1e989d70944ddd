#include "screens/tasks/task_navigator_sidebar.h"

#include "core/computers/terminal_routes.h"
#include "core/layout/breakpoints.h"
#include "core/links/internal_links.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/agent_turns/node_agent.h"
#include "models/agent_turns/room_agent_activity.h"
#include "models/chat/rooms/room_list_preview.h"
#include "models/tasks/list/task_colors.h"
#include "models/tasks/records/task_patch.h"
#include "models/tasks/records/title_focus.h"
#include "models/work/entity_seen.h"
#include "providers/agents/live_agent_targets.h"
#include "providers/chat/composer/conversation_starts.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/computers/task_terminals.h"
#include "providers/documents/doc_comment_watch.h"
#include "providers/documents/documents_state.h"
#include "providers/documents/linked_documents.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/tasks/links/task_chat_links_provider.h"
#include "providers/tasks/store/task_child_create.h"
#include "providers/tasks/list/task_list_providers.h"
#include "providers/tasks/list/task_navigator_provider.h"
#include "providers/tasks/list/task_navigator_rows.h"
#include "providers/tasks/list/task_navigator_state.h"
#include "providers/tasks/store/task_notifier.h"
#include "providers/tasks/store/task_permission_providers.h"
#include "providers/tasks/links/task_rooms.h"
#include "providers/tasks/list/task_selection_provider.h"
#include "providers/tasks/store/task_store_group_writes.h"
#include "providers/work/entity_seen_notifier.h"
#include "screens/chat_list/open_chat_room.h"
#include "screens/tasks/chat_node_status.h"
#include "screens/tasks/task_control_bindings.h"
#include "screens/tasks/task_lens_header.h"
#include "screens/tasks/task_lens_navigation.h"
#include "screens/tasks/task_links_follow.h"
#include "screens/tasks/task_list_read_error_binding.h"
#include "screens/tasks/task_row_menu_binding.h"
#include "screens/tasks/task_search_field.h"
#include "utils/async/alive_token.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "widgets/ui/text/themed_label.h"
#include "widgets/chat/composer/composer_controls.h"
#include "widgets/common/shown_once_placed.h"
#include "widgets/entity/entity_card.h"
#include "widgets/common/keyed_list.h"
#include "widgets/display/source_label.h"
#include "widgets/document_editor/doc_child_rows.h"
#include "widgets/feature_layout/entity_tree_row.h"
#include "widgets/routing/router_view.h"
#include "widgets/tasks/list/task_child_composer.h"
#include "widgets/tasks/row/task_drag.h"
#include "widgets/tasks/list/task_empty_state.h"
#include "widgets/tasks/list/task_group_header.h"
#include "widgets/tasks/row/task_inline_title.h"
#include "widgets/tasks/list/task_list_read_error.h"
#include "widgets/tasks/list/task_navigator_sidebar.h"
#include "widgets/tasks/row/task_node_status.h"
#include "widgets/tasks/row/task_row_menu.h"
#include "widgets/display/task_status_icons.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/motion/gesture.h"
#include "widgets/ui/text/glyph_label.h"

#include <QApplication>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace tolvik {

namespace {

// The dragged row's key beside the task id; nothing leaves the app.
constexpr char kNavRowDragMimeType[] = "application/x-tolvik-navigator-row";

constexpr char32_t kNavTaskGlyph = 0xE1D0;
constexpr char32_t kNavRetryGlyph = 0xE145;
constexpr char32_t kNavThreadGlyph = 0xE40D;
constexpr char32_t kNavDocumentGlyph = 0xE0CC;
constexpr char32_t kNavTerminalGlyph = 0xE181;
constexpr int kNavEdgeStrip = 8;
constexpr int kNavDragImageWidth = 260;

QString navKindOf(const QString& key)
{
    if (key.startsWith(QLatin1String("task:")))
        return QStringLiteral("task");
    if (key.startsWith(QLatin1String("header:")))
        return QStringLiteral("header");
    if (key.startsWith(QLatin1String("gap:")))
        return QStringLiteral("gap");
    if (key.startsWith(QLatin1String("composer:")))
        return QStringLiteral("groupComposer");
    if (key.endsWith(QLatin1String("/composer")))
        return QStringLiteral("childComposer");
    if (key.endsWith(QLatin1String("/loading")))
        return QStringLiteral("loading");
    if (key.endsWith(QLatin1String("/children")))
        return QStringLiteral("docChildren");
    return QStringLiteral("entity");
}

int navRowIndent(int depth)
{
    return 12 * depth + 8;
}

QString navTaskTitle(const Task& task)
{
    return task->title.isEmpty() ? QStringLiteral("Untitled") : task->title;
}

// A row's place in the list, and what a drag over it would do there.
class NavCell : public QWidget
{
public:
    explicit NavCell(QWidget* parent) : QWidget(parent)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        _layout = new QHBoxLayout(this);
        _layout->setContentsMargins(0, 0, 0, 0);
        _layout->setSpacing(0);
    }

    QHBoxLayout* line() const { return _layout; }
    void setShift(int shift) { _layout->setContentsMargins(shift, 0, 0, 0); }

    // A dragged task over the row (tinted) or an insertion line above or below it.
    void setDropLook(bool onto, bool lineAbove, bool lineBelow, int indent)
    {
        if (_onto == onto && _above == lineAbove && _below == lineBelow && _indent == indent)
            return;
        _onto = onto;
        _above = lineAbove;
        _below = lineBelow;
        _indent = indent;
        update();
    }

    QSize sizeHint() const override
    {
        QSize hint = QWidget::sizeHint();
        return {hint.width(), std::max(hint.height(), _minHeight)};
    }
    void setMinHeight(int height) { _minHeight = height; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!_onto && !_above && !_below)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppTokens& t = currentTokens();
        const QColor primary = t.colors.mePrimary;
        if (_onto) {
            QColor tint = primary;
            tint.setAlphaF(0.08);
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), t.radii.medium, t.radii.medium);
            p.fillPath(path, tint);
        }
        const int left = _layout->contentsMargins().left() + _indent;
        if (_above)
            p.fillRect(QRect(left, 0, width() - left - 8, 2), primary);
        if (_below)
            p.fillRect(QRect(left, height() - 2, width() - left - 8, 2), primary);
    }

private:
    QHBoxLayout* _layout;
    bool _onto = false;
    bool _above = false;
    bool _below = false;
    int _indent = 0;
    int _minHeight = 0;
};

// The small retry glyph of a task whose children failed to load.
class NavRetryButton final : public GlyphLabel
{
public:
    NavRetryButton(const QString& title, std::function<void()> onRetry, QWidget* parent = nullptr)
        : GlyphLabel(kNavRetryGlyph, 12, {}, parent), _onRetry(std::move(onRetry))
    {
        setColor([this] { return currentTokens().ink(_hot ? InkStep::ink70 : InkStep::ink40); });
        setBoxSize({16, 16});
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setAccessibleName(QStringLiteral("Retry loading subtasks of ") + title);
    }

protected:
    void enterEvent(QEnterEvent*) override { setHot(true); }
    void leaveEvent(QEvent*) override { setHot(false); }
    void mousePressEvent(QMouseEvent*) override { setHot(true); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (rect().contains(event->position().toPoint()) && _onRetry)
            _onRetry();
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return) && _onRetry)
            _onRetry();
        else
            GlyphLabel::keyPressEvent(event);
    }

private:
    void setHot(bool hot)
    {
        _hot = hot;
        update();
    }

    std::function<void()> _onRetry;
    bool _hot = false;
};

// The muted title: the row's title style at ink 40.
FadingLabel* navMutedTitle(const QString& title)
{
    auto* label = new FadingLabel(title);
    label->setColor(currentTokens().ink(InkStep::ink40));
    return label;
}

} // namespace

struct TaskNavigatorSidebar::Impl
{
    class Delegate;
    struct TaskCellParts;

    TaskNavigatorSidebar* q;
    StateContainer& window;
    TaskNotifier& store;
    QPointer<TaskNotifier> storeGuard;
    std::unique_ptr<TaskNavigatorState> nav;
    std::shared_ptr<TaskStoreGroupWrites> writes;
    TaskNavigatorSidebar::Navigate navigate;
    AliveToken alive;

    QVBoxLayout* column = nullptr;
    QWidget* search = nullptr;
    TaskListReadError* readError = nullptr;
    KeyedList* list = nullptr;
    QWidget* listBox = nullptr; // the tree's margins
    QPointer<QWidget> empty;

    TaskNavigatorRows rows;
    TaskNavigatorRowInputs lastInputs;
    QList<Task> knownTasks;
    QList<ChatRoom> rooms;
    bool dropIntoGroups = false;
    bool rebuildQueued = false;
    // The row a dragged task hovers onto (tinted).
    QString dropOntoKey;

    TaskLinksFollow linked{window, q, [this] { queueRebuild(); }};
    QSet<QString> terminalIds;
    bool terminalsAsked = false;

    Impl(TaskNavigatorSidebar* view, StateContainer& w)
        : q(view), window(w), store(w.read(taskProvider)), storeGuard(&store),
          nav(std::make_unique<TaskNavigatorState>(store))
    {
        QPointer<TaskNotifier> guard(&store);
        writes = std::make_shared<TaskStoreGroupWrites>(store, [guard]() -> std::optional<QString> {
            return guard ? guard->state().currentUserId : std::nullopt;
        });
    }

    Instant now() { return window.read(taskRulesClockProvider).state()->now(); }

    void go(const QString& location)
    {
        if (navigate) {
            navigate(location);
            return;
        }
        if (TaskNavigate to = routerNavigateFrom(q))
            to(location);
    }

    void queueRebuild()
    {
        if (rebuildQueued)
            return;
        rebuildQueued = true;
        QMetaObject::invokeMethod(
            q,
            [this] {
                // The window's holders go at sign-out before the column does.
                if (rebuildQueued && storeGuard && !storeGuard->isDisposed())
                    rebuild();
            },
            Qt::QueuedConnection);
    }

    void followChatLinks(const QStringList& ids) { linked.followChatLinks(ids); }

    void followDocuments(const QSet<QString>& ids)
    {
        linked.followDocuments(ids);
    }

    // Asked again only when the known ids change; after the frame, while the sidebar lives.
    void loadTerminals(const QSet<QString>& ids)
    {
        if (terminalsAsked && ids == terminalIds)
            return;
        terminalsAsked = true;
        terminalIds = ids;
        QPointer<TaskNavigatorSidebar> self(q);
        QMetaObject::invokeMethod(
            q,
            [self, ids] {
                if (!self)
                    return;
                QStringList ordered(ids.begin(), ids.end());
                ordered.sort();
                spawn(self->_d->window.read(taskTerminalsProvider).loadAll(std::move(ordered)),
                      "read the terminals kept with tasks");
            },
            Qt::QueuedConnection);
    }

    TaskNavigatorRowInputs gatherInputs()
    {
        const TaskNavigatorSidebarState& s = nav->state();
        TaskNavigatorRowInputs in;
        in.groups = window.read(taskNavigatorGroupsProvider).state();
        in.subgroupBy = window.read(taskSubgroupByProvider).state();
        in.grouping = window.read(taskGroupingContextProvider).state();
        const TaskTreeChildren& tree = window.read(taskTreeChildrenProvider).state();
        in.children.reserve(tree.children.size());
        for (auto it = tree.children.cbegin(); it != tree.children.cend(); ++it)
            in.children.insert(it.key(), it.value());
        in.expanded = s.expanded;
        if (!tree.open.isEmpty())
            in.expanded.unite(tree.open);
        in.muted = tree.muted;
        in.collapsedGroupKeys = store.state().collapsedGroupKeys;
        in.loadingChildren = s.loadingChildren;
        in.failedChildren = s.failedChildren;

        const QList<Task>& roots = window.read(taskNavigatorRootsProvider).state();
        knownTasks = taskNavigatorKnownTasks(roots, tree.children);
        followChatLinks(taskNavigatorLinkedRoomTaskIds(roots, tree.children, q->_inputs.selectedTaskId));
        rooms = window.read(chatRoomsProvider).state().toList();
        in.taskRooms = roomsByTask(rooms, linked.chatLinks());
        followDocuments(taskNavigatorDocumentIds(in.expanded, knownTasks));
        in.documents = linked.documents();
        in.rooms = rooms;
        const TaskTerminalsState& terminals = window.read(taskTerminalsProvider).state();
        for (auto it = terminals.runsByTask.cbegin(); it != terminals.runsByTask.cend(); ++it)
            in.terminalRuns.insert(it.key(), it.value());
        QSet<QString> ids;
        ids.reserve(knownTasks.size());
        for (const Task& task : std::as_const(knownTasks))
            ids.insert(task->id);
        loadTerminals(ids);
        in.canEdit = taskEditRulesNow(window);
        return in;
    }

    void showEmpty(bool show)
    {
        if (show && !empty) {
            TaskEmptyStateConfig config;
            config.variant = AppEmptyStateVariant::compact;
            config.searching = !store.state().filters.search.trimmed().isEmpty();
            auto* scroll = new QScrollArea(q);
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->setWidgetResizable(true);
            auto* box = new QWidget;
            auto* boxLine = new QVBoxLayout(box);
            boxLine->setContentsMargins(8, 8, 8, 8);
            boxLine->addWidget(new TaskEmptyState(config, nullptr));
            boxLine->addStretch(1);
            scroll->setWidget(box);
            column->addWidget(scroll, 1);
            empty = scroll;
        } else if (!show && empty) {
            empty->hide();
            column->removeWidget(empty);
            empty->deleteLater();
            empty = nullptr;
        }
        listBox->setVisible(!show);
    }

    void rebuild()
    {
        rebuildQueued = false;
        lastInputs = gatherInputs();
        const TaskNavigatorSidebarState& s = nav->state();
        dropIntoGroups = s.draggedTask.has_value() && window.read(taskGroupByProvider).state() != TaskGroupBy::none;
        rows = buildTaskNavigatorRows(lastInputs);
        // The empty state is made again when the search starts or ends.
        const bool searching = !store.state().filters.search.trimmed().isEmpty();
        if (empty && empty->property("searching").toBool() != searching)
            showEmpty(false);
        showEmpty(lastInputs.groups.isEmpty());
        if (empty)
            empty->setProperty("searching", searching);
        const int windowWidth = q->window() ? q->window()->width() : 1280;
        const int bottom = 8 + (isDesktopWidth(windowWidth) ? 0 : floatingComposerClearance(windowWidth));
        listBox->layout()->setContentsMargins(0, 8, 0, bottom);
        list->setKeys(rows.keys, rows.positions);
        list->keysChanged(list->liveKeys());
    }

    const TaskNavigatorRow* rowOf(const QWidget* widget) const
    {
        for (const QWidget* w = widget; w; w = w->parentWidget()) {
            const QString key = list->keyForRow(w);
            if (!key.isEmpty())
                return rows.find(key);
        }
        return nullptr;
    }

    std::optional<TaskGroup> groupByKey(const QString& key) const
    {
        for (const TaskGroup& g : lastInputs.groups)
            if (g.key == key)
                return g;
        return std::nullopt;
    }

    // The groups of a header: the group, then the subgroup for a combined key.
    QList<TaskGroup> headerGroups(const QString& headerKey) const
    {
        const TaskNavigatorRow* header = rows.find(QStringLiteral("header:") + headerKey);
        if (!header)
            return {};
        QList<TaskGroup> groups{*header->group};
        if (header->subgroup)
            groups << *header->subgroup;
        return groups;
    }

    // ---- the arrows, as in the desktop's task list ----

    // The task row at `key`, scrolled into view and focused as the keyboard gives it.
    void focusTaskRow(const QString& key)
    {
        list->scrollToKey(key);
        QWidget* cell = list->rowForKey(key);
        if (auto* row = cell ? cell->findChild<EntityTreeRow*>(QStringLiteral("taskNavigator.taskRow")) : nullptr)
            row->setFocus(Qt::TabFocusReason);
    }

    // Up and Down go to the task row above or below the focused one, Right unfolds it, Left folds
    // it or goes to the task it hangs under. True when the key was used.
    bool walkByArrow(int key)
    {
        auto* focused = qobject_cast<EntityTreeRow*>(QApplication::focusWidget());
        const TaskNavigatorRow* row = focused && list->isAncestorOf(focused) ? rowOf(focused) : nullptr;
        if (!row || row->kind != TaskNavigatorRowKind::task)
            return false;
        const int at = rows.positions.value(row->key, -1);
        if (at < 0)
            return false;
        const auto taskRowAt = [this](size_t i) { return rows.rows[i].kind == TaskNavigatorRowKind::task; };
        switch (key) {
        case Qt::Key_Down:
            for (size_t i = size_t(at) + 1; i < rows.rows.size(); ++i)
                if (taskRowAt(i)) {
                    focusTaskRow(rows.rows[i].key);
                    break;
                }
            return true;
        case Qt::Key_Up:
            for (size_t i = size_t(at); i-- > 0;)
                if (taskRowAt(i)) {
                    focusTaskRow(rows.rows[i].key);
                    break;
                }
            return true;
        case Qt::Key_Right:
            if (row->hasChildren && !row->expanded)
                toggleExpand(row->task);
            return true;
        case Qt::Key_Left:
            if (row->expanded) {
                toggleExpand(row->task);
                return true;
            }
            for (size_t i = size_t(at); i-- > 0;)
                if (taskRowAt(i) && rows.rows[i].depth < row->depth) {
                    focusTaskRow(rows.rows[i].key);
                    break;
                }
            return true;
        default:
            return false;
        }
    }

    // ---- actions ----

    void toggleExpand(const Task& task) { nav->toggleExpand(task); }

    void startRename(const Task& task)
    {
        const bool editable = lastInputs.canEdit && lastInputs.canEdit(task);
        if (!editable || !taskMirrorAccess(window, task, false).canChange(MirroredTaskField::title))
            return;
        nav->startRename(task->id);
    }

    void rename(const QString& id, const QString& title)
    {
        nav->endRename();
        TaskPatchMap patch;
        patch.set(QStringLiteral("title"), title);
        spawn(store.edits().updateTask(id, patch), "rename a task from the navigator");
    }

    TaskRowMenuEntry menuEntryFor(const TaskNavigatorRow& row)
    {
        TaskRowMenuEntry m;
        m.task = row.task;
        m.parentId = row.parentId;
        m.canEdit = lastInputs.canEdit && lastInputs.canEdit(row.task);
        const Task task = row.task;
        QPointer<TaskNavigatorSidebar> self(q);
        m.onOpen = [self, id = task->id] {
            if (self)
                self->openTask(id);
        };
        m.onRename = [self, task] {
            if (self)
                self->_d->startRename(task);
        };
        m.onAddChild = [self, task] {
            if (self)
                spawn(self->createChild(task, TaskChildKind::subtask), "add a subtask from the navigator menu");
        };
        m.candidates = knownTasks;
        return m;
    }

    QCoro::Task<void> createWorkspaceDocument()
    {
        const AliveGuard guard = alive.guard();
        QCoro::Task<std::optional<Document>> making = window.read(documentCreationStateProvider).createDocument(QString());
        const std::optional<Document> made = co_await std::move(making);
        if (!guard)
            co_return;
        if (!made) {
            store.edits().showNotice(QString::fromLatin1(task_child_messages::documentFailed));
            co_return;
        }
        pendingTitleFocus(window).put(made->id);
        q->openDocument(made->id);
    }

    QCoro::Task<void> createWorkspaceChatGroup()
    {
        // The window's signed-in user, as the task store knows it.
        const std::optional<QString> userId = store.state().currentUserId;
        if (!userId || userId->isEmpty())
            co_return;
        const AliveGuard guard = alive.guard();
        QPointer<TaskNotifier> owner(&store);
        std::optional<ChatRoom> room;
        try {
            ConversationStarts::CreateRoomOptions options;
            options.name = QString();
            QCoro::Task<ChatRoom> making =
                window.read(chatProvider).actions().conversations().createChatRoom({*userId}, ChatRoomType::group, options);
            room = co_await std::move(making);
        } catch (...) {
            logCaughtFailure(logCategory("tasks.navigator"), "creating a workspace chat group");
        }
        if (!room) {
            // Told even when the sidebar is gone: the store outlives it.
            if (owner)
                owner->edits().showNotice(QStringLiteral("Couldn't create the chat group"));
            co_return;
        }
        if (!guard)
            co_return;
        RoomsNotifier& roomList = window.read(roomsNotifierProvider);
        QList<ChatRoom> next{*room};
        for (const ChatRoom& listed : window.read(chatRoomsProvider).state().toList())
            if (listed.id != room->id)
                next << listed;
        roomList.setRooms(std::move(next));
        q->openRoom(room->id);
    }

    // Moves a dropped task onto the header's groups, then reads its former parents' children again.
    QCoro::Task<void> applyGroups(Task task, QList<TaskGroup> groups, std::optional<QString> formerParent)
    {
        QPointer<TaskNotifier> owner(&store);
        std::shared_ptr<TaskStoreGroupWrites> through = writes;
        const QString id = task->id;
        auto apply = [owner, through, task, formerParent](TaskGroup group) -> QCoro::Task<bool> {
            if (!owner)
                co_return false;
            if (group.groupBy == TaskGroupBy::project) {
                QCoro::Task<bool> move = owner->moves().moveHierarchy(task->id, formerParent, group.meta.projectId);
                co_return co_await std::move(move);
            }
            QCoro::Task<bool> write = applyGroupToTask(task, std::move(group), *through);
            co_return co_await std::move(write);
        };
        QCoro::Task<bool> applying = applyTaskGroupsInOrder(std::move(groups), std::move(apply));
        co_await std::move(applying);
        for (const QString& parent : task->parentLinkIds) {
            if (!owner)
                co_return;
            QCoro::Task<bool> read = owner->loadSubtasks(parent);
            co_await std::move(read);
        }
    }

    // ---- drag and drop over the rows ----

    struct RowDrop
    {
        const TaskNavigatorRow* target = nullptr;
        bool zone = false;
        std::optional<QString> beforeId;
    };

    std::optional<RowDrop> rowDropAt(QPoint viewportPos, const QString& draggedId)
    {
        const std::optional<KeyedList::RowHit> hit = list->liveRowAt(viewportPos, u"task:");
        if (!hit)
            return std::nullopt;
        const QRect& box = hit->box;
        const TaskNavigatorRow* target = rows.find(hit->key);
        if (!target)
            return std::nullopt;
        const int y = viewportPos.y() - box.top();
        const bool top = y < kNavEdgeStrip;
        const bool bottom = target->lastSibling && y >= box.height() - kNavEdgeStrip;
        if (top || bottom) {
            const std::optional<QString> before = top ? std::optional<QString>(target->task->id) : std::nullopt;
            if (q->zoneAccepts(target->parentId, before, target->groupKey))
                return RowDrop{target, true, before};
        }
        if (target->task->id == draggedId)
            return std::nullopt;
        return RowDrop{target, false, std::nullopt};
    }

    void showDropLook(const std::optional<RowDrop>& drop)
    {
        const QString onto = drop && !drop->zone ? drop->target->key : QString();
        std::optional<TaskNavigatorInsertTarget> target;
        if (drop && drop->zone)
            target = TaskNavigatorInsertTarget{drop->target->parentId, drop->beforeId};
        if (nav->state().insertTarget != target)
            nav->setInsertTarget(target);
        if (onto != dropOntoKey) {
            const QString was = std::exchange(dropOntoKey, onto);
            QStringList changed;
            if (!was.isEmpty())
                changed << was;
            if (!onto.isEmpty())
                changed << onto;
            list->keysChanged(changed);
        }
    }

    void bindRow(NavCell* cell, const QString& key);
    void bindTask(NavCell* cell, const TaskNavigatorRow& row);
    void bindEntity(NavCell* cell, const TaskNavigatorRow& row);
    void bindHeader(NavCell* cell, const TaskNavigatorRow& row);
    void bindLoading(NavCell* cell, const TaskNavigatorRow& row);
    void bindChildComposer(NavCell* cell, const TaskNavigatorRow& row);
    void bindGroupComposer(NavCell* cell, const TaskNavigatorRow& row);
    void bindDocChildren(NavCell* cell, const TaskNavigatorRow& row);
    void startRowDrag(const QString& rowKey);
    QPixmap dragImage(const Task& task) const;
};

namespace {

// What a task row's cell keeps between bindings, so a drag or a menu survives a rebuild.
struct NavTaskParts
{
    EntityTreeRow* row = nullptr;
    LinearStatusIcon* status = nullptr;
    TaskRowMenu* menu = nullptr;
    TaskRowMenuBinding* menuBinding = nullptr;
    QPointer<TaskChildComposer> composer;
    QPointer<TaskInlineTitle> editor;
    QString editorTaskId;
    std::function<void()> onTap;
    std::function<void()> onToggle;
    std::function<void()> onDoubleTap;
    std::function<QWidget*()> buildControl;
    std::function<QWidget*()> buildPreview;
};

// The group header's cell: a header made again only when its group looks different.
struct NavHeaderParts
{
    QPointer<TaskGroupHeader> header;
    QPointer<TaskChildComposer> composer;
    std::shared_ptr<const TaskGroup> shown;
    QString key;
    bool hovered = false;
};

// A document's children block, following its comment threads.
struct NavDocParts
{
    QPointer<DocChildRows> rows;
    QMetaObject::Connection comments;
    QString documentId;
};

class NavPartsCell final : public NavCell
{
public:
    NavPartsCell(const QString& kind, QWidget* parent) : NavCell(parent), kind(kind) {}
    QString kind;
    NavTaskParts task;
    NavHeaderParts header;
    NavDocParts doc;
    QPointer<TaskChildComposer> composer;
    QPointer<QWidget> content;

    // The row's composer, made once under `name` and given new inputs after that.
    void showComposer(const TaskChildComposerInputs& in, TaskChildComposer::Create create, const QString& name)
    {
        if (composer) {
            composer->setInputs(in);
            composer->setOnCreate(std::move(create));
            return;
        }
        composer = new TaskChildComposer(in, std::move(create), this);
        composer->setObjectName(name);
        line()->addWidget(composer);
    }
};

} // namespace

class TaskNavigatorSidebar::Impl::Delegate final : public KeyedListDelegate
{
public:
    explicit Delegate(Impl& d) : _d(d) {}

    QString rowKind(const QString& key) const override { return navKindOf(key); }

    QWidget* createRow(const QString& kind, QWidget* parent) override
    {
        auto* cell = new NavPartsCell(kind, parent);
        if (kind == QLatin1String("gap"))
            cell->setMinHeight(8);
        return cell;
    }

    void bindRow(QWidget* row, const QString& key) override { _d.bindRow(static_cast<NavCell*>(row), key); }

    void unbindRow(QWidget* row, const QString&) override
    {
        auto* cell = static_cast<NavPartsCell*>(row);
        QObject::disconnect(cell->doc.comments);
        cell->doc.comments = {};
    }

    int estimateHeight(const QString& key, int) const override
    {
        const QString kind = navKindOf(key);
        if (kind == QLatin1String("gap"))
            return 8;
        return 36;
    }

private:
    Impl& _d;
};

void TaskNavigatorSidebar::Impl::bindRow(NavCell* base, const QString& key)
{
    const TaskNavigatorRow* found = rows.find(key);
    if (!found)
        return;
    const TaskNavigatorRow row = *found;
    base->setShift(row.shift);
    const TaskNavigatorSidebarState& s = nav->state();
    const bool isTask = row.kind == TaskNavigatorRowKind::task;
    const bool lineAbove = isTask && s.insertTarget && s.insertTarget->parentId == row.parentId
                           && s.insertTarget->beforeId == row.task->id;
    const bool lineBelow = isTask && row.lastSibling && s.insertTarget && s.insertTarget->parentId == row.parentId
                           && !s.insertTarget->beforeId;
    base->setDropLook(isTask && dropOntoKey == key, lineAbove, lineBelow, navRowIndent(row.depth));
    switch (row.kind) {
    case TaskNavigatorRowKind::task:
        bindTask(base, row);
        break;
    case TaskNavigatorRowKind::chat:
    case TaskNavigatorRowKind::document:
    case TaskNavigatorRowKind::terminal:
        bindEntity(base, row);
        break;
    case TaskNavigatorRowKind::groupHeader:
    case TaskNavigatorRowKind::subgroupHeader:
        bindHeader(base, row);
        break;
    case TaskNavigatorRowKind::loading:
        bindLoading(base, row);
        break;
    case TaskNavigatorRowKind::childComposer:
        bindChildComposer(base, row);
        break;
    case TaskNavigatorRowKind::groupComposer:
        bindGroupComposer(base, row);
        break;
    case TaskNavigatorRowKind::documentChildren:
        bindDocChildren(base, row);
        break;
    case TaskNavigatorRowKind::gap:
        break;
    }
}

void TaskNavigatorSidebar::Impl::bindTask(NavCell* base, const TaskNavigatorRow& row)
{
    auto* cell = static_cast<NavPartsCell*>(base);
    NavTaskParts& parts = cell->task;
    const TaskNavigatorSidebarState& s = nav->state();
    const Task task = row.task;
    const QString id = task->id;
    const QString title = navTaskTitle(task);
    const bool editable = lastInputs.canEdit && lastInputs.canEdit(task);
    if (!parts.row) {
        parts.row = new EntityTreeRow(cell);
        parts.row->setObjectName(QStringLiteral("taskNavigator.taskRow"));
        cell->line()->addWidget(parts.row);
        parts.status = new LinearStatusIcon(task->status, 12);
        parts.row->setLeading(parts.status);
        QObject::connect(parts.row, &AppInteraction::tapped, q, [&parts] {
            if (parts.onTap)
                parts.onTap();
        });
        QObject::connect(parts.row, &EntityTreeRow::expandToggled, q, [&parts] {
            if (parts.onToggle)
                parts.onToggle();
        });
        QObject::connect(parts.row, &EntityTreeRow::doubleTapped, q, [&parts] {
            if (parts.onDoubleTap)
                parts.onDoubleTap();
        });
        parts.menu = new TaskRowMenu(parts.row);
        parts.menuBinding = new TaskRowMenuBinding(window, parts.menu, parts.row, menuEntryFor(row));
        parts.row->setControlBuilder([&parts](bool) -> QWidget* { return parts.buildControl ? parts.buildControl() : nullptr; });
        parts.row->setPreviewBuilder([&parts](QWidget*) -> QWidget* { return parts.buildPreview ? parts.buildPreview() : nullptr; });
        new FinePointerDraggable(parts.row, [this, cell](QWidget*) {
            const QString key = list->keyForRow(cell);
            if (!key.isEmpty())
                startRowDrag(key);
        });
    }
    EntityTreeRow* r = parts.row;
    r->setDepth(row.depth);
    r->setTitle(title);
    parts.status->setStatus(task->status);
    r->setPrivate(task->visibility == TaskVisibility::private_);
    r->setSelected(s.selectedKind == TaskEntityKind::task && s.selectedId == id);
    r->setHasChildren(row.hasChildren);
    r->setExpanded(row.expanded);
    r->setDimmed(s.draggedTask && (*s.draggedTask)->id == id);

    // The label: the in-place editor, the muted title, or the row's own title.
    if (s.renamingId == id) {
        if (!parts.editor || parts.editorTaskId != id) {
            auto* editor = new TaskInlineTitle(task->title);
            QObject::connect(editor, &TaskInlineTitle::saved, q, [this, id](const QString& next) { rename(id, next); });
            QObject::connect(editor, &TaskInlineTitle::cancelled, q, [this] { nav->endRename(); });
            parts.editor = editor;
            parts.editorTaskId = id;
            r->setLabel(editor);
        }
    } else {
        parts.editor = nullptr;
        parts.editorTaskId.clear();
        r->setLabel(row.muted ? navMutedTitle(title) : nullptr);
    }

    // Trailing: the retry after a failed read, else source, timer and node status.
    if (row.failed) {
        QPointer<TaskNavigatorState> state(nav.get());
        r->setTrailing(new NavRetryButton(title, [state, id] {
            if (state)
                spawn(state->loadChildren(id), "read a task's children again");
        }));
    } else {
        auto* trailing = new QWidget;
        auto* line = new QHBoxLayout(trailing);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(0);
        if (task->source) {
            line->addWidget(new SourceLabel(task->source->vendor, task->source->reference.value_or(QString()),
                                            task->source->url.value_or(QString()),
                                            SourceLabelVariant::mark));
            line->addSpacing(4);
        }
        auto* timer = new TaskTrackingIndicator(id, 0, 4);
        bindTaskTrackingIndicator(*timer, window);
        line->addWidget(timer);
        TaskNodeStatusInput status;
        status.title = title;
        status.saving = s.creating.contains(id);
        status.agent = liveTargetAgent(window.read(liveAgentTargetsProvider).state(), AgentTargetKind::task, id);
        status.hasUpdates = window.read(entitySeenProvider).state().isUnseen(SeenEntityKind::task, id, task->updatedAt);
        line->addWidget(new TaskNodeStatus(status));
        r->setTrailing(trailing);
    }

    // The inline composer, for those who may edit the task.
    if (editable) {
        TaskChildComposerInputs in;
        in.parentLabel = task->title.isEmpty() ? QStringLiteral("task") : task->title;
        in.kinds = QList<TaskChildKind>(taskRowChildKinds.begin(), taskRowChildKinds.end());
        in.immediate = true;
        in.compact = true;
        QPointer<TaskNavigatorSidebar> self(q);
        auto create = [self, task](TaskChildKind kind, QString) -> QCoro::Task<void> {
            if (!self)
                co_return;
            QCoro::Task<void> making = self->createChild(task, kind);
            co_await std::move(making);
        };
        if (!parts.composer) {
            parts.composer = new TaskChildComposer(in, create);
            r->setChildComposer(parts.composer);
        } else {
            parts.composer->setInputs(in);
            parts.composer->setOnCreate(create);
        }
    } else if (parts.composer) {
        r->setChildComposer(nullptr);
        parts.composer = nullptr;
    }

    const TaskRowMenuEntry entry = menuEntryFor(row);
    parts.menuBinding->setEntry(entry);
    // Read at the tap: the selection may have moved since the row was bound.
    parts.onTap = [this, cell] {
        const TaskNavigatorRow* shown = rowOf(cell);
        if (!shown)
            return;
        const Task tapped = shown->task;
        const TaskNavigatorSidebarState& now = nav->state();
        // Only a row whose page is open toggles: the selection outlives a visit elsewhere, and a
        // tap on it then must open the page again.
        const bool pageOpen = q->_inputs.selectedTaskId == tapped->id;
        if (pageOpen && now.selectedKind == TaskEntityKind::task && now.selectedId == tapped->id && shown->hasChildren)
            toggleExpand(tapped);
        else
            q->openTask(tapped->id);
    };
    parts.onToggle = [this, task] { toggleExpand(task); };
    parts.onDoubleTap = [this, task] { startRename(task); };
    parts.buildControl = [this, entry, title]() -> QWidget* {
        auto* button = new TaskRowMenuButton;
        button->setTitle(title);
        button->setRowVisible(true);
        new TaskRowMenuBinding(window, button, entry);
        return button;
    };
    const std::optional<NodeAgent> agent =
        liveTargetAgent(window.read(liveAgentTargetsProvider).state(), AgentTargetKind::task, id);
    parts.buildPreview = [task, agent]() -> QWidget* {
        EntityCardData preview;
        preview.kindLabel = QStringLiteral("Task");
        preview.icon = kNavTaskGlyph;
        preview.title = navTaskTitle(task);
        if (task->planningRole == TaskPlanningRole::project)
            preview.subtitle = QStringLiteral("Project");
        preview.status = statusConfigOf(task->status).label;
        preview.facts = taskNavigatorTaskFacts(task, agent ? agent->name : std::nullopt);
        for (const TaskAssignment& a : task->questTeam)
            preview.people.append({a.actorId, a.userName.value_or(QStringLiteral("?")), a.userAvatar});
        return new EntityCard(std::move(preview));
    };
}

void TaskNavigatorSidebar::Impl::bindEntity(NavCell* base, const TaskNavigatorRow& row)
{
    auto* cell = static_cast<NavPartsCell*>(base);
    NavTaskParts& parts = cell->task;
    const TaskNavigatorSidebarState& s = nav->state();
    if (!parts.row) {
        parts.row = new EntityTreeRow(cell);
        cell->line()->addWidget(parts.row);
        QObject::connect(parts.row, &AppInteraction::tapped, q, [&parts] {
            if (parts.onTap)
                parts.onTap();
        });
        QObject::connect(parts.row, &EntityTreeRow::expandToggled, q, [&parts] {
            if (parts.onToggle)
                parts.onToggle();
        });
        parts.row->setPreviewBuilder([&parts](QWidget*) -> QWidget* { return parts.buildPreview ? parts.buildPreview() : nullptr; });
    }
    EntityTreeRow* r = parts.row;
    r->setDepth(row.depth);
    r->setPrivate(false);
    const auto glyph = [](char32_t code) {
        return new GlyphLabel(code, 12, [] { return currentTokens().ink(InkStep::ink50); });
    };
    parts.onToggle = {};
    parts.buildPreview = {};
    if (row.kind == TaskNavigatorRowKind::chat) {
        r->setObjectName(QStringLiteral("taskNavigator.chatRow"));
        const TaskSatellite& sat = *row.satellite;
        const ChatRoom room = sat.room.value_or(ChatRoom{});
        r->setTitle(sat.title);
        r->setLeading(glyph(kNavThreadGlyph));
        r->setHasChildren(false);
        r->setExpanded(false);
        r->setSelected(s.selectedKind == TaskEntityKind::chat && s.selectedId == sat.id);
        r->setTrailing(new ChatNodeStatus(window, sat.id, sat.title, room.unreadCount));
        parts.onTap = [this, id = sat.id] { q->openRoom(id); };
        const std::optional<NodeAgent> agent =
            liveTargetAgent(window.read(liveAgentTargetsProvider).state(), AgentTargetKind::chat, sat.id);
        const std::optional<QString> viewer = store.state().currentUserId;
        const QString title = sat.title;
        parts.buildPreview = [room, agent, viewer, title]() -> QWidget* {
            EntityCardData preview;
            preview.kindLabel = room.parentRoomId ? QStringLiteral("Thread") : QStringLiteral("Chat room");
            preview.icon = kNavThreadGlyph;
            preview.title = title;
            preview.subtitle = chatListPreview(room, viewer);
            preview.facts = taskNavigatorChatFacts(room, agent ? agent->name : std::nullopt);
            return new EntityCard(std::move(preview));
        };
        return;
    }
    if (row.kind == TaskNavigatorRowKind::document) {
        r->setObjectName(QStringLiteral("taskNavigator.documentRow"));
        const TaskSatellite& sat = *row.satellite;
        const QString id = sat.id;
        r->setTitle(sat.title);
        r->setLeading(glyph(kNavDocumentGlyph));
        r->setHasChildren(row.hasChildren);
        r->setExpanded(row.expanded);
        r->setSelected(s.selectedKind == TaskEntityKind::document && s.selectedId == id);
        const std::optional<Instant> updatedAt = sat.document ? std::optional<Instant>(sat.document->updatedAt) : std::nullopt;
        const bool unseen = window.read(entitySeenProvider).state().isUnseen(SeenEntityKind::document, id, updatedAt);
        TaskNodeStatusInput status;
        status.title = sat.title;
        status.hasUpdates = unseen;
        r->setTrailing(new TaskNodeStatus(status));
        const bool hasChildren = row.hasChildren;
        parts.onTap = [this, id, hasChildren] {
            const TaskNavigatorSidebarState& now = nav->state();
            if (now.selectedKind == TaskEntityKind::document && now.selectedId == id && hasChildren)
                nav->toggleDocument(id);
            else
                q->openDocument(id);
        };
        parts.onToggle = [this, id] { nav->toggleDocument(id); };
        const QString title = sat.title;
        const QString parentTitle = row.task->title;
        parts.buildPreview = [title, parentTitle, unseen]() -> QWidget* {
            EntityCardData preview;
            preview.kindLabel = QStringLiteral("Document");
            preview.icon = kNavDocumentGlyph;
            preview.title = title;
            preview.subtitle = parentTitle;
            if (unseen)
                preview.facts << QStringLiteral("Updated since you last looked");
            return new EntityCard(std::move(preview));
        };
        return;
    }
    // A terminal run: its label and the latest execution's status.
    r->setObjectName(QStringLiteral("taskNavigator.terminalRow"));
    const TerminalExecution& execution = *row.execution;
    r->setTitle(row.run->label());
    r->setLeading(glyph(kNavTerminalGlyph));
    r->setHasChildren(false);
    r->setExpanded(false);
    r->setSelected(false);
    const bool needsYou = window.read(taskTerminalsProvider).state().attention.contains(execution.id);
    const QString statusText = needsYou ? QStringLiteral("Needs you") : terminalExecutionStatusLabel(execution);
    auto* caption = new ThemedLabel(
        statusText, [] { return AppleTypography::role(AppleTypography::regular(), 11).toFont(); },
        [] { return currentTokens().ink(InkStep::ink30); });
    caption->setObjectName(QStringLiteral("taskNavigator.terminalStatus"));
    // Not yet in the row: shown now it would be a window of its own.
    setShownOncePlaced(*caption, !statusText.isEmpty());
    r->setTrailing(caption);
    parts.onTap = [this, taskId = row.task->id, executionId = execution.id] {
        go(taskTerminalPath(taskId, executionId));
    };
}

void TaskNavigatorSidebar::Impl::bindHeader(NavCell* base, const TaskNavigatorRow& row)
{
    auto* cell = static_cast<NavPartsCell*>(base);
    NavHeaderParts& parts = cell->header;
    const TaskGroup& shown = row.subgroup ? *row.subgroup : *row.group;
    const QString key = row.groupKey;
    const bool same = parts.header && parts.key == key && parts.shown && parts.shown->title == shown.title
                      && parts.shown->tasks.size() == shown.tasks.size() && parts.shown->meta == shown.meta;
    const int windowWidth = q->window() ? q->window()->width() : 1280;
    const bool desktop = isDesktopWidth(windowWidth);
    if (!same) {
        delete parts.header;
        TaskGroupHeaderOptions options;
        options.toggleable = true;
        options.openable = !row.subgroup && shown.meta.projectId.has_value();
        if (desktop)
            options.rowHeight = 36;
        auto* header = new TaskGroupHeader(shown, options, cell);
        cell->line()->addWidget(header);
        parts.header = header;
        parts.key = key;
        parts.shown = row.subgroup ? row.subgroup : row.group;
        QObject::connect(header, &TaskGroupHeader::toggleRequested, q,
                         [this, key] { store.view().toggleGroupCollapsed(key); });
        if (options.openable) {
            const QString project = *shown.meta.projectId;
            QObject::connect(header, &TaskGroupHeader::openRequested, q, [this, project] {
                const QList<Task>& all = store.state().tasks;
                if (std::any_of(all.begin(), all.end(), [&](const Task& t) { return t->id == project; }))
                    q->openTask(project);
            });
        }
        QObject::connect(header, &TaskGroupHeader::dragEntered, q, [this, key] { nav->setHoverGroup(key); });
        QObject::connect(header, &TaskGroupHeader::dragLeft, q, [this, key] {
            if (nav->state().hoverGroupKey == key)
                nav->setHoverGroup(std::nullopt);
        });
        QObject::connect(header, &TaskGroupHeader::taskDropped, q, [this, key](const QString&) { q->dropOntoHeader(key); });
        header->setWillAccept([this, key] { return !q->headerBlocked(key); });

        // The compact add control, shown while the header is hovered (always on narrow windows).
        TaskChildComposerInputs in;
        in.parentLabel = shown.title;
        in.kinds = {TaskChildKind::subtask, TaskChildKind::thread, TaskChildKind::document};
        in.immediate = true;
        in.compact = true;
        in.subtaskLabel = QStringLiteral("Task");
        const TaskGroup group = *row.group;
        const std::optional<TaskGroup> subgroup = row.subgroup ? std::optional<TaskGroup>(*row.subgroup) : std::nullopt;
        QPointer<TaskNavigatorSidebar> self(q);
        auto* composer = new TaskChildComposer(in, [self, group, subgroup](TaskChildKind kind, QString) -> QCoro::Task<void> {
            if (!self)
                co_return;
            QCoro::Task<void> making = self->createInGroupOfKind(group, kind, subgroup);
            co_await std::move(making);
        });
        header->setTrailing(composer);
        parts.composer = composer;
        parts.hovered = false;
        header->installEventFilter(q);
    }
    parts.header->setCollapsed(row.collapsed);
    parts.header->setDropTarget(nav->state().hoverGroupKey == key);
    parts.header->setBlocked(nav->state().draggedTask.has_value() && q->headerBlocked(key));
    if (parts.composer)
        parts.composer->setVisible(!desktop || parts.hovered);
}

void TaskNavigatorSidebar::Impl::bindLoading(NavCell* base, const TaskNavigatorRow& row)
{
    auto* cell = static_cast<NavPartsCell*>(base);
    if (!cell->content) {
        auto* box = new QWidget(cell);
        auto* line = new QHBoxLayout(box);
        line->setSpacing(6);
        line->addWidget(new AppSpinner(AppSpinnerSize::xs, box));
        auto* text = new ThemedLabel(
            QStringLiteral("Loading…"), [] { return AppleTypography::role(AppleTypography::regular(), 10).toFont(); },
            [] { return currentTokens().ink(InkStep::ink40); }, box);
        line->addWidget(text);
        line->addStretch(1);
        box->setObjectName(QStringLiteral("taskNavigator.loading"));
        cell->line()->addWidget(box);
        cell->content = box;
        cell->setMinHeight(28);
    }
    cell->content->layout()->setContentsMargins(navRowIndent(row.depth), 4, 8, 4);
}

void TaskNavigatorSidebar::Impl::bindChildComposer(NavCell* base, const TaskNavigatorRow& row)
{
    auto* cell = static_cast<NavPartsCell*>(base);
    const Task task = row.task;
    TaskChildComposerInputs in;
    in.indent = 12 * row.depth + 12;
    in.parentLabel = task->title.isEmpty() ? QStringLiteral("task") : task->title;
    in.kinds = QList<TaskChildKind>(taskRowChildKinds.begin(), taskRowChildKinds.end());
    in.immediate = true;
    QPointer<TaskNavigatorSidebar> self(q);
    auto create = [self, task](TaskChildKind kind, QString) -> QCoro::Task<void> {
        if (!self)
            co_return;
        QCoro::Task<void> making = self->createChild(task, kind);
        co_await std::move(making);
    };
    cell->showComposer(in, std::move(create), QStringLiteral("taskNavigator.childComposer"));
}

void TaskNavigatorSidebar::Impl::bindGroupComposer(NavCell* base, const TaskNavigatorRow& row)
{
    auto* cell = static_cast<NavPartsCell*>(base);
    const TaskGroup group = *row.group;
    const std::optional<TaskGroup> subgroup = row.subgroup ? std::optional<TaskGroup>(*row.subgroup) : std::nullopt;
    const QString title = subgroup ? subgroup->title : group.title;
    TaskChildComposerInputs in;
    in.indent = 12; // a subgroup's row is shifted 12 more by its cell
    in.parentLabel = title;
    in.kinds = {TaskChildKind::subtask, TaskChildKind::thread, TaskChildKind::document};
    in.immediate = true;
    in.subtaskLabel = QStringLiteral("Task");
    in.addHint = QStringLiteral("Add to ") + title;
    QPointer<TaskNavigatorSidebar> self(q);
    auto create = [self, group, subgroup](TaskChildKind kind, QString) -> QCoro::Task<void> {
        if (!self)
            co_return;
        QCoro::Task<void> making = self->createInGroupOfKind(group, kind, subgroup);
        co_await std::move(making);
    };
    cell->showComposer(in, std::move(create), QStringLiteral("taskNavigator.groupComposer"));
}

void TaskNavigatorSidebar::Impl::bindDocChildren(NavCell* base, const TaskNavigatorRow& row)
{
    auto* cell = static_cast<NavPartsCell*>(base);
    NavDocParts& parts = cell->doc;
    const QString documentId = row.satellite->id;
    auto& comments = window.read(docCommentsProvider(documentId));
    if (parts.documentId != documentId || !parts.comments) {
        QObject::disconnect(parts.comments);
        parts.documentId = documentId;
        parts.comments = listen(comments, q, [this](const DocCommentsState&) { queueRebuild(); });
    }
    std::optional<QString> text;
    if (const auto doc = linked.documents().constFind(documentId); doc != linked.documents().cend())
        text = doc->content;
    const DocChildren children = docChildren(text, comments.state().threads);
    const bool loading = comments.state().threads.isEmpty() && taskNavigatorDocumentThreadRooms(documentId, rooms) > 0;
    const double indent = 12.0 * row.depth + 8;
    if (!parts.rows) {
        parts.rows = new DocChildRows(children, loading, DocChildVariant::sidebar, indent, cell);
        cell->line()->addWidget(parts.rows);
        QObject::connect(parts.rows, &DocChildRows::childChosen, q, [this, cell](const DocChild&) {
            if (!cell->doc.documentId.isEmpty())
                q->openDocument(cell->doc.documentId);
        });
    } else {
        parts.rows->setChildren(children, loading);
    }
}

QPixmap TaskNavigatorSidebar::Impl::dragImage(const Task& task) const
{
    EntityTreeRow image;
    image.setLeading(new LinearStatusIcon(task->status, 12));
    image.setTitle(navTaskTitle(task));
    image.resize(kNavDragImageWidth, std::max(36, image.sizeHint().height()));
    return image.grab();
}

void TaskNavigatorSidebar::Impl::startRowDrag(const QString& rowKey)
{
    const TaskNavigatorRow* row = rows.find(rowKey);
    if (!row || !(lastInputs.canEdit && lastInputs.canEdit(row->task)))
        return;
    const Task task = row->task;
    QWidget* cell = list->rowForKey(rowKey);
    q->startDrag(rowKey);
    QPointer<TaskNavigatorSidebar> self(q);
    auto* drag = new QDrag(q);
    QMimeData* data = taskDragMimeData(task->id);
    data->setData(QString::fromLatin1(kNavRowDragMimeType), rowKey.toUtf8());
    drag->setMimeData(data);
    drag->setPixmap(dragImage(task));
    if (cell)
        drag->setHotSpot(cell->mapFromGlobal(QCursor::pos()));
    drag->exec(Qt::MoveAction);
    if (self)
        self->endDrag();
}

// ---- the sidebar ----

TaskNavigatorSidebar::TaskNavigatorSidebar(StateContainer& window, TaskNavigatorSidebarInputs inputs, QWidget* parent)
    : QWidget(parent), _inputs(std::move(inputs)), _d(std::make_unique<Impl>(this, window))
{
    setObjectName(QStringLiteral("tasksShell.navigator"));
    _d->column = new QVBoxLayout(this);
    _d->column->setContentsMargins(0, 0, 0, 0);
    _d->column->setSpacing(0);
    _d->search = new QWidget(this);
    auto* searchColumn = new QVBoxLayout(_d->search);
    searchColumn->setContentsMargins(12, 8, 12, 4);
    searchColumn->setSpacing(6);
    searchColumn->addWidget(new TaskSearchField(window, _d->search));
    searchColumn->addWidget(new TaskLensPills(window, _d->search));
    _d->column->addWidget(_d->search);
    _d->readError = new TaskListReadError(QMargins(8, 4, 8, 4), this);
    new TaskListReadErrorBinding(window, *_d->readError);
    _d->column->addWidget(_d->readError);
    _d->listBox = new QWidget(this);
    auto* boxLine = new QVBoxLayout(_d->listBox);
    boxLine->setContentsMargins(0, 8, 0, 8);
    _d->list = new KeyedList(_d->listBox);
    boxLine->addWidget(_d->list);
    _d->list->setObjectName(QStringLiteral("taskNavigator.tree"));
    _d->list->setFrameShape(QFrame::NoFrame);
    _d->list->setDelegate(std::make_unique<Impl::Delegate>(*_d));
    _d->list->viewport()->setAcceptDrops(true);
    _d->list->viewport()->installEventFilter(this);
    // The rows leave the arrows to the list, which would scroll by them.
    _d->list->installEventFilter(this);
    _d->column->addWidget(_d->listBox, 1);
    _d->search->setVisible(_inputs.showSearch);

    const auto queue = [this](const auto&) { _d->queueRebuild(); };
    TaskNotifier& store = window.read(taskProvider);
    listen(select(store, [](const TaskState& s) { return s.collapsedGroupKeys; }), this, queue);
    listen(select(store, [](const TaskState& s) { return s.filters.search; }), this, queue);
    listen(window.read(taskNavigatorGroupsProvider), this, queue);
    listen(window.read(taskGroupByProvider), this, queue);
    listen(window.read(taskSubgroupByProvider), this, queue);
    listen(window.read(taskGroupingContextProvider), this, queue);
    listen(window.read(taskTreeChildrenProvider), this, queue);
    listen(window.read(chatRoomsProvider), this, queue);
    listen(window.read(taskTerminalsProvider), this, queue);
    listen(window.read(liveAgentTargetsProvider), this, queue);
    listen(window.read(entitySeenProvider), this, queue);
    listen(window.read(taskRulesUserIdProvider), this, queue);
    listen(window.read(taskRulesWorkspaceRolesProvider), this, queue);
    listen(window.read(taskRulesSharesProvider), this, queue);
    listen(*_d->nav, this, queue);
    _d->rebuild();
    // The route's task is followed after the first frame.
    QPointer<TaskNavigatorSidebar> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self)
                self->_d->nav->followRoute(self->_inputs.selectedTaskId);
        },
        Qt::QueuedConnection);
}

TaskNavigatorSidebar::~TaskNavigatorSidebar()
{
    // The rows go while the parts that bound them are still here: a hovered row told it is left
    // as it hides remakes its menu control through them.
    if (KeyedList* const list = std::exchange(_d->list, nullptr)) {
        list->viewport()->removeEventFilter(this);
        delete list;
    }
}

void TaskNavigatorSidebar::setInputs(TaskNavigatorSidebarInputs inputs)
{
    const bool routeChanged = inputs.selectedTaskId != _inputs.selectedTaskId;
    _inputs = std::move(inputs);
    _d->search->setVisible(_inputs.showSearch);
    if (!routeChanged)
        return;
    _d->queueRebuild();
    QPointer<TaskNavigatorSidebar> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self)
                self->_d->nav->followRoute(self->_inputs.selectedTaskId);
        },
        Qt::QueuedConnection);
}

void TaskNavigatorSidebar::setNavigate(Navigate navigate)
{
    _d->navigate = std::move(navigate);
}

TaskNavigatorState& TaskNavigatorSidebar::navigatorState() const
{
    return *_d->nav;
}

const TaskNavigatorRows& TaskNavigatorSidebar::rows() const
{
    return _d->rows;
}

KeyedList* TaskNavigatorSidebar::list() const
{
    return _d->list;
}

bool TaskNavigatorSidebar::showsEmptyState() const
{
    return _d->empty != nullptr;
}

void TaskNavigatorSidebar::rebuildNow()
{
    _d->rebuild();
}

void TaskNavigatorSidebar::openTask(const QString& taskId)
{
    _d->window.read(entitySeenProvider).markSeen(SeenEntityKind::task, taskId);
    _d->nav->select(TaskEntityKind::task, taskId);
    _d->go(taskRoute(taskId));
}

void TaskNavigatorSidebar::openDocument(const QString& documentId)
{
    _d->window.read(entitySeenProvider).markSeen(SeenEntityKind::document, documentId);
    _d->nav->select(TaskEntityKind::document, documentId);
    _d->go(documentRoute(documentId));
}

void TaskNavigatorSidebar::openRoom(const QString& roomId)
{
    _d->nav->select(TaskEntityKind::chat, roomId);
    spawn(openChatRoom(QPointer<RouterView>(routerViewAbove(this)), _d->window, roomId),
          "open a room from the navigator");
}

QCoro::Task<void> TaskNavigatorSidebar::createChild(Task task, TaskChildKind kind)
{
    const QString id = task->id;
    QPointer<TaskNavigatorSidebar> self(this);
    QPointer<TaskNavigatorState> state(_d->nav.get());
    _d->nav->beginCreating(id);
    TaskChildOptions options;
    options.onOpen = [self](TaskChildKind made, const QString& childId) {
        if (!self)
            return;
        if (made == TaskChildKind::subtask)
            self->_d->go(taskRoute(childId));
        else if (made == TaskChildKind::thread)
            self->openRoom(childId);
        else if (made == TaskChildKind::document)
            self->openDocument(childId);
    };
    std::exception_ptr failure;
    try {
        QCoro::Task<bool> making = createTaskChild(_d->window, kind, std::move(task), std::move(options));
        co_await std::move(making);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self && state)
        state->endCreating(id);
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> TaskNavigatorSidebar::createInGroupOfKind(TaskGroup group, TaskChildKind kind,
                                                            std::optional<TaskGroup> subgroup)
{
    switch (kind) {
    case TaskChildKind::subtask: {
        CreateTaskAndOpenOptions options =
            taskNavigatorGroupCreateOptions(group, subgroup ? &*subgroup : nullptr, _d->now());
        options.lens = _d->store.state().lens;
        TaskOpenView view{this, [self = QPointer<TaskNavigatorSidebar>(this)](const QString& location) {
                              if (self)
                                  self->_d->go(location);
                          }};
        // The add control does not wait for the new task's page.
        spawn(createTaskAndOpen(std::move(view), _d->window, std::move(options)), "create a task in a navigator group");
        co_return;
    }
    case TaskChildKind::thread: {
        QCoro::Task<void> making = _d->createWorkspaceChatGroup();
        co_await std::move(making);
        co_return;
    }
    case TaskChildKind::document: {
        QCoro::Task<void> making = _d->createWorkspaceDocument();
        co_await std::move(making);
        co_return;
    }
    case TaskChildKind::terminal:
        co_return;
    }
}

void TaskNavigatorSidebar::startDrag(const QString& rowKey)
{
    const TaskNavigatorRow* row = _d->rows.find(rowKey);
    if (!row || row->kind != TaskNavigatorRowKind::task)
        return;
    _d->nav->startDrag(row->task, row->groupKey, row->parentId);
}

void TaskNavigatorSidebar::endDrag()
{
    _d->nav->clearDrag();
    _d->showDropLook(std::nullopt);
}

bool TaskNavigatorSidebar::dropOntoRow(const QString& targetRowKey, bool addParent)
{
    const TaskNavigatorSidebarState& s = _d->nav->state();
    const TaskNavigatorRow* target = _d->rows.find(targetRowKey);
    if (!s.draggedTask || !target || target->kind != TaskNavigatorRowKind::task) {
        endDrag();
        return false;
    }
    const Task dragged = *s.draggedTask;
    const std::optional<QString> from = s.dragParentId;
    const Task onto = target->task;
    endDrag();
    if (dragged->id == onto->id)
        return false;
    TaskMoveOptions options;
    options.add = addParent;
    spawn(_d->store.moves().moveHierarchy(dragged->id, from, onto->id, options),
          "nest a task dragged in the navigator");
    if (!_d->nav->state().expanded.contains(onto->id))
        _d->nav->toggleExpand(onto);
    return true;
}

bool TaskNavigatorSidebar::zoneAccepts(const std::optional<QString>& parentId, const std::optional<QString>& beforeId,
                                       const QString& groupKey) const
{
    const TaskNavigatorSidebarState& s = _d->nav->state();
    if (!s.draggedTask)
        return false;
    const QList<Task> siblings = taskNavigatorSiblings(parentId, groupKey, _d->lastInputs.groups, _d->lastInputs.children,
                                                       _d->lastInputs.subgroupBy, _d->lastInputs.grouping);
    return taskNavigatorZoneAccepts((*s.draggedTask)->id, s.dragParentId, parentId, beforeId, siblings);
}

bool TaskNavigatorSidebar::dropIntoZone(const std::optional<QString>& parentId, const std::optional<QString>& beforeId,
                                        const QString& groupKey, bool addParent)
{
    const bool accepts = zoneAccepts(parentId, beforeId, groupKey);
    const TaskNavigatorSidebarState& s = _d->nav->state();
    if (!s.draggedTask || !accepts) {
        endDrag();
        return false;
    }
    const QList<Task> siblings = taskNavigatorSiblings(parentId, groupKey, _d->lastInputs.groups, _d->lastInputs.children,
                                                       _d->lastInputs.subgroupBy, _d->lastInputs.grouping);
    const QString id = (*s.draggedTask)->id;
    const std::optional<QString> from = s.dragParentId;
    endDrag();
    if (!addParent) {
        spawn(_d->store.moves().reorderOccurrence(id, beforeId, parentId, siblings), "reorder a task in the navigator");
    } else {
        TaskMoveOptions options;
        options.beforeTaskId = beforeId;
        options.add = true;
        spawn(_d->store.moves().moveHierarchy(id, from, parentId, options), "add a parent to a task in the navigator");
    }
    return true;
}

bool TaskNavigatorSidebar::headerBlocked(const QString& headerKey) const
{
    const TaskNavigatorSidebarState& s = _d->nav->state();
    const bool dropIntoGroups =
        s.draggedTask.has_value() && _d->window.read(taskGroupByProvider).state() != TaskGroupBy::none;
    return taskNavigatorHeaderBlocked(_d->headerGroups(headerKey), dropIntoGroups, s.draggedTask.has_value(),
                                      s.dragGroupKey, headerKey);
}

bool TaskNavigatorSidebar::dropOntoHeader(const QString& headerKey)
{
    const bool blocked = headerBlocked(headerKey);
    const TaskNavigatorSidebarState& s = _d->nav->state();
    const std::optional<Task> dragged = s.draggedTask;
    const std::optional<QString> from = s.dragParentId;
    const QList<TaskGroup> groups = _d->headerGroups(headerKey);
    endDrag();
    if (blocked || !dragged)
        return false;
    spawn(_d->applyGroups(*dragged, groups, from), "move a task onto a navigator group");
    return true;
}

bool TaskNavigatorSidebar::eventFilter(QObject* watched, QEvent* event)
{
    if (_d->list && watched == _d->list && event->type() == QEvent::KeyPress) {
        const auto* press = static_cast<QKeyEvent*>(event);
        if ((press->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && _d->walkByArrow(press->key())) {
            event->accept();
            return true;
        }
    }
    // No list while the sidebar takes its rows down.
    if (_d->list && watched == _d->list->viewport()) {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* move = static_cast<QDragMoveEvent*>(event);
            const auto& s = _d->nav->state();
            std::optional<Impl::RowDrop> drop;
            if (s.draggedTask && move->mimeData()->hasFormat(QString::fromLatin1(kNavRowDragMimeType)))
                drop = _d->rowDropAt(move->position().toPoint(), (*s.draggedTask)->id);
            _d->showDropLook(drop);
            if (drop)
                move->acceptProposedAction();
            else
                move->ignore();
            return true;
        }
        case QEvent::DragLeave:
            _d->showDropLook(std::nullopt);
            return false;
        case QEvent::Drop: {
            auto* dropEvent = static_cast<QDropEvent*>(event);
            const auto& s = _d->nav->state();
            std::optional<Impl::RowDrop> drop;
            if (s.draggedTask)
                drop = _d->rowDropAt(dropEvent->position().toPoint(), (*s.draggedTask)->id);
            // Read at the drop: a window manager may take Alt at the start of a drag.
            const bool alt = QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier);
            bool done = false;
            if (drop && drop->zone)
                done = dropIntoZone(drop->target->parentId, drop->beforeId, drop->target->groupKey, alt);
            else if (drop)
                done = dropOntoRow(drop->target->key, alt);
            else
                endDrag();
            if (done)
                dropEvent->acceptProposedAction();
            else
                dropEvent->ignore();
            return true;
        }
        default:
            break;
        }
    }
    // A group header's hover shows its add control.
    if (auto* header = qobject_cast<TaskGroupHeader*>(watched);
        header && (event->type() == QEvent::Enter || event->type() == QEvent::Leave)) {
        for (QWidget* w = header->parentWidget(); w; w = w->parentWidget())
            if (auto* cell = dynamic_cast<NavPartsCell*>(w)) {
                cell->header.hovered = event->type() == QEvent::Enter;
                const int windowWidth = window() ? window()->width() : 1280;
                if (cell->header.composer)
                    cell->header.composer->setVisible(!isDesktopWidth(windowWidth) || cell->header.hovered);
                break;
            }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tolvik
