#include "screens/tasks/task_kanban_view.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "models/tasks/list/apply_group.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "models/tasks/records/title_focus.h"
#include "providers/tasks/store/task_child_create.h"
#include "providers/tasks/list/task_list_providers.h"
#include "providers/tasks/store/task_notifier.h"
#include "providers/tasks/store/task_permission_providers.h"
#include "providers/tasks/store/task_store_group_writes.h"
#include "utils/async/spawn.h"
#include "widgets/chat/composer/composer_controls.h"
#include "screens/tasks/task_control_bindings.h"
#include "screens/tasks/task_row_menu_binding.h"
#include "widgets/common/keyed_list.h"
#include "widgets/tasks/board/task_card.h"
#include "widgets/tasks/row/task_drag.h"
#include "widgets/tasks/list/task_empty_state.h"
#include "widgets/tasks/list/task_group_header.h"
#include "widgets/tasks/list/task_navigator_sidebar.h"
#include "widgets/tasks/row/task_row_menu.h"
#include "core/theme/glass_theme.h"
#include "widgets/ui/controls/app_foundations.h"
#include "widgets/ui/motion/gesture.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace tolvik {

namespace task_kanban {

double columnWidth(double width, int columns)
{
    if (columns <= 0)
        return kMinColumnWidth;
    const double shared = (width - 2 * kMargin - kColumnGap * (columns - 1)) / columns;
    return std::max<double>(kMinColumnWidth, shared);
}

int entranceDelayMs(int position)
{
    return std::min(std::max(position, 0) * kEntranceStepMs, kEntranceCapMs);
}

QList<TaskGroup> columnsFor(TaskGroupBy groupBy, const QList<TaskGroup>& groups)
{
    if (groupBy == TaskGroupBy::status)
        return withStatusScaffold(groups);
    if (groupBy == TaskGroupBy::none && groups.isEmpty()) {
        TaskGroup all;
        all.key = kTaskFlatGroupKey;
        all.title = QStringLiteral("All tasks");
        return {all};
    }
    return groups;
}

RaisedDragImage dragImage(const Task& task, const Clock* clock)
{
    TaskCardInputs card;
    card.task = task;
    card.clock = clock;
    return dragImage(std::move(card));
}

RaisedDragImage dragImage(TaskCardInputs card)
{
    TaskCardInputs copyInputs = std::move(card);
    copyInputs.selected = false;
    copyInputs.tappable = false;
    TaskCard copy(copyInputs);
    copy.resize(kMinColumnWidth, copy.heightForWidth(kMinColumnWidth));
    const AppTokens& tokens = currentTokens();
    return raisedDragImage(copy, tokens.color(ColorRole::Surface), AppRadii(tokens).radius2xl(), AppShadows::xl());
}

} // namespace task_kanban

namespace {

const QString kEndKey = QStringLiteral("\x01end");
constexpr double kEntranceShift = 0.06;
constexpr double kDraggedOpacity = 0.4;

// Drags a task away without waiting: the store's optimistic update moves the card, and a
// refusal is rolled back and told by the store. The writer stays alive for the whole write.
QCoro::Task<void> kanbanApplyDrop(std::shared_ptr<TaskStoreGroupWrites> writes, Task task, TaskGroup group)
{
    co_await applyGroupToTask(std::move(task), std::move(group), *writes);
}

} // namespace

// ---- one card's entrance ----

