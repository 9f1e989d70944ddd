#include "widgets/wallet/wallet_column_flow.h"

#include <QEvent>

#include <algorithm>

namespace tolvik {

WalletColumnFlow::WalletColumnFlow(Columns columns, int gap, QWidget* parent)
    : QWidget(parent), _columns(std::move(columns)), _gap(gap)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void WalletColumnFlow::addTile(QWidget* tile)
{
    tile->setParent(this);
    _tiles.append(tile);
    tile->show();
    updateGeometry();
    arrange(width(), true);
}

void WalletColumnFlow::clearTiles()
{
    for (QWidget* tile : std::as_const(_tiles)) {
        tile->hide();
        tile->deleteLater();
    }
    _tiles.clear();
    updateGeometry();
}

int WalletColumnFlow::columnsAt(int width) const
{
    return std::max(1, _columns ? _columns(width) : 1);
}

int WalletColumnFlow::tileWidthAt(int width) const
{
    const int columns = columnsAt(width);
    return std::max(0, (width - (columns - 1) * _gap) / columns);
}

int WalletColumnFlow::heightForWidth(int width) const
{
    return const_cast<WalletColumnFlow*>(this)->arrange(width, false);
}

QSize WalletColumnFlow::sizeHint() const
{
    const int w = width() > 0 ? width() : 480;
    return {w, heightForWidth(w)};
}

QSize WalletColumnFlow::minimumSizeHint() const
{
    return {0, 0};
}

void WalletColumnFlow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrange(width(), true);
}

bool WalletColumnFlow::event(QEvent* event)
{
    // A tile that asks for another height moves the rows below it.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        arrange(width(), true);
    }
    return QWidget::event(event);
}

int WalletColumnFlow::arrange(int width, bool apply)
{
    const int columns = columnsAt(width);
    const int tileWidth = tileWidthAt(width);
    int y = 0;
    int rowHeight = 0;
    int total = 0;
    for (int i = 0; i < _tiles.size(); ++i) {
        QWidget* tile = _tiles.at(i);
        const int column = i % columns;
        if (column == 0 && i > 0) {
            y += rowHeight + _gap;
            rowHeight = 0;
        }
        const int h = tile->hasHeightForWidth() ? tile->heightForWidth(tileWidth) : tile->sizeHint().height();
        rowHeight = std::max(rowHeight, h);
        if (apply)
            tile->setGeometry(column * (tileWidth + _gap), y, tileWidth, h);
        total = y + rowHeight;
    }
    return total;
}

} // namespace tolvik
