#include "widgets/chat_media/audio_waveform.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tolvik::audio_waveform {

QList<double> barsForAddress(const QString& address)
{
    // FNV-1a over the UTF-8 bytes seeds a splitmix64 stream: stable across
    // runs and builds, unlike qHash.
    quint64 state = 1469598103934665603ull;
    for (const char byte : address.toUtf8()) {
        state ^= quint8(byte);
        state *= 1099511628211ull;
    }
    QList<double> bars;
    bars.reserve(kBarCount);
    for (int i = 0; i < kBarCount; ++i) {
        state += 0x9E3779B97F4A7C15ull;
        quint64 z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        const double r = double(z >> 11) / double(1ull << 53);
        bars.append(0.15 + 0.85 * r);
    }
    return bars;
}

Layout Layout::forWidth(double width)
{
    Layout layout;
    layout.count = std::max(1, int(std::floor(std::max(0.0, width) / 4)));
    layout.pitch = layout.count >= 2 ? kBarWidth + (width - kBarWidth * layout.count) / (layout.count - 1) : kBarWidth;
    return layout;
}

double playheadX(double width, double progress)
{
    return std::clamp(progress * width, kPlayheadRadius, std::max(width - kPlayheadRadius, kPlayheadRadius));
}

void paint(QPainter& painter, const QRectF& box, const QList<double>& bars, double progress, const QColor& played,
           const QColor& unplayed)
{
    const double w = box.width();
    const double h = box.height();
    const Layout layout = Layout::forWidth(w);
    const double progressX = progress * w;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < layout.count; ++i) {
        const double x = layout.centreX(i);
        const double fraction = bars.isEmpty() ? 0.0 : std::clamp(bars.at(i % bars.size()), 0.0, 1.0);
        const double barHeight = fraction * (h - 3) + 3;
        const QRectF bar(box.left() + x - kBarWidth / 2, box.top() + (h - barHeight) / 2, kBarWidth, barHeight);
        painter.setBrush(x <= progressX ? played : unplayed);
        painter.drawRoundedRect(bar, kBarWidth / 2, kBarWidth / 2);
    }
    painter.setBrush(played);
    painter.drawEllipse(QPointF(box.left() + playheadX(w, progress), box.top() + h / 2), kPlayheadRadius,
                        kPlayheadRadius);
    painter.restore();
}

} // namespace tolvik::audio_waveform
