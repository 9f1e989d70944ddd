#pragma once

#include "models/wallet/currency_theme.h"
#include "models/wallet/wallet_records.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QGridLayout;
class QLayout;

namespace tolvik {

class AmountField;
class CurrencyDropdown;
class SmallButton;
class StateContainer;
class WalletCaption;
class WalletCard;

// What the exchange form shows for a wallet, a source, a chosen target and an amount.
struct ExchangeFormPlan
{
    QStringList sources;
    QStringList targets;
    std::optional<QString> shownTarget;
    qint64 amount = 0;
    qint64 sourceBalance = 0;
    std::optional<ExchangeRate> rate;
    std::optional<qint64> estimate; // above 0 when given
    bool overBalance = false;

    static ExchangeFormPlan of(const WalletSnapshot& wallet, const QString& source, const QString& chosenTarget,
                               const QString& amountText);
    bool canExchange(bool busy) const { return !busy && estimate && !overBalance; }
};

// The portfolio's exchange of one currency for another at the posted rates. Every edit clears the
// error and drops the request key, so only "Retry" repeats a request under the same key.
class PortfolioExchangeForm : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWideFrom = 576;

    using Tell = std::function<void(const QString& text)>;

    PortfolioExchangeForm(StateContainer& state, Tell tell, QWidget* parent = nullptr);

    const QString& source() const { return _source; }
    const QString& chosenTarget() const { return _chosenTarget; }
    const std::optional<QString>& requestKey() const { return _requestKey; }
    const std::optional<QString>& errorText() const { return _error; }
    bool isBusy() const { return _busy; }
    bool isWide() const { return _wide; }
    ExchangeFormPlan plan() const;

    void chooseSource(const QString& key);
    void chooseTarget(const QString& key);
    // The button or Enter.
    void submit();

    AmountField* amountField() const { return _amount; }
    CurrencyDropdown* fromChooser() const { return _from; }
    CurrencyDropdown* toChooser() const { return _to; }
    SmallButton* button() const { return _button; }
    WalletCaption* receiveLine() const { return _receive; }
    WalletCaption* noRateLine() const { return _noRate; }
    WalletCaption* overLine() const { return _over; }
    WalletCaption* noTargetsLine() const { return _noTargets; }
    WalletCaption* rateLine() const { return _rateLine; }
    WalletCaption* balanceLine() const { return _balance; }
    WalletCaption* errorLine() const { return _errorLine; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend struct PortfolioExchangeRuns;
    void edited();
    void refresh();
    void arrange(bool wide);

    StateContainer& _state;
    Tell _tell;
    QString _source = QStringLiteral("credits");
    QString _chosenTarget = QStringLiteral("knowledge");
    bool _busy = false;
    std::optional<QString> _error;
    std::optional<QString> _requestKey;
    bool _wide = false;
    bool _arranged = false;

    WalletCard* _card;
    QWidget* _body;
    CurrencyDropdown* _from;
    AmountField* _amount;
    CurrencyDropdown* _to;
    WalletCaption* _noTargets;
    WalletCaption* _balance;
    QWidget* _status;
    WalletCaption* _receive;
    WalletCaption* _noRate;
    WalletCaption* _over;
    SmallButton* _button;
    QWidget* _fromCell;
    QWidget* _toCell;
    WalletCaption* _fromLabel;
    WalletCaption* _toLabel;
    QWidget* _arrow;
    WalletCaption* _rateLine;
    WalletCaption* _errorLine;
};

} // namespace tolvik
