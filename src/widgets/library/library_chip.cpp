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

QFont libraryChipFont()
{
    TextStyle style = AppleTypography::bodyStyle();
    style.size = 12;
    style.weight = AppleTypography::medium();
    return style.toFont();
}

} // namespace

LibraryChip::LibraryChip(QString label, bool selected, QWidget* parent)
    : AppInteraction(parent), _label(std::move(label)), _selected(selected)
{
    setAccessibleName(_label);
    connect(&ThemeController::instance(), &ThemeController::changed, this, qOverload<>(&QWidget::update));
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
    const QFontMetricsF metrics(libraryChipFont());
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(_label) + kLibraryChipPadX * 2)),
            static_cast<int>(kLibraryChipHeight)};
}

void LibraryChip::paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state)
{
    const AppTokens& tokens = currentTokens();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = tokens.color(ColorRole::Accent);
    QColor fill = _selected ? withOpacity(accent, state.hot() ? 0.22 : 0.15) : tokens.ink(state.hot() ? 10 : 5);
    QColor border = _selected ? withOpacity(accent, 0.3) : tokens.color(ColorRole::Border);
    QPainterPath path;
    const QRectF shape = box.adjusted(0.5, 0.5, -0.5, -0.5);
    path.addRoundedRect(shape, shape.height() / 2, shape.height() / 2);
    painter.fillPath(path, fill);
    painter.setPen(QPen(border, 1));
    painter.drawPath(path);
    painter.setFont(libraryChipFont());
    painter.setPen(_selected ? accent : tokens.color(ColorRole::TextPrimary));
    painter.drawText(box, Qt::AlignCenter, _label);
}

} // namespace tolvik
