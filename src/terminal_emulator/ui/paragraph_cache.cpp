#include "terminal_emulator/ui/paragraph_cache.h"

#include <QFontMetricsF>
#include <QTextLayout>

#include <algorithm>

namespace tolvik::term {

std::shared_ptr<TerminalParagraph> layoutTerminalParagraph(const QString& text, const QFont& font, QColor color,
                                                           double cellHeight)
{
    auto paragraph = std::make_shared<TerminalParagraph>();
    paragraph->color = color;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) {
        line.setLineWidth(1e6);
        line.setPosition(QPointF(0, (cellHeight - line.height()) / 2));
    }
    layout.endLayout();
    if (line.isValid()) {
        paragraph->width = line.naturalTextWidth();
        paragraph->height = line.height();
        paragraph->glyphRuns = layout.glyphRuns();
        if (font.underline()) {
            const QFontMetricsF metrics(font);
            paragraph->underline = true;
            paragraph->underlineY = line.y() + line.ascent() + metrics.underlinePos();
            paragraph->underlineWidth = std::max(1.0, metrics.lineWidth());
        }
    }
    return paragraph;
}

} // namespace tolvik::term
