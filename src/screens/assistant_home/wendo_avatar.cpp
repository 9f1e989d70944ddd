#include "screens/assistant_home/wendo_avatar.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "core/theme/theme_fonts.h"
#include "providers/companion/all_companion_notifier.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tolvik {

namespace {

QColor wendoWithOpacity(QColor color, double opacity)
{
    color.setAlphaF(opacity);
    return color;
}

void wendoSparkleEyes(QPainter& painter, double w, double h)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(0xE6FFFFFFu));
    const double r = 0.04 * w;
    const double y = h / 2 - 0.02 * h;
    painter.drawEllipse(QPointF(w / 2 - 0.12 * w, y), r, r);
    painter.drawEllipse(QPointF(w / 2 + 0.12 * w, y), r, r);
}

void wendoStarCrown(QPainter& painter, double w, double h)
{
    const double cx = w / 2;
    const double cy = 0.05 * h;
    const double r = 0.12 * w;
    const double b = 0.3 * r;
    QPainterPath star;
    star.moveTo(cx, cy - r);
    star.lineTo(cx + b, cy - b);
    star.lineTo(cx + r, cy);
    star.lineTo(cx + b, cy + b);
    star.lineTo(cx, cy + r);
    star.lineTo(cx - b, cy + b);
    star.lineTo(cx - r, cy);
    star.lineTo(cx - b, cy - b);
    star.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(0xD9FBBF24u));
    painter.drawPath(star);
}

void wendoFlameAura(QPainter& painter, double w, double h, const QColor& glow)
{
    QPen pen(wendoWithOpacity(glow, 0.15), 1.5);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    for (int k = 0; k < 8; ++k) {
        const double a = k * M_PI / 4;
        painter.drawLine(QPointF(w / 2 + 0.45 * w * std::cos(a), h / 2 + 0.45 * w * std::sin(a)),
                         QPointF(w / 2 + 0.55 * w * std::cos(a), h / 2 + 0.55 * w * std::sin(a)));
    }
}

} // namespace

WendoAccessoryPainter::WendoAccessoryPainter(QStringList accessories, std::optional<QColor> glow, QColor primary)
    : _accessories(std::move(accessories))
    , _glow(glow ? *glow : wendoWithOpacity(primary, 0.3))
    , _primary(primary)
{
}

void WendoAccessoryPainter::paint(QPainter& painter, const QSizeF& size) const
{
    const double w = size.width();
    const double h = size.height();
    for (const QString& name : _accessories) {
        painter.save();
        if (name == QLatin1String("sparkle_eyes"))
            wendoSparkleEyes(painter, w, h);
        else if (name == QLatin1String("star_crown"))
            wendoStarCrown(painter, w, h);
        else if (name == QLatin1String("flame_aura"))
            wendoFlameAura(painter, w, h, _glow);
        painter.restore();
    }
}

bool WendoAccessoryPainter::shouldRepaint(const WendoAccessoryPainter& old) const
{
    return !_accessories.isSharedWith(old._accessories) || _primary != old._primary;
}

void paintWendoLook(QPainter& painter, const QRectF& square, const WendoSkinStage& look, const AppTokens& tokens)
{
    const double s = std::min(square.width(), square.height());
    const double d = look.scale * s;
    const double circle = std::min(d, s);
    const QRectF disc(square.center().x() - circle / 2, square.center().y() - circle / 2, circle, circle);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(disc.topLeft(), disc.bottomRight());
    const QList<QColor>& stops = look.backgroundGradient;
    if (stops.size() == 1) {
        gradient.setColorAt(0, stops.first());
        gradient.setColorAt(1, stops.first());
    }
    for (qsizetype i = 0; stops.size() > 1 && i < stops.size(); ++i)
        gradient.setColorAt(static_cast<double>(i) / static_cast<double>(stops.size() - 1), stops.at(i));
    painter.setBrush(stops.isEmpty() ? QBrush(look.primaryColor) : QBrush(gradient));
    painter.setPen(QPen(wendoWithOpacity(tokens.color(ColorRole::Surface), 0.2), 0.5));
    painter.drawEllipse(disc);

    if (!look.accessories.isEmpty()) {
        painter.save();
        painter.translate(disc.topLeft());
        WendoAccessoryPainter(look.accessories, look.glowColor, look.primaryColor).paint(painter, disc.size());
        painter.restore();
    }

    if (!look.emoji.isEmpty()) {
        QFont font;
        font.setFamilies({QStringLiteral("Noto Color Emoji")});
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(d / 2))));
        painter.setFont(font);
        painter.setPen(tokens.color(ColorRole::TextPrimary));
        painter.drawText(square, Qt::AlignCenter, look.emoji);
    } else if (ThemeFonts::hasIconGlyph(WendoSkinStage::kAssistantGlyph)) {
        QFont font(ThemeFonts::iconFamily());
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(0.55 * d))));
        painter.setFont(font);
        painter.setPen(tokens.color(ColorRole::OnAccent));
        const char32_t glyph = WendoSkinStage::kAssistantGlyph;
        painter.drawText(square, Qt::AlignCenter, QString::fromUcs4(&glyph, 1));
    }
    painter.restore();
}

WendoAvatarFace::WendoAvatarFace(WendoSkinStage look, int size, QWidget* parent)
    : QWidget(parent), _look(std::move(look))
{
    setObjectName(QStringLiteral("wendoAvatar"));
    setFixedSize(size, size);
    setAttribute(Qt::WA_TranslucentBackground);
    repaintOnThemeChange(this);
}

void WendoAvatarFace::setLook(WendoSkinStage look)
{
    if (look == _look)
        return;
    _look = std::move(look);
    update();
}

void WendoAvatarFace::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintWendoLook(painter, QRectF(rect()), _look, currentTokens());
}

WendoSkinStage WendoAvatar::chooseLook(const WendoSkin& skin, const std::optional<WendoCompanionState>& companion)
{
    return skin.stageFor(companion ? companion->stage() : EvolutionStage::baby);
}

WendoAvatar::WendoAvatar(StateContainer& state, int size, QWidget* parent)
    : WendoAvatarFace(WendoSkin::defaultSkin().stageFor(EvolutionStage::baby), size, parent)
{
    auto& skin = state.read(equippedSkinProvider);
    auto& companion = state.read(companionStateProvider);
    QPointer<StateNotifierBase> skinGuard(&skin);
    QPointer<StateNotifierBase> companionGuard(&companion);
    const auto rebuild = [this, &skin, &companion, skinGuard, companionGuard] {
        if (!skinGuard || !companionGuard)
            return;
        const EquippedSkinView& worn = skin.state();
        const CompanionView& who = companion.state();
        setLook(chooseLook(worn.loading ? WendoSkin::defaultSkin() : worn.skin, who.companion));
    };
    listen(skin, this, [rebuild](const EquippedSkinView&) { rebuild(); }, true);
    listen(companion, this, [rebuild](const CompanionView&) { rebuild(); }, true);
}

} // namespace tolvik
