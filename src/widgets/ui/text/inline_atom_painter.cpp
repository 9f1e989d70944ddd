#include "widgets/ui/text/inline_atom_painter.h"

#include "widgets/ui/text/link_special_text_span_builder.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace tolvik {

namespace {

constexpr qreal kAtomChipPadX = 5;
constexpr qreal kAtomChipPadY = 1;
constexpr qreal kAtomChipRadius = 4;

QFont inlineAtomFont(QTextDocument* document, const QTextCharFormat& format)
{
    QFont font = format.font();
    return document ? font.resolve(document->defaultFont()) : font;
}

QFontMetricsF inlineAtomMetrics(QTextDocument* document, const QFont& font)
{
    QPaintDevice* device = document && document->documentLayout() ? document->documentLayout()->paintDevice() : nullptr;
    return device ? QFontMetricsF(font, device) : QFontMetricsF(font);
}

} // namespace

void InlineAtomPainter::setLimits(qreal maxAtomWidth, bool ellipsize)
{
    _maxAtomWidth = maxAtomWidth;
    _ellipsize = ellipsize;
}

QSizeF InlineAtomPainter::intrinsicSize(QTextDocument* document, int, const QTextFormat& format)
{
    const QTextCharFormat f = format.toCharFormat();
    const QFontMetricsF metrics = inlineAtomMetrics(document, inlineAtomFont(document, f));
    const qreal natural = metrics.horizontalAdvance(f.property(LinkSpecialTextSpanBuilder::Label).toString());
    if (f.boolProperty(LinkSpecialTextSpanBuilder::IsLink))
        return {natural, metrics.height()};
    const qreal width = std::isfinite(_maxAtomWidth) ? std::min(natural, _maxAtomWidth) : natural;
    return {std::ceil(width) + 2 * kAtomChipPadX, metrics.height() + 2 * kAtomChipPadY};
}

void InlineAtomPainter::drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document, int,
                                   const QTextFormat& format)
{
    const QTextCharFormat f = format.toCharFormat();
    const QFont font = inlineAtomFont(document, f);
    const QFontMetricsF metrics = inlineAtomMetrics(document, font);
    const QString label = f.property(LinkSpecialTextSpanBuilder::Label).toString();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setFont(font);
    if (f.hasProperty(QTextFormat::ForegroundBrush))
        painter->setPen(f.foreground().color());
    if (f.boolProperty(LinkSpecialTextSpanBuilder::IsLink)) {
        painter->drawText(QPointF(rect.left(), rect.top() + metrics.ascent()), label);
        painter->restore();
        return;
    }
    QPainterPath chip;
    chip.addRoundedRect(rect, kAtomChipRadius, kAtomChipRadius);
    painter->fillPath(chip, f.property(LinkSpecialTextSpanBuilder::ChipColor).value<QColor>());
    const QRectF inner = rect.adjusted(kAtomChipPadX, kAtomChipPadY, -kAtomChipPadX, -kAtomChipPadY);
    // A label wider than the atom is cut at its edge, or ends in an ellipsis where the field asks.
    const QString shown = _ellipsize && metrics.horizontalAdvance(label) > inner.width()
        ? metrics.elidedText(label, Qt::ElideRight, inner.width())
        : label;
    painter->setClipRect(inner);
    painter->drawText(QPointF(inner.left(), inner.top() + metrics.ascent()), shown);
    painter->restore();
}

} // namespace tolvik
