#pragma once

#include "models/wallet/currency_theme.h"
#include "models/wallet/wallet_records.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace tolvik {

// One ledger line: the currency's icon, the row's sentence (or a given title) over its detail (a
// settlement's "2h 5m at ..." else the note) and "Undone" for a reversed row, then the signed
// amount and currency name in green or red (struck through once reversed), then an optional
// trailing control (the award view's undo).
class LedgerRow : public QWidget
{
    Q_OBJECT
public:
    explicit LedgerRow(CurrencyTransaction transaction, CurrencyTokenTable tokens = {},
                       std::optional<QString> title = {}, QWidget* trailing = nullptr, QWidget* parent = nullptr);

    void setTransaction(const CurrencyTransaction& transaction);
    void setTokens(const CurrencyTokenTable& tokens);
    const CurrencyTransaction& transaction() const { return _transaction; }

    // What the row shows, for tests and accessibility.
    QString titleText() const;
    std::optional<QString> detailText() const;
    QString amountText() const;
    bool isReversed() const { return _transaction.reversedById.has_value(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void changed();
    double amountWidth() const;
    double trailingWidth() const;

    CurrencyTransaction _transaction;
    CurrencyTokenTable _tokens;
    std::optional<QString> _title;
    QPointer<QWidget> _trailing;
};

} // namespace tolvik
