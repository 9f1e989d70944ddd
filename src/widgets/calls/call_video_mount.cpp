#include "widgets/calls/call_video_mount.h"

#include "core/calls/call_tile_inputs.h"
#include "core/calls/call_video_source.h"
#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace tolvik {

// The surface of one generation: paints the mount's source.
class CallVideoSurface final : public QWidget
{
public:
    explicit CallVideoSurface(CallVideoMount* mount) : QWidget(mount), _mount(mount)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const AppTokens& tokens = currentTokens();
        const QRectF box = rect();
        const double radius = tokens.radii.large;
        const CallVideoSource* source = _mount->source();
        // A camera fills the card to its edges: only the corners show what lies under it.
        const bool covered = source && source->hasFrame() && !source->screen() && !source->frame().hasAlphaChannel();
        // The card's own corners: whatever lies outside them is the page behind.
        if (covered) {
            const QColor behind = tokens.color(ColorRole::Background);
            const QSizeF corner(std::min(radius, box.width() / 2), std::min(radius, box.height() / 2));
            painter.fillRect(QRectF(box.topLeft(), corner), behind);
            painter.fillRect(QRectF(QPointF(box.right() - corner.width(), box.top()), corner), behind);
            painter.fillRect(QRectF(QPointF(box.left(), box.bottom() - corner.height()), corner), behind);
            painter.fillRect(QRectF(QPointF(box.right() - corner.width(), box.bottom() - corner.height()), corner), behind);
        } else {
            painter.fillRect(box, tokens.color(ColorRole::Background));
        }
        QPainterPath shape;
        shape.addRoundedRect(box, radius, radius);
        painter.setClipPath(shape);
        if (!covered) {
            painter.fillRect(box, Qt::black);
            painter.fillRect(box, tokens.color(ColorRole::Scrim));
        }
        if (source && source->hasFrame()) {
            const QImage& frame = source->frame();
            const QSizeF size = frame.size();
            if (source->screen()) {
                // A shared screen is read: all of it, never cropped.
                QSizeF fitted = size.scaled(box.size(), Qt::KeepAspectRatio);
                const QRectF target(box.center().x() - fitted.width() / 2, box.center().y() - fitted.height() / 2,
                                    fitted.width(), fitted.height());
                painter.drawImage(target, frame);
            } else {
                const QSizeF cropped = box.size().scaled(size, Qt::KeepAspectRatio);
                const QRectF from((size.width() - cropped.width()) / 2, (size.height() - cropped.height()) / 2,
                                  cropped.width(), cropped.height());
                painter.drawImage(box, frame, from);
            }
            ++_mount->_framesPainted;
        }
    }

private:
    CallVideoMount* _mount;
};

CallVideoMount::CallVideoMount(QWidget* parent)
    : QWidget(parent)
    , _generation(std::make_unique<CallVideoGeneration>(callAppInForeground(QGuiApplication::applicationState())))
{
    setObjectName(QStringLiteral("callVideoMount"));
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &CallVideoMount::applicationStateChanged);
    makeSurface();
}

CallVideoMount::~CallVideoMount() = default;

void CallVideoMount::setSource(CallVideoSource* source)
{
    if (source == _source.data() && _frameConnection)
        return;
    disconnect(_frameConnection);
    disconnect(_goneConnection);
    _source = source;
    if (source) {
        _frameConnection = connect(source, &CallVideoSource::frameChanged, this, &CallVideoMount::onFrame);
        _goneConnection = connect(source, &QObject::destroyed, this, &CallVideoMount::onFrame);
        setObjectName(source->key());
    }
    onFrame();
}

CallVideoSource* CallVideoMount::source() const
{
    return _source.data();
}

QString CallVideoMount::key() const
{
    return _source ? _source->key() : QString();
}

int CallVideoMount::generation() const
{
    return _generation->generation();
}

bool CallVideoMount::paused() const
{
    return _generation->paused();
}

QWidget* CallVideoMount::surface() const
{
    return _surface;
}

void CallVideoMount::applicationStateChanged(Qt::ApplicationState state)
{
    if (!_generation->foregroundChanged(callAppInForeground(state)))
        return;
    // Back from the background: the surface is made again.
    makeSurface();
    Q_EMIT generationChanged(_generation->generation());
}

void CallVideoMount::makeSurface()
{
    delete _surface;
    _surface = new CallVideoSurface(this);
    _surface->setGeometry(rect());
    _surface->show();
}

void CallVideoMount::onFrame()
{
    // Paused, nothing new is painted; hidden, update does nothing anyway.
    if (_generation->paused())
        return;
    _surface->update();
}

void CallVideoMount::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    _surface->setGeometry(rect());
}

} // namespace tolvik
