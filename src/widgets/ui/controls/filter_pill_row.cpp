#include "widgets/ui/controls/filter_pill_row.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/app_badge.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_tabs_accessible.h"
#include "widgets/ui/controls/pressable.h"

#include <QApplication>
#include <QEasingCurve>
#include <QEvent>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QScroller>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace tolvik {
namespace filter_pill_row_detail {

constexpr char32_t kChevronLeft = 0xE06E;
constexpr char32_t kChevronRight = 0xE06F;
constexpr int kEdgeButtonInset = 4;
constexpr int kCellVerticalSpace = 8;

} // namespace filter_pill_row_detail

FilterPillEdgeControl::FilterPillEdgeControl(bool leading, QWidget* parent)
    : QWidget(parent)
    , _leading(leading)
    , _button(new AppIconButton(leading ? filter_pill_row_detail::kChevronLeft : filter_pill_row_detail::kChevronRight,
                                leading ? QStringLiteral("Scroll filters left") : QStringLiteral("Scroll filters right"),
                                this))
{
    setObjectName(leading ? QStringLiteral("filter-pill-row-leading") : QStringLiteral("filter-pill-row-trailing"));
    _button->setBoxSize(24);
    _button->setIconSize(12);
    _button->setIdleInk(60);
    _button->setHoverInk(90);
    _button->setShowTooltip(false);
    _button->setAdaptive(false);
    _button->setTouchTarget(false);
}

void FilterPillEdgeControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The column's own ground, solid at the outer edge, fading out toward the pills.
    const QColor surface = currentTokens().colors.systemBackground;
    QColor clear = surface;
    clear.setAlphaF(0);
    QLinearGradient gradient(_leading ? QPointF(0, 0) : QPointF(width(), 0),
                             _leading ? QPointF(width(), 0) : QPointF(0, 0));
    gradient.setColorAt(0, surface);
    gradient.setColorAt(0.45, surface);
    gradient.setColorAt(1, clear);
    painter.fillRect(rect(), gradient);
}

void FilterPillEdgeControl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QSize size = _button->sizeHint();
    const int x = _leading ? filter_pill_row_detail::kEdgeButtonInset
                           : width() - filter_pill_row_detail::kEdgeButtonInset - size.width();
    _button->setGeometry(QRect(QPoint(x, (height() - size.height()) / 2), size));
}

void FilterPillEdgeControl::mousePressEvent(QMouseEvent* event)
{
    // Taken here so the release comes back; the chevron's own presses never reach the fade.
    event->setAccepted(event->button() == Qt::LeftButton && bool(_passThrough));
}

void FilterPillEdgeControl::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !_passThrough || !rect().contains(event->position().toPoint())) {
        event->ignore();
        return;
    }
    event->accept();
    _passThrough(event->globalPosition().toPoint());
}

FilterPillRow::FilterPillRow(QWidget* parent)
    : QWidget(parent)
    , _scroll(new QScrollArea(this))
    , _leading(new FilterPillEdgeControl(true, this))
    , _trailing(new FilterPillEdgeControl(false, this))
    , _glide([this] { glideStep(); })
{
    setObjectName(QStringLiteral("filter-pill-row"));
    _scroll->setFrameShape(QFrame::NoFrame);
    // The pills are the stops: the strip itself takes no focus and shows no ring.
    _scroll->setFocusPolicy(Qt::NoFocus);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setWidgetResizable(true);
    // The row lies on whatever surface holds it.
    QPalette clear = _scroll->palette();
    clear.setColor(QPalette::Window, Qt::transparent);
    clear.setColor(QPalette::Base, Qt::transparent);
    _scroll->setPalette(clear);
    _scroll->setAutoFillBackground(false);
    _scroll->viewport()->setAutoFillBackground(false);
    _scroll->viewport()->installEventFilter(this);
    // Touch and pen drag the row; a mouse does not (it has the edge controls).
    QScroller::grabGesture(_scroll->viewport(), QScroller::TouchGesture);

    QScrollBar* bar = _scroll->horizontalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this] { measure(); });
    connect(bar, &QScrollBar::rangeChanged, this, [this] { measure(); });

    connect(_leading->button(), &AppInteraction::tapped, this, [this] { page(-1); });
    connect(_trailing->button(), &AppInteraction::tapped, this, [this] { page(1); });
    // The fades lie over the clipped pills at the ends, which stay pickable through them.
    _leading->setPassThrough([this](QPoint global) { selectAt(global); });
    _trailing->setPassThrough([this](QPoint global) { selectAt(global); });
    _leading->hide();
    _trailing->hide();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    rebuild();
}

