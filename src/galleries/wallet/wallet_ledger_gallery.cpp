#include "galleries/wallet/wallet_ledger_gallery.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "models/wallet/currency_keys.h"
#include "utils/json/json.h"
#include "widgets/ui/controls/small_button.h"
#include "widgets/ui/text/app_label.h"
#include "widgets/wallet/currency_label.h"
#include "widgets/wallet/ledger_row.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {
namespace {

CurrencyTransaction walletGalleryRow(Json extra)
{
    Json row{{"id", "tx"}, {"currency", "credits"}, {"amount", 5}, {"created_at", "2031-03-01T10:00:00Z"}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        row[it.key()] = it.value();
    return CurrencyTransaction::fromJson(row);
}

CurrencyTokenTable walletGalleryTokens()
{
    GovernanceToken acorn;
    acorn.tokenKey = QStringLiteral("gov:acorn");
    acorn.teamId = QStringLiteral("team-acme");
    acorn.name = QStringLiteral("Acorn");
    acorn.symbol = QStringLiteral("ACN");
    acorn.color = QStringLiteral("#2E7D32");
    return CurrencyTokenTable({acorn});
}

} // namespace

WalletLedgerGallery::WalletLedgerGallery(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("wallet-ledger-gallery"));
    resize(720, 640);
    const CurrencyTokenTable tokens = walletGalleryTokens();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(10);

    column->addWidget(new SectionLabel(QStringLiteral("Currencies"), SectionLabelDensity::panel));
    auto* labels = new QHBoxLayout;
    labels->setSpacing(14);
    QStringList keys = CurrencyKeys::all();
    keys << QStringLiteral("gov:acorn") << QStringLiteral("gov:unknown");
    for (const QString& key : keys)
        labels->addWidget(new CurrencyLabel(key, tokens));
    labels->addStretch();
    column->addLayout(labels);

    column->addWidget(new SectionLabel(QStringLiteral("Ledger"), SectionLabelDensity::panel));
    const Json rows[] = {
        Json{{"reason", "transfer"}, {"amount", -12}, {"counterparty_name", "Bo Lind"}, {"note", "Lunch on Friday"}},
        Json{{"reason", "transfer"}, {"amount", 30}, {"counterparty_name", "Ann Lee"}},
        Json{{"reason", "tracked_time_settlement"}, {"amount", 125}, {"currency", "time"},
             {"task_title", "Fix the release build on every platform we ship"}, {"minutes", 125},
             {"hourly_rate", 40}, {"multiplier", 1.5}},
        Json{{"reason", "award_reversed"}, {"amount", -8}, {"currency", "gov:acorn"}},
        Json{{"reason", "initial_credit_grant"}, {"amount", 25}},
    };
    for (const Json& row : rows)
        column->addWidget(new LedgerRow(walletGalleryRow(row), tokens));
    column->addWidget(new LedgerRow(walletGalleryRow(Json{{"reason", "award"}, {"amount", 8}, {"currency", "gov:acorn"},
                                                          {"actor_name", "Ann Lee"}}),
                                    tokens, std::nullopt, new SmallButton(QStringLiteral("Undo"))));
    column->addWidget(new LedgerRow(walletGalleryRow(Json{{"reason", "award"}, {"amount", 4}, {"currency", "knowledge"},
                                                          {"task_title", "Write release notes"},
                                                          {"reversed_by_id", "tx9"}}),
                                    tokens));
    column->addStretch();
}

void WalletLedgerGallery::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), currentTokens().colors.systemBackground);
}

} // namespace tolvik
