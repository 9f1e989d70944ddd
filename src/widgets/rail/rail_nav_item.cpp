#include "widgets/rail/rail_nav_item.h"

#include "core/theme/apple_colors.h"
#include "core/theme/apple_theme.h"
#include "core/theme/theme_controller.h"
#include "widgets/layout/shell_glyphs.h"
#include "widgets/ui/controls/app_badge.h"
#include "widgets/rail/running_clock_dot.h"
#include "widgets/ui/controls/app_foundations.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

namespace tolvik {

RailNavItem::RailNavItem(const QString& key, std::optional<NavGlyph> icon, const QString& label, QWidget* iconWidget,
                         QWidget* parent)
    : AppInteraction(parent), _icon(icon), _label(label), _iconWidget(iconWidget)
{
    setObjectName(key);
    setAccessibleName(label);
    setFillWidth(true);
    setTouchTarget(false);
    if (_iconWidget) {
        _iconWidget->setParent(this);
        _iconWidget->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    }
    _badge = new NavBadge(NavBadgeConfig{}, this);
    _badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    _badge->hide();
    _clock = new RunningClockDot(this);
}

void RailNavItem::addRunningClockLabel(Clock& clock, Scheduler& scheduler)
{
    if (_clockLabel)
        return;
    const QString key = this->key();
    _clockLabel = new RunningClockLabel(key.startsWith(QLatin1String("rail_")) ? key.mid(5) : key, clock, scheduler, this);
}

void RailNavItem::setRunningClocks(bool gamificationAvailable, std::vector<TimeEntry> live)
{
    if (!_clockLabel)
        return;
    _clockLabel->setClocks(gamificationAvailable, std::move(live));
    placeOverlays();
    update();
}

void RailNavItem::setRunningClockFacts(const RunningClockFacts& facts)
{
    _clock->setFacts(facts);
    placeOverlays();
}

void RailNavItem::setLabel(const QString& label)
{
    if (label == _label)
        return;
    _label = label;
    setAccessibleName(label);
    update();
}

void RailNavItem::setTooltipText(const QString& tooltip)
{
    setToolTip(tooltip);
}

void RailNavItem::setIconWidget(QWidget* iconWidget)
{
    delete _iconWidget;
    _iconWidget = iconWidget;
    if (_iconWidget) {
        _iconWidget->setParent(this);
        _iconWidget->show();
        _badge->raise();
    }
    placeOverlays();
}

void RailNavItem::setReveal(double reveal)
{
    if (reveal == _reveal)
        return;
    _reveal = reveal;
    placeOverlays();
    update();
}

void RailNavItem::setSelected(bool selected)
{
    if (selected == _selected)
        return;
    _selected = selected;
    update();
}

void RailNavItem::setDimWhenIdle(bool dim)
{
    if (dim == _dimWhenIdle)
        return;
    _dimWhenIdle = dim;
    update();
}

void RailNavItem::setBadgeCount(int count)
{
    _badge->setCount(count);
    _badge->setVisible(count > 0);
    placeOverlays();
}

double RailNavItem::targetOpacity() const
{
    return _selected || state().hovered || !_dimWhenIdle ? 1.0 : 0.6;
}

double RailNavItem::paintOpacity() const
{
    if (_selected || !_dimWhenIdle)
        return 1.0;
    return 0.6 + 0.4 * hotProgress(); // eases over the kit's 150 ms
}

QSize RailNavItem::contentSize() const
{
    return {36, kSlotHeight};
}

void RailNavItem::resizeEvent(QResizeEvent* event)
{
    AppInteraction::resizeEvent(event);
    placeOverlays();
}

void RailNavItem::placeOverlays()
{
    const QRect iconBox(6, 2, 36, 36);
    if (_iconWidget)
        _iconWidget->setGeometry(iconBox);
    if (!_clock->isHidden()) {
        // Beyond the 20-point icon's top-right corner.
        const QRectF icon(iconBox.left() + 8, iconBox.top() + 8, 20, 20);
        const int side = _clock->width();
        _clock->move(qRound(icon.right() + RunningClockDot::kOverhang - side),
                     qRound(icon.top() - RunningClockDot::kOverhang));
        _clock->raise();
    }
    if (_clockLabel && !_clockLabel->text().isEmpty()) {
        // At the right end of the label's space, on the row's middle.
        const QSize hint = _clockLabel->sizeHint();
        const QRect row(6, 2, width() - 12, 36);
        _clockLabel->setGeometry(row.right() - 8 - hint.width(), row.center().y() - hint.height() / 2, hint.width(),
                                 hint.height());
        _clockLabel->setVisible(labelShown());
        _clockLabel->raise();
    }
    if (!_badge->isHidden()) {
        // At the icon's top-right corner, kept inside the row.
        const QSize hint = _badge->sizeHint();
        const int x = qMin(iconBox.center().x() + 4, qMax(0, width() - hint.width()));
        _badge->setGeometry(x, iconBox.top() + 1, hint.width(), hint.height());
        _badge->raise();
    }
}

void RailNavItem::paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state)
{
    const AppTokens& tokens = currentTokens();
    const QColor accent = tokens.color(ColorRole::Accent);
    const QRectF row = QRectF(box.left() + 6, box.top() + 2, box.width() - 12, 36);
    painter.setRenderHint(QPainter::Antialiasing);
    if (_selected) {
        QLinearGradient gradient(row.topLeft(), row.bottomRight());
        QColor from = accent, to = accent;
        from.setAlphaF(0.10);
        to.setAlphaF(0.20);
        gradient.setColorAt(0, from);
        gradient.setColorAt(1, to);
        painter.setBrush(gradient);
        painter.setPen(QPen(accent, 1));
        painter.drawRoundedRect(row.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    } else if (state.hovered) {
        QColor fill = accent, border = accent;
        fill.setAlphaF(0.05);
        border.setAlphaF(0.40);
        painter.setBrush(fill);
        painter.setPen(QPen(border, 1));
        painter.drawRoundedRect(row.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }
    // The kit's ring, only while the keyboard holds the focus (the selected
    // look is the accent hairline above, not this). It is not dimmed with an
    // idle row: at 60 % it fell under 3:1 on the dark rail.
    if (focusProgress() > 0) {
        BoxShadow ring = AppleTheme::focusRingFor(tokens);
        ring.color.setAlphaF(float(ring.color.alphaF() * focusProgress()));
        painter.save();
        painter.setOpacity(1.0);
        paintRing(painter, row, 4, {ring});
        painter.restore();
    }
    const QColor ink = _selected ? accent : AppleColors::getLabel(tokens.brightness);
    if (_icon && !_iconWidget)
        paintNavGlyph(painter, QRectF(row.left() + 8, row.top() + 8, 20, 20), *_icon, ink);
    if (!labelShown())
        return;
    // The label keeps its final layout while the rail widens: a box of at
    // most 152 - inset, indented 10, faded by the progress.
    const double labelLeft = row.left() + 36 + 10;
    const double clockWidth = !_clockLabel || _clockLabel->text().isEmpty() ? 0.0 : _clockLabel->sizeHint().width() + 8.0;
    const double labelWidth = std::min(152.0 - 6 - 10, row.right() - labelLeft - 4 - clockWidth);
    if (labelWidth <= 0)
        return;
    QFont font = tokens.bodyFont;
    font.setWeight(QFont::Medium);
    painter.save();
    painter.setClipRect(QRectF(row.left() + 36, row.top(), row.width() - 36, row.height()));
    painter.setOpacity(painter.opacity() * std::clamp(_reveal, 0.0, 1.0));
    painter.setFont(font);
    painter.setPen(ink);
    const QRectF labelBox(labelLeft, row.top(), labelWidth, row.height());
    painter.drawText(labelBox, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetrics(font).elidedText(_label, Qt::ElideRight, int(labelWidth)));
    painter.restore();
}

} // namespace tolvik