FilterPillRow::~FilterPillRow() = default;

void FilterPillRow::setPills(QList<FilterPill> pills)
{
    _pills = std::move(pills);
    rebuild();
}

void FilterPillRow::setValue(const QVariant& value)
{
    if (value == _value)
        return;
    _value = value;
    for (auto it = _cells.cbegin(); it != _cells.cend(); ++it) {
        if (!it.value())
            continue;
        const bool selected = it.key() < _pills.size() && _pills[it.key()].value == _value;
        setAccessibleSelected(it.value(), selected);
        if (auto* badge = it.value()->findChild<AppBadge*>())
            badge->setSelected(selected);
    }
    scheduleAfterLayout(true);
}

void FilterPillRow::setSemanticLabel(const QString& label)
{
    setAccessibleName(label);
}

void FilterPillRow::setHorizontalPadding(int padding)
{
    _horizontalPadding = padding;
    if (_content)
        _content->layout()->setContentsMargins(padding, 0, padding, 0);
}

void FilterPillRow::setAnimationsEnabled(std::optional<bool> enabled)
{
    _animationsEnabled = enabled;
}

bool FilterPillRow::animationsEnabled() const
{
    return _animationsEnabled.value_or(QApplication::isEffectEnabled(Qt::UI_General));
}

int FilterPillRow::offset() const
{
    return _scroll->horizontalScrollBar()->value();
}

int FilterPillRow::minOffset() const
{
    return _scroll->horizontalScrollBar()->minimum();
}

int FilterPillRow::maxOffset() const
{
    return _scroll->horizontalScrollBar()->maximum();
}

int FilterPillRow::viewportWidth() const
{
    return _scroll->viewport()->width();
}

int FilterPillRow::selectedIndex() const
{
    for (int i = 0; i < _pills.size(); ++i)
        if (_pills[i].value == _value)
            return i;
    return -1;
}

QWidget* FilterPillRow::pillCell(int index) const
{
    return _cells.value(index).data();
}

void FilterPillRow::rebuild()
{
    namespace fd = filter_pill_row_detail;
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("filter-pill-row-content"));
    content->setAutoFillBackground(false);
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(_horizontalPadding, 0, _horizontalPadding, 0);
    row->setSpacing(kPillGap);
    row->setSizeConstraint(QLayout::SetMinimumSize);

    for (int i = 0; i < _pills.size(); ++i) {
        FilterPill& pill = _pills[i];
        const QVariant value = pill.value;
        AppBadgeConfig config;
        config.label = pill.label;
        config.icon = pill.icon;
        config.variant = AppBadgeVariant::filter;
        config.size = AppBadgeSize::md;
        config.selected = value == _value;
        config.trailing = std::exchange(pill.trailing, nullptr);
        config.count = pill.count;
        config.iconGap = 8;
        config.padding = QMargins(12, 6, 12, 6);
        config.pressable = true;
        auto* badge = new AppBadge(std::move(config));
        connect(badge, &AppInteraction::tapped, this, [this, value] { select(value); });

        // The cell takes taps in the space around the badge too.
        auto* inner = new QWidget;
        auto* column = new QVBoxLayout(inner);
        column->setContentsMargins(0, fd::kCellVerticalSpace, 0, fd::kCellVerticalSpace);
        column->addWidget(badge);
        auto* cell = new Pressable;
        cell->setObjectName(QStringLiteral("filter-pill-%1").arg(i));
        cell->setContent(inner);
        connect(cell, &AppInteraction::tapped, this, [this, value] { select(value); });
        cell->setTouchTarget(false);
        cell->setFocusPolicy(Qt::NoFocus); // the badge takes keyboard focus
        if (!pill.tooltip.isEmpty())
            cell->setToolTip(pill.tooltip);
        cell->setAccessibleName(pill.semanticLabel.isEmpty() ? pill.label : pill.semanticLabel);
        setAccessibleSelected(cell, value == _value);
        row->addWidget(cell);
        _cells[i] = cell;
    }
    row->addStretch(1);

    _content = content;
    _scroll->setWidget(content); // deletes the previous content
    setMinimumHeight(0);
    updateGeometry();
    scheduleAfterLayout(true);
}

