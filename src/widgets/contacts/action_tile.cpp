#include "widgets/contacts/action_tile.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/motion/app_spinner.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <algorithm>

namespace tolvik {

namespace {

constexpr double kActionTileIcon = 20;
constexpr double kActionTileGap = 6;
constexpr double kActionTilePadding = 12;

QFont actionTileFont()
{
    return AppleTypography::captionStyle().toFont();
}

} // namespace

ActionTile::ActionTile(char32_t icon, QString label, std::function<void()> onTap, QWidget* parent)
    : AppInteraction(parent), _label(std::move(label)), _onTap(std::move(onTap)), _glyph(icon)
{
    setObjectName(QStringLiteral("actionTile_") + _label);
    setAccessibleName(_label);
    setFillWidth(true);
    setShrinkable(true);
    _spinner = new AppSpinner(AppSpinnerSize::sm, this);
    _spinner->hide();
    connect(this, &AppInteraction::tapped, this, [this] {
        if (_onTap && !_busy)
            _onTap();
    });
    applyEnabled();
}

void ActionTile::setAction(std::function<void()> onTap)
{
    _onTap = std::move(onTap);
    applyEnabled();
}

void ActionTile::setBusy(bool busy)
{
    if (_busy == busy)
        return;
    _busy = busy;
    _spinner->setVisible(busy);
    update();
}

void ActionTile::applyEnabled()
{
    setInteractionEnabled(static_cast<bool>(_onTap));
    if (QAccessible::isActive()) {
        QAccessible::State changed;
        changed.disabled = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
    update();
}

double ActionTile::paintOpacity() const
{
    return hasAction() ? 1.0 : 0.4;
}

QSize ActionTile::contentSize() const
{
    const QFontMetricsF metrics(actionTileFont());
    const double width = std::max(kActionTileIcon, metrics.horizontalAdvance(_label)) + 2 * kActionTilePadding;
    const double height = 2 * kActionTilePadding + kActionTileIcon + kActionTileGap + metrics.height();
    return QSize(qCeil(width), qCeil(height));
}

void ActionTile::paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state)
{
    const AppTokens& tokens = currentTokens();
    const double radius = tokens.spacing.dialogBorderRadius;
    const double border = tokens.spacing.borderWidthThin;
    const QRectF frame = box.adjusted(border / 2, border / 2, -border / 2, -border / 2);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(tokens.ink(8), border));
    painter.setBrush(state.hot() && hasAction() ? QBrush(tokens.ink(5)) : QBrush(Qt::NoBrush));
    painter.drawRoundedRect(frame, radius, radius);

    const QRectF iconBox(box.center().x() - kActionTileIcon / 2, box.top() + kActionTilePadding, kActionTileIcon,
                         kActionTileIcon);
    if (_busy)
        _spinner->move(iconBox.center().toPoint() - QPoint(_spinner->width() / 2, _spinner->height() / 2));
    else
        paintAppGlyph(painter, iconBox, _glyph, kActionTileIcon, tokens.ink(60));

    const QFont font = actionTileFont();
    painter.setFont(font);
    painter.setPen(tokens.ink(50));
    const QFontMetricsF metrics(font);
    const QRectF textBox(box.left() + 4, iconBox.bottom() + kActionTileGap, box.width() - 8, metrics.height());
    painter.drawText(textBox, Qt::AlignHCenter | Qt::AlignTop,
                     metrics.elidedText(_label, Qt::ElideRight, textBox.width()));
}

ActionTileRow::ActionTileRow(QList<ActionTile*> tiles, QWidget* parent) : QWidget(parent), _tiles(std::move(tiles))
{
    setObjectName(QStringLiteral("actionTileRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(8);
    for (ActionTile* tile : _tiles)
        row->addWidget(tile, 1);
}

} // namespace tolvik