TaskKanbanCardEntry::TaskKanbanCardEntry(QWidget* parent) : QWidget(parent), _card(new TaskCard({}, this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

TaskKanbanCardEntry::~TaskKanbanCardEntry()
{
    _timer.cancel();
}

void TaskKanbanCardEntry::bind(const QString& taskId, int delayMs, bool seen, Scheduler& scheduler)
{
    if (taskId == _taskId && (_entered || _timer.isActive()))
        return;
    unbind();
    _taskId = taskId;
    if (seen || delayMs <= 0) {
        enter();
        return;
    }
    _progress = 0;
    place();
    QPointer<TaskKanbanCardEntry> self(this);
    const QString id = taskId;
    _timer = scheduler.singleShot(delayMs, [self, id] {
        // Only for the card it was started for: a recycled row shows another task.
        if (self && self->_taskId == id)
            self->enter();
    });
}

void TaskKanbanCardEntry::unbind()
{
    _timer.cancel();
    if (_fade)
        _fade->stop();
    _taskId.clear();
    _entered = false;
    _dragging = false;
    _progress = 1;
    place();
}

void TaskKanbanCardEntry::enter()
{
    _entered = true;
    Q_EMIT enteredNow(_taskId);
    // Nothing animates unseen: a hidden card is simply in place.
    if (!isVisible() || _progress >= 1) {
        _progress = 1;
        place();
        return;
    }
    if (!_fade) {
        _fade = new QVariantAnimation(this);
        _fade->setDuration(task_kanban::kEntranceMs);
        _fade->setEasingCurve(QEasingCurve::OutCubic);
        _fade->setStartValue(0.0);
        _fade->setEndValue(1.0);
        connect(_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            _progress = value.toDouble();
            place();
        });
    }
    _fade->start();
}

void TaskKanbanCardEntry::setDragging(bool dragging)
{
    _dragging = dragging;
    place();
}

double TaskKanbanCardEntry::drawnOpacity() const
{
    return _dragging ? kDraggedOpacity : _progress;
}

int TaskKanbanCardEntry::heightForWidth(int width) const
{
    return _card->heightForWidth(width);
}

void TaskKanbanCardEntry::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void TaskKanbanCardEntry::place()
{
    const int h = _card->heightForWidth(width());
    const int shift = int((1 - _progress) * kEntranceShift * h);
    _card->setGeometry(0, shift, width(), h);
    const double opacity = drawnOpacity();
    if (opacity >= 1) {
        _card->setGraphicsEffect(nullptr);
    } else {
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(_card->graphicsEffect());
        if (!effect) {
            effect = new QGraphicsOpacityEffect(_card);
            _card->setGraphicsEffect(effect);
        }
        effect->setOpacity(opacity);
    }
}

// ---- the columns ----

namespace {

// A column's frame: the drop target, drawn faintly while a dragged card is over it.
class KanbanColumnFrame : public QWidget
{
public:
    KanbanColumnFrame(TasksKanbanView* view, QString key, QWidget* parent)
        : QWidget(parent), _view(view), _key(std::move(key))
    {
        setAcceptDrops(true);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (_view->dropTargetKey() != _key)
            return;
        const AppTokens& tokens = currentTokens();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tokens.ink(InkStep::ink05));
        painter.drawRoundedRect(QRectF(rect()), tokens.radii.large, tokens.radii.large);
    }
    void dragEnterEvent(QDragEnterEvent* event) override
    {
        if (draggedTaskId(event->mimeData()) && _view->dragEnter(_key))
            event->acceptProposedAction();
        else
            event->ignore();
    }
    void dragMoveEvent(QDragMoveEvent* event) override
    {
        if (_view->dropTargetKey() == _key)
            event->acceptProposedAction();
        else
            event->ignore();
    }
    void dragLeaveEvent(QDragLeaveEvent*) override { _view->dragLeave(_key); }
    void dropEvent(QDropEvent* event) override
    {
        const std::optional<QString> id = draggedTaskId(event->mimeData());
        if (id && _view->drop(_key, *id))
            event->acceptProposedAction();
        else
            event->ignore();
    }

private:
    TasksKanbanView* _view;
    QString _key;
};

} // namespace

struct TasksKanbanView::Column
{
    ~Column() { delete frame; }

    TaskGroup group;
    QHash<QString, int> positions;
    QSet<QString> seen;
    KanbanColumnFrame* frame = nullptr;
    TaskGroupHeader* header = nullptr;
    KeyedList* list = nullptr;

