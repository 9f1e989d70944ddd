#pragma once

#include <QColor>
#include <QPainterPath>
#include <QWidget>

#include <optional>

namespace tolvik {

// Code points of the outline icon font that have a filled variant here.
inline constexpr char32_t kIconHeart = 0xE0F2;
inline constexpr char32_t kIconBookmark = 0xE060;
inline constexpr char32_t kIconPin = 0xE259;

// A glyph drawn from path data on the icon font's 24-unit grid: the body is
// filled and stroked, the optional stroke part only stroked.
struct FilledGlyph
{
    QPainterPath body;
    QPainterPath strokeOnly;
};

// The filled variant of a glyph, in 24-unit design space; nothing for glyphs
// that have none.
std::optional<FilledGlyph> filledGlyphFor(char32_t icon);

// An icon of the outline font that can show heart, bookmark and pin filled
// (toggled states: liked, saved, pinned). The filled shapes are stroked with
// the font's 2-unit round stroke so they line up with the outline glyphs.
class AppFilledIcon : public QWidget
{
    Q_OBJECT

public:
    AppFilledIcon(char32_t icon, bool filled, int size, std::optional<QColor> color = std::nullopt,
                  QWidget* parent = nullptr);
    ~AppFilledIcon() override;

    char32_t icon() const { return _icon; }
    bool filled() const { return _filled; }
    // True when the filled shape is drawn rather than the font's glyph.
    bool drawsFilledGlyph() const;
    // The colour in use: the given one, else the ambient icon colour.
    QColor effectiveColor() const;

    // Repaint only when something drawn changes.
    void setIcon(char32_t icon);
    void setFilled(bool filled);
    void setColor(std::optional<QColor> color);

    QSize sizeHint() const override { return {_size, _size}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    char32_t _icon;
    bool _filled;
    int _size;
    std::optional<QColor> _color;
};

} // namespace tolvik
