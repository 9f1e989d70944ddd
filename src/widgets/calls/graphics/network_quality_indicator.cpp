#include "widgets/calls/graphics/network_quality_indicator.h"

#include "core/theme/theme_controller.h"
#include "widgets/calls/call_controls.h"

#include <QEvent>
#include <QPainter>

namespace tolvik {

NetworkQualityIndicator::NetworkQualityIndicator(CallNetworkQuality quality, QWidget* parent)
    : QWidget(parent), _quality(quality)
{
    setObjectName(QStringLiteral("networkQualityIndicator"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    refresh();
}

void NetworkQualityIndicator::setQuality(CallNetworkQuality quality)
{
    _quality = quality;
    refresh();
}

void NetworkQualityIndicator::refresh()
{
    setAccessibleName(QStringLiteral("Network quality: ") + callNetworkQualityName(_quality));
    QList<QColor> bars = networkQualityBars(_quality, currentTokens());
    if (bars == _bars)
        return;
    _bars = std::move(bars);
    update();
}

void NetworkQualityIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const double side = std::min(width(), height());
    paintNetworkQualityBars(painter, QRectF(0, height() - side, side, side), _bars);
}

void NetworkQualityIndicator::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        refresh();
}

} // namespace tolvik