    QStringList keys() const
    {
        QStringList keys;
        keys.reserve(group.tasks.size() + 1);
        for (const Task& task : group.tasks)
            keys.append(task->id);
        keys.append(kEndKey);
        return keys;
    }
};

namespace {

class KanbanCardDelegate final : public KeyedListDelegate
{
public:
    using Bind = std::function<void(TaskKanbanCardEntry*, const QString&)>;
    using Make = std::function<void(TaskKanbanCardEntry*)>;
    KanbanCardDelegate(Make make, Bind bind, std::function<int(const QString&)> gapAfter,
                       std::function<int()> endHeight)
        : _make(std::move(make)), _bind(std::move(bind)), _gapAfter(std::move(gapAfter)),
          _endHeight(std::move(endHeight))
    {
    }

    QString rowKind(const QString& key) const override
    {
        return key == kEndKey ? QStringLiteral("end") : QStringLiteral("card");
    }
    QWidget* createRow(const QString& kind, QWidget* parent) override
    {
        if (kind == QStringLiteral("end"))
            return new QWidget(parent);
        auto* entry = new TaskKanbanCardEntry(parent);
        _make(entry);
        return entry;
    }
    void bindRow(QWidget* row, const QString& key) override
    {
        if (auto* entry = qobject_cast<TaskKanbanCardEntry*>(row))
            _bind(entry, key);
    }
    void unbindRow(QWidget* row, const QString&) override
    {
        if (auto* entry = qobject_cast<TaskKanbanCardEntry*>(row))
            entry->unbind();
    }
    int measureRow(QWidget* row, const QString& key, int width) const override
    {
        if (key == kEndKey)
            return _endHeight();
        return row->heightForWidth(width) + _gapAfter(key);
    }
    int estimateHeight(const QString& key, int) const override
    {
        return key == kEndKey ? _endHeight() : 96;
    }

private:
    Make _make;
    Bind _bind;
    std::function<int(const QString&)> _gapAfter;
    std::function<int()> _endHeight;
};

} // namespace

// ---- the board ----

