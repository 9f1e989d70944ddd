#include "widgets/wallet/wallet_card.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_colors.h"
#include "core/theme/theme_controller.h"

#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {
namespace {

QColor walletCardAlpha(QColor color, double alpha)
{
    color.setAlphaF(color.alphaF() * alpha);
    return color;
}

// Source-over of `top` on `bottom`, both possibly translucent.
QColor walletCardOver(const QColor& bottom, const QColor& top)
{
    const double a = top.alphaF() + bottom.alphaF() * (1 - top.alphaF());
    if (a <= 0)
        return QColor(0, 0, 0, 0);
    const auto mix = [&](double t, double b) {
        return (t * top.alphaF() + b * bottom.alphaF() * (1 - top.alphaF())) / a;
    };
    return QColor::fromRgbF(float(mix(top.redF(), bottom.redF())), float(mix(top.greenF(), bottom.greenF())),
                            float(mix(top.blueF(), bottom.blueF())), float(a));
}

} // namespace

WalletCard::WalletCard(QWidget* parent) : QWidget(parent), _column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("walletCard"));
    setAttribute(Qt::WA_TranslucentBackground);
    _column->setContentsMargins(12, 12, 12, 12);
    _column->setSpacing(8);
    repaintOnThemeChange(this);
}

WalletCard::WalletCard(QWidget* child, std::optional<QColor> tint, QWidget* parent) : WalletCard(parent)
{
    _tint = tint;
    if (child)
        _column->addWidget(child);
}

void WalletCard::setTint(std::optional<QColor> tint)
{
    if (tint == _tint)
        return;
    _tint = tint;
    update();
}

QColor WalletCard::fillColor() const
{
    const ColorScheme scheme = AppleColors::createColorScheme(QStringLiteral("me"), currentTokens().brightness);
    const QColor surface = scheme.surfaceContainerHighest.isValid() ? scheme.surfaceContainerHighest : scheme.surface;
    const QColor fill = walletCardAlpha(surface, 0.3);
    return _tint ? walletCardOver(fill, walletCardAlpha(*_tint, 0.03)) : fill;
}

QColor WalletCard::borderColor() const
{
    const ColorScheme scheme = AppleColors::createColorScheme(QStringLiteral("me"), currentTokens().brightness);
    return walletCardAlpha(scheme.outlineVariant, 0.3);
}

void WalletCard::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(borderColor(), 1));
    painter.setBrush(fillColor());
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), tokens.radii.large, tokens.radii.large);
}

} // namespace tolvik
