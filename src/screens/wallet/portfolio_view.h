#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QScrollArea>
#include <QString>

#include <functional>

class QVBoxLayout;

namespace tolvik {

class PortfolioExchangeForm;
class SmallButton;
class StateContainer;
class WalletCard;
class WalletColumnFlow;
class WalletSection;
class ThemedLabel;

// The balance strip: a card per fixed currency, then each token held, in two or three columns;
// a skeleton until the balances arrive. The portfolio view and the wallet's landing page show it.
class PortfolioBalanceStrip : public QWidget
{
    Q_OBJECT

public:
    explicit PortfolioBalanceStrip(StateContainer& state, QWidget* parent = nullptr);

    WalletColumnFlow* flow() const { return _strip; }

private:
    void refresh();

    StateContainer& _state;
    WalletColumnFlow* _strip;
    QWidget* _skeleton;
    QString _shown;
};

// The wallet's first view: a line when the balances could not be refreshed, the welcome bonus
// while it is unclaimed, a card per balance (three columns from 640 points, else two), the
// workspace's token for those who may see or manage it, and the exchange form. Reads the wallet
// holders and writes only through them.
class PortfolioView : public QScrollArea
{
    Q_OBJECT

public:
    static constexpr int kThreeColumnsFrom = 640;

    // `tell` shows snack bar texts; none: the window's snack bar host.
    explicit PortfolioView(StateContainer& state, std::function<void(const QString&)> tell = {},
                           QWidget* parent = nullptr);
    ~PortfolioView() override;

    // The balance strip's keys: the six fixed ones, then the balances' tokens in order.
    static QStringList balanceKeys(const QStringList& balanceKeysInOrder);
    static int stripColumns(int width) { return width >= kThreeColumnsFrom ? 3 : 2; }

    QWidget* staleLine() const;
    WalletCard* welcomeBanner() const { return _welcome; }
    SmallButton* claimButton() const { return _claim; }
    bool claimRunning() const { return _claimRunning; }
    WalletColumnFlow* balanceStrip() const;
    QWidget* tokenSection() const { return _tokenSection; }
    PortfolioExchangeForm* exchangeForm() const { return _exchange; }

    void claim();
    // The section's "Create token" or "Edit".
    void editToken();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend struct PortfolioViewRuns;
    void tell(const QString& text);
    void refreshStale();
    void refreshWelcome();
    void refreshToken();

    StateContainer& _state;
    std::function<void(const QString&)> _tell;
    QWidget* _content;
    QVBoxLayout* _column;
    ThemedLabel* _stale;
    WalletCard* _welcome;
    SmallButton* _claim;
    bool _claimRunning = false;
    PortfolioBalanceStrip* _strip;
    QWidget* _tokenHolder;
    QWidget* _tokenSection = nullptr;
    PortfolioExchangeForm* _exchange;
    QString _tokenShown;
};

} // namespace tolvik
