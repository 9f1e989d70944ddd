#pragma once

#include "core/connectors/connector_catalog.h"

#include <QWidget>

#include <optional>

class QPainter;
class QRectF;

namespace tolvik {

// The glyph of each look in the outline icon font.
char32_t connectorGlyph(ConnectorVisual visual);

// The mark's look in `box`: the on-surface tint, the component radius and the
// glyph at `glyphShare` of the side (larger in small rows, where 0.55 is unreadable).
void paintConnectorMark(QPainter& painter, const QRectF& box, ConnectorVisual visual,
                        std::optional<char32_t> icon = std::nullopt, double glyphShare = 0.55);

// A square product mark: the glyph at 0.55 of the side, on the on-surface
// colour at 6 %, with the pack's component radius.
class ConnectorIcon : public QWidget
{
    Q_OBJECT

public:
    ConnectorIcon(ConnectorVisual visual, int size, std::optional<char32_t> icon = std::nullopt,
                  QWidget* parent = nullptr);

    char32_t glyph() const { return _icon.value_or(connectorGlyph(_visual)); }
    ConnectorVisual visual() const { return _visual; }

    QSize sizeHint() const override { return {_size, _size}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ConnectorVisual _visual;
    int _size;
    std::optional<char32_t> _icon;
};

} // namespace tolvik
