#include "widgets/tasks/row/task_row.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/tasks/records/new_task.h"
#include "models/tasks/list/subtask_progress.h"
#include "models/tasks/list/task_colors.h"
#include "utils/time/local_zone.h"
#include "widgets/cycles/cycle_chip.h"
#include "widgets/display/source_label.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/people/avatar_image.h"
#include "widgets/tasks/row/task_assignee_stack.h"
#include "widgets/tasks/row/task_badge_paint.h"
#include "widgets/tasks/row/task_badge_painter.h"
#include "widgets/tasks/row/task_expand_button.h"
#include "widgets/tasks/row/task_meta_label.h"
#include "widgets/tasks/list/task_navigator_sidebar.h"
#include "widgets/tasks/row/task_row_menu.h"
#include "widgets/tasks/row/task_status_controls.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/motion/app_transition.h"
#include "widgets/ui/motion/gesture.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QDateTime>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScopedValueRollback>
#include <QToolTip>
#include <QWindow>

#include <algorithm>
#include <array>
#include <cmath>

namespace tolvik {

namespace {

constexpr char32_t kTaskRowChecked = 0xE559;
constexpr char32_t kTaskRowUnchecked = 0xE167;
constexpr char32_t kTaskRowBlockedGlyph = 0xE051;
constexpr char32_t kTaskRowAttachmentGlyph = 0xE0F6;
constexpr char32_t kTaskRowDueGlyph = 0xE063;
constexpr char32_t kTaskRowCycleGlyph = 0xE145;
constexpr char32_t kTaskRowEllipsisGlyph = 0xE0B7;
constexpr int kTaskRowGap = 8;
constexpr int kTaskRowPadTop = 4;
constexpr int kTaskRowPadRight = 16;
constexpr int kTaskRowCheckWidth = 20;
constexpr int kTaskRowStatusIcon = 14;
constexpr int kTaskRowMetaIcon = 12;
constexpr int kTaskRowMetaGap = 4;
constexpr int kTaskRowPillPadX = 12;
constexpr int kTaskRowPillPadY = 2;
constexpr int kTaskRowMenuNarrowBelow = 768;

QDate taskRowLocalDate(Instant instant)
{
    return QDateTime::fromMSecsSinceEpoch(instant.millis(), localTimeZone()).date();
}

constexpr int taskRowIndex(TaskRowPart part)
{
    return int(part);
}

SubtaskProgress taskRowProgress(const TaskRowInputs& in)
{
    return in.loadedSubtasks ? subtaskProgressOf(in.task, *in.loadedSubtasks) : subtaskProgressOf(in.task);
}

// Whether two values of a task look the same in a row.
bool taskRowSameTask(const Task& a, const Task& b)
{
    if (a.sharesRecordWith(b))
        return true;
    const TaskData& x = *a;
    const TaskData& y = *b;
    return x.id == y.id && x.title == y.title && x.status == y.status && x.priority == y.priority
        && x.dueDate == y.dueDate && x.cycleId == y.cycleId && x.questTeam == y.questTeam && x.source == y.source
        && x.isBlocked == y.isBlocked && x.attachments.isEmpty() == y.attachments.isEmpty()
        && a.isSample() == b.isSample() && x.subtaskCount == y.subtaskCount
        && x.subtaskDoneCount == y.subtaskDoneCount && x.subtaskIds == y.subtaskIds;
}

bool taskRowShowsCycle(const TaskRowInputs& in)
{
    return !in.isTrashed && in.task->cycleId.has_value() && in.cycleLabel.has_value() && in.cyclesShown
        && in.windowWidth >= CycleChip::kTaskRowMinimumWindowWidth;
}

// A widget of the row placed in `slot`: its preferred size, centred on the line, at the slot's
// end when `atEnd`; one that wants the height (not fixed) gets the whole line.
QRect taskRowPlaced(const QWidget* widget, const QRect& slot, bool atEnd)
{
    const QSize hint = widget->sizeHint().expandedTo(widget->minimumSize()).boundedTo(widget->maximumSize());
    const bool fixedHeight = widget->sizePolicy().verticalPolicy() == QSizePolicy::Fixed
        || widget->minimumHeight() == widget->maximumHeight();
    const int height = fixedHeight ? std::min(hint.height(), slot.height()) : slot.height();
    const int width = std::min(hint.width(), slot.width());
    const int x = atEnd ? slot.right() + 1 - width : slot.left();
    return {x, slot.top() + (slot.height() - height) / 2, width, height};
}

} // namespace

int rowPaddingLeft(int depth)
{
    return 16 + 18 * std::clamp(depth, 0, 6);
}

QString formatTaskDate(Instant date, Instant now)
{
    static constexpr std::array<const char*, 12> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate day = taskRowLocalDate(date);
    const qint64 d = taskRowLocalDate(now).daysTo(day);
    if (d == 0)
        return QStringLiteral("Today");
    if (d == 1)
        return QStringLiteral("Tomorrow");
    if (d == -1)
        return QStringLiteral("Yesterday");
    return QString::fromLatin1(months[size_t(day.month() - 1)]) + QLatin1Char(' ') + QString::number(day.day());
}

// --- the kit ---

TaskRowKit::TaskRowKit() : _icons(std::make_shared<TaskIconPainter>()), _badges(std::make_unique<TaskBadgePainter>())
{
}

TaskRowKit::~TaskRowKit() = default;

void TaskRowKit::buildFonts()
{
    _title = AppleTypography::role(AppleTypography::medium(), 14).toFont();
    _due = AppleTypography::role(AppleTypography::regular(), 12).toFont();
    _metaIcon = taskBadgeIconFont(kTaskRowMetaIcon);
    _meta = taskBadgeTextFont(AppleTypography::regular(), 12);
    _pill = AppleTypography::role(500, 12).withLineHeight(1.0).toFont();
    _chevron = taskBadgeIconFont(14);
    ++_fontBuilds;
}

void TaskRowKit::refreshFonts()
{
    // Read when a row takes new inputs, never while painting.
    QString key = AppleTypography::fontFamily() + QLatin1Char('/') + QString::number(AppleTypography::medium())
        + QLatin1Char('/') + QString::number(AppleTypography::regular())
        + QLatin1Char('/') + QString::number(AppleTypography::letterSpacing());
    if (key == _fontKey)
        return;
    _fontKey = std::move(key);
    buildFonts();
}

const QFont& TaskRowKit::titleFont()
{
    refreshFonts();
    return _title;
}

const QFont& TaskRowKit::dueFont()
{
    refreshFonts();
    return _due;
}

const QFont& TaskRowKit::metaIconFont()
{
    refreshFonts();
    return _metaIcon;
}

const QFont& TaskRowKit::metaFont()
{
    refreshFonts();
    return _meta;
}

const QFont& TaskRowKit::pillFont()
{
    refreshFonts();
    return _pill;
}

const QFont& TaskRowKit::chevronFont()
{
    refreshFonts();
    return _chevron;
}

// --- screen readers ---

// One painted part of a row as screen readers meet it: its name, place and, for the expand
// chevron, the status box and the "…" button, a press.
class TaskRowPartAccessible final : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    TaskRowPartAccessible(TaskRow* row, TaskRowPart part) : _row(row), _part(part) {}

