#pragma once

#include <QWidget>

namespace tolvik {

// The wallet's currency labels (the six currencies, a workspace token, an unknown key) and ledger
// rows of the main reasons: sent, received, an award with its undo, an undone award, a settlement.
class WalletLedgerGallery : public QWidget
{
public:
    explicit WalletLedgerGallery(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tolvik
