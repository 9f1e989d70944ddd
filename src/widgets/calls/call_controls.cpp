#include "widgets/calls/call_controls.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/app_foundations.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/motion/app_spinner.h"

#include <QAccessible>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <utility>

namespace tolvik {

namespace {


QColor callControlsAlpha(QColor color, double alpha)
{
    color.setAlphaF(static_cast<float>(color.alphaF() * alpha));
    return color;
}

} // namespace

QList<QColor> networkQualityBars(CallNetworkQuality quality, const AppTokens& tokens)
{
    int lit = 0;
    QColor color = tokens.colors.success;
    switch (quality) {
    case CallNetworkQuality::excellent:
        lit = 4;
        break;
    case CallNetworkQuality::good:
        lit = 3;
        break;
    case CallNetworkQuality::poor:
        lit = 2;
        color = tokens.colors.warning;
        break;
    case CallNetworkQuality::lost:
        lit = 1;
        color = tokens.color(ColorRole::Error);
        break;
    case CallNetworkQuality::unknown:
        break;
    }
    QList<QColor> bars;
    for (int i = 0; i < 4; ++i)
        bars.append(i < lit ? color : tokens.ink(15));
    return bars;
}

void paintNetworkQualityBars(QPainter& painter, const QRectF& box, const QList<QColor>& bars)
{
    static constexpr double heights[4] = {4, 7, 10, 14};
    const double unit = std::min(box.width(), box.height()) / 16.0;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 4 && i < bars.size(); ++i) {
        const double height = heights[i] * unit;
        const QRectF bar(box.left() + 4.5 * i * unit, box.bottom() - height, 2.5 * unit, height);
        painter.setBrush(bars.at(i));
        painter.drawRoundedRect(bar, unit, unit);
    }
    painter.restore();
}

void paintNetworkQuality(QPainter& painter, const QRectF& box, CallNetworkQuality quality, const AppTokens& tokens)
{
    paintNetworkQualityBars(painter, box, networkQualityBars(quality, tokens));
}

CallControlColors CallControlColors::of(CallControlTone tone, const AppTokens& tokens)
{
    const QColor primary = tokens.color(ColorRole::Accent);
    const QColor destructive = tokens.color(ColorRole::Error);
    switch (tone) {
    case CallControlTone::off:
        return {tokens.ink(8), tokens.color(ColorRole::TextPrimary), tokens.ink(12)};
    case CallControlTone::on:
        return {primary, tokens.color(ColorRole::OnAccent), callControlsAlpha(primary, 0.9)};
    case CallControlTone::muted:
        return {callControlsAlpha(destructive, 0.15), destructive, callControlsAlpha(destructive, 0.25)};
    case CallControlTone::end:
        return {destructive, QColor(Qt::white), callControlsAlpha(destructive, 0.9)};
    case CallControlTone::accept:
        return {tokens.colors.success, QColor(Qt::white), callControlsAlpha(tokens.colors.success, 0.9)};
    case CallControlTone::overVideo:
        return {QColor(0, 0, 0, 115), QColor(Qt::white), QColor(0, 0, 0, 160)};
    }
    return {};
}

CallControlButton::CallControlButton(char32_t glyph, CallControlTone tone, QString label, int size, int iconSize,
                                     QWidget* parent)
    : AppInteraction(parent), _glyph(glyph), _tone(tone), _size(size), _iconSize(iconSize)
{
    setTouchTarget(false);
    setLabel(std::move(label));
}

void CallControlButton::setGlyph(char32_t glyph)
{
    if (_glyph == glyph)
        return;
    _glyph = glyph;
    update();
}

void CallControlButton::setTone(CallControlTone tone)
{
    if (_tone == tone)
        return;
    _tone = tone;
    update();
}

void CallControlButton::setLabel(const QString& label)
{
    _label = label;
    setToolTip(label);
    setAccessibleName(label);
}

void CallControlButton::setToggled(bool toggled)
{
    if (_toggled == toggled)
        return;
    _toggled = toggled;
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
    update();
}

void CallControlButton::setSplit(CallControlSplit split, int width)
{
    _split = split;
    _width = width;
    updateGeometry();
    update();
}

void CallControlButton::setMetrics(int size, int iconSize)
{
    if (_size == size && _iconSize == iconSize)
        return;
    _size = size;
    _iconSize = iconSize;
    updateGeometry();
    update();
}

void CallControlButton::setBusy(bool busy)
{
    if (_busy == busy)
        return;
    _busy = busy;
    setTapAvailable(!busy);
    if (busy && !_spinner) {
        _spinner = new AppSpinner(AppSpinnerSize::md, this);
        _spinner->setObjectName(QStringLiteral("callControlSpinner"));
        _spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    if (_spinner) {
        _spinner->setColor(CallControlColors::of(_tone, currentTokens()).foreground);
        _spinner->setVisible(busy);
        placeSpinner();
    }
    update();
}

void CallControlButton::resizeEvent(QResizeEvent* event)
{
    AppInteraction::resizeEvent(event);
    placeSpinner();
}

void CallControlButton::placeSpinner()
{
    if (!_spinner)
        return;
    const QSize hint = _spinner->sizeHint();
    QRect box(QPoint(0, 0), hint);
    box.moveCenter(contentRect().center().toPoint());
    _spinner->setGeometry(box);
}

void CallControlButton::paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state)
{
    const AppTokens& tokens = currentTokens();
    const CallControlColors colors = CallControlColors::of(_tone, tokens);
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = box.height() / 2;
    QPainterPath shape;
    if (_split == CallControlSplit::left) {
        // Round on the left only: the device menu sits flush on the right.
        shape.moveTo(box.right(), box.top());
        shape.lineTo(box.left() + radius, box.top());
        shape.arcTo(QRectF(box.left(), box.top(), 2 * radius, 2 * radius), 90, 180);
        shape.lineTo(box.right(), box.bottom());
        shape.closeSubpath();
    } else if (_split == CallControlSplit::right) {
        shape.addRoundedRect(box, box.width() / 2, box.width() / 2);
        QPainterPath flat;
        flat.addRect(QRectF(box.left(), box.top(), box.width() / 2, box.height()));
        shape = shape.united(flat);
    } else {
        shape.addEllipse(box);
    }
    painter.fillPath(shape, state.hot() ? colors.highlight : colors.background);
    if (state.focused)
        paintRing(painter, box, radius, appFocusRing(tokens.color(ColorRole::Accent)));
    if (!_busy)
        paintAppGlyph(painter, box, _glyph, _iconSize, colors.foreground);
}

} // namespace tolvik