    bool isValid() const override { return !_row.isNull(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return _row ? _row->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override
    {
        return _row ? QAccessible::queryAccessibleInterface(_row.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }

    QString text(QAccessible::Text t) const override
    {
        if (!_row)
            return {};
        if (t == QAccessible::Name)
            return _row->partAccessibleName(_part);
        if (t == QAccessible::Description) {
            const QString tip = _row->partToolTip(_part);
            return tip == _row->partAccessibleName(_part) ? QString() : tip;
        }
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override
    {
        if (!_row)
            return {};
        const QRect local = _row->partRect(_part);
        return {_row->mapToGlobal(local.topLeft()), local.size()};
    }

    QAccessible::Role role() const override
    {
        switch (_part) {
        case TaskRowPart::checkbox:
            return QAccessible::CheckBox;
        case TaskRowPart::expand:
        case TaskRowPart::menu:
            return QAccessible::Button;
        case TaskRowPart::status:
            return pressable() ? QAccessible::Button : QAccessible::StaticText;
        case TaskRowPart::attachments:
        case TaskRowPart::assignees:
            return QAccessible::Graphic;
        default:
            return QAccessible::StaticText;
        }
    }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!_row || !_row->showsPart(_part))
            s.invisible = true;
        if (!_row)
            return s;
        if (_part == TaskRowPart::checkbox) {
            s.checkable = true;
            s.checked = _row->inputs().isSelected;
        }
        if (_part == TaskRowPart::expand) {
            s.expandable = true;
            s.expanded = _row->inputs().isExpanded;
            s.collapsed = !_row->inputs().isExpanded;
        }
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ActionInterface && pressable())
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    QStringList actionNames() const override { return pressable() ? QStringList{pressAction()} : QStringList{}; }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
    void doAction(const QString& name) override
    {
        if (name == pressAction() && pressable())
            _row->pressPart(_part);
    }

private:
    bool pressable() const { return _row && _row->partTakesPress(_part); }

    QPointer<TaskRow> _row;
    TaskRowPart _part;
};

// Screen readers hear a row as a button named by its title; pressing it activates the row. Its
// painted parts are its first children, then the widgets it holds.
class TaskRowAccessible final : public QAccessibleWidget
{
public:
    explicit TaskRowAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Button) {}

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        auto* r = row();
        if (name == pressAction() && r->inputs().activatable && !r->inputs().isTrashed)
            Q_EMIT r->activated();
    }

    int childCount() const override { return int(parts().size()) + QAccessibleWidget::childCount(); }
    QAccessibleInterface* child(int index) const override
    {
        const QList<TaskRowPart> shown = parts();
        if (index < 0)
            return nullptr;
        if (index < shown.size())
            return partInterface(shown[index]);
        return QAccessibleWidget::child(index - int(shown.size()));
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const QList<TaskRowPart> shown = parts();
        for (int i = 0; i < shown.size(); ++i)
            if (partInterface(shown[i]) == child)
                return i;
        const int widgetIndex = QAccessibleWidget::indexOfChild(child);
        return widgetIndex < 0 ? -1 : widgetIndex + int(shown.size());
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        const QPoint local = row()->mapFromGlobal(QPoint(x, y));
        if (QWidget* widget = row()->childAt(local); widget && widget->isVisible())
            return QAccessibleWidget::childAt(x, y);
        if (const std::optional<TaskRowPart> part = row()->partAt(local); part && parts().contains(*part))
            return partInterface(*part);
        return nullptr;
    }

private:
    TaskRow* row() const { return static_cast<TaskRow*>(widget()); }

    // The painted parts shown now that screen readers hear on their own.
    QList<TaskRowPart> parts() const
    {
        QList<TaskRowPart> list;
        const TaskRow* r = row();
        for (int i = 0; i < kTaskRowPartCount; ++i) {
            const auto part = TaskRowPart(i);
            if (r->showsPart(part) && !r->partAccessibleName(part).isEmpty())
                list.append(part);
        }
        return list;
    }

    QAccessibleInterface* partInterface(TaskRowPart part) const
    {
        TaskRow* r = row();
        unsigned& id = r->_accessibleIds[size_t(taskRowIndex(part))];
        if (id == 0)
            id = QAccessible::registerAccessibleInterface(new TaskRowPartAccessible(r, part));
        return QAccessible::accessibleInterface(id);
    }
};

