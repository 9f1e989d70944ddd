#include "widgets/library/library_chip.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tolvik {

namespace {

constexpr double kLibraryChipPadX = 10;
constexpr double kLibraryChipHeight = 24;

QFont libraryChipFont(bool selected)
{
    TextStyle style = AppleTypography::captionStyle();
    style.weight = selected ? AppleTypography::medium() : 400;
    return style.toFont();
}

} // namespace

LibraryChip::LibraryChip(QString label, bool selected, QWidget* parent)
    : AppInteraction(parent), _label(std::move(label)), _selected(selected)
{
    setAccessibleName(_label);
    repaintOnThemeChange(this);
}

void LibraryChip::setSelected(bool selected)
{
    if (_selected == selected)
        return;
    _selected = selected;
    update();
}

QSize LibraryChip::contentSize() const
{
    const QFontMetricsF metrics(libraryChipFont(true));
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(_label) + kLibraryChipPadX * 2)),
            static_cast<int>(kLibraryChipHeight)};
}

void LibraryChip::paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state)
{
    const AppTokens& tokens = currentTokens();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor fill = tokens.ink(_selected ? 12 : (state.hot() ? 8 : 5));
    QPainterPath path;
    path.addRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.fillPath(path, fill);
    const QFont font = libraryChipFont(_selected);
    painter.setFont(font);
    painter.setPen(tokens.ink(_selected ? 90 : 60));
    const QRectF text = box.adjusted(kLibraryChipPadX, 0, -kLibraryChipPadX, 0);
    painter.drawText(text, Qt::AlignCenter, QFontMetricsF(font).elidedText(_label, Qt::ElideRight, text.width()));
}

} // namespace tolvik
