#pragma once

#include <QWidget>

#include <memory>

namespace tolvik {

class StateContainer;
class WalletGalleryCache;

// The wallet's views over a fixture wallet read from memory (nothing is sent): the portfolio with
// its welcome offer, balances, pending rewards, the workspace's token and an exchange estimate;
// the transfer form with a chosen person and an amount over the balance; the token panel editing
// the workspace's token; the award view with pending, recorded and undone awards; the own and the
// team's week from cached entries and reports; the activity ledger; the wallet screen beside its
// sidebar; tracked block rows of every kind.
class WalletViewsGallery : public QWidget
{
public:
    enum class Shows { portfolio, transfer, tokenSettings, award, myWeek, teamWeek, activity, screen, trackedLines };

    explicit WalletViewsGallery(Shows shows, QWidget* parent = nullptr);
    ~WalletViewsGallery() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<WalletGalleryCache> _cache;
    std::unique_ptr<StateContainer> _root;
    std::unique_ptr<StateContainer> _scope;
};

} // namespace tolvik
