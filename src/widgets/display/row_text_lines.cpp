#include "widgets/display/row_text_lines.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QPaintDevice>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <QTextLayout>

#include <algorithm>
#include <list>

namespace tolvik {
namespace {

constexpr int kRowTextAlignments = Qt::AlignLeft | Qt::AlignRight | Qt::AlignHCenter | Qt::AlignTop
    | Qt::AlignBottom | Qt::AlignVCenter;

// Flags whose plain drawing is a single line laid out from the left.
bool rowTextFlagsFit(int flags)
{
    return (flags & ~(kRowTextAlignments | Qt::TextSingleLine)) == 0;
}

// Characters the plain call rewrites or breaks lines at.
bool rowTextCharsFit(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\n' || u == u'\r' || u == u'\t' || u == 0x9c || u == 0x2028 || u == 0x2029)
            return false;
    }
    return true;
}

bool rowTextFontFits(const QFont& font)
{
    return !font.underline() && !font.overline() && !font.strikeOut();
}

} // namespace

struct RowTextLines::Impl
{
    struct Key
    {
        QString text;
        QFont font;
        int dpi = 0;
        Qt::LayoutDirection direction = Qt::LeftToRight;

        bool operator==(const Key& other) const
        {
            return dpi == other.dpi && direction == other.direction && text == other.text && font == other.font;
        }
        friend size_t qHash(const Key& key, size_t seed = 0)
        {
            return qHashMulti(seed, key.text, key.font, key.dpi, int(key.direction));
        }
    };
    struct Line
    {
        Key key;
        std::unique_ptr<QTextLayout> layout; // null: the plain call draws it
        double naturalWidth = 0;
        double advance = 0;
        double height = 0;
    };

    int capacity;
    std::list<Line> lines; // most recently drawn first
    QHash<Key, std::list<Line>::iterator> index;
    qint64 reused = 0;
    QHash<QFont, double> lineHeights;

    const Line& lineFor(Key key, bool drawn = true)
    {
        if (const auto it = index.constFind(key); it != index.constEnd()) {
            lines.splice(lines.begin(), lines, *it);
            if (drawn)
                ++reused;
            return lines.front();
        }
        Line line;
        line.key = std::move(key);
        auto layout = shapeOneLine(line.key.text, line.key.font, line.key.direction);
        if (layout) {
            const QTextLine first = layout->lineAt(0);
            line.naturalWidth = first.naturalTextWidth();
            line.advance = first.horizontalAdvance();
            line.height = first.ascent() + first.descent();
            line.layout = std::move(layout);
        }
        lines.push_front(std::move(line));
        index.insert(lines.front().key, lines.begin());
        while (int(lines.size()) > capacity) {
            index.remove(lines.back().key);
            lines.pop_back();
        }
        return lines.front();
    }
};

RowTextLines::RowTextLines(int capacity) : _d(std::make_unique<Impl>())
{
    _d->capacity = std::max(1, capacity);
}

RowTextLines::~RowTextLines() = default;

void RowTextLines::draw(QPainter& painter, const QRectF& rect, int flags, const QString& text)
{
    if (text.isEmpty())
        return;
    const QFont& font = painter.font();
    const Qt::LayoutDirection direction = painter.layoutDirection();
    if (direction == Qt::RightToLeft || !rowTextFlagsFit(flags) || !rowTextFontFits(font)
        || !rowTextCharsFit(text) || !painter.device()) {
        painter.drawText(rect, flags, text);
        return;
    }
    const Impl::Line& line = _d->lineFor({text, font, painter.device()->logicalDpiY(), direction});
    if (!line.layout || ((flags & Qt::AlignRight) && text.isRightToLeft())) {
        painter.drawText(rect, flags, text);
        return;
    }
    double yoff = 0;
    if (flags & Qt::AlignBottom)
        yoff = rect.height() - line.height;
    else if (flags & Qt::AlignVCenter)
        yoff = (rect.height() - line.height) / 2;
    double boundsX = 0;
    double xoff = 0;
    if (flags & Qt::AlignRight) {
        boundsX = rect.width() - line.naturalWidth;
        xoff = rect.width() - line.advance;
    } else if (flags & Qt::AlignHCenter) {
        boundsX = (rect.width() - line.naturalWidth) / 2;
        xoff = (rect.width() - line.advance) / 2;
    }
    const QRectF bounds(rect.x() + boundsX, rect.y() + yoff, line.naturalWidth, line.height);
    const bool clip = !rect.contains(bounds);
    if (clip) {
        painter.save();
        painter.setClipRect(rect, Qt::IntersectClip);
    }
    line.layout->lineAt(0).draw(&painter, QPointF(rect.x() + xoff, rect.y() + yoff));
    if (clip)
        painter.restore();
}

std::optional<double> RowTextLines::advance(const QFont& font, int dpi, const QString& text)
{
    if (text.isEmpty() || !rowTextFontFits(font) || !rowTextCharsFit(text))
        return std::nullopt;
    const Impl::Line& line = _d->lineFor({text, font, dpi, Qt::LeftToRight}, false);
    if (!line.layout)
        return std::nullopt;
    return line.advance;
}

double RowTextLines::lineHeight(const QFont& font)
{
    if (const auto it = _d->lineHeights.constFind(font); it != _d->lineHeights.cend())
        return *it;
    // A few fonts at most; a theme or zoom change brings new ones.
    if (_d->lineHeights.size() >= 64)
        _d->lineHeights.clear();
    const double height = QFontMetricsF(font).height();
    _d->lineHeights.insert(font, height);
    return height;
}

int RowTextLines::size() const
{
    return int(_d->lines.size());
}

int RowTextLines::capacity() const
{
    return _d->capacity;
}

qint64 RowTextLines::reusedDraws() const
{
    return _d->reused;
}

void drawRowText(RowTextLines* lines, QPainter& painter, const QRectF& rect, int flags, const QString& text)
{
    if (lines)
        lines->draw(painter, rect, flags, text);
    else
        painter.drawText(rect, flags, text);
}

} // namespace tolvik
