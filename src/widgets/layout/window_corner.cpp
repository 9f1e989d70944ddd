#include "widgets/layout/window_corner.h"

#include "widgets/layout/window_column.h"
#include "widgets/layout/window_manager.h"

#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QTimer>

namespace tolvik {

WindowCornerWidth& WindowCornerWidth::instance()
{
    static WindowCornerWidth* corner = new WindowCornerWidth();
    return *corner;
}

void WindowCornerWidth::setValue(double value)
{
    if (value == _value)
        return;
    _value = value;
    Q_EMIT changed(value);
}

void WindowCornerWidth::resetForTesting()
{
    setValue(0);
}

void trackWindowCorner(WindowManager& manager)
{
    WindowCornerWidth& corner = WindowCornerWidth::instance();
    corner.setValue(kWindowCornerWidth);
    QObject::connect(&manager, &WindowManager::fullScreenChanged, &corner,
                     [](bool full) { WindowCornerWidth::instance().setValue(full ? 0 : kWindowCornerWidth); });
    if (manager.isFullScreen())
        corner.setValue(0);
}

WindowCornerClearance::WindowCornerClearance(QWidget* row, double columnInset, QWidget* parent)
    : QWidget(parent), _row(row), _columnInset(columnInset)
{
    setObjectName(QStringLiteral("windowCornerClearance"));
    if (_row) {
        _row->setParent(this);
        _row->setGraphicsEffect(new QGraphicsOpacityEffect(_row));
    }
    connect(&WindowCornerWidth::instance(), &WindowCornerWidth::changed, this, [this] {
        if (!_measured)
            estimate();
        apply(_state); // visibility follows the corner at once
        scheduleMeasure();
    });
    apply(_state);
    estimate(); // a row created inside a window column is placed before its first layout
}

WindowCornerClearance::~WindowCornerClearance() = default;

QSize WindowCornerClearance::sizeHint() const
{
    if (!_row)
        return {0, 0};
    const QSize hint = _row->sizeHint();
    return {hint.width() + qRound(_state.clearance), hint.height()};
}

QSize WindowCornerClearance::minimumSizeHint() const
{
    if (!_row)
        return {0, 0};
    const QSize hint = _row->minimumSizeHint();
    return {qMax(0, hint.width()) + qRound(_state.clearance), qMax(0, hint.height())};
}

void WindowCornerClearance::estimate()
{
    const std::optional<double> left = WindowColumn::leftOf(this);
    if (!left || _measured)
        return;
    _measured = true;
    apply(estimateCornerClearance(*left, _columnInset, WindowCornerWidth::instance().value()));
}

void WindowCornerClearance::measure()
{
    _measurePending = false;
    if (!isVisible() && !testAttribute(Qt::WA_WState_Created)) {
        estimate();
        return;
    }
    const QPointF topLeft = mapTo(window(), QPointF(0, 0));
    const CornerClearance next =
        measureCornerClearance(topLeft.x(), topLeft.y(), WindowCornerWidth::instance().value());
    if (_measured && next == _state)
        return;
    _measured = true;
    apply(next);
}

void WindowCornerClearance::apply(CornerClearance next)
{
    const bool changedIndent = next.clearance != _state.clearance;
    _state = next;
    if (_row) {
        const bool shown = _measured || WindowCornerWidth::instance().value() == 0;
        if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(_row->graphicsEffect()))
            effect->setOpacity(shown ? 1.0 : 0.0);
    }
    placeRow();
    if (changedIndent)
        updateGeometry();
}

void WindowCornerClearance::placeRow()
{
    if (!_row)
        return;
    const int indent = qRound(_state.clearance);
    _row->setGeometry(indent, 0, qMax(0, width() - indent), height());
}

void WindowCornerClearance::scheduleMeasure()
{
    if (_measurePending)
        return;
    _measurePending = true;
    QTimer::singleShot(0, this, [this] { measure(); });
}

void WindowCornerClearance::watchAncestors()
{
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        w->removeEventFilter(this);
        w->installEventFilter(this);
        if (w->isWindow())
            break;
    }
}

bool WindowCornerClearance::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ParentChange:
        watchAncestors();
        estimate();
        break;
    case QEvent::Show:
        watchAncestors();
        estimate();
        scheduleMeasure();
        break;
    case QEvent::Move:
        scheduleMeasure();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

bool WindowCornerClearance::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)
        scheduleMeasure();
    return QWidget::eventFilter(watched, event);
}

void WindowCornerClearance::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeRow();
    scheduleMeasure();
}

void WindowCornerClearance::mousePressEvent(QMouseEvent* event)
{
    if (_state.atWindowTop && event->button() == Qt::LeftButton) {
        if (WindowManager* manager = WindowManager::forWidget(this)) {
            manager->startDrag();
            event->accept();
            return;
        }
    }
    QWidget::mousePressEvent(event);
}

void WindowCornerClearance::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (_state.atWindowTop && event->button() == Qt::LeftButton) {
        if (WindowManager* manager = WindowManager::forWidget(this)) {
            manager->toggleMaximized();
            event->accept();
            return;
        }
    }
    QWidget::mouseDoubleClickEvent(event);
}

} // namespace tolvik
