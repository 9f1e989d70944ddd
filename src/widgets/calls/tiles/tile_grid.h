#pragma once

#include "core/calls/tile_fit.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>
#include <utility>

class QKeyEvent;
class QPaintEvent;
class QResizeEvent;
class QScrollArea;

namespace tolvik {

class CallControlButton;

// One keyed tile of a grid: the key keeps a tile's widget (and its state) when it moves.
using TileGridEntry = std::pair<QString, QWidget*>;

// Places tiles by the fitting rules: the free grid (no placement) by fitTileGrid with the
// minimum the space allows, a strip by fitTileLine. The content is centred, an incomplete last
// row centred too, each tile inset by 4. A fit that overflows scrolls (sideways for a bottom
// strip), is labelled "Participant grid" or "Participant strip" and takes the keyboard focus
// (with the focus ring); one that fits has no label and is skipped by focus.
class TileGrid : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kTileInset = 4;

    explicit TileGrid(QWidget* parent = nullptr);

    // The grid takes the widgets; those it held and is no longer given are left to their owner.
    void setTiles(const QList<TileGridEntry>& tiles);
    void setAspect(TileAspect aspect);
    void setPlacement(std::optional<StripPlacement> placement);
    const TileGridFit& fit() const { return _fit; }
    std::optional<StripPlacement> placement() const { return _placement; }
    QScrollArea* scrollArea() const { return _scroll; }
    // Each tile's rectangle in the content, by key.
    QList<std::pair<QString, QRectF>> tileRects() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void relayout();

    QScrollArea* _scroll;
    QWidget* _content;
    QList<std::pair<QString, QPointer<QWidget>>> _tiles;
    TileAspect _aspect = TileAspect::freeGrid();
    std::optional<StripPlacement> _placement;
    TileGridFit _fit;
    QList<QRectF> _cells;
};

// The staged tile filling its area and the strip of the others beside it (right in a wide
// space, at the bottom in a tall one, stripThickness thick, 8 apart), with the corner controls
// and the strip's toggle over the stage's bottom right (above the dock in full screen).
class StageWithStrip : public QWidget
{
    Q_OBJECT

public:
    explicit StageWithStrip(QWidget* parent = nullptr);

    void setStage(QWidget* stage);
    void setStrip(const QList<TileGridEntry>& tiles);
    void setStripHidden(bool hidden);
    // Controls that stand before the toggle in the corner row; the view takes them.
    void setCornerControls(const QList<QWidget*>& controls);
    void setFullscreen(bool fullscreen);

    bool stripHidden() const { return _stripHidden; }
    StripPlacement placement() const { return stripPlacementFor(width(), height()); }
    QRect stageRect() const;
    QRect stripRect() const;
    TileGrid* strip() const { return _strip; }
    CallControlButton* stripToggle() const { return _toggle; }

Q_SIGNALS:
    void stripToggleRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    QPointer<QWidget> _stage;
    TileGrid* _strip;
    CallControlButton* _toggle;
    QList<QPointer<QWidget>> _corner;
    bool _stripHidden = false;
    bool _fullscreen = false;
    bool _hasStripTiles = false;
};

} // namespace tolvik
