#include "widgets/display/zoomable_image.h"

#include "widgets/panels/swipe_down_to_dismiss.h"

#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace tolvik {

// Paints the image centred at the current scale and pan; takes drags only
// while zoomed, so an unzoomed drag reaches the swipe around it.
class ZoomableImageView : public QWidget
{
public:
    explicit ZoomableImageView(ZoomableDismissibleImage* owner) : _owner(owner)
    {
        setObjectName(QStringLiteral("zoomableImageView"));
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (_owner->_image.isNull())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QSizeF fitted = QSizeF(_owner->_image.size()).scaled(size(), Qt::KeepAspectRatio) * _owner->_scale;
        const QPointF centre = QRectF(rect()).center() + _owner->_pan;
        painter.drawImage(QRectF(centre.x() - fitted.width() / 2, centre.y() - fitted.height() / 2, fitted.width(),
                                 fitted.height()),
                          _owner->_image);
    }

    void wheelEvent(QWheelEvent* event) override
    {
        if (!(event->modifiers() & Qt::ControlModifier)) {
            event->ignore();
            return;
        }
        _owner->setScale(_owner->_scale * std::pow(1.0015, event->angleDelta().y()));
        event->accept();
    }

    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::NativeGesture) {
            auto* gesture = static_cast<QNativeGestureEvent*>(event);
            if (gesture->gestureType() == Qt::ZoomNativeGesture) {
                _owner->setScale(_owner->_scale * (1.0 + gesture->value()));
                return true;
            }
        }
        return QWidget::event(event);
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        if (!_owner->_zoomed) {
            event->ignore();
            return;
        }
        _last = event->position();
        event->accept();
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!_owner->_zoomed) {
            event->ignore();
            return;
        }
        _owner->panBy(event->position() - _last);
        _last = event->position();
    }

private:
    ZoomableDismissibleImage* _owner;
    QPointF _last;
};

ZoomableDismissibleImage::ZoomableDismissibleImage(const QImage& image, std::function<void()> onDismiss,
                                                   double minScale, double maxScale, bool dismissible, QWidget* parent)
    : QWidget(parent), _image(image), _minScale(minScale), _maxScale(maxScale), _dismissible(dismissible)
{
    setObjectName(QStringLiteral("zoomableImage"));
    _view = new ZoomableImageView(this);
    _swipe = new SwipeDownToDismiss(_view, _dismissible, std::move(onDismiss));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_swipe);
}

void ZoomableDismissibleImage::setScale(double scale)
{
    _scale = std::clamp(scale, _minScale, _maxScale);
    if (_scale <= 1.0)
        _pan = {};
    updateZoomed();
    _view->update();
}

void ZoomableDismissibleImage::panBy(QPointF delta)
{
    if (!_zoomed)
        return;
    _pan += delta;
    _view->update();
}

void ZoomableDismissibleImage::updateZoomed()
{
    const bool zoomed = _scale > kZoomedAbove;
    if (zoomed == _zoomed)
        return;
    _zoomed = zoomed;
    _swipe->setSwipeEnabled(_dismissible && !_zoomed);
    Q_EMIT zoomedChanged(_zoomed);
}

} // namespace tolvik