namespace {

QAccessibleInterface* taskRowAccessibleFactory(const QString&, QObject* object)
{
    if (auto* row = qobject_cast<TaskRow*>(object))
        return new TaskRowAccessible(row);
    return nullptr;
}

void taskRowInstallAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(taskRowAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace

// --- the row ---

TaskRow::TaskRow(std::shared_ptr<TaskRowKit> kit, TaskRowInputs inputs, QWidget* parent)
    : QWidget(parent), _kit(std::move(kit)), _in(std::move(inputs))
{
    Q_ASSERT(_kit);
    taskRowInstallAccessibility();
    setObjectName(QStringLiteral("taskRow"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _longPress = new CoarseLongPress(this);
    connect(_longPress, &CoarseLongPress::longPressed, this, [this](QPointF global) {
        _pointer.lastWasTouch = true;
        if (reactsToInput())
            Q_EMIT longPressRequested(global.toPoint());
    });
    apply(nullptr);
}

TaskRow::~TaskRow()
{
    for (const unsigned id : _accessibleIds)
        if (id != 0)
            QAccessible::deleteAccessibleInterface(id);
}

namespace {

// Whether two inputs draw the same row (the time only through what it shows).
bool taskRowSameShown(const TaskRowInputs& a, const TaskRowInputs& b)
{
    auto dueOf = [](const TaskRowInputs& in) {
        return in.task->dueDate ? formatTaskDate(*in.task->dueDate, in.now) : QString();
    };
    auto overdueOf = [](const TaskRowInputs& in) {
        return in.task->dueDate && in.task->status != TaskStatus::done && in.now > *in.task->dueDate;
    };
    auto compactOf = [](const TaskRowInputs& in) { return in.windowWidth < TaskRow::kCompactBelow; };
    return taskRowSameTask(a.task, b.task) && a.depth == b.depth && a.isActive == b.isActive
        && a.isSelected == b.isSelected && a.showCheckbox == b.showCheckbox && a.hasChildren == b.hasChildren
        && a.isExpanded == b.isExpanded && a.isMuted == b.isMuted && a.isDragging == b.isDragging
        && a.isMoving == b.isMoving && a.isTrashed == b.isTrashed && a.canChangeStatus == b.canChangeStatus
        && a.activatable == b.activatable && a.renamable == b.renamable
        && taskRowProgress(a) == taskRowProgress(b) && a.cycleLabel == b.cycleLabel
        && a.cyclesShown == b.cyclesShown && a.menu == b.menu && a.nodeStatus == b.nodeStatus
        && compactOf(a) == compactOf(b) && taskRowShowsCycle(a) == taskRowShowsCycle(b)
        && overdueOf(a) == overdueOf(b) && (!a.task->dueDate || dueOf(a) == dueOf(b));
}

} // namespace

bool TaskRow::setInputs(TaskRowInputs inputs)
{
    const bool same = taskRowSameShown(_in, inputs);
    const TaskRowInputs before = std::exchange(_in, std::move(inputs));
    if (same)
        return false;
    apply(&before);
    return true;
}

bool TaskRow::setTask(Task task)
{
    TaskRowInputs next = _in;
    next.task = std::move(task);
    return setInputs(std::move(next));
}

void TaskRow::apply(const TaskRowInputs* before)
{
    const bool otherTask = !before || before->task->id != _in.task->id;
    if (otherTask) {
        // The timer mark follows one task id, and the picker and menu belong to the task shown:
        // a row given another task makes a new mark and drops the others.
        delete _tracking;
        _tracking = new TaskTrackingIndicator(_in.task->id, kTaskRowGap, 0, this);
        _tracking->setObjectName(QStringLiteral("taskRow.timer"));
        _tracking->installEventFilter(this);
        // Retired after the event: the new inputs may arrive from inside the picker's own pick.
        for (QWidget* made : {static_cast<QWidget*>(_status), static_cast<QWidget*>(_menuButton)}) {
            if (made) {
                made->hide();
                made->deleteLater();
            }
        }
        _status = nullptr;
        _menuButton = nullptr;
        _hotPart.reset();
        _pressedPart.reset();
    }
    if (_in.hasChildren) {
        if (!_turn) {
            _turn = std::make_unique<AppTransition>([this] { update(partRect(TaskRowPart::expand)); });
            _turn->jumpTo(_in.isExpanded ? 1.0 : 0.0);
        } else if (before && before->isExpanded != _in.isExpanded && isVisible()) {
            _turn->animateTo(_in.isExpanded ? 1.0 : 0.0, currentTokens().motion.fastMs);
        } else {
            _turn->jumpTo(_in.isExpanded ? 1.0 : 0.0);
        }
    }
    if (_status) {
        _status->setStatus(_in.task->status);
        _status->setCanChange(_in.canChangeStatus);
    }
    setAccessibleName(_in.task->title);
    applyChildren();
    refreshMenuButton();
    refreshPhotos();
    applyOpacity();
    applyInteraction();
    if (!before || before->isTrashed != _in.isTrashed)
        updateGeometry();
    _layoutDirty = true;
    if (isVisible())
        layOutParts();
    update();
}

void TaskRow::applyChildren()
{
    const TaskData& t = *_in.task;
    const bool hasSource = t.source.has_value();
    const QString sourceKey = hasSource ? t.source->vendor + QChar(0) + t.source->reference.value_or(QString())
                                              + QChar(0) + t.source->url.value_or(QString())
                                        : QString();
    if (hasSource && (!_source || sourceKey != _sourceKey)) {
        delete _source;
        _source = new SourceLabel(t.source->vendor, t.source->reference.value_or(QString()),
                                  t.source->url.value_or(QString()), SourceLabelVariant::compact, {}, {}, false, this);
        _source->setObjectName(QStringLiteral("taskRow.source"));
        _source->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // The title block's marks only show: a click on them is the row's.
        _source->setAttribute(Qt::WA_TransparentForMouseEvents);
        _source->installEventFilter(this);
    }
    _sourceKey = sourceKey;

    if (_in.isMoving && !_moving) {
        _moving = new AppSpinner(AppSpinnerSize::xs, this);
        _moving->setObjectName(QStringLiteral("taskRow.moving"));
        _moving->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    if (_moving)
        _moving->setColor(currentTokens().ink(InkStep::ink30));

    if (_in.task.isSample() && !_sample) {
        _sample = new TaskSampleBadge(this);
        _sample->setObjectName(QStringLiteral("taskRow.sample"));
        _sample->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    if (_in.nodeStatus && !_node) {
        _node = new TaskNodeStatus({}, this);
        _node->setObjectName(QStringLiteral("taskRow.nodeStatus"));
        _node->setAttribute(Qt::WA_TransparentForMouseEvents);
        _node->installEventFilter(this);
    }
    if (_node && _in.nodeStatus)
        _node->setInput(*_in.nodeStatus);
}

void TaskRow::refreshMenuButton()
{
    if (!_menuButton)
        return;
    const bool shows = !_in.isTrashed && _in.menu.has_value();
    if (shows) {
        _menuButton->setTitle(_in.task->title);
        _menuButton->setItems(*_in.menu);
    }
    _menuButton->setRowVisible(_hovered || _focused);
    _menuButton->setVisible(shows);
}

void TaskRow::refreshPhotos()
{
    // Photos load per owner: only assignees that have one get a source, so rows of initials hold none.
    const QList<TaskAssignment>& team = _in.task->questTeam;
    for (size_t j = 0; j < _photos.size(); ++j) {
        const QString url = qsizetype(j) < team.size() ? team[qsizetype(j)].userAvatar.value_or(QString()) : QString();
        if (url.isEmpty()) {
            if (_photos[j])
                _photos[j]->setUrl(QString());
            continue;
        }
        if (!_photos[j]) {
            _photos[j] = new AvatarImageSource(this);
            connect(_photos[j], &AvatarImageSource::changed, this,
                    [this] { update(partRect(TaskRowPart::assignees)); });
        }
        _photos[j]->setUrl(url);
    }
}

void TaskRow::applyOpacity()
{
    const double opacity = rowOpacity();
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect());
    // An effect only on the one or two rows that fade: the others paint straight.
    if (opacity < 1.0) {
        if (!effect) {
            effect = new QGraphicsOpacityEffect(this);
            setGraphicsEffect(effect);
        }
        effect->setOpacity(opacity);
    } else if (effect) {
        setGraphicsEffect(nullptr);
    }
}

void TaskRow::applyInteraction()
{
    const bool reacts = reactsToInput();
    // Moving rows ignore the pointer altogether; trashed rows leave it to the restore control.
    setAttribute(Qt::WA_TransparentForMouseEvents, _in.isMoving);
    setFocusPolicy(_in.isTrashed ? Qt::NoFocus : Qt::TabFocus);
    setAttribute(Qt::WA_Hover, reacts);
    if (reacts)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    if (!reacts)
        setHotPart(std::nullopt);
    if (_in.isTrashed) {
        setHovered(false);
        if (hasFocus())
            clearFocus();
        setFocusedFlag(false);
    }
}

bool TaskRow::reactsToInput() const
{
    return !_in.isTrashed && !_in.isMoving;
}

// --- layout ---

void TaskRow::ensureLaidOut() const
{
    if (_layoutDirty)
        const_cast<TaskRow*>(this)->layOutParts();
}

void TaskRow::layOutParts()
{
    // Placing a held widget can tell the row again; that is this same pass.
    if (_inLayout)
        return;
    const QScopedValueRollback<bool> guard(_inLayout, true);
    _layoutDirty = false;
    _rects.fill(QRect());
    const TaskData& t = *_in.task;
    const bool trashed = _in.isTrashed;
    const bool compact = isCompact();
    const int top = kTaskRowPadTop;
    const int lineHeight = std::max(kBox, height() - 2 * kTaskRowPadTop);
    auto box = [&](int x, int width, int height) {
        return QRect(x, top + (lineHeight - height) / 2, width, height);
    };
    auto set = [&](TaskRowPart part, const QRect& rect) { _rects[size_t(taskRowIndex(part))] = rect; };

    // From the left: checkbox, expand slot (kept so titles line up), status, priority.
    int x = rowPaddingLeft(_in.depth);
    if (_in.showCheckbox && !trashed) {
        set(TaskRowPart::checkbox, box(x, kTaskRowCheckWidth, kBox));
        x += kTaskRowCheckWidth + kTaskRowGap;
    }
    if (_in.hasChildren)
        set(TaskRowPart::expand, box(x, kBox, kBox));
    x += kBox + kTaskRowGap;
    if (!trashed) {
        set(TaskRowPart::status, box(x, kBox, kBox));
        x += kBox + kTaskRowGap;
        set(TaskRowPart::priority, box(x, kBox, kBox));
        x += kBox + kTaskRowGap;
    }

    // From the right: restore, menu, assignees, due date, cycle.
    int right = width() - kTaskRowPadRight;
    auto fromRight = [&](TaskRowPart part, int width, int height) {
        set(part, box(right - width, width, height));
        right -= width + kTaskRowGap;
    };
    if (trashed && _restore)
        fromRight(TaskRowPart::restore, std::max(kRestoreSlotWidth, _restore->sizeHint().width()), lineHeight);
    if (!trashed && _in.menu)
        fromRight(TaskRowPart::menu, kBox, kBox);
    if (!compact || !t.questTeam.isEmpty()) {
        const int stack = TaskAssigneeStack::stackSize(t.questTeam.size()).width();
        fromRight(TaskRowPart::assignees, compact ? stack : std::max(kAssigneeSlotWidth, stack), lineHeight);
    }
    if (!trashed && (!compact || t.dueDate)) {
        const QString due = dueText();
        const int natural =
            due.isEmpty() ? 0 : kTaskRowMetaIcon + kTaskRowMetaGap + QFontMetrics(_kit->dueFont()).horizontalAdvance(due);
        fromRight(TaskRowPart::due, compact ? natural : kDueSlotWidth, lineHeight);
    }
    _pillShown.clear();
    if (taskRowShowsCycle(_in)) {
        const QFontMetricsF metrics(_kit->pillFont());
        const double content = std::max<double>(metrics.height(), kTaskRowMetaIcon);
        const int height = int(std::ceil(content)) + 2 * kTaskRowPillPadY;
        const int width = int(std::ceil(kTaskRowPillPadX + kTaskRowMetaIcon + kTaskRowMetaGap
                                        + metrics.horizontalAdvance(*_in.cycleLabel) + kTaskRowPillPadX));
        fromRight(TaskRowPart::cycle, width, height);
        _pillShown = *_in.cycleLabel;
    }

    // The title block takes what is left; its marks sit at its end, the title gives up width first.
    _block = box(x, std::max(0, right - x), lineHeight);
    int end = _block.right() + 1;
    QList<std::pair<TaskRowPart, QSize>> marks;
    auto mark = [&](TaskRowPart part, QSize size) { marks.append({part, size}); };
    const bool marksShown = !_titleEditor;
    if (marksShown && _source && t.source)
        mark(TaskRowPart::source, _source->sizeHint());
    if (marksShown && _tracking && !_tracking->isHidden())
        mark(TaskRowPart::timer, _tracking->sizeHint());
    if (marksShown && _moving && _in.isMoving)
        mark(TaskRowPart::moving, _moving->sizeHint());
    if (marksShown && _sample && _in.task.isSample())
        mark(TaskRowPart::sample, _sample->sizeHint());
    if (marksShown && t.isBlocked) {
        const QFontMetrics metrics(_kit->metaFont());
        mark(TaskRowPart::blocked,
             {kTaskRowMetaIcon + kTaskRowMetaGap + metrics.horizontalAdvance(QStringLiteral("Blocked")),
              std::max(kTaskRowMetaIcon, metrics.height())});
    }
    if (const SubtaskProgress progress = taskRowProgress(_in); marksShown && progress.total > 0) {
        const QFontMetrics metrics(_kit->metaFont());
        const QString text = QString::number(progress.done) + QLatin1Char('/') + QString::number(progress.total);
        mark(TaskRowPart::subtasks, {kTaskRowMetaIcon + kTaskRowMetaGap + metrics.horizontalAdvance(text),
                                     std::max(kTaskRowMetaIcon, metrics.height())});
    }
    if (marksShown && !t.attachments.isEmpty())
        mark(TaskRowPart::attachments, {kTaskRowMetaIcon, kTaskRowMetaIcon});
    if (marksShown && _node && _in.nodeStatus)
        mark(TaskRowPart::nodeStatus, _node->sizeHint());
    for (auto it = marks.rbegin(); it != marks.rend(); ++it) {
        const int w = std::min(it->second.width(), std::max(0, end - _block.left()));
        const int h = std::min(it->second.height(), lineHeight);
        set(it->first, QRect(end - w, top + (lineHeight - h) / 2, w, h));
        end -= w + kTaskRowGap;
    }
    const QFont& titleFont = _kit->titleFont();
    const int titleLine =
        int(std::ceil(titleFont.pixelSize() > 0 ? titleFont.pixelSize() * 1.25 : QFontMetricsF(titleFont).height()));
    const QRect title(_block.left(), top + (lineHeight - titleLine) / 2, std::max(0, end - _block.left()), titleLine);
    set(TaskRowPart::title, title);
    _titleShown = QFontMetrics(titleFont).elidedText(t.title, Qt::ElideRight, title.width());
    placeChildren();
}

void TaskRow::placeChildren()
{
    auto place = [&](QWidget* widget, TaskRowPart part, bool shown) {
        if (!widget)
            return;
        const QRect rect = partRect(part);
        shown = shown && !rect.isEmpty();
        if (shown && widget->geometry() != rect)
            widget->setGeometry(rect);
        if (widget->isHidden() == shown)
            widget->setVisible(shown);
    };
    const bool block = !_titleEditor;
    place(_source, TaskRowPart::source, block && _in.task->source.has_value());
    if (_tracking && !_tracking->isHidden() && !partRect(TaskRowPart::timer).isEmpty())
        _tracking->setGeometry(partRect(TaskRowPart::timer));
    place(_moving, TaskRowPart::moving, block && _in.isMoving);
    place(_sample, TaskRowPart::sample, block && _in.task.isSample());
    place(_node, TaskRowPart::nodeStatus, block && _in.nodeStatus.has_value());
    place(_status, TaskRowPart::status, !_in.isTrashed);
    place(_menuButton, TaskRowPart::menu, !_in.isTrashed && _in.menu.has_value());
    if (_titleEditor) {
        const QRect rect = taskRowPlaced(_titleEditor, _block, false);
        _titleEditor->setGeometry(QRect(_block.left(), rect.top(), _block.width(), rect.height()));
    }
    if (_restore) {
        const QRect slot = partRect(TaskRowPart::restore);
        if (!slot.isEmpty())
            _restore->setGeometry(taskRowPlaced(_restore, slot, true));
        _restore->setVisible(!slot.isEmpty());
    }
}

QSize TaskRow::sizeHint() const
{
    ensureLaidOut();
    int width = rowPaddingLeft(_in.depth) + kTaskRowPadRight;
    for (int i = 0; i < kTaskRowPartCount; ++i) {
        const QRect& rect = _rects[size_t(i)];
        if (!rect.isEmpty() && TaskRowPart(i) != TaskRowPart::title)
            width += rect.width() + kTaskRowGap;
    }
    width += QFontMetrics(_kit->titleFont()).horizontalAdvance(_in.task->title);
    return {width, lineHeightHint() + 2 * kTaskRowPadTop};
}

QSize TaskRow::minimumSizeHint() const
{
    return {rowPaddingLeft(_in.depth) + kTaskRowPadRight, lineHeightHint() + 2 * kTaskRowPadTop};
}

int TaskRow::lineHeightHint() const
{
    // A taller restore control makes the trashed row taller, as a line of widgets would.
    if (_in.isTrashed && _restore)
        return std::max(kBox, _restore->sizeHint().height());
    return kBox;
}

void TaskRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layOutParts();
}

QRect TaskRow::partRect(TaskRowPart part) const
{
    ensureLaidOut();
    return _rects[size_t(taskRowIndex(part))];
}

std::optional<TaskRowPart> TaskRow::partAt(QPoint position) const
{
    ensureLaidOut();
    // The marks lie over the title's line; ask them first.
    for (int i = kTaskRowPartCount - 1; i >= 0; --i) {
        if (TaskRowPart(i) == TaskRowPart::title)
            continue;
        if (_rects[size_t(i)].contains(position))
            return TaskRowPart(i);
    }
    if (_rects[size_t(taskRowIndex(TaskRowPart::title))].contains(position))
        return TaskRowPart::title;
    return std::nullopt;
}

// --- texts ---

QString TaskRow::partToolTip(TaskRowPart part) const
{
    const TaskData& t = *_in.task;
    switch (part) {
    case TaskRowPart::expand:
        return _in.isExpanded ? QStringLiteral("Collapse subtasks") : QStringLiteral("Expand subtasks");
    case TaskRowPart::status:
        return _in.canChangeStatus ? QStringLiteral("Change status")
                                   : QStringLiteral("Status: ") + statusConfigOf(t.status).label;
    case TaskRowPart::priority:
        return linearPriorityGlyph(t.priority) == 0 ? QString() : displayName(t.priority);
    case TaskRowPart::subtasks: {
        const SubtaskProgress progress = taskRowProgress(_in);
        return QString::number(progress.done) + QStringLiteral(" of ") + QString::number(progress.total)
            + QStringLiteral(" subtasks done");
    }
    case TaskRowPart::cycle:
        return _in.cycleLabel ? QStringLiteral("In ") + *_in.cycleLabel : QString();
    case TaskRowPart::menu:
        return QStringLiteral("Actions for ") + (t.title.isEmpty() ? QStringLiteral("Untitled task") : t.title);
    default:
        return {};
    }
}

QString TaskRow::partAccessibleName(TaskRowPart part) const
{
    const TaskData& t = *_in.task;
    switch (part) {
    case TaskRowPart::checkbox:
        return _in.isSelected ? QStringLiteral("Selected") : QStringLiteral("Not selected");
    case TaskRowPart::status: {
        if (_status)
            return {};
        const QString label = statusConfigOf(t.status).label;
        const QString name = QStringLiteral("Status: ") + label;
        return _in.canChangeStatus ? name + QStringLiteral(". Click to change") : name;
    }
    case TaskRowPart::menu:
        return _menuButton ? QString() : partToolTip(part);
    case TaskRowPart::expand:
    case TaskRowPart::priority:
    case TaskRowPart::subtasks:
    case TaskRowPart::cycle:
        return partToolTip(part);
    case TaskRowPart::blocked:
        return QStringLiteral("Blocked");
    case TaskRowPart::attachments:
        return QStringLiteral("Has attachments");
    case TaskRowPart::due: {
        const QString due = dueText();
        return due.isEmpty() ? QString() : QStringLiteral("Due ") + due;
    }
    case TaskRowPart::assignees: {
        QStringList names;
        const qsizetype shown = std::min<qsizetype>(t.questTeam.size(), TaskAssigneeStack::kShownAvatars);
        for (qsizetype j = 0; j < shown; ++j)
            names.append(TaskAssigneeStack::assigneeTooltip(t.questTeam[j]));
        if (t.questTeam.size() > TaskAssigneeStack::kShownAvatars)
            names.append(QLatin1Char('+') + QString::number(t.questTeam.size() - TaskAssigneeStack::kShownAvatars));
        return names.join(QStringLiteral(", "));
    }
    default:
        // The title is the row's own name; the widgets it holds speak for themselves.
        return {};
    }
}

double TaskRow::rowOpacity() const
{
    if (_in.isDragging)
        return 0.5;
    if (_in.isMoving)
        return 0.6;
    return 1.0;
}

QColor TaskRow::backgroundColor() const
{
    const AppTokens& tokens = currentTokens();
    if (_in.isSelected)
        return withOpacity(tokens.colors.mePrimary, 0.05);
    if (_in.isActive || _hovered)
        return tokens.ink(InkStep::ink05);
    return Qt::transparent;
}

bool TaskRow::paintsFocusRing() const
{
    return _focused && !_pointer.gaveFocus && !_pointer.lastWasTouch && !_in.isTrashed;
}

bool TaskRow::isOverdue() const
{
    const TaskData& t = *_in.task;
    return t.dueDate && t.status != TaskStatus::done && _in.now > *t.dueDate;
}

QString TaskRow::dueText() const
{
    return _in.task->dueDate ? formatTaskDate(*_in.task->dueDate, _in.now) : QString();
}

QColor TaskRow::dueColor() const
{
    const AppTokens& tokens = currentTokens();
    return isOverdue() ? tokens.colors.destructive : tokens.ink(InkStep::ink30);
}

QColor TaskRow::titleColor() const
{
    const AppTokens& tokens = currentTokens();
    return _in.isMuted ? tokens.ink(InkStep::ink40) : tokens.colors.label;
}

bool TaskRow::menuButtonShown() const
{
    if (_in.isTrashed || !_in.menu)
        return false;
    if (_menuButton)
        return _menuButton->isShownNow();
    const QWidget* top = window();
    return _hovered || _focused || (top && top->width() < kTaskRowMenuNarrowBelow);
}

double TaskRow::expandTurnDegrees() const
{
    return _turn ? _turn->value() * 90.0 : 0.0;
}

// --- painting ---

void TaskRow::paintEvent(QPaintEvent*)
{
    ++_paints;
    ensureLaidOut();
    QPainter painter(this);
    const QColor fill = backgroundColor();
    if (fill.alpha() > 0)
        painter.fillRect(rect(), fill);
    paintParts(painter);
    if (paintsFocusRing()) {
        // The padding keeps every part off the row's edge, so the ring there is never covered.
        const AppTokens& tokens = currentTokens();
        const double width = tokens.spacing.borderWidthThin;
        const double radius = tokens.radii.small;
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(tokens.colors.mePrimary, width));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2), radius, radius);
    }
}

void TaskRow::paintParts(QPainter& painter)
{
    const AppTokens& tokens = currentTokens();
    const Brightness brightness = tokens.brightness;
    TaskIconPainter& icons = *_kit->icons();
    const TaskData& t = *_in.task;
    auto rectOf = [&](TaskRowPart part) { return QRectF(_rects[size_t(taskRowIndex(part))]); };
    auto shown = [&](TaskRowPart part) { return !_rects[size_t(taskRowIndex(part))].isEmpty(); };
    auto hot = [&](TaskRowPart part) { return _hotPart == part || _pressedPart == part; };
    auto centred = [](const QRectF& box, double side) {
        return QRectF(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    };

    if (shown(TaskRowPart::checkbox))
        icons.paintGlyph(painter, rectOf(TaskRowPart::checkbox), _in.isSelected ? kTaskRowChecked : kTaskRowUnchecked,
                         16, _in.isSelected ? tokens.colors.mePrimary : tokens.ink(InkStep::ink30));

    if (shown(TaskRowPart::expand)) {
        const QRectF box = rectOf(TaskRowPart::expand);
        const bool strong = hot(TaskRowPart::expand);
        if (strong) {
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath path;
            path.addRoundedRect(box, tokens.radii.medium, tokens.radii.medium);
            painter.fillPath(path, tokens.ink(InkStep::ink10));
            painter.restore();
        }
        paintTaskBadgeGlyph(painter, box, _kit->chevronFont(), taskBadgeGlyphText(TaskExpandButton::kGlyph),
                            tokens.ink(strong ? InkStep::ink60 : InkStep::ink30), expandTurnDegrees());
    }

    if (shown(TaskRowPart::status) && !_status) {
        const QRectF box = rectOf(TaskRowPart::status);
        if (_in.canChangeStatus && hot(TaskRowPart::status)) {
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(tokens.ink(InkStep::ink10));
            painter.drawRoundedRect(box, tokens.radii.small, tokens.radii.small);
            painter.restore();
        }
        icons.paintStatus(painter, centred(box, kTaskRowStatusIcon), t.status, brightness);
    }
    if (shown(TaskRowPart::priority) && linearPriorityGlyph(t.priority) != 0)
        icons.paintPriority(painter, centred(rectOf(TaskRowPart::priority), TaskPriorityCell::kIcon), t.priority,
                            brightness);

    if (!_titleEditor) {
        if (shown(TaskRowPart::title)) {
            painter.setFont(_kit->titleFont());
            painter.setPen(titleColor());
            painter.drawText(rectOf(TaskRowPart::title), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                             _titleShown);
        }
        if (shown(TaskRowPart::blocked))
            paintTaskMetaLabel(painter, rectOf(TaskRowPart::blocked), _kit->metaIconFont(),
                               taskBadgeGlyphText(kTaskRowBlockedGlyph), _kit->metaFont(), QStringLiteral("Blocked"),
                               tokens.colors.destructive);
        if (shown(TaskRowPart::subtasks)) {
            const QRectF box = rectOf(TaskRowPart::subtasks);
            painter.save();
            painter.setClipRect(box.adjusted(0, 0, 2, 0));
            _kit->badges().paintSubtaskCount(painter, box.topLeft(), taskRowProgress(_in), tokens);
            painter.restore();
        }
        if (shown(TaskRowPart::attachments))
            icons.paintGlyph(painter, rectOf(TaskRowPart::attachments), kTaskRowAttachmentGlyph, kTaskRowMetaIcon,
                             tokens.ink(InkStep::ink30));
    }

    if (shown(TaskRowPart::cycle)) {
        const QRectF pill = rectOf(TaskRowPart::cycle);
        const QColor foreground = tokens.ink(InkStep::ink40);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tokens.ink(InkStep::ink05));
        painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
        painter.restore();
        const double contentTop = pill.top() + kTaskRowPillPadY;
        const double contentHeight = pill.height() - 2 * kTaskRowPillPadY;
        const double iconLeft = pill.left() + kTaskRowPillPadX;
        icons.paintGlyph(painter,
                         QRectF(iconLeft, contentTop + (contentHeight - kTaskRowMetaIcon) / 2, kTaskRowMetaIcon,
                                kTaskRowMetaIcon),
                         kTaskRowCycleGlyph, kTaskRowMetaIcon, foreground);
        const double labelLeft = iconLeft + kTaskRowMetaIcon + kTaskRowMetaGap;
        painter.setFont(_kit->pillFont());
        painter.setPen(foreground);
        painter.drawText(QRectF(labelLeft, contentTop, std::max(0.0, pill.right() - kTaskRowPillPadX - labelLeft + 1),
                                contentHeight),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, _pillShown);
    }

    if (shown(TaskRowPart::due) && t.dueDate) {
        const QRectF slot = rectOf(TaskRowPart::due);
        const QString text = dueText();
        const QColor color = dueColor();
        const QFont& font = _kit->dueFont();
        painter.save();
        painter.setClipRect(slot);
        const double textWidth = QFontMetrics(font).horizontalAdvance(text);
        // The slot keeps one width so the columns line up; a text wider than it ("Tomorrow") shrinks
        // to fit with its glyph rather than being cut.
        const double natural = 16.0 + textWidth;
        const double scale = natural > slot.width() ? slot.width() / natural : 1.0;
        painter.translate(slot.right(), slot.center().y());
        painter.scale(scale, scale);
        const double height = slot.height() / scale;
        icons.paintGlyph(painter, QRectF(-natural, -kTaskRowMetaIcon / 2.0, kTaskRowMetaIcon, kTaskRowMetaIcon),
                         kTaskRowDueGlyph, kTaskRowMetaIcon, color);
        painter.setFont(font);
        painter.setPen(color);
        painter.drawText(QRectF(-textWidth, -height / 2.0, textWidth + 1, height),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        painter.restore();
    }

    if (shown(TaskRowPart::assignees) && !t.questTeam.isEmpty()) {
        const QRectF slot = rectOf(TaskRowPart::assignees);
        const QSize stack = TaskAssigneeStack::stackSize(t.questTeam.size());
        const QPointF origin(slot.right() - stack.width(), slot.top() + int(slot.height() - stack.height()) / 2);
        _kit->badges().paintAssigneeStack(painter, origin, t.questTeam, tokens);
        for (size_t j = 0; j < _photos.size(); ++j) {
            if (_photos[j] && _photos[j]->hasPhoto() && qsizetype(j) < t.questTeam.size()) {
                const QRectF circle(origin.x() + TaskAssigneeStack::kStep * double(j), origin.y(),
                                    TaskAssigneeStack::kDiameter, TaskAssigneeStack::kDiameter);
                painter.save();
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                paintAvatarPhoto(painter, circle, _photos[j]->pixmap());
                painter.restore();
            }
        }
    }

    if (shown(TaskRowPart::menu) && !_menuButton && menuButtonShown()) {
        const QRectF box = rectOf(TaskRowPart::menu);
        const bool strong = hot(TaskRowPart::menu);
        if (strong) {
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath path;
            path.addRoundedRect(box, tokens.radii.medium, tokens.radii.medium);
            painter.fillPath(path, tokens.ink(8));
            painter.restore();
        }
        icons.paintGlyph(painter, box, kTaskRowEllipsisGlyph, 16, strong ? tokens.ink(90) : tokens.ink(60));
    }
}

// --- parts made on first use ---

bool TaskRow::partTakesPress(TaskRowPart part) const
{
    if (!reactsToInput() || _titleEditor)
        return false;
    switch (part) {
    case TaskRowPart::expand:
        return _in.hasChildren;
    case TaskRowPart::status:
        return _in.canChangeStatus && !_status;
    case TaskRowPart::menu:
        return _in.menu.has_value() && !_menuButton;
    default:
        return false;
    }
}

void TaskRow::pressPart(TaskRowPart part)
{
    if (!partTakesPress(part))
        return;
    switch (part) {
    case TaskRowPart::expand:
        Q_EMIT expandToggled();
        break;
    case TaskRowPart::status:
        openStatusPicker();
        break;
    case TaskRowPart::menu:
        openMenu();
        break;
    default:
        break;
    }
}

void TaskRow::openStatusPicker()
{
    if (_in.isTrashed || !_in.canChangeStatus)
        return;
    if (!_status) {
        TaskStatusMenuConfig config;
        config.taskId = _in.task->id;
        config.status = _in.task->status;
        config.iconSize = kTaskRowStatusIcon;
        config.canChange = _in.canChangeStatus;
        _status = new TaskStatusMenu(std::move(config), this);
        _status->setObjectName(QStringLiteral("taskRow.status"));
        _status->setIconPainter(_kit->icons());
        connect(_status, &TaskStatusMenu::statusChangeRequested, this, &TaskRow::statusChangeRequested);
        ensureLaidOut();
        placeChildren();
        _status->show();
        update(partRect(TaskRowPart::status));
    }
    if (TaskStatusTrigger* trigger = _status->trigger())
        trigger->activate();
}

void TaskRow::openMenu()
{
    if (_in.isTrashed || !_in.menu)
        return;
    if (!_menuButton) {
        _menuButton = new TaskRowMenuButton(this);
        _menuButton->setObjectName(QStringLiteral("taskRow.menu"));
        connect(_menuButton, &TaskRowMenuButton::actionChosen, this, &TaskRow::menuActionChosen);
        refreshMenuButton();
        ensureLaidOut();
        placeChildren();
        update(partRect(TaskRowPart::menu));
    }
    if (AnchoredMenu* menu = _menuButton->menu(); menu && !menu->isOpen())
        menu->open();
}

// --- editor and restore ---

void TaskRow::setTitleEditor(QWidget* editor)
{
    if (editor == _titleEditor)
        return;
    if (_titleEditor) {
        _titleEditor->hide();
        _titleEditor->deleteLater();
    }
    _titleEditor = editor;
    if (editor) {
        editor->setParent(this);
        editor->show();
    }
    layOutParts();
    update();
}

void TaskRow::setRestoreControl(QWidget* restore)
{
    if (_restore)
        _restore->deleteLater();
    _restore = restore;
    if (restore) {
        restore->setParent(this);
        restore->installEventFilter(this);
    }
    updateGeometry();
    layOutParts();
    update();
}

// --- input ---

bool TaskRow::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove: {
        const auto* hover = static_cast<QHoverEvent*>(event);
        const std::optional<TaskRowPart> part = partAt(hover->position().toPoint());
        setHotPart(part && partTakesPress(*part) ? part : std::nullopt);
        break;
    }
    case QEvent::HoverLeave:
        setHotPart(std::nullopt);
        break;
    case QEvent::ToolTip: {
        auto* help = static_cast<QHelpEvent*>(event);
        const std::optional<TaskRowPart> part = partAt(help->pos());
        QString tip;
        QRect area;
        if (part == TaskRowPart::assignees && !_in.task->questTeam.isEmpty()) {
            // The avatar under the pointer: later circles lie over earlier ones.
            const QRect slot = partRect(TaskRowPart::assignees);
            const QList<TaskAssignment>& team = _in.task->questTeam;
            const int left = slot.right() + 1 - TaskAssigneeStack::stackSize(team.size()).width();
            const int shownCount = int(std::min<qsizetype>(team.size(), TaskAssigneeStack::kShownAvatars));
            const int items = int(std::min<qsizetype>(team.size(), TaskAssigneeStack::kShownAvatars + 1));
            const int index = std::min((help->pos().x() - left) / TaskAssigneeStack::kStep, items - 1);
            // The "+n" bubble has no tooltip.
            if (help->pos().x() >= left && index < shownCount) {
                tip = taskBadgePlainToolTip(TaskAssigneeStack::assigneeTooltip(team[index]));
                area = QRect(left + index * TaskAssigneeStack::kStep, slot.top(), TaskAssigneeStack::kDiameter,
                             slot.height());
            }
        } else if (part) {
            tip = partToolTip(*part);
            area = partRect(*part);
        }
        if (tip.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), tip, this, area);
        }
        return true;
    }
    case QEvent::Show:
        if (_layoutDirty)
            layOutParts();
        break;
    case QEvent::LayoutRequest:
        _layoutDirty = true;
        if (isVisible())
            layOutParts();
        update();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

