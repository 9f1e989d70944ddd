#pragma once

#include "widgets/ui/controls/one_line_layout.h"

#include <QtGlobal>
#include <qnamespace.h>

#include <memory>
#include <optional>

class QFont;
class QPainter;
class QRectF;
class QString;
class QTextLayout;

namespace tolvik {

// The one-line texts of a transcript's rows (sender names, times, labels),
// shaped once per text, font and direction and drawn exactly where
// QPainter::drawText(rect, flags, text) draws them. Names and times repeat
// from row to row and room to room, so a row painted for the first time
// mostly draws glyphs it already has. Least recently used lines leave past
// the capacity. Flags, texts or painters the plain call treats specially
// (wrapping, tabs, line breaks, mnemonics, right to left painters, decorated
// fonts) are handed to it unchanged.
class RowTextLines
{
public:
    static constexpr int kCapacity = 512;

    explicit RowTextLines(int capacity = kCapacity);
    ~RowTextLines();
    RowTextLines(const RowTextLines&) = delete;
    RowTextLines& operator=(const RowTextLines&) = delete;

    // As painter.drawText(rect, flags, text), in the painter's font and pen.
    void draw(QPainter& painter, const QRectF& rect, int flags, const QString& text);
    // The advance of `text` as draw lays it out for a left to right painter on a device of
    // `dpi` holding `font` (as QPainter::font gives it back): shaped here once, the draw that
    // follows reuses the line. None when draw would hand the text to the plain call.
    std::optional<double> advance(const QFont& font, int dpi, const QString& text);
    // QFontMetricsF(font).height(), remembered: looking the font's engine up costs as much as
    // the rest of a row's sums.
    double lineHeight(const QFont& font);

    int size() const;
    int capacity() const;
    // Draws answered from shaped lines, for tests.
    qint64 reusedDraws() const;

private:
    struct Impl;
    std::unique_ptr<Impl> _d;
};

// Draws through `lines` when given, else as the painter does.
void drawRowText(RowTextLines* lines, QPainter& painter, const QRectF& rect, int flags, const QString& text);

} // namespace tolvik
