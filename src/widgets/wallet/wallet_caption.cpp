#include "widgets/wallet/wallet_caption.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_colors.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"

namespace tolvik {

WalletCaption::WalletCaption(const QString& text, std::optional<QColor> color, QWidget* parent)
    : ThemedLabel(
          text, [] { return AppleTypography::captionStyle().toFont(); },
          [color] { return color ? *color : AppleColors::getInk(30, currentTokens().brightness); }, parent)
{
    setObjectName(QStringLiteral("walletCaption"));
}

} // namespace tolvik
