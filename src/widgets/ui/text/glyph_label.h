#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

namespace tolvik {

// One icon-font glyph in a fixed box; its colour is read at paint time so it
// follows theme changes.
class GlyphLabel : public QWidget
{
public:
    GlyphLabel(char32_t glyph, double glyphSize, std::function<QColor()> color, QWidget* parent = nullptr);

    void setGlyph(char32_t glyph);
    char32_t glyph() const { return _glyph; }
    void setColor(std::function<QColor()> color);
    QColor color() const;
    void setBoxSize(QSize size);

    QSize sizeHint() const override { return _box; }
    QSize minimumSizeHint() const override { return _box; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    char32_t _glyph;
    double _glyphSize;
    std::function<QColor()> _color;
    QSize _box;
};

} // namespace tolvik
