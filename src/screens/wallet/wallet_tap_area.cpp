#include "screens/wallet/wallet_tap_area.h"

#include <QMouseEvent>

namespace tolvik {

WalletTapArea::WalletTapArea(std::function<void()> tapped, QWidget* parent) : QWidget(parent), _tapped(std::move(tapped))
{
    setCursor(Qt::PointingHandCursor);
}

void WalletTapArea::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _tapped)
        _tapped();
}

} // namespace tolvik
