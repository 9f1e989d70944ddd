#include "widgets/calls/tiles/tile_grid.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "widgets/calls/call_controls.h"
#include "widgets/ui/controls/app_foundations.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace tolvik {
namespace {

constexpr char32_t kStripShowRight = 0xE06E; // chevron-left
constexpr char32_t kStripHideRight = 0xE06F; // chevron-right
constexpr char32_t kStripShowBottom = 0xE070; // chevron-up
constexpr char32_t kStripHideBottom = 0xE06D; // chevron-down
constexpr int kStageGap = 8;
constexpr int kStageCornerEdge = 12;
constexpr int kStageCornerAboveDock = 112;

} // namespace

TileGrid::TileGrid(QWidget* parent) : QWidget(parent), _scroll(new QScrollArea(this)), _content(new QWidget)
{
    setObjectName(QStringLiteral("tileGrid"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(false);
    _scroll->setFocusPolicy(Qt::NoFocus);
    _scroll->viewport()->setAutoFillBackground(false);
    _scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    _content->setObjectName(QStringLiteral("tileGrid.content"));
    _content->setAutoFillBackground(false);
    _scroll->setWidget(_content);
    setFocusPolicy(Qt::NoFocus);
    relayout();
}

void TileGrid::setTiles(const QList<TileGridEntry>& tiles)
{
    _tiles.clear();
    for (const TileGridEntry& entry : tiles) {
        if (!entry.second)
            continue;
        if (entry.second->parentWidget() != _content)
            entry.second->setParent(_content);
        entry.second->show();
        _tiles.append({entry.first, QPointer<QWidget>(entry.second)});
    }
    relayout();
}

void TileGrid::setAspect(TileAspect aspect)
{
    _aspect = aspect;
    relayout();
}

void TileGrid::setPlacement(std::optional<StripPlacement> placement)
{
    _placement = placement;
    relayout();
}

QList<std::pair<QString, QRectF>> TileGrid::tileRects() const
{
    QList<std::pair<QString, QRectF>> rects;
    for (qsizetype i = 0; i < _tiles.size() && i < _cells.size(); ++i)
        rects.append({_tiles.at(i).first, _cells.at(i)});
    return rects;
}

void TileGrid::relayout()
{
    const double width = this->width();
    const double height = this->height();
    const int count = static_cast<int>(_tiles.size());
    _fit = _placement ? fitTileLine(count, *_placement, _aspect, width, height)
                      : fitTileGrid(count, _aspect, TileMinimum::forSpace(width, height), width, height);
    const double contentWidth = _fit.cols * _fit.tileWidth;
    const double contentHeight = _fit.rows * _fit.tileHeight;
    const bool sideways = _placement == StripPlacement::bottom;
    const double outerWidth = sideways ? std::max(width, contentWidth) : width;
    const double outerHeight = sideways ? height : std::max(height, contentHeight);
    const QPointF origin((outerWidth - contentWidth) / 2, (outerHeight - contentHeight) / 2);
    _cells = tileGridCells(_fit, count);
    for (QRectF& cell : _cells)
        cell.translate(origin);
    _content->resize(static_cast<int>(std::ceil(outerWidth)), static_cast<int>(std::ceil(outerHeight)));
    for (qsizetype i = 0; i < _tiles.size() && i < _cells.size(); ++i) {
        if (QWidget* tile = _tiles.at(i).second)
            tile->setGeometry(
                _cells.at(i).adjusted(kTileInset, kTileInset, -kTileInset, -kTileInset).toAlignedRect());
    }
    _scroll->setGeometry(rect());
    const bool overflows = _fit.overflows;
    _scroll->setHorizontalScrollBarPolicy(sideways && overflows ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    _scroll->setVerticalScrollBarPolicy(!sideways && overflows ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    if (!overflows) {
        _scroll->horizontalScrollBar()->setValue(0);
        _scroll->verticalScrollBar()->setValue(0);
    }
    setFocusPolicy(overflows ? Qt::StrongFocus : Qt::NoFocus);
    setAccessibleName(!overflows ? QString()
                      : _placement ? QStringLiteral("Participant strip")
                                   : QStringLiteral("Participant grid"));
    if (!overflows && hasFocus())
        clearFocus();
    update();
}

void TileGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void TileGrid::paintEvent(QPaintEvent*)
{
    if (!hasFocus())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintRing(painter, QRectF(rect()).adjusted(2, 2, -2, -2), currentTokens().radii.large,
              appFocusRing(currentTokens().color(ColorRole::Accent)));
}

void TileGrid::keyPressEvent(QKeyEvent* event)
{
    // The focused grid scrolls from the keyboard along its axis.
    QScrollBar* bar = _placement == StripPlacement::bottom ? _scroll->horizontalScrollBar()
                                                           : _scroll->verticalScrollBar();
    const double step = _placement == StripPlacement::bottom ? _fit.tileWidth : _fit.tileHeight;
    const int line = std::max(1, static_cast<int>(step));
    switch (event->key()) {
    case Qt::Key_Down:
    case Qt::Key_Right:
        bar->setValue(bar->value() + line);
        break;
    case Qt::Key_Up:
    case Qt::Key_Left:
        bar->setValue(bar->value() - line);
        break;
    case Qt::Key_PageDown:
        bar->setValue(bar->value() + bar->pageStep());
        break;
    case Qt::Key_PageUp:
        bar->setValue(bar->value() - bar->pageStep());
        break;
    case Qt::Key_Home:
        bar->setValue(bar->minimum());
        break;
    case Qt::Key_End:
        bar->setValue(bar->maximum());
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void TileGrid::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    update();
}

void TileGrid::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

StageWithStrip::StageWithStrip(QWidget* parent)
    : QWidget(parent)
    , _strip(new TileGrid(this))
    // The toggle stands on the stage's video, which can be any colour: the off tone's faint ink
    // and dark glyph vanish on a dark picture in the light theme, so it carries its own backdrop.
    , _toggle(new CallControlButton(kStripHideRight, CallControlTone::overVideo, QStringLiteral("Hide participants"), 32,
                                    16, this))
{
    setObjectName(QStringLiteral("stageWithStrip"));
    _strip->setAspect(TileAspect::strip());
    connect(_toggle, &AppInteraction::tapped, this, &StageWithStrip::stripToggleRequested);
    place();
}

void StageWithStrip::setStage(QWidget* stage)
{
    if (stage && stage->parentWidget() != this)
        stage->setParent(this);
    _stage = stage;
    if (stage)
        stage->show();
    place();
}

void StageWithStrip::setStrip(const QList<TileGridEntry>& tiles)
{
    _hasStripTiles = !tiles.isEmpty();
    _strip->setTiles(tiles);
    place();
}

void StageWithStrip::setStripHidden(bool hidden)
{
    _stripHidden = hidden;
    place();
}

void StageWithStrip::setCornerControls(const QList<QWidget*>& controls)
{
    _corner.clear();
    for (QWidget* control : controls) {
        if (control->parentWidget() != this)
            control->setParent(this);
        _corner.append(QPointer<QWidget>(control));
    }
    place();
}

void StageWithStrip::setFullscreen(bool fullscreen)
{
    _fullscreen = fullscreen;
    place();
}

QRect StageWithStrip::stripRect() const
{
    if (_stripHidden || !_hasStripTiles)
        return {};
    const double thickness = stripThickness(placement(), width(), height());
    if (placement() == StripPlacement::right)
        return QRectF(width() - thickness, 0, thickness, height()).toRect();
    return QRectF(0, height() - thickness, width(), thickness).toRect();
}

QRect StageWithStrip::stageRect() const
{
    const QRect strip = stripRect();
    if (strip.isEmpty())
        return rect();
    if (placement() == StripPlacement::right)
        return QRect(0, 0, std::max(0, strip.left() - kStageGap), height());
    return QRect(0, 0, width(), std::max(0, strip.top() - kStageGap));
}

void StageWithStrip::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void StageWithStrip::place()
{
    const QRect stage = stageRect();
    if (_stage)
        _stage->setGeometry(stage);
    const QRect strip = stripRect();
    _strip->setVisible(!strip.isEmpty());
    _strip->setPlacement(placement());
    if (!strip.isEmpty())
        _strip->setGeometry(strip);

    const bool right = placement() == StripPlacement::right;
    _toggle->setVisible(_hasStripTiles);
    _toggle->setLabel(_stripHidden ? QStringLiteral("Show participants") : QStringLiteral("Hide participants"));
    _toggle->setGlyph(right ? (_stripHidden ? kStripShowRight : kStripHideRight)
                            : (_stripHidden ? kStripShowBottom : kStripHideBottom));
    QList<QWidget*> row;
    for (const QPointer<QWidget>& control : _corner) {
        if (control && !control->isHidden())
            row.append(control);
    }
    if (_hasStripTiles)
        row.append(_toggle);
    const int bottom = stage.bottom() + 1 - (_fullscreen ? kStageCornerAboveDock : kStageCornerEdge);
    int x = stage.right() + 1 - kStageCornerEdge;
    for (qsizetype i = row.size() - 1; i >= 0; --i) {
        QWidget* control = row.at(i);
        const QSize size = control->sizeHint();
        control->setGeometry(x - size.width(), bottom - size.height(), size.width(), size.height());
        control->raise();
        x -= size.width() + kStageGap;
    }
}

} // namespace tolvik