TasksKanbanView::TasksKanbanView(StateContainer& state, TasksKanbanInputs inputs, QWidget* parent,
                                 Scheduler* scheduler, const Clock* clock)
    : QWidget(parent), _state(&state), _inputs(std::move(inputs)), _scroll(new QScrollArea(this)),
      _row(new QWidget), _scheduler(scheduler ? scheduler : &Scheduler::instance()), _clock(clock)
{
    setObjectName(QStringLiteral("tasksKanbanView"));
    TaskNotifier& store = state.read(taskProvider);
    QPointer<TaskNotifier> storeGuard(&store);
    _writes = std::make_shared<TaskStoreGroupWrites>(store, [storeGuard]() -> std::optional<QString> {
        return storeGuard ? storeGuard->state().currentUserId : std::nullopt;
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_scroll);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(false);
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    _scroll->setWidget(_row);
    _scroll->viewport()->installEventFilter(this);
    _row->setAutoFillBackground(false);
    _scroll->viewport()->setAutoFillBackground(false);

    const auto again = [this](const auto&) { rebuild(); };
    listen(state.read(taskGroupByProvider), this, again);
    listen(state.read(taskGroupsProvider), this, again);
    rebuild();
}

TasksKanbanView::~TasksKanbanView()
{
    // The columns go after this: their cards' hide events must find no drag to end.
    delete _ghost.data();
    _pressedCard = nullptr;
}

void TasksKanbanView::setInputs(TasksKanbanInputs inputs)
{
    if (inputs == _inputs)
        return;
    const bool searchChanged = inputs.searchActive != _inputs.searchActive;
    _inputs = std::move(inputs);
    if (searchChanged) {
        rebuild();
        return;
    }
    // The focus ring moves: rebind the cards in place.
    for (const auto& column : _columnViews)
        column->list->keysChanged(column->keys());
}

QStringList TasksKanbanView::columnKeys() const
{
    QStringList keys;
    for (const TaskGroup& group : _columns)
        keys.append(group.key);
    return keys;
}

bool TasksKanbanView::showsEmptyState() const
{
    return _empty && !_empty->isHidden();
}

QWidget* TasksKanbanView::columnWidget(const QString& key) const
{
    for (const auto& column : _columnViews)
        if (column->group.key == key)
            return column->frame;
    return nullptr;
}

KeyedList* TasksKanbanView::columnList(const QString& key) const
{
    for (const auto& column : _columnViews)
        if (column->group.key == key)
            return column->list;
    return nullptr;
}

int TasksKanbanView::shownColumnWidth() const
{
    return _columnViews.empty() ? 0 : _columnViews.front()->frame->width();
}

std::optional<Task> TasksKanbanView::taskById(const QString& taskId) const
{
    for (const TaskGroup& group : _columns)
        for (const Task& task : group.tasks)
            if (task->id == taskId)
                return task;
    return std::nullopt;
}

bool TasksKanbanView::canDrag(const Task& task) const
{
    if (!grouped() || !_state)
        return false;
    if (!_state->read(currentUserCanEditTaskProvider(task)).state())
        return false;
    return taskMayJoinGroup(task, _groupBy);
}

bool TasksKanbanView::acceptsDrops(const QString& columnKey) const
{
    if (!grouped())
        return false;
    for (const TaskGroup& group : _columns)
        if (group.key == columnKey)
            return canAssignToGroup(group);
    return false;
}

bool TasksKanbanView::dragEnter(const QString& columnKey)
{
    if (!acceptsDrops(columnKey))
        return false;
    setDropTarget(columnKey);
    return true;
}

void TasksKanbanView::dragLeave(const QString& columnKey)
{
    if (_dropTarget == columnKey)
        setDropTarget(std::nullopt);
}

bool TasksKanbanView::drop(const QString& columnKey, const QString& taskId)
{
    setDropTarget(std::nullopt);
    if (!acceptsDrops(columnKey))
        return false;
    const std::optional<Task> task = taskById(taskId);
    if (!task)
        return false;
    const auto group = std::find_if(_columns.cbegin(), _columns.cend(),
                                    [&](const TaskGroup& g) { return g.key == columnKey; });
    spawn(kanbanApplyDrop(_writes, *task, *group), "apply a board column to a dropped task");
    return true;
}

void TasksKanbanView::setDropTarget(std::optional<QString> key)
{
    if (key == _dropTarget)
        return;
    const std::optional<QString> old = std::exchange(_dropTarget, std::move(key));
    for (const std::optional<QString>& changed : {old, _dropTarget})
        if (changed)
            if (QWidget* frame = columnWidget(*changed))
                frame->update();
}

void TasksKanbanView::rebuild()
{
    if (!_state)
        return;
    StateContainer& state = *_state;
    _groupBy = state.read(taskGroupByProvider).state();
    QList<TaskGroup> columns = task_kanban::columnsFor(_groupBy, state.read(taskGroupsProvider).state());

    if (columns.isEmpty()) {
        _columns.clear();
        _columnViews.clear();
        _scroll->hide();
        delete _empty;
        TaskEmptyStateConfig config;
        config.searching = _inputs.searchActive;
        config.variant = AppEmptyStateVariant::compact;
        _empty = new TaskEmptyState(config, nullptr, this);
        layout()->addWidget(_empty);
        _empty->show();
        return;
    }
    if (_empty)
        _empty->hide();
    _scroll->show();

    const bool sameKeys = [&] {
        if (columns.size() != qsizetype(_columnViews.size()))
            return false;
        for (qsizetype i = 0; i < columns.size(); ++i)
            if (columns[i].key != _columnViews[size_t(i)]->group.key)
                return false;
        return true;
    }();
    _columns = columns;
    if (!sameKeys) {
        _columnViews.clear();
        for (const TaskGroup& group : _columns) {
            auto column = std::make_unique<Column>();
            column->group = group;
            Column* c = column.get();
            c->frame = new KanbanColumnFrame(this, group.key, _row);
            c->frame->setAccessibleName(group.title + QStringLiteral(" column"));
            auto* content = new QVBoxLayout(c->frame);
            content->setContentsMargins(0, 0, 0, 0);
            content->setSpacing(task_kanban::kCardGap);
            c->header = new TaskGroupHeader(group, {}, c->frame);
            content->addWidget(c->header);
            c->list = new KeyedList(c->frame);
            c->list->setFrameShape(QFrame::NoFrame);
            c->list->viewport()->setAutoFillBackground(false);
            content->addWidget(c->list, 1);
            QPointer<TasksKanbanView> self(this);
            auto make = [self, c](TaskKanbanCardEntry* entry) {
                QObject::connect(entry->card(), &TaskCard::tapped, entry, [self, entry] {
                    if (self && !entry->taskId().isEmpty())
                        Q_EMIT self->openTaskRequested(entry->taskId());
                });
                QObject::connect(entry, &TaskKanbanCardEntry::enteredNow, entry,
                                 [c](const QString& id) { c->seen.insert(id); });
                // The card takes the press, so the board follows the pointer from the card itself.
                if (self)
                    entry->card()->installEventFilter(self);
                if (self && self->_state) {
                    auto* menu = new TaskRowMenu(entry->card());
                    menu->setParent(entry);
                    entry->setProperty("kanbanMenu", QVariant::fromValue<QObject*>(
                                                         new TaskRowMenuBinding(*self->_state, menu, entry->card(), {})));
                }
            };
            auto bind = [self, c](TaskKanbanCardEntry* entry, const QString& key) {
                if (!self)
                    return;
                const int position = c->positions.value(key, 0);
                const Task& task = c->group.tasks[position];
                TaskCardInputs inputs = self->cardInputsFor(task);
                inputs.selected = self->_inputs.selectedTaskId == task->id;
                entry->card()->setInputs(std::move(inputs));
                // Each task's card gets its own mark; bound once, it follows that task's timer.
                if (TaskTrackingIndicator* mark = entry->card()->trackingIndicator();
                    mark && self->_state && !mark->property("kanbanBound").toBool()) {
                    bindTaskTrackingIndicator(*mark, *self->_state);
                    mark->setProperty("kanbanBound", true);
                }
                if (self->canDrag(task))
                    entry->card()->setCursor(Qt::OpenHandCursor);
                if (auto* menu = static_cast<TaskRowMenuBinding*>(entry->property("kanbanMenu").value<QObject*>()))
                    menu->setEntry(self->menuEntryFor(task));
                entry->bind(key, task_kanban::entranceDelayMs(position), c->seen.contains(key), *self->_scheduler);
            };
            auto gapAfter = [c](const QString& key) {
                return c->positions.value(key, 0) + 1 < c->group.tasks.size() ? task_kanban::kCardGap : 0;
            };
            auto endHeight = [self] {
                const int windowWidth = self && self->window() ? self->window()->width() : 0;
                return task_kanban::kMargin + floatingComposerClearance(windowWidth);
            };
            c->list->setDelegate(std::make_unique<KanbanCardDelegate>(make, bind, gapAfter, endHeight));
            c->frame->show();
            _columnViews.push_back(std::move(column));
        }
    }
    for (size_t i = 0; i < _columnViews.size(); ++i) {
        Column& c = *_columnViews[i];
        c.group = _columns[qsizetype(i)];
        c.positions.clear();
        QSet<QString> present;
        for (qsizetype p = 0; p < c.group.tasks.size(); ++p) {
            c.positions.insert(c.group.tasks[p]->id, int(p));
            present.insert(c.group.tasks[p]->id);
        }
        // A card that left its column enters again when it comes back.
        c.seen.intersect(present);
        if (sameKeys) {
            // The header shows the group's title and count: made anew for the new group.
            auto* header = new TaskGroupHeader(c.group, {}, c.frame);
            delete static_cast<QVBoxLayout*>(c.frame->layout())->replaceWidget(c.header, header);
            delete c.header;
            c.header = header;
        }
        const QStringList keys = c.keys();
        c.list->setKeys(keys);
        c.list->keysChanged(keys);
    }
    layoutColumns();
}

void TasksKanbanView::layoutColumns()
{
    const int n = int(_columnViews.size());
    if (n == 0)
        return;
    const int viewWidth = width();
    const int viewHeight = _scroll->viewport()->height();
    const int columnWidth = int(task_kanban::columnWidth(viewWidth, n));
    const int columnHeight = std::max(0, viewHeight - task_kanban::kMargin);
    const int rowWidth = 2 * task_kanban::kMargin + n * columnWidth + (n - 1) * task_kanban::kColumnGap;
    _row->resize(std::max(rowWidth, viewWidth), viewHeight);
    for (int i = 0; i < n; ++i)
        _columnViews[size_t(i)]->frame->setGeometry(
            task_kanban::kMargin + i * (columnWidth + task_kanban::kColumnGap), task_kanban::kMargin, columnWidth,
            columnHeight);
}

void TasksKanbanView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutColumns();
}

