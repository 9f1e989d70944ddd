#pragma once

#include "models/wallet/ledger_days.h"
#include "providers/wallet/currency_notifier.h"

#include <QHash>
#include <QString>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QScrollArea;

namespace tolvik {

class KeyedList;
class StateContainer;

// The user's own ledger under day headings, narrowed by currency chips, loading older pages at
// its foot (by itself from the last five rows). Rows are keyed by transaction: a refresh binds
// again only the rows whose transaction changed.
class ActivityView : public QWidget
{
    Q_OBJECT

public:
    explicit ActivityView(StateContainer& state, QWidget* parent = nullptr);
    ~ActivityView() override;

    const std::optional<QString>& currencyFilter() const { return _filter; }
    void setCurrencyFilter(std::optional<QString> currency);

    // What the last build showed.
    QStringList rowKeys() const;
    QStringList chipLabels() const;
    bool showsSkeleton() const;
    QString emptyText() const;
    KeyedList* list() const { return _list; }
    // Transaction rows built so far (binding a row again counts again).
    int transactionBinds() const { return _binds; }

private:
    class Rows;
    friend class Rows;
    void show(const CurrencyState& state, bool force);
    void placeChips(const QStringList& currencies);
    void loadMore();

    StateContainer& _state;
    std::optional<QString> _filter;
    CurrencyState _shown;
    QList<LedgerItem> _items;
    QHash<QString, qsizetype> _positions; // key to index in _items
    QStringList _chipKeys;
    int _binds = 0;
    bool _loadScheduled = false;
    QWidget* _chips = nullptr;
    QHBoxLayout* _chipRow = nullptr;
    QWidget* _skeleton = nullptr;
    QWidget* _empty = nullptr;
    KeyedList* _list = nullptr;
};

} // namespace tolvik
