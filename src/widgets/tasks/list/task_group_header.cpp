#include "widgets/tasks/list/task_group_header.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/tasks/row/task_badge_accessible.h"
#include "widgets/tasks/row/task_badge_paint.h"
#include "widgets/tasks/row/task_colors.h"
#include "widgets/tasks/row/task_drag.h"
#include "widgets/ui/controls/app_foundations.h"
#include "widgets/ui/controls/pressable.h"

#include <QDragEnterEvent>
#include <QEvent>
#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>

#include <algorithm>

namespace tolvik {

namespace {

constexpr int kGroupHeaderDot = 8;
constexpr int kGroupHeaderGap = 6;
constexpr double kGroupHeaderChevronSize = 12;
constexpr char32_t kGroupHeaderChevronDown = 0xE06D;
constexpr char32_t kGroupHeaderChevronRight = 0xE06F;

// Dot, upper-case title cut with an ellipsis, 6 points, count.
class TaskGroupHeaderContent final : public QWidget
{
public:
    TaskGroupHeaderContent(std::optional<QColor> dot, const QString& title, qsizetype count, QWidget* parent)
        : QWidget(parent),
          _dot(dot),
          _title(title.toUpper()),
          _count(QString::number(count)),
          _titleFont(taskBadgeTextFont(AppleTypography::semibold(), 12, 0.6)),
          _countFont(taskBadgeTextFont(AppleTypography::regular(), 12))
    {
        setObjectName(QStringLiteral("taskGroupHeaderContent"));
        setAccessibleName(title);
        _titleWidth = QFontMetrics(_titleFont).horizontalAdvance(_title);
        _countWidth = QFontMetrics(_countFont).horizontalAdvance(_count);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override { return {leading() + _titleWidth + kGroupHeaderGap + _countWidth + 1, lineHeight()}; }
    QSize minimumSizeHint() const override { return {leading() + kGroupHeaderGap + _countWidth + 1, lineHeight()}; }
    QString shownTitle() const { return _title; }

protected:
    void changeEvent(QEvent* event) override
    {
        QWidget::changeEvent(event);
        if (isTaskBadgeThemeEvent(event))
            update();
    }

    void paintEvent(QPaintEvent*) override
    {
        const AppTokens& tokens = currentTokens();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        double x = 0;
        if (_dot) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(*_dot);
            painter.drawEllipse(QRectF(0, (height() - kGroupHeaderDot) / 2.0, kGroupHeaderDot, kGroupHeaderDot));
            x = kGroupHeaderDot + kGroupHeaderGap;
        }
        const int room = std::max(0, width() - static_cast<int>(x) - kGroupHeaderGap - _countWidth - 1);
        painter.setFont(_titleFont);
        painter.setPen(tokens.ink(InkStep::ink30));
        const QFontMetrics metrics(_titleFont);
        const QString shown = _titleWidth <= room ? _title : metrics.elidedText(_title, Qt::ElideRight, room);
        const int titleWidth = std::min(_titleWidth, room);
        painter.drawText(QRectF(x, 0, titleWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
        x += titleWidth + kGroupHeaderGap;
        painter.setFont(_countFont);
        painter.setPen(tokens.ink(InkStep::ink25));
        painter.drawText(QRectF(x, 0, _countWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, _count);
    }

private:
    int leading() const { return _dot ? kGroupHeaderDot + kGroupHeaderGap : 0; }
    int lineHeight() const { return std::max(QFontMetrics(_titleFont).height(), QFontMetrics(_countFont).height()); }

    std::optional<QColor> _dot;
    QString _title;
    QString _count;
    QFont _titleFont;
    QFont _countFont;
    int _titleWidth = 0;
    int _countWidth = 0;
};

// The 12-point chevron in ink 30: down while open, right while collapsed.
class TaskGroupHeaderChevron final : public QWidget
{
public:
    explicit TaskGroupHeaderChevron(QWidget* parent) : QWidget(parent), _font(taskBadgeIconFont(kGroupHeaderChevronSize))
    {
        setObjectName(QStringLiteral("taskGroupHeaderChevron"));
        setFixedSize(static_cast<int>(kGroupHeaderChevronSize), static_cast<int>(kGroupHeaderChevronSize));
        setCollapsed(false);
    }

    void setCollapsed(bool collapsed)
    {
        _glyph = taskBadgeGlyphText(collapsed ? kGroupHeaderChevronRight : kGroupHeaderChevronDown);
        update();
    }

protected:
    void changeEvent(QEvent* event) override
    {
        QWidget::changeEvent(event);
        if (isTaskBadgeThemeEvent(event))
            update();
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        paintTaskBadgeGlyph(painter, QRectF(rect()), _font, _glyph, currentTokens().ink(InkStep::ink30));
    }

private:
    QFont _font;
    QString _glyph;
};

} // namespace

TaskGroupHeader::TaskGroupHeader(const TaskGroup& group, TaskGroupHeaderOptions options, QWidget* parent)
    : QWidget(parent),
      _key(group.key),
      _title(group.title),
      _count(group.tasks.size()),
      _meta(group.meta),
      _options(options)
{
    setObjectName(QStringLiteral("taskGroupHeader"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A plain label takes no drops and reacts to nothing.
    setAcceptDrops(_options.toggleable);
    build();
}

TaskGroupHeader::~TaskGroupHeader() = default;

std::optional<QColor> TaskGroupHeader::dotColorOf(const TaskGroupMeta& meta)
{
    if (meta.status)
        return taskStatusColor(*meta.status);
    if (meta.priority)
        return taskPriorityColor(*meta.priority);
    return std::nullopt;
}

void TaskGroupHeader::build()
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    _content = new TaskGroupHeaderContent(dotColor(), _title, _count, this);
    if (!_options.toggleable) {
        setAccessibleName(_title);
        markTaskHeading(this);
        row->setContentsMargins(8, 4, 8, 4);
        row->addWidget(_content);
        refreshHeights();
        return;
    }

    _body = new QWidget(this);
    _body->setObjectName(QStringLiteral("taskGroupHeaderBody"));
    _body->installEventFilter(this);
    auto* bodyRow = new QHBoxLayout(_body);
    bodyRow->setContentsMargins(0, 0, 0, 0);
    bodyRow->setSpacing(0);
    row->addWidget(_body, 1);

    _chevron = new TaskGroupHeaderChevron(nullptr);
    _chevronBox = new QWidget;
    _chevronBox->setObjectName(QStringLiteral("taskGroupHeaderChevronBox"));
    auto* chevronRow = new QHBoxLayout(_chevronBox);
    chevronRow->setContentsMargins(0, 0, 0, 0);
    chevronRow->setSpacing(0);
    chevronRow->addWidget(_chevron, 0, Qt::AlignCenter);

    _toggle = new Pressable(_body);
    _toggle->setObjectName(QStringLiteral("taskGroupHeaderToggle"));
    connect(_toggle, &AppInteraction::tapped, this, &TaskGroupHeader::toggleRequested);
    connect(_toggle, &AppInteraction::stateChanged, this, qOverload<>(&QWidget::update));
    // The header's content draws no focus of its own: the kit's ring goes round the whole toggle.
    _toggle->setPaint([toggle = _toggle](QPainter& painter, const QRectF& box, const AppInteractionState&) {
        const AppTokens& tokens = currentTokens();
        paintFocusRing(painter, box, tokens.radii.medium, tokens, toggle->focusProgress());
    });

    if (!_options.openable) {
        auto* inner = new QWidget;
        auto* innerRow = new QHBoxLayout(inner);
        innerRow->setContentsMargins(8, 4, 8, 4);
        innerRow->setSpacing(kGroupHeaderGap);
        innerRow->addWidget(_chevronBox);
        innerRow->addWidget(_content, 1);
        _toggle->setContent(inner);
        _toggle->setFillWidth(true);
        bodyRow->addWidget(_toggle, 1);
    } else {
        auto* chevronOuter = new QWidget;
        auto* outerRow = new QHBoxLayout(chevronOuter);
        outerRow->setContentsMargins(8, 0, kGroupHeaderGap, 0);
        outerRow->setSpacing(0);
        outerRow->addWidget(_chevronBox);
        _toggle->setContent(chevronOuter);
        bodyRow->addWidget(_toggle);

        _open = new Pressable(_body);
        _open->setObjectName(QStringLiteral("taskGroupHeaderOpen"));
        _open->setAccessibleName(_title);
        auto* inner = new QWidget;
        auto* innerRow = new QHBoxLayout(inner);
        innerRow->setContentsMargins(0, 4, 8, 4);
        innerRow->setSpacing(0);
        innerRow->addWidget(_content, 1);
        _open->setContent(inner);
        _open->setFillWidth(true);
        connect(_open, &AppInteraction::tapped, this, &TaskGroupHeader::openRequested);
        connect(_open, &AppInteraction::stateChanged, this, qOverload<>(&QWidget::update));
        bodyRow->addWidget(_open, 1);
    }
    refreshChevron();
    refreshHeights();
}

void TaskGroupHeader::setCollapsed(bool collapsed)
{
    if (_collapsed == collapsed)
        return;
    _collapsed = collapsed;
    refreshChevron();
}

void TaskGroupHeader::refreshChevron()
{
    if (!_toggle)
        return;
    static_cast<TaskGroupHeaderChevron*>(_chevron)->setCollapsed(_collapsed);
    markTaskExpandable(_toggle, !_collapsed);
    if (_options.openable)
        _toggle->setAccessibleName((_collapsed ? QStringLiteral("Expand ") : QStringLiteral("Collapse ")) + _title);
    else
        _toggle->setAccessibleName(_title);
}

void TaskGroupHeader::setDropTarget(bool dropTarget)
{
    if (_dropTarget == dropTarget)
        return;
    _dropTarget = dropTarget;
    update();
}

void TaskGroupHeader::setBlocked(bool blocked)
{
    if (_blocked == blocked)
        return;
    _blocked = blocked;
    refreshOpacity();
}

double TaskGroupHeader::drawnOpacity() const
{
    return _options.toggleable && _blocked ? kBlockedOpacity : 1.0;
}

void TaskGroupHeader::refreshOpacity()
{
    const double opacity = drawnOpacity();
    if (opacity >= 1.0) {
        if (_dim) {
            setGraphicsEffect(nullptr); // deletes the effect
            _dim = nullptr;
        }
        return;
    }
    if (!_dim) {
        _dim = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(_dim);
    }
    _dim->setOpacity(opacity);
}

void TaskGroupHeader::setWillAccept(std::function<bool()> willAccept)
{
    _willAccept = std::move(willAccept);
}

void TaskGroupHeader::setTrailing(QWidget* trailing)
{
    if (_trailing == trailing)
        return;
    delete _trailing;
    _trailing = trailing;
    auto* row = static_cast<QHBoxLayout*>(layout());
    if (!_trailing) {
        if (_options.toggleable)
            row->setContentsMargins(0, 0, 0, 0);
        return;
    }
    _trailing->setParent(this);
    if (_options.rowHeight)
        _trailing->setFixedHeight(*_options.rowHeight);
    row->addWidget(_trailing, 0, Qt::AlignVCenter);
    if (_options.toggleable)
        row->setContentsMargins(0, 0, 4, 0);
    else
        row->setContentsMargins(8, 4, 4, 4);
    _trailing->show();
}

bool TaskGroupHeader::touchMode() const
{
    if (!_options.toggleable)
        return false;
    // A scope (the tracker's windows) decides before the window's width.
    if (const std::optional<bool> scoped = TouchLayoutScope::of(this))
        return *scoped;
    return !isDesktopWidth(this);
}

std::optional<int> TaskGroupHeader::minimumHeaderHeight() const
{
    if (_options.rowHeight)
        return _options.rowHeight;
    if (touchMode())
        return kTouchMinHeight;
    return std::nullopt;
}

void TaskGroupHeader::refreshHeights()
{
    _lastTouch = touchMode();
    const int minHeight = minimumHeaderHeight().value_or(0);
    setMinimumHeight(minHeight);
    if (_body)
        _body->setMinimumHeight(minHeight);
    if (_toggle)
        _toggle->setMinimumHeight(minHeight);
    if (_open)
        _open->setMinimumHeight(minHeight);
    if (_chevronBox) {
        // The chevron area grows to a finger's width on narrow windows.
        const int chevronWidth = _lastTouch ? kTouchMinHeight : static_cast<int>(kGroupHeaderChevronSize);
        if (_options.openable)
            _chevronBox->setMinimumWidth(std::max(0, chevronWidth - 8 - kGroupHeaderGap));
        else
            _chevronBox->setMinimumWidth(chevronWidth);
    }
    updateGeometry();
}

bool TaskGroupHeader::isHighlighted() const
{
    if (!_options.toggleable)
        return false;
    const bool pressed = (_toggle && _toggle->state().pressed) || (_open && _open->state().pressed);
    return _dropTarget || _hovered || pressed;
}

void TaskGroupHeader::paintEvent(QPaintEvent*)
{
    if (!_body || !isHighlighted())
        return;
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(_body->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = AppRadii(tokens).base();
    painter.setBrush(tokens.ink(InkStep::ink05));
    if (_dropTarget)
        painter.setPen(QPen(withOpacity(tokens.color(ColorRole::Accent), 0.4), 1));
    else
        painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(box, radius, radius);
}

void TaskGroupHeader::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (isTaskBadgeThemeEvent(event))
        update();
}

void TaskGroupHeader::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    watchWindow();
    if (_lastTouch != touchMode())
        refreshHeights();
}

void TaskGroupHeader::watchWindow()
{
    followWindowEvents(this, _watchedWindow);
}

bool TaskGroupHeader::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _body) {
        // The body only tracks the pointer for its fill.
        if (event->type() == QEvent::Enter) {
            _hovered = true;
            update();
        } else if (event->type() == QEvent::Leave) {
            _hovered = false;
            update();
        }
    } else if (watched == _watchedWindow && event->type() == QEvent::Resize) {
        if (_lastTouch != touchMode())
            refreshHeights();
    }
    return QWidget::eventFilter(watched, event);
}

void TaskGroupHeader::dragEnterEvent(QDragEnterEvent* event)
{
    _dragAccepted = false;
    if (!_options.toggleable || !draggedTaskId(event->mimeData())) {
        event->ignore();
        return;
    }
    // No handler counts as no.
    if (!_willAccept || !_willAccept()) {
        event->ignore();
        return;
    }
    _dragAccepted = true;
    event->acceptProposedAction();
    Q_EMIT dragEntered();
}

void TaskGroupHeader::dragMoveEvent(QDragMoveEvent* event)
{
    if (_dragAccepted)
        event->acceptProposedAction();
    else
        event->ignore();
}

void TaskGroupHeader::dragLeaveEvent(QDragLeaveEvent* event)
{
    QWidget::dragLeaveEvent(event);
    if (!_dragAccepted)
        return;
    _dragAccepted = false;
    Q_EMIT dragLeft();
}

void TaskGroupHeader::dropEvent(QDropEvent* event)
{
    const std::optional<QString> taskId = draggedTaskId(event->mimeData());
    if (!_dragAccepted || !taskId) {
        event->ignore();
        return;
    }
    _dragAccepted = false;
    event->acceptProposedAction();
    Q_EMIT taskDropped(*taskId);
}

} // namespace tolvik