bool TaskRow::eventFilter(QObject* watched, QEvent* event)
{
    // A held widget that appears, goes or changes its size moves the marks beside it.
    const QEvent::Type type = event->type();
    if (watched != this && !_inLayout
        && (type == QEvent::ShowToParent || type == QEvent::HideToParent || type == QEvent::LayoutRequest)) {
        _layoutDirty = true;
        if (isVisible())
            layOutParts();
        update();
    }
    return QWidget::eventFilter(watched, event);
}

void TaskRow::setHotPart(std::optional<TaskRowPart> part)
{
    if (part == _hotPart)
        return;
    if (_hotPart)
        update(partRect(*_hotPart));
    _hotPart = part;
    if (_hotPart)
        update(partRect(*_hotPart));
}

void TaskRow::mousePressEvent(QMouseEvent* event)
{
    _pointer.lastWasTouch = !isFinePointer(event);
    if (!reactsToInput() || _titleEditor) {
        event->ignore();
        return;
    }
    if (event->button() == Qt::RightButton) {
        Q_EMIT contextMenuRequested(event->globalPosition().toPoint());
        event->accept();
        return;
    }
    // The row takes the keys after a press (the list would scroll by the arrows otherwise), so Left
    // folds a row unfolded by its chevron.
    if (event->button() == Qt::LeftButton && focusPolicy() != Qt::NoFocus && !hasFocus())
        setFocus(Qt::MouseFocusReason);
    const std::optional<TaskRowPart> part = partAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && part && partTakesPress(*part)) {
        // The row's own controls take the press; the row is not activated by it.
        _pressedPart = part;
        update(partRect(*part));
        event->accept();
        return;
    }
    _pressedInside = event->button() == Qt::LeftButton;
    event->accept();
}

