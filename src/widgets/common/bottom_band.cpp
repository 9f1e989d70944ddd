#include "widgets/common/bottom_band.h"

#include <QVariant>
#include <QWidget>

namespace tolvik {

int bottomBarBandOver(const QWidget& widget)
{
    for (const QWidget* up = widget.parentWidget(); up; up = up->parentWidget()) {
        const QVariant named = up->property(kBottomBarBand);
        if (!named.isValid())
            continue;
        const int band = named.toInt();
        const int bottom = widget.mapTo(up, QPoint(0, widget.height())).y();
        return band > 0 && widget.isVisibleTo(up) && bottom > up->height() - band ? band : 0;
    }
    return 0;
}

} // namespace tolvik
