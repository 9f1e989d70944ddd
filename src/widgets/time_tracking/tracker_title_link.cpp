#include "widgets/time_tracking/tracker_title_link.h"

#include "core/theme/theme_controller.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QResizeEvent>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace tolvik {

TrackerTitleLink::TrackerTitleLink(const QString& title, const TextStyle& style, int maxLines, QWidget* parent)
    : AppInteraction(parent), _title(title), _style(style), _maxLines(std::max(1, maxLines))
{
    setObjectName(QStringLiteral("tracker-title-link"));
    setProperty("accessibleLink", true);
    setAccessibleName(title);
    // Narrower than the title when the row is: the lines wrap, the height follows.
    setShrinkable(true);
    setTouchTarget(false);
}

void TrackerTitleLink::setTitle(const QString& title)
{
    if (title == _title)
        return;
    _title = title;
    setAccessibleName(title);
    updateGeometry();
    update();
}

QFont TrackerTitleLink::font(bool underlined) const
{
    QFont f = _style.toFont();
    f.setUnderline(underlined);
    return f;
}

QStringList TrackerTitleLink::linesFor(double width) const
{
    QStringList lines;
    if (_title.isEmpty() || width <= 0)
        return lines;
    const QFont f = font(false);
    QTextLayout layout(_title, f);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (lines.size() + 1 == _maxLines) {
            // The last line shown takes the rest of the title, cut to the width.
            const QString rest = _title.mid(line.textStart()).trimmed();
            lines.push_back(QFontMetricsF(f).elidedText(rest, Qt::ElideRight, width));
            break;
        }
        lines.push_back(_title.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

int TrackerTitleLink::heightForWidth(int width) const
{
    const qsizetype count = std::max<qsizetype>(1, linesFor(width).size());
    return int(std::ceil(count * _style.lineHeightPx()));
}

QSize TrackerTitleLink::contentSize() const
{
    const int natural = int(std::ceil(QFontMetricsF(font(false)).horizontalAdvance(_title))) + 1;
    const int shown = width() > 0 ? std::min(width(), natural) : natural;
    return {natural, heightForWidth(shown)};
}

QSize TrackerTitleLink::minimumSizeHint() const
{
    return {0, contentSize().height()};
}

void TrackerTitleLink::resizeEvent(QResizeEvent* event)
{
    AppInteraction::resizeEvent(event);
    const int needed = contentSize().height();
    if (needed != _laidOutHeight) {
        _laidOutHeight = needed;
        updateGeometry();
    }
}

void TrackerTitleLink::paintContent(QPainter& painter, const QRectF&, const AppInteractionState& state)
{
    // From the left edge: a link reads as text, not as a centred button.
    const QRectF box(rect());
    const QColor ink = _style.color.isValid() ? _style.color : currentTokens().colors.label;
    painter.setFont(font(state.hot()));
    painter.setPen(ink);
    const double step = _style.lineHeightPx();
    double y = box.top();
    for (const QString& line : linesFor(box.width())) {
        painter.drawText(QRectF(box.left(), y, box.width(), step), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += step;
    }
}

} // namespace tolvik
