#include "widgets/tasks/task_row.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/tasks/subtask_progress.h"
#include "utils/time/local_zone.h"
#include "widgets/cycles/cycle_chip.h"
#include "widgets/display/source_label.h"
#include "widgets/tasks/task_assignee_stack.h"
#include "widgets/tasks/task_expand_button.h"
#include "widgets/tasks/task_meta_label.h"
#include "widgets/tasks/task_navigator_sidebar.h"
#include "widgets/tasks/task_row_menu.h"
#include "widgets/tasks/task_status_controls.h"
#include "widgets/ui/controls/app_foundations.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/motion/gesture.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QDateTime>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>

namespace tolvik {

namespace {

constexpr char32_t kTaskRowChecked = 0xE559;
constexpr char32_t kTaskRowUnchecked = 0xE167;
constexpr char32_t kTaskRowBlockedGlyph = 0xE051;
constexpr char32_t kTaskRowAttachmentGlyph = 0xE0F6;
constexpr char32_t kTaskRowDueGlyph = 0xE063;
constexpr int kTaskRowGap = 8;

QDate taskRowLocalDate(Instant instant)
{
    return QDateTime::fromMSecsSinceEpoch(instant.millis(), localTimeZone()).date();
}

// The selection mark: a 16-point glyph in a 20 × 28 box.
class TaskRowCheckMark final : public QWidget
{
public:
    explicit TaskRowCheckMark(std::shared_ptr<TaskIconPainter> icons, QWidget* parent = nullptr)
        : QWidget(parent), _icons(std::move(icons))
    {
        setObjectName(QStringLiteral("taskRow.checkbox"));
        setFixedSize(20, TaskRow::kBox);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setChecked(bool checked)
    {
        if (checked == _checked)
            return;
        _checked = checked;
        setAccessibleName(checked ? QStringLiteral("Selected") : QStringLiteral("Not selected"));
        update();
    }
    bool isChecked() const { return _checked; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const AppTokens& tokens = currentTokens();
        _icons->paintGlyph(painter, QRectF(rect()), _checked ? kTaskRowChecked : kTaskRowUnchecked, 16,
                           _checked ? tokens.colors.mePrimary : tokens.ink(InkStep::ink30));
    }

private:
    std::shared_ptr<TaskIconPainter> _icons;
    bool _checked = false;
};

// The title: one line ending in an ellipsis, the first part to give up width. Remote text,
// drawn as plain text.
class TaskRowTitleText final : public QWidget
{
public:
    explicit TaskRowTitleText(QWidget* parent = nullptr) : QWidget(parent)
    {
        setObjectName(QStringLiteral("taskRow.title"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setContent(const QString& text, const QFont& font, QColor color)
    {
        if (text == _text && font == _font && color == _color)
            return;
        const bool metrics = font != _font;
        _text = text;
        _font = font;
        _color = color;
        if (metrics) {
            _lineHeight = int(std::ceil(font.pixelSize() > 0 ? font.pixelSize() * 1.25 : QFontMetricsF(font).height()));
            updateGeometry();
        }
        update();
    }
    const QString& text() const { return _text; }
    QColor color() const { return _color; }
    QSize sizeHint() const override { return {QFontMetrics(_font).horizontalAdvance(_text), _lineHeight}; }
    QSize minimumSizeHint() const override { return {0, _lineHeight}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setFont(_font);
        painter.setPen(_color);
        const QFontMetrics metrics(_font);
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         metrics.elidedText(_text, Qt::ElideRight, width()));
    }

private:
    QString _text;
    QFont _font;
    QColor _color;
    int _lineHeight = 18;
};

// A glyph of `size` points in ink 30, told to screen readers by its text.
class TaskRowGlyphMark final : public QWidget
{
public:
    TaskRowGlyphMark(std::shared_ptr<TaskIconPainter> icons, char32_t glyph, int size, const QString& spoken,
                     QWidget* parent = nullptr)
        : QWidget(parent), _icons(std::move(icons)), _glyph(glyph), _size(size)
    {
        setFixedSize(size, size);
        setAccessibleName(spoken);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        _icons->paintGlyph(painter, QRectF(rect()), _glyph, _size, currentTokens().ink(InkStep::ink30));
    }

private:
    std::shared_ptr<TaskIconPainter> _icons;
    char32_t _glyph;
    int _size;
};

// The due date: the calendar glyph, 4 points and the short date, aligned to the end and clipped
// by its slot. A fixed slot keeps its width when empty so that columns line up.
class TaskRowDueLabel final : public QWidget
{
public:
    explicit TaskRowDueLabel(std::shared_ptr<TaskIconPainter> icons, QWidget* parent = nullptr)
        : QWidget(parent), _icons(std::move(icons))
    {
        setObjectName(QStringLiteral("taskRow.due"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setContent(const QString& text, QColor color, const QFont& font, std::optional<int> slotWidth)
    {
        if (text == _text && color == _color && font == _font && slotWidth == _slot)
            return;
        _text = text;
        _color = color;
        _font = font;
        _slot = slotWidth;
        if (_slot)
            setFixedWidth(*_slot);
        else {
            setMinimumWidth(0);
            setMaximumWidth(QWIDGETSIZE_MAX);
        }
        setAccessibleName(_text.isEmpty() ? QString() : QStringLiteral("Due ") + _text);
        updateGeometry();
        update();
    }
    const QString& text() const { return _text; }
    QColor color() const { return _color; }
    QSize sizeHint() const override
    {
        const int natural = _text.isEmpty() ? 0 : 12 + 4 + QFontMetrics(_font).horizontalAdvance(_text);
        return {_slot ? *_slot : natural, TaskRow::kBox};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (_text.isEmpty())
            return;
        QPainter painter(this);
        painter.setClipRect(rect());
        const QFontMetrics metrics(_font);
        const int textWidth = metrics.horizontalAdvance(_text);
        const double right = width();
        const double textLeft = std::max(16.0, right - textWidth);
        const double glyphLeft = textLeft - 16;
        _icons->paintGlyph(painter, QRectF(glyphLeft, (height() - 12) / 2.0, 12, 12), kTaskRowDueGlyph, 12, _color);
        painter.setFont(_font);
        painter.setPen(_color);
        painter.drawText(QRectF(textLeft, 0, right - textLeft, height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, _text);
    }

private:
    std::shared_ptr<TaskIconPainter> _icons;
    QString _text;
    QColor _color;
    QFont _font;
    std::optional<int> _slot;
};

// Screen readers hear a row as a button named by its title; pressing it activates the row.
class TaskRowAccessible final : public QAccessibleWidget
{
public:
    explicit TaskRowAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Button) {}
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        auto* row = static_cast<TaskRow*>(widget());
        if (name == pressAction() && row->inputs().activatable && !row->inputs().isTrashed)
            Q_EMIT row->activated();
    }
};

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

QWidget* taskRowBox(QWidget* parent, const char* name)
{
    auto* box = new QWidget(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setFixedSize(TaskRow::kBox, TaskRow::kBox);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return box;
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

TaskRowKit::TaskRowKit() : _icons(std::make_shared<TaskIconPainter>()) {}

TaskRowKit::~TaskRowKit() = default;

void TaskRowKit::buildFonts()
{
    _title = AppleTypography::role(AppleTypography::medium(), 14).toFont();
    _due = AppleTypography::role(AppleTypography::regular(), 12).toFont();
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

// --- the row ---

TaskRow::TaskRow(std::shared_ptr<TaskRowKit> kit, TaskRowInputs inputs, QWidget* parent)
    : QWidget(parent), _kit(std::move(kit)), _in(std::move(inputs))
{
    Q_ASSERT(_kit);
    taskRowInstallAccessibility();
    setObjectName(QStringLiteral("taskRow"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    build();
    apply(nullptr);
}

TaskRow::~TaskRow() = default;

void TaskRow::build()
{
    _line = new QHBoxLayout(this);
    _line->setSpacing(kTaskRowGap);

    _checkbox = new TaskRowCheckMark(_kit->icons(), this);
    _line->addWidget(_checkbox);

    _expandSlot = taskRowBox(this, "taskRow.expandSlot");
    _line->addWidget(_expandSlot);

    _statusSlot = taskRowBox(this, "taskRow.statusSlot");
    _line->addWidget(_statusSlot);

    _priority = new TaskPriorityCell(_in.task->priority, this);
    _priority->setObjectName(QStringLiteral("taskRow.priority"));
    _priority->setIconPainter(_kit->icons());
    _line->addWidget(_priority);

    _titleBlock = new QWidget(this);
    _titleBlock->setObjectName(QStringLiteral("taskRow.titleBlock"));
    _titleBlock->setAttribute(Qt::WA_TransparentForMouseEvents);
    _titleLine = new QHBoxLayout(_titleBlock);
    _titleLine->setContentsMargins(0, 0, 0, 0);
    _titleLine->setSpacing(kTaskRowGap);
    _titleText = new TaskRowTitleText(_titleBlock);
    _titleLine->addWidget(_titleText, 1);
    _tracking = new TaskTrackingIndicator(_in.task->id, kTaskRowGap, 0, _titleBlock);
    _tracking->setObjectName(QStringLiteral("taskRow.timer"));
    _line->addWidget(_titleBlock, 1);

    _cycle = new CycleChip(this);
    _cycle->setObjectName(QStringLiteral("taskRow.cycle"));
    _line->addWidget(_cycle);

    _dueSlot = new TaskRowDueLabel(_kit->icons(), this);
    _line->addWidget(_dueSlot);

    _assigneeSlot = new QWidget(this);
    _assigneeSlot->setObjectName(QStringLiteral("taskRow.assigneeSlot"));
    auto* assigneeLine = new QHBoxLayout(_assigneeSlot);
    assigneeLine->setContentsMargins(0, 0, 0, 0);
    assigneeLine->addStretch(1);
    _assignees = new TaskAssigneeStack({}, _assigneeSlot);
    _assignees->setObjectName(QStringLiteral("taskRow.assignees"));
    assigneeLine->addWidget(_assignees, 0, Qt::AlignRight | Qt::AlignVCenter);
    _line->addWidget(_assigneeSlot);

    _restoreSlot = new QWidget(this);
    _restoreSlot->setObjectName(QStringLiteral("taskRow.restoreSlot"));
    _restoreSlot->setMinimumWidth(kRestoreSlotWidth);
    auto* restoreLine = new QHBoxLayout(_restoreSlot);
    restoreLine->setContentsMargins(0, 0, 0, 0);
    restoreLine->addStretch(1);
    _line->addWidget(_restoreSlot);

    auto* longPress = new CoarseLongPress(this);
    connect(longPress, &CoarseLongPress::longPressed, this, [this](QPointF global) {
        _lastPointerWasTouch = true;
        if (reactsToInput())
            Q_EMIT longPressRequested(global.toPoint());
    });
}

void TaskRow::setInputs(TaskRowInputs inputs)
{
    const TaskRowInputs before = std::exchange(_in, std::move(inputs));
    apply(&before);
}

void TaskRow::apply(const TaskRowInputs* before)
{
    const bool trashed = _in.isTrashed;
    _line->setContentsMargins(rowPaddingLeft(_in.depth), 4, 16, 4);

    static_cast<TaskRowCheckMark*>(_checkbox)->setChecked(_in.isSelected);
    _checkbox->setVisible(_in.showCheckbox && !trashed);

    // The slot stays so that titles of rows with and without children line up.
    if (_in.hasChildren && !_expand) {
        _expand = new TaskExpandButton(_in.isExpanded, _expandSlot);
        _expand->setObjectName(QStringLiteral("taskRow.expand"));
        _expandSlot->layout()->addWidget(_expand);
        connect(_expand, &TaskExpandButton::toggled, this, [this] {
            if (reactsToInput())
                Q_EMIT expandToggled();
        });
    }
    if (_expand) {
        _expand->setExpanded(_in.isExpanded);
        _expand->setVisible(_in.hasChildren);
    }

    const bool otherTask = !before || before->task->id != _in.task->id;
    if (otherTask && before) {
        // The timer mark follows one task id: a row given another task makes a new one.
        _titleLine->removeWidget(_tracking);
        delete _tracking;
        _tracking = new TaskTrackingIndicator(_in.task->id, kTaskRowGap, 0, _titleBlock);
        _tracking->setObjectName(QStringLiteral("taskRow.timer"));
    }
    if (!_status || otherTask) {
        delete _status;
        TaskStatusMenuConfig config;
        config.taskId = _in.task->id;
        config.status = _in.task->status;
        config.iconSize = 14;
        config.canChange = _in.canChangeStatus;
        _status = new TaskStatusMenu(std::move(config), _statusSlot);
        _status->setIconPainter(_kit->icons());
        _statusSlot->layout()->addWidget(_status);
        connect(_status, &TaskStatusMenu::statusChangeRequested, this, &TaskRow::statusChangeRequested);
    } else {
        _status->setStatus(_in.task->status);
        _status->setCanChange(_in.canChangeStatus);
    }
    _statusSlot->setVisible(!trashed);
    _priority->setPriority(_in.task->priority);
    _priority->setVisible(!trashed);

    applyTitleBlock();
    applyTrailing();
    applyLook();
    applyInteraction();
}

void TaskRow::applyTitleBlock()
{
    const TaskData& t = *_in.task;
    const AppTokens& tokens = currentTokens();
    static_cast<TaskRowTitleText*>(_titleText)->setContent(t.title, _kit->titleFont(), titleColor());
    setAccessibleName(t.title);

    // The block's items after the title, in their order; each made on first need.
    int at = 1;
    auto place = [&](QWidget* item, bool shown) {
        if (!item)
            return;
        if (shown) {
            if (_titleLine->indexOf(item) != at) {
                _titleLine->removeWidget(item);
                _titleLine->insertWidget(at, item);
            }
            ++at;
        }
        item->setVisible(shown);
    };

    const bool hasSource = t.source.has_value();
    const QString sourceKey = hasSource ? t.source->vendor + QChar(0) + t.source->reference.value_or(QString())
                                              + QChar(0) + t.source->url.value_or(QString())
                                        : QString();
    if (hasSource && (!_source || sourceKey != _sourceKey)) {
        delete _source;
        _source = new SourceLabel(t.source->vendor, t.source->reference.value_or(QString()),
                                  t.source->url.value_or(QString()), SourceLabelVariant::compact, {}, {}, false,
                                  _titleBlock);
        _source->setObjectName(QStringLiteral("taskRow.source"));
        _source->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    _sourceKey = sourceKey;
    place(_source, hasSource);
    // The timer mark brings its own leading gap and takes no room while not live.
    if (_titleLine->indexOf(_tracking) != at) {
        _titleLine->removeWidget(_tracking);
        _titleLine->insertWidget(at, _tracking);
    }
    ++at;
    _titleLine->setStretchFactor(_titleText, 1);

    if (_in.isMoving && !_moving) {
        _moving = new AppSpinner(AppSpinnerSize::xs, _titleBlock);
        _moving->setObjectName(QStringLiteral("taskRow.moving"));
        _moving->setColor(tokens.ink(InkStep::ink30));
    }
    place(_moving, _in.isMoving);

    const bool sample = _in.task.isSample();
    if (sample && !_sample) {
        _sample = new TaskSampleBadge(_titleBlock);
        _sample->setObjectName(QStringLiteral("taskRow.sample"));
    }
    place(_sample, sample);

    if (t.isBlocked && !_blocked) {
        _blocked = new TaskMetaLabel(kTaskRowBlockedGlyph, QStringLiteral("Blocked"), tokens.colors.destructive,
                                     _titleBlock);
        _blocked->setObjectName(QStringLiteral("taskRow.blocked"));
    }
    if (_blocked)
        _blocked->setContent(kTaskRowBlockedGlyph, QStringLiteral("Blocked"), tokens.colors.destructive);
    place(_blocked, t.isBlocked);

    const SubtaskProgress progress =
        _in.loadedSubtasks ? subtaskProgressOf(_in.task, *_in.loadedSubtasks) : subtaskProgressOf(_in.task);
    if (progress.total > 0 && !_subtasks) {
        _subtasks = new TaskSubtaskCount(progress.done, progress.total, _titleBlock);
        _subtasks->setObjectName(QStringLiteral("taskRow.subtasks"));
    }
    if (_subtasks && progress.total > 0)
        _subtasks->setCounts(progress.done, progress.total);
    place(_subtasks, progress.total > 0);

    const bool attached = !t.attachments.isEmpty();
    if (attached && !_attachments) {
        _attachments = new TaskRowGlyphMark(_kit->icons(), kTaskRowAttachmentGlyph, 12,
                                            QStringLiteral("Has attachments"), _titleBlock);
        _attachments->setObjectName(QStringLiteral("taskRow.attachments"));
    }
    place(_attachments, attached);

    if (_in.nodeStatus && !_node) {
        _node = new TaskNodeStatus({}, _titleBlock);
        _node->setObjectName(QStringLiteral("taskRow.nodeStatus"));
    }
    if (_node && _in.nodeStatus)
        _node->setInput(*_in.nodeStatus);
    place(_node, _in.nodeStatus.has_value());

    _titleBlock->setVisible(!_titleEditor);
}

void TaskRow::applyTrailing()
{
    const TaskData& t = *_in.task;
    const bool trashed = _in.isTrashed;
    const bool compact = isCompact();

    _cycle->setCycleLabel(t.cycleId ? _in.cycleLabel : std::nullopt);
    _cycle->setCyclesShown(_in.cyclesShown);
    _cycle->setMinimumWindowWidth(CycleChip::kTaskRowMinimumWindowWidth);
    _cycle->setWindowWidth(_in.windowWidth);
    _cycle->setVisible(!trashed && t.cycleId.has_value() && _cycle->isShown());

    auto* due = static_cast<TaskRowDueLabel*>(_dueSlot);
    due->setContent(dueText(), dueColor(), _kit->dueFont(), compact ? std::nullopt : std::optional<int>(kDueSlotWidth));
    _dueSlot->setVisible(!trashed && (!compact || t.dueDate.has_value()));

    _assignees->setAssignees(t.questTeam);
    _assigneeSlot->setMinimumWidth(compact ? 0 : kAssigneeSlotWidth);
    _assigneeSlot->setVisible(!compact || !t.questTeam.isEmpty());

    const bool showsMenu = !trashed && _in.menu.has_value();
    if (showsMenu && !_menuButton) {
        _menuButton = new TaskRowMenuButton(this);
        _line->insertWidget(_line->indexOf(_restoreSlot), _menuButton);
        connect(_menuButton, &TaskRowMenuButton::actionChosen, this, &TaskRow::menuActionChosen);
    }
    if (_menuButton) {
        if (showsMenu) {
            _menuButton->setTitle(t.title);
            _menuButton->setItems(*_in.menu);
        }
        _menuButton->setRowVisible(_hovered || _focused);
        _menuButton->setVisible(showsMenu);
    }

    _restoreSlot->setVisible(trashed && _restore);
}

void TaskRow::applyLook()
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
    update();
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

void TaskRow::setTitleEditor(QWidget* editor)
{
    if (editor == _titleEditor)
        return;
    if (_titleEditor) {
        _line->removeWidget(_titleEditor);
        _titleEditor->hide();
        _titleEditor->deleteLater();
    }
    _titleEditor = editor;
    if (editor) {
        editor->setParent(this);
        _line->insertWidget(_line->indexOf(_titleBlock), editor, 1);
        editor->show();
    }
    _titleBlock->setVisible(!editor);
}

void TaskRow::setRestoreControl(QWidget* restore)
{
    if (_restore)
        _restore->deleteLater();
    _restore = restore;
    if (restore) {
        restore->setParent(_restoreSlot);
        _restoreSlot->layout()->addWidget(restore);
    }
    _restoreSlot->setVisible(_in.isTrashed && _restore);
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
    return _focused && !_lastPointerWasTouch && !_in.isTrashed;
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

void TaskRow::paintEvent(QPaintEvent*)
{
    const QColor fill = backgroundColor();
    const bool ring = paintsFocusRing();
    if (fill.alpha() == 0 && !ring)
        return;
    QPainter painter(this);
    if (fill.alpha() > 0)
        painter.fillRect(rect(), fill);
    if (ring) {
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

void TaskRow::mousePressEvent(QMouseEvent* event)
{
    _lastPointerWasTouch = !isFinePointer(event);
    if (!reactsToInput() || _titleEditor) {
        event->ignore();
        return;
    }
    if (event->button() == Qt::RightButton) {
        Q_EMIT contextMenuRequested(event->globalPosition().toPoint());
        event->accept();
        return;
    }
    _pressedInside = event->button() == Qt::LeftButton;
    event->accept();
}

void TaskRow::mouseReleaseEvent(QMouseEvent* event)
{
    const bool wasPressed = std::exchange(_pressedInside, false);
    if (!reactsToInput() || _titleEditor) {
        event->ignore();
        return;
    }
    event->accept();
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
    return _keyHandler && _keyHandler(*event) == TaskRowKeyAnswer::handled;
}

void TaskRow::keyPressEvent(QKeyEvent* event)
{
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
        applyTitleBlock();
        applyTrailing();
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
