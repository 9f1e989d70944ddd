#pragma once

#include "models/wallet/wallet_view.h"
#include "providers/state/computed.h"
#include "utils/async/next_turn_call.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace tolvik {

class RouterView;
class SectionPageHeader;
class StateContainer;

// The views offered to the user, told as gamification or the right to award changes.
extern const Computed<QList<WalletView>> walletViewsProvider;

// What the screen shows for a route's segment: narrow with nothing named, the landing page; wide
// with nothing named, the portfolio. A named view shows even when not offered (the router gates).
struct WalletScreenPlan
{
    std::optional<WalletView> open;
    bool landing = false;
    bool back = false; // narrow with a view: back to "/wallet"
    QString title;
    std::optional<QString> subtitle;
};
WalletScreenPlan walletScreenPlan(const std::optional<QString>& segment, bool narrow, const QString& sectionTitle);
// The navigation's wallet sub-feature for a segment: the view's path, else "portfolio".
QString walletSubFeature(const std::optional<QString>& segment);

// One view's own screen, made anew when the wallet user or the active workspace changes.
class WalletViewBody : public QWidget
{
    Q_OBJECT

public:
    WalletViewBody(StateContainer& state, WalletView view, QWidget* parent = nullptr);

    WalletView view() const { return _view; }
    QWidget* content() const { return _content; }
    int builds() const { return _builds; }

private:
    void rebuild();

    StateContainer& _state;
    WalletView _view;
    std::optional<QString> _userId;
    std::optional<QString> _teamId;
    QWidget* _content = nullptr;
    int _builds = 0;
};

// The wallet section at "/wallet" and "/wallet/<view>": the open view framed with its title (and
// description when wide), or on a narrow window with nothing named, the landing page. A new screen
// refreshes the wallet once; each view it shows is marked in the navigation.
class WalletScreen : public QWidget
{
    Q_OBJECT

public:
    WalletScreen(StateContainer& state, std::optional<QString> segment, QWidget* parent = nullptr);
    ~WalletScreen() override;

    // The route moved to another segment of the same screen.
    void retarget(std::optional<QString> segment);
    const WalletScreenPlan& plan() const { return _plan; }
    WalletViewBody* body() const { return _body; }
    QWidget* landing() const { return _landing; }
    SectionPageHeader* header() const { return _header; }
    int walletRefreshes() const { return _refreshes; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void markOpenView();
    void go(const QString& location);

    StateContainer& _state;
    std::optional<QString> _segment;
    WalletScreenPlan _plan;
    bool _narrow = false;
    bool _started = false;
    int _refreshes = 0;
    QVBoxLayout* _column = nullptr;
    SectionPageHeader* _header = nullptr;
    WalletViewBody* _body = nullptr;
    QWidget* _landing = nullptr;
};

// The wallet's secondary sidebar: total credits, the offered views (the open one selected) and a
// row per currency, then per token held.
class WalletSecondarySidebar : public QWidget
{
    Q_OBJECT

public:
    WalletSecondarySidebar(StateContainer& state, std::function<void(const QString&)> navigate, QWidget* parent = nullptr);

    QString totalCreditsText() const { return _total; }
    // "wallet-nav-<path>" of each view button, in order, and the selected one.
    QStringList viewKeys() const { return _viewKeys; }
    QString selectedKey() const { return _selected; }
    // "<name>=<amount>" of each balance row.
    QStringList balanceRows() const { return _balances; }
    void rebuildNow();

private:
    void build();

    StateContainer& _state;
    std::function<void(const QString&)> _navigate;
    NextTurnCall _buildLater{this, [this] { build(); }};
    QWidget* _content = nullptr;
    QString _total;
    QStringList _viewKeys;
    QString _selected;
    QStringList _balances;
};

void installWalletScreen(RouterView& router, StateContainer& state);
void installWalletSecondarySidebar(StateContainer& state, std::function<void(const QString&)> navigate);

} // namespace tolvik
