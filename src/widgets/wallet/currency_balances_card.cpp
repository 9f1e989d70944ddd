#include "widgets/wallet/currency_balances_card.h"

#include "core/theme/app_tokens.h"
#include "widgets/settings/settings_card.h"
#include "widgets/settings/settings_text.h"
#include "widgets/ui/app_label.h"

#include <QVBoxLayout>

namespace tolvik {

CurrencyBalancesCard::CurrencyBalancesCard(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("currency-balances-card"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* box = new QWidget(this);
    auto* line = new QVBoxLayout(box);
    line->setContentsMargins(16, 12, 16, 12);
    auto* text = new SettingsText(QStringLiteral("No balances yet."), SettingsText::Role::caption,
                                  [](const AppTokens& tokens) { return tokens.ink(50); }, box);
    text->setWordWrap(true);
    line->addWidget(text);
    column->addWidget(new SettingsCard(box, this));
}

} // namespace tolvik