void TaskRow::mouseReleaseEvent(QMouseEvent* event)
{
    const bool wasPressed = std::exchange(_pressedInside, false);
    const std::optional<TaskRowPart> pressedPart = std::exchange(_pressedPart, std::nullopt);
    if (!reactsToInput() || _titleEditor) {
        event->ignore();
        return;
    }
    event->accept();
    if (pressedPart) {
        update(partRect(*pressedPart));
        if (event->button() == Qt::LeftButton && partRect(*pressedPart).contains(event->position().toPoint()))
            pressPart(*pressedPart);
        return;
    }
    if (wasPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())
        && _in.activatable)
        Q_EMIT activated();
}

void TaskRow::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!reactsToInput() || _titleEditor || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    // A quick second press on a control is that control's again.
    if (const std::optional<TaskRowPart> part = partAt(event->position().toPoint()); part && partTakesPress(*part)) {
        _pressedPart = part;
        return;
    }
    if (_in.renamable)
        Q_EMIT renameRequested();
}

bool TaskRow::handleKey(QKeyEvent* event, bool press)
{
    // In the trash, and while the title is edited in place, keys are not the row's.
    if (_in.isTrashed || _titleEditor)
        return false;
    const int key = event->key();
    const bool activationKey = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
    if (press && activationKey && _in.activatable) {
        Q_EMIT activated();
        return true;
    }
    // The menu key opens the "…" menu: its button is no tab stop of its own.
    if (press && key == Qt::Key_Menu && _in.menu) {
        openMenu();
        return true;
    }
    return _keyHandler && _keyHandler(*event) == TaskRowKeyAnswer::handled;
}

