#include "widgets/wallet/currency_label.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/app_glyph.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace tolvik {

namespace {

constexpr double kCurrencyLabelIcon = 16;
constexpr double kCurrencyLabelGap = 6;

QFont currencyLabelFont()
{
    return AppleTypography::bodySmStyle().toFont();
}

} // namespace

CurrencyLabel::CurrencyLabel(QString currency, CurrencyTokenTable tokens, QWidget* parent)
    : QWidget(parent), _currency(std::move(currency)), _tokens(std::move(tokens))
{
    setObjectName(QStringLiteral("currencyLabel"));
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    repaintOnThemeChange(this);
    changed();
}

void CurrencyLabel::setCurrency(const QString& currency)
{
    if (currency == _currency)
        return;
    _currency = currency;
    changed();
}

void CurrencyLabel::setTokens(const CurrencyTokenTable& tokens)
{
    if (tokens == _tokens)
        return;
    _tokens = tokens;
    changed();
}

QString CurrencyLabel::text() const
{
    return CurrencyTheme::display(_currency, _tokens).name;
}

void CurrencyLabel::changed()
{
    setAccessibleName(text());
    updateGeometry();
    update();
}

QSize CurrencyLabel::sizeHint() const
{
    const QFontMetricsF metrics(currencyLabelFont());
    const double width = kCurrencyLabelIcon + kCurrencyLabelGap + metrics.horizontalAdvance(text());
    return {int(std::ceil(width)), int(std::ceil(std::max(kCurrencyLabelIcon, metrics.height())))};
}

QSize CurrencyLabel::minimumSizeHint() const
{
    return {int(kCurrencyLabelIcon + kCurrencyLabelGap), sizeHint().height()};
}

void CurrencyLabel::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    const CurrencyThemeData look = CurrencyTheme::get(_currency, tokens.brightness, _tokens);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintAppGlyph(painter, QRectF(0, 0, kCurrencyLabelIcon, height()), look.icon, kCurrencyLabelIcon, look.color);
    const QFont font = currencyLabelFont();
    painter.setFont(font);
    painter.setPen(tokens.ink(90));
    const double left = kCurrencyLabelIcon + kCurrencyLabelGap;
    const QString shown = QFontMetricsF(font).elidedText(text(), Qt::ElideRight, std::max(0.0, width() - left));
    painter.drawText(QRectF(left, 0, width() - left, height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
}

} // namespace tolvik