bool TasksKanbanView::eventFilter(QObject* watched, QEvent* event)
{
    if (qobject_cast<TaskCard*>(watched))
        return cardPointerEvent(watched, event) || QWidget::eventFilter(watched, event);
    if (watched == _scroll->viewport() && event->type() == QEvent::Resize)
        layoutColumns();
    return QWidget::eventFilter(watched, event);
}

TaskCardInputs TasksKanbanView::cardInputsFor(const Task& task) const
{
    TaskCardInputs inputs;
    inputs.task = task;
    if (_state) {
        const QMap<QString, QList<Task>>& children = _state->read(taskProvider).state().subtasksByParent;
        if (const auto kids = children.constFind(task->id); kids != children.cend())
            inputs.loadedSubtasks = *kids;
    }
    inputs.clock = _clock;
    return inputs;
}

QPixmap TasksKanbanView::dragImageFor(const Task& task)
{
    // The copy shows what the card shows, its subtask count from the children the store holds too.
    RaisedDragImage image = task_kanban::dragImage(cardInputsFor(task));
    _dragHotSpot = image.faceOffset;
    _dragFaceSize = QSize(task_kanban::kMinColumnWidth, image.pixmap.height() / image.pixmap.devicePixelRatio()
                                                            - 2 * image.faceOffset.y());
    return image.pixmap;
}

