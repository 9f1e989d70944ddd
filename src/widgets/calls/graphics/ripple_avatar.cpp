#include "widgets/calls/graphics/ripple_avatar.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/motion_curves.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/app_glyph.h"

#include <QEasingCurve>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>
#include <utility>

namespace tolvik {

namespace {

constexpr char32_t kRingingGlyph = 0xE134; // phone-call

} // namespace

RippleAvatar::RippleAvatar(PersonAvatarConfig avatar, std::optional<QColor> ringColor, QWidget* parent)
    : QWidget(parent), _avatar(new PersonAvatar(std::move(avatar), this)), _ringColor(std::move(ringColor)),
      _cycle([this] { tick(); })
{
    setObjectName(QStringLiteral("rippleAvatar"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

RippleAvatar::~RippleAvatar() = default;

RippleRing RippleAvatar::ringAt(double v, double phase)
{
    double t = std::fmod(v - phase, 1.0);
    if (t < 0)
        t += 1.0;
    const QEasingCurve& ease = easeOutCurve();
    const double fade = t < 0.7 ? ease.valueForProgress(t / 0.7) : 1.0;
    return {ease.valueForProgress(t) * 0.83 + 0.92, 0.5 * (1.0 - fade)};
}

std::array<RippleRing, 3> RippleAvatar::rings() const
{
    std::array<RippleRing, 3> rings{};
    for (size_t i = 0; i < rings.size(); ++i)
        rings[i] = ringAt(progress(), kPhases[i]);
    return rings;
}

int RippleAvatar::edge() const
{
    return static_cast<int>(std::round(_avatar->diameter() * kSquareScale));
}

QColor RippleAvatar::ringColor() const
{
    return _ringColor.value_or(currentTokens().color(ColorRole::Accent));
}

QSize RippleAvatar::sizeHint() const
{
    return {edge(), edge()};
}

void RippleAvatar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width(), height());
    const QPointF centre = QRectF(rect()).center();
    QColor color = ringColor();
    for (const RippleRing& ring : rings()) {
        if (ring.opacity <= 0)
            continue;
        QColor stroke = color;
        stroke.setAlphaF(static_cast<float>(color.alphaF() * ring.opacity));
        painter.setPen(QPen(stroke, 1.5));
        painter.setBrush(Qt::NoBrush);
        const double radius = side * kRingShare * ring.scale / 2;
        painter.drawEllipse(centre, radius, radius);
    }
}

void RippleAvatar::resizeEvent(QResizeEvent*)
{
    const int d = _avatar->diameter();
    _avatar->setGeometry((width() - d) / 2, (height() - d) / 2, d, d);
}

void RippleAvatar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!_running)
        start();
}

void RippleAvatar::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    _running = false;
    // Held where it is: shown again it carries on from there.
    _cycle.jumpTo(_cycle.value());
}

void RippleAvatar::start()
{
    _running = true;
    const double from = _cycle.value() >= 1.0 ? 0.0 : _cycle.value();
    _cycle.jumpTo(from);
    _cycle.animateTo(1.0, static_cast<int>(std::lround((1.0 - from) * kCycleMs)));
}

void RippleAvatar::tick()
{
    update();
    // One cycle ends where the next begins, for as long as the view is shown.
    if (_running && !_cycle.isRunning() && _cycle.value() >= 1.0)
        start();
}

RingingLabel::RingingLabel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ringingLabel"));
    setAccessibleName(text());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QFont RingingLabel::labelFont() const
{
    QFont font = AppleTypography::role(AppleTypography::regular(), 12).toFont();
    font.setWeight(QFont::Medium);
    return font;
}

QSize RingingLabel::sizeHint() const
{
    const QFontMetricsF metrics(labelFont());
    return {static_cast<int>(std::ceil(12 + 4 + metrics.horizontalAdvance(text()))),
            static_cast<int>(std::ceil(std::max(12.0, metrics.height())))};
}

void RingingLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = currentTokens().color(ColorRole::TextSecondary);
    const double mid = height() / 2.0;
    paintAppGlyph(painter, QRectF(0, mid - 6, 12, 12), kRingingGlyph, 12, color);
    painter.setFont(labelFont());
    painter.setPen(color);
    painter.drawText(QRectF(16, 0, width() - 16, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

} // namespace tolvik
