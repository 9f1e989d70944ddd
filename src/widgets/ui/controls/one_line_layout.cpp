#include "widgets/ui/controls/one_line_layout.h"

#include <QFont>
#include <QPointF>
#include <QString>
#include <QTextLayout>
#include <QTextOption>

namespace tolvik {

std::unique_ptr<QTextLayout> shapeOneLine(const QString& text, const QFont& font, Qt::LayoutDirection direction)
{
    auto layout = std::make_unique<QTextLayout>(text, font);
    layout->setCacheEnabled(true);
    QTextOption option;
    option.setTextDirection(direction);
    option.setAlignment(Qt::AlignLeft);
    layout->setTextOption(option);
    layout->beginLayout();
    QTextLine first = layout->createLine();
    bool single = first.isValid();
    if (single) {
        // As wide as the plain call lays a line that must not wrap.
        first.setLineWidth(0x01000000);
        first.setPosition(QPointF(0, 0));
        single = !layout->createLine().isValid();
    }
    layout->endLayout();
    return single ? std::move(layout) : nullptr;
}

} // namespace tolvik