TaskRowMenuEntry TasksKanbanView::menuEntryFor(const Task& task) const
{
    TaskRowMenuEntry entry;
    entry.task = task;
    entry.canEdit = _state && _state->read(currentUserCanEditTaskProvider(task)).state();
    QPointer<TasksKanbanView> self(const_cast<TasksKanbanView*>(this));
    const QString id = task->id;
    entry.onOpen = [self, id] {
        if (self)
            Q_EMIT self->openTaskRequested(id);
    };
    // Renaming happens on the task's page, whose title field claims the focus.
    entry.onRename = [self, id] {
        if (!self || !self->_state)
            return;
        pendingTitleFocus(*self->_state).put(id);
        Q_EMIT self->openTaskRequested(id);
    };
    return entry;
}

TaskKanbanCardEntry* TasksKanbanView::entryOfCard(QObject* card) const
{
    return card ? qobject_cast<TaskKanbanCardEntry*>(card->parent()) : nullptr;
}

std::optional<QString> TasksKanbanView::columnAt(const QPointF& global) const
{
    for (const auto& column : _columnViews)
        if (column->frame->isVisible() && column->frame->rect().contains(column->frame->mapFromGlobal(global).toPoint()))
            return column->group.key;
    return std::nullopt;
}

// The board drags its cards itself, following the pointer held on the card, so a drag needs
// nothing of the platform's drag and drop (which a card's own press kept from ever starting).
bool TasksKanbanView::cardPointerEvent(QObject* card, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        _pressedCard = nullptr;
        if (mouse->button() != Qt::LeftButton || !isFinePointer(mouse))
            return false;
        TaskKanbanCardEntry* entry = entryOfCard(card);
        const std::optional<Task> task = entry ? taskById(entry->taskId()) : std::nullopt;
        if (!task || !canDrag(*task))
            return false;
        _pressedCard = entry;
        _pressedAt = mouse->globalPosition();
        return false;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!_pressedCard || !(mouse->buttons() & Qt::LeftButton))
            return false;
        if (!_ghost) {
            if ((mouse->globalPosition() - _pressedAt).manhattanLength() < QApplication::startDragDistance())
                return false;
            beginPointerDrag();
        }
        movePointerDrag(mouse->globalPosition());
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (!_ghost) {
            _pressedCard = nullptr;
            return false;
        }
        endPointerDrag(static_cast<QMouseEvent*>(event)->globalPosition(), true);
        return true;
    }
    case QEvent::Hide:
    case QEvent::UngrabMouse:
        if (!_pressedCard || _pressedCard->card() != card)
            return false;
        if (_ghost)
            endPointerDrag({}, false);
        _pressedCard = nullptr;
        return false;
    default:
        return false;
    }
}

