#include "widgets/common/tabular_figures.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QRectF>

#include <algorithm>
#include <cmath>

namespace tolvik {

qreal tabularFigureCell(const QFontMetricsF& metrics)
{
    qreal widest = 0;
    for (char digit = '0'; digit <= '9'; ++digit)
        widest = std::max(widest, metrics.horizontalAdvance(QLatin1Char(digit)));
    return widest;
}

namespace {

// Calls `run` for each stretch of digits or of other characters, in order.
template<typename Run>
void forEachTabularRun(const QString& text, Run run)
{
    qsizetype start = 0;
    while (start < text.size()) {
        const bool digits = text.at(start).isDigit() && text.at(start).unicode() < 0x80;
        qsizetype end = start + 1;
        while (end < text.size() && (text.at(end).isDigit() && text.at(end).unicode() < 0x80) == digits)
            ++end;
        run(text.mid(start, end - start), digits);
        start = end;
    }
}

} // namespace

qreal tabularFiguresWidth(const QFontMetricsF& metrics, const QString& text)
{
    const qreal cell = tabularFigureCell(metrics);
    qreal width = 0;
    forEachTabularRun(text, [&](const QString& piece, bool digits) {
        width += digits ? cell * qreal(piece.size()) : metrics.horizontalAdvance(piece);
    });
    return width;
}

void drawTabularFigures(QPainter& painter, const QRectF& rect, Qt::Alignment alignment, const QString& text)
{
    const QFontMetricsF metrics(painter.font());
    const qreal cell = tabularFigureCell(metrics);
    const qreal width = tabularFiguresWidth(metrics, text);
    qreal x = rect.left();
    if (alignment & Qt::AlignRight)
        x = rect.right() - width;
    else if (alignment & Qt::AlignHCenter)
        x = rect.left() + (rect.width() - width) / 2;
    const qreal lineHeight = metrics.ascent() + metrics.descent();
    qreal top = rect.top() + (rect.height() - lineHeight) / 2;
    if (alignment & Qt::AlignTop)
        top = rect.top();
    else if (alignment & Qt::AlignBottom)
        top = rect.bottom() - lineHeight;
    const qreal baseline = top + metrics.ascent();
    forEachTabularRun(text, [&](const QString& piece, bool digits) {
        if (!digits) {
            painter.drawText(QPointF(x, baseline), piece);
            x += metrics.horizontalAdvance(piece);
            return;
        }
        for (const QChar digit : piece) {
            const qreal advance = metrics.horizontalAdvance(digit);
            painter.drawText(QPointF(x + (cell - advance) / 2, baseline), QString(digit));
            x += cell;
        }
    });
}

TabularFigureLabel::TabularFigureLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

QSize TabularFigureLabel::sizeHint() const
{
    const QFontMetricsF metrics(font());
    const QMargins margins = contentsMargins();
    return {int(std::ceil(tabularFiguresWidth(metrics, text()))) + margins.left() + margins.right(),
            int(std::ceil(metrics.height())) + margins.top() + margins.bottom()};
}

QSize TabularFigureLabel::minimumSizeHint() const
{
    return sizeHint();
}

void TabularFigureLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font());
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    drawTabularFigures(painter, contentsRect(), alignment(), text());
}

} // namespace tolvik
