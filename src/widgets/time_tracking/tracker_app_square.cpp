#include "widgets/time_tracking/tracker_app_square.h"

#include "core/theme/theme_controller.h"

#include <QPainter>

namespace tolvik {

QColor trackerAppColor(const QString& name)
{
    static constexpr QRgb palette[] = {0xFF0088FE, 0xFF00C49F, 0xFFFFBB28, 0xFFFF8042, 0xFF8884D8};
    quint64 hash = 0;
    for (const QChar unit : name.trimmed().toLower())
        hash = (hash * 31 + unit.unicode()) & 0x7FFFFFFF;
    return QColor::fromRgba(palette[hash % 5]);
}

TrackerAppSquare::TrackerAppSquare(const QString& name, int size, QWidget* parent)
    : QWidget(parent), _name(name), _size(size)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TrackerAppSquare::setName(const QString& name)
{
    if (_name == name)
        return;
    _name = name;
    update();
}

void TrackerAppSquare::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(trackerAppColor(_name));
    const double radius = currentTokens().radii.small / 2;
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
}

} // namespace tolvik