void TasksKanbanView::beginPointerDrag()
{
    TaskKanbanCardEntry* entry = _pressedCard;
    const std::optional<Task> task = taskById(entry->taskId());
    if (!task)
        return;
    _draggedTaskId = (*task)->id;
    // The copy under the pointer: no focus ring, no taps, lifted on the surface colour, held
    // where the card was grabbed.
    const QPixmap pixmap = dragImageFor(*task);
    const QPoint grabbed = entry->mapFromGlobal(_pressedAt.toPoint());
    _ghostHotSpot = _dragHotSpot + QPoint(std::clamp(grabbed.x(), 0, _dragFaceSize.width() - 1),
                                          std::clamp(grabbed.y(), 0, _dragFaceSize.height() - 1));
    _ghost = new QLabel(this);
    _ghost->setObjectName(QStringLiteral("kanban-drag-image"));
    _ghost->setAttribute(Qt::WA_TransparentForMouseEvents);
    _ghost->setPixmap(pixmap);
    _ghost->resize(pixmap.size() / pixmap.devicePixelRatio());
    _ghost->show();
    _ghost->raise();
    entry->card()->cancelPress();
    entry->setDragging(true);
}

void TasksKanbanView::movePointerDrag(const QPointF& global)
{
    if (!_ghost)
        return;
    _ghost->move(mapFromGlobal(global).toPoint() - _ghostHotSpot);
    const std::optional<QString> over = columnAt(global);
    setDropTarget(over && acceptsDrops(*over) ? over : std::nullopt);
}

void TasksKanbanView::endPointerDrag(const QPointF& global, bool drops)
{
    const std::optional<QString> over = drops ? columnAt(global) : std::nullopt;
    const QString taskId = std::exchange(_draggedTaskId, QString());
    delete _ghost.data();
    if (_pressedCard)
        _pressedCard->setDragging(false);
    _pressedCard = nullptr;
    setDropTarget(std::nullopt);
    if (!over || taskId.isEmpty())
        return;
    // After the release has been delivered: the drop redraws the columns, the pressed card too.
    QPointer<TasksKanbanView> self(this);
    const QString column = *over;
    QTimer::singleShot(0, this, [self, column, taskId] {
        if (self)
            self->drop(column, taskId);
    });
}

} // namespace tolvik

#include "moc_task_kanban_view.cpp"
