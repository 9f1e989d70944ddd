#pragma once

#include "models/dashboard/currency_history.h"
#include "models/wallet/currency_theme.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace tolvik {

class CurrencyActivityCard;
class CurrencyBalanceStrip;
class CurrencyTaskCard;
class StateContainer;

// The detail sheet of one balance: the currency's name and amount, its description (none for a
// governance token) and the reasons it came from.
class CurrencyDetailSheet final : public QWidget
{
    Q_OBJECT

public:
    CurrencyDetailSheet(const QString& key, qint64 amount, const QString& name, const QStringList& sources,
                        const CurrencyTokenTable& tokens, QWidget* parent = nullptr);
    QString name() const { return _name; }
    QString amountText() const { return _amountText; }
    QString description() const { return _description; }
    QStringList sources() const { return _sources; }

private:
    QString _name;
    QString _amountText;
    QString _description;
    QStringList _sources;
};

// The currency dashboard: the balances of the active workspace's wallet and the history of what
// earned or spent them, a card per task. It writes nothing; opening it refreshes the wallet once.
class CurrencyDashboardScreen final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kCompactBelow = 768;
    static constexpr const char* kEmptyHistory =
        "Complete tasks and parent missions to earn currency. Your history will appear here.";

    struct Hooks
    {
        // Replaces the current location; none: the router above the screen.
        std::function<void(const QString& location)> replace;
    };

    explicit CurrencyDashboardScreen(StateContainer& state, QWidget* parent = nullptr);
    CurrencyDashboardScreen(StateContainer& state, Hooks hooks, QWidget* parent = nullptr);
    ~CurrencyDashboardScreen() override;

    CurrencyBalanceStrip* balanceStrip() const { return _strip; }
    QList<CurrencyTaskCard*> taskCards() const { return _taskCards; }
    QList<CurrencyActivityCard*> activityCards() const { return _activityCards; }
    bool showsEmptyHistory() const { return _emptyShown; }
    bool compact() const { return _compact; }
    // The groups the history shows, in order.
    QList<CurrencyHistoryGroup> groups() const { return _groups; }
    // The detail sheet while open.
    CurrencyDetailSheet* detailSheet() const { return _sheet; }

    void showCurrencyDetailSheet(const QString& key, qint64 amount);
    void navigateToTask(const QString& taskId);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    bool windowCompact() const;

    StateContainer* _state;
    Hooks _hooks;
    QVBoxLayout* _content = nullptr;
    QWidget* _body = nullptr;
    CurrencyBalanceStrip* _strip = nullptr;
    QList<CurrencyTaskCard*> _taskCards;
    QList<CurrencyActivityCard*> _activityCards;
    QList<CurrencyHistoryGroup> _groups;
    QPointer<CurrencyDetailSheet> _sheet;
    bool _emptyShown = false;
    bool _compact = false;
    bool _reopened = false; // hidden since the last opening
};

} // namespace tolvik
