#pragma once

#include <QList>
#include <QWidget>

#include <functional>

namespace tolvik {

// Tiles in equal columns, left to right and wrapping, `gap` apart both ways; the number of
// columns follows the width it is given.
class WalletColumnFlow : public QWidget
{
    Q_OBJECT

public:
    using Columns = std::function<int(int width)>;

    WalletColumnFlow(Columns columns, int gap, QWidget* parent = nullptr);

    // Takes the tile over.
    void addTile(QWidget* tile);
    void clearTiles();
    const QList<QWidget*>& tiles() const { return _tiles; }

    int columnsAt(int width) const;
    int tileWidthAt(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    int arrange(int width, bool apply);

    Columns _columns;
    int _gap;
    QList<QWidget*> _tiles;
};

} // namespace tolvik
