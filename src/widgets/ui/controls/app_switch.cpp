#include "widgets/ui/controls/app_switch.h"

#include "core/theme/app_tokens.h"
#include "core/theme/glass_theme.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/app_foundations.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/controls/app_tabs_accessible.h"

#include <QEasingCurve>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tolvik {

AppSwitch::AppSwitch(QWidget* parent)
    : AppInteraction(parent), _on([this] { placeSpinner(); update(); }), _spinner(new AppSpinner(AppSpinnerSize::xs, this))
{
    setObjectName(QStringLiteral("app-switch"));
    setTouchTarget(true);
    _spinner->hide();
    connect(this, &AppInteraction::tapped, this, [this] {
        if (!_inert && !_loading)
            Q_EMIT toggled(!_value);
    });
    apply();
}

AppSwitch::~AppSwitch() = default;

AppSwitchMetrics AppSwitch::metrics(AppSwitchSize size)
{
    if (size == AppSwitchSize::sm)
        return {24, 14, 12, 11, 1};
    return {32, 18.4, 16, 15, 1.2};
}

void AppSwitch::setValue(bool value)
{
    if (value == _value)
        return;
    _value = value;
    _on.animateTo(value ? 1 : 0, kSlideMs);
    apply();
}

void AppSwitch::setValueAtOnce(bool value)
{
    _value = value;
    _on.jumpTo(value ? 1 : 0);
    apply();
}

void AppSwitch::setInert(bool inert)
{
    _inert = inert;
    apply();
}

void AppSwitch::setSwitchSize(AppSwitchSize size)
{
    _size = size;
    apply();
}

void AppSwitch::setSemanticLabel(const QString& label)
{
    setAccessibleName(label);
}

void AppSwitch::setLoading(bool loading)
{
    _loading = loading;
    apply();
}

void AppSwitch::apply()
{
    setInteractionEnabled(!_inert && !_loading);
    setAccessibleToggle(this, _value);
    _spinner->setVisible(_loading);
    placeSpinner();
    refreshInteraction();
    update();
}

QRectF AppSwitch::thumbRect() const
{
    static const QEasingCurve curve(QEasingCurve::OutCubic);
    const AppSwitchMetrics m = metrics(_size);
    const double offLeft = 1;
    const double onLeft = m.trackWidth - m.thumb - 1;
    const double left = offLeft + (onLeft - offLeft) * curve.valueForProgress(_on.value());
    return {left, (m.trackHeight - m.thumb) / 2, m.thumb, m.thumb};
}

QColor AppSwitch::targetTrackColor(bool on) const
{
    const AppTokens& tokens = currentTokens();
    if (on)
        return tokens.colors.mePrimary;
    return tokens.isDark() ? withOpacity(tokens.colors.systemFill, 0.8) : tokens.colors.systemFill;
}

QColor AppSwitch::targetThumbColor(bool on) const
{
    const AppTokens& tokens = currentTokens();
    if (!tokens.isDark())
        return tokens.colors.systemBackground;
    return on ? tokens.color(ColorRole::OnAccent) : tokens.colors.label;
}

QColor AppSwitch::trackColor() const
{
    return mixColors(targetTrackColor(false), targetTrackColor(true), _on.value());
}

QColor AppSwitch::thumbColor() const
{
    return mixColors(targetThumbColor(false), targetThumbColor(true), _on.value());
}

double AppSwitch::paintOpacity() const
{
    return isInteractive() || _loading ? 1.0 : 0.5;
}

QSize AppSwitch::contentSize() const
{
    const AppSwitchMetrics m = metrics(_size);
    return {int(std::ceil(m.trackWidth)), int(std::ceil(m.trackHeight))};
}

void AppSwitch::paintContent(QPainter& painter, const QRectF& box, const AppInteractionState&)
{
    const AppTokens& tokens = currentTokens();
    const AppSwitchMetrics m = metrics(_size);
    const QRectF track(box.center().x() - m.trackWidth / 2, box.center().y() - m.trackHeight / 2, m.trackWidth,
                       m.trackHeight);
    const double radius = m.trackHeight / 2;
    if (focusProgress() <= 0)
        paintBoxShadows(painter, track, radius, AppShadows::xs(), 3);
    QPainterPath trackPath;
    trackPath.addRoundedRect(track, radius, radius);
    painter.fillPath(trackPath, trackColor());
    const QRectF thumb = thumbRect().translated(track.topLeft());
    QPainterPath thumbPath;
    thumbPath.addEllipse(thumb);
    painter.fillPath(thumbPath, thumbColor());
    paintFocusRing(painter, track, radius, tokens, focusProgress());
}

void AppSwitch::placeSpinner()
{
    if (!_spinner->isVisible() && !_loading)
        return;
    _spinner->setColor(trackColor());
    const AppSwitchMetrics m = metrics(_size);
    const QRectF box = contentRect();
    const QPointF trackTopLeft(box.center().x() - m.trackWidth / 2, box.center().y() - m.trackHeight / 2);
    const QRectF thumb = thumbRect().translated(trackTopLeft);
    const QSize size = _spinner->sizeHint();
    _spinner->setGeometry(QRect(QPoint(int(std::lround(thumb.center().x() - size.width() / 2.0)),
                                       int(std::lround(thumb.center().y() - size.height() / 2.0))),
                                size));
}

void AppSwitch::resizeEvent(QResizeEvent* event)
{
    AppInteraction::resizeEvent(event);
    placeSpinner();
}

} // namespace tolvik
