#pragma once

#include "models/wallet/currency_amounts.h"

#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace tolvik {

class WalletColumnFlow;

// The user's balance of each of the six fixed currencies (0 when not given) as tinted tiles under
// a "Currencies" header; a spinner while they load, the failure's text when they could not be
// read. Below 768 points of window width the tiles drop their names for a tooltip.
class CurrencyBalancesCard : public QWidget
{
    Q_OBJECT

public:
    explicit CurrencyBalancesCard(QWidget* parent = nullptr);

    void setLoading();
    void setBalances(const CurrencyAmounts& balances);
    void setFailure(const QString& error);

    enum class Shows { loading, balances, failure };
    Shows shows() const { return _shows; }
    bool isNarrow() const { return _narrow; }
    WalletColumnFlow* tiles() const { return _tiles; }

    static constexpr int kNarrowBelow = 768;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    bool windowNarrow() const;

    Shows _shows = Shows::loading;
    CurrencyAmounts _balances;
    QString _error;
    bool _narrow = false;
    QVBoxLayout* _column;
    QWidget* _content = nullptr;
    WalletColumnFlow* _tiles = nullptr;
};

// One currency's balance tile.
class CurrencyBalanceTile : public QWidget
{
    Q_OBJECT

public:
    CurrencyBalanceTile(QString key, qint64 amount, bool narrow, QWidget* parent = nullptr);

    const QString& key() const { return _key; }
    QString amountText() const { return QString::number(_amount); }
    // Empty on narrow windows.
    QString nameText() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _key;
    qint64 _amount;
    bool _narrow;
};

} // namespace tolvik