void TaskRow::keyPressEvent(QKeyEvent* event)
{
    if (std::exchange(_pointer.gaveFocus, false))
        update();
    event->setAccepted(handleKey(event, true));
}

void TaskRow::keyReleaseEvent(QKeyEvent* event)
{
    event->setAccepted(handleKey(event, false));
}

void TaskRow::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    if (reactsToInput())
        setHovered(true);
}

void TaskRow::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    setHovered(false);
}

void TaskRow::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // Focus a press gave shows no ring until the keys are used.
    _pointer.gaveFocus = event->reason() == Qt::MouseFocusReason;
    if (!_in.isTrashed)
        setFocusedFlag(true);
}

void TaskRow::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    setFocusedFlag(false);
}

void TaskRow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        if (_moving)
            _moving->setColor(currentTokens().ink(InkStep::ink30));
        _layoutDirty = true;
        update();
    }
}

void TaskRow::setHovered(bool hovered)
{
    if (hovered == _hovered)
        return;
    _hovered = hovered;
    if (_menuButton)
        _menuButton->setRowVisible(_hovered || _focused);
    update();
}

void TaskRow::setFocusedFlag(bool focused)
{
    if (focused == _focused)
        return;
    _focused = focused;
    if (_menuButton)
        _menuButton->setRowVisible(_hovered || _focused);
    update();
}

} // namespace tolvik