void FilterPillRow::select(const QVariant& value)
{
    Q_EMIT valueChosen(value);
}

void FilterPillRow::selectAt(QPoint global)
{
    for (auto it = _cells.cbegin(); it != _cells.cend(); ++it) {
        QWidget* cell = it.value();
        if (!cell || !cell->isVisible() || it.key() >= _pills.size())
            continue;
        if (!cell->rect().contains(cell->mapFromGlobal(global)))
            continue;
        select(_pills[it.key()].value);
        return;
    }
}

void FilterPillRow::scheduleAfterLayout(bool reveal)
{
    // After the next frame's layout, when the boxes and extents are known.
    QTimer::singleShot(0, this, [this, reveal] {
        measure();
        if (reveal)
            revealSelected();
    });
}

void FilterPillRow::measure()
{
    if (!isVisible())
        return;
    QScrollBar* bar = _scroll->horizontalScrollBar();
    const bool back = bar->value() > bar->minimum() + 1;
    const bool forward = bar->value() < bar->maximum() - 1;
    if (back == _canScrollBack && forward == _canScrollForward)
        return;
    _canScrollBack = back;
    _canScrollForward = forward;
    _leading->setVisible(back);
    _trailing->setVisible(forward);
    if (back)
        _leading->raise();
    if (forward)
        _trailing->raise();
}

void FilterPillRow::page(int direction)
{
    glideTo(offset() + direction * 0.8 * viewportWidth());
}

void FilterPillRow::glideTo(double target)
{
    const double clamped = std::clamp(target, double(minOffset()), double(maxOffset()));
    if (!animationsEnabled()) {
        _glide.jumpTo(1);
        _glideTarget = clamped;
        _scroll->horizontalScrollBar()->setValue(int(std::lround(clamped)));
        return;
    }
    _glideFrom = offset();
    _glideTarget = clamped;
    _glide.jumpTo(0);
    _glide.animateTo(1, kGlideMs);
}

void FilterPillRow::glideStep()
{
    static const QEasingCurve curve(QEasingCurve::OutCubic);
    const double t = curve.valueForProgress(_glide.value());
    const double x = _glideFrom + (_glideTarget - _glideFrom) * t;
    _scroll->horizontalScrollBar()->setValue(int(std::lround(x)));
}

void FilterPillRow::revealSelected()
{
    if (!isVisible())
        return;
    const int index = selectedIndex();
    if (index < 0)
        return;
    QWidget* cell = pillCell(index);
    if (!cell || !cell->isVisible() || cell->width() <= 0 || width() <= 0)
        return;
    const double x = cell->mapTo(this, QPoint(0, 0)).x();
    const double w = cell->width();
    const double rowWidth = width();
    const double margin = std::min(rowWidth / 4, double(FilterPillEdgeControl::kWidth));
    if (x < margin)
        glideTo(offset() - (margin - x));
    else if (x + w > rowWidth - margin)
        glideTo(offset() + (x + w) - (rowWidth - margin));
}

void FilterPillRow::placeEdgeControls()
{
    _scroll->setGeometry(rect());
    _leading->setGeometry(0, 0, FilterPillEdgeControl::kWidth, height());
    _trailing->setGeometry(width() - FilterPillEdgeControl::kWidth, 0, FilterPillEdgeControl::kWidth, height());
}

QSize FilterPillRow::sizeHint() const
{
    const QSize content = _content ? _content->sizeHint() : QSize();
    return {content.width(), content.height()};
}

QSize FilterPillRow::minimumSizeHint() const
{
    return {0, sizeHint().height()};
}

void FilterPillRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeEdgeControls();
    measure();
}

void FilterPillRow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    placeEdgeControls();
    scheduleAfterLayout(true);
}

bool FilterPillRow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _scroll->viewport() && event->type() == QEvent::Resize)
        QTimer::singleShot(0, this, [this] { measure(); });
    return QWidget::eventFilter(watched, event);
}

} // namespace tolvik
