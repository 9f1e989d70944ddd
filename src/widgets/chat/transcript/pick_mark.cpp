#include "widgets/chat/transcript/pick_mark.h"

#include "core/theme/apple_colors.h"
#include "core/theme/apple_theme.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/app_glyph.h"

#include <QPainter>
#include <QVariantAnimation>

namespace tolvik {

namespace {

constexpr char32_t kPickCheckGlyph = 0xE06C;
const QColor kSelectionAccentBlue = QColor::fromRgba(0xFF0A84FFu);

} // namespace

PickCircle::PickCircle(Look look, bool selected, QWidget* parent)
    : QWidget(parent), _look(look), _diameter(look == Look::selection ? 22 : 20), _selected(selected),
      _progress(selected ? 1.0 : 0.0), _animation(new QVariantAnimation(this))
{
    setFixedSize(_diameter, _diameter);
    setAttribute(Qt::WA_TranslucentBackground);
    _animation->setDuration(120);
    connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        _progress = value.toDouble();
        update();
    });
    setAccessibleName(selected ? QStringLiteral("Selected") : QStringLiteral("Not selected"));
}

void PickCircle::setSelected(bool selected)
{
    if (selected == _selected)
        return;
    _selected = selected;
    setAccessibleName(selected ? QStringLiteral("Selected") : QStringLiteral("Not selected"));
    _animation->stop();
    _animation->setStartValue(_progress);
    _animation->setEndValue(selected ? 1.0 : 0.0);
    _animation->start();
}

void PickCircle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& scheme = ThemeController::instance().theme().colorScheme;
    const AppTokens& tokens = currentTokens();
    QColor on;
    QColor off;
    QColor check;
    if (_look == Look::selection) {
        on = kSelectionAccentBlue;
        QColor ring = scheme.onSurfaceVariant.isValid() ? scheme.onSurfaceVariant : scheme.onSurface;
        ring.setAlphaF(0.5);
        off = ring;
        check = AppleColors::onAccent(kSelectionAccentBlue);
    } else {
        on = scheme.primary;
        off = tokens.ink(InkStep::ink25);
        check = scheme.onPrimary;
    }
    const double t = _progress;
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1); // a 2-point ring centred on the edge
    QPen pen(mixColors(off, on, t), 2);
    painter.setPen(pen);
    QColor fill = on;
    fill.setAlphaF(on.alphaF() * t);
    painter.setBrush(fill);
    painter.drawEllipse(box);
    if (t > 0) {
        QColor glyph = check;
        glyph.setAlphaF(check.alphaF() * t);
        paintAppGlyph(painter, QRectF(rect()), kPickCheckGlyph, _look == Look::selection ? 14 : 12, glyph);
    }
}

SelectionCircle::SelectionCircle(bool selected, QWidget* parent) : PickCircle(Look::selection, selected, parent)
{
    setObjectName(QStringLiteral("selection-circle"));
}

PickMark::PickMark(bool picked, QWidget* parent) : PickCircle(Look::pick, picked, parent)
{
    setObjectName(QStringLiteral("pick-mark"));
}

} // namespace tolvik
