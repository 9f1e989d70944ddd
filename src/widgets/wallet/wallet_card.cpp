#include "widgets/wallet/wallet_card.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"

#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {

WalletCard::WalletCard(QWidget* parent) : QWidget(parent), _column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("walletCard"));
    setAttribute(Qt::WA_TranslucentBackground);
    _column->setContentsMargins(16, 16, 16, 16);
    _column->setSpacing(8);
    repaintOnThemeChange(this);
}

void WalletCard::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(tokens.color(ColorRole::Border), 1));
    painter.setBrush(tokens.color(ColorRole::Surface));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), tokens.radii.large, tokens.radii.large);
}

} // namespace tolvik
