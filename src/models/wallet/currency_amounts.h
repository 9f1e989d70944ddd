#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

// Whole amounts by currency or token key, in the order the keys were first set (the order
// balances are shown in). Few keys, so a list scan beats a hash.
class CurrencyAmounts
{
public:
    struct Entry
    {
        QString key;
        qint64 amount = 0;
        bool operator==(const Entry&) const = default;
    };

    CurrencyAmounts() = default;
    CurrencyAmounts(std::initializer_list<Entry> entries)
    {
        for (const Entry& entry : entries)
            set(entry.key, entry.amount);
    }

    // Replaces the amount in place, or appends the key.
    void set(const QString& key, qint64 amount)
    {
        for (Entry& entry : _entries)
            if (entry.key == key) {
                entry.amount = amount;
                return;
            }
        _entries.append({key, amount});
    }
    std::optional<qint64> find(const QString& key) const
    {
        for (const Entry& entry : _entries)
            if (entry.key == key)
                return entry.amount;
        return std::nullopt;
    }
    qint64 value(const QString& key, qint64 fallback = 0) const { return find(key).value_or(fallback); }
    bool contains(const QString& key) const { return find(key).has_value(); }
    QStringList keys() const
    {
        QStringList keys;
        keys.reserve(_entries.size());
        for (const Entry& entry : _entries)
            keys.append(entry.key);
        return keys;
    }
    qsizetype size() const { return _entries.size(); }
    bool isEmpty() const { return _entries.isEmpty(); }
    const QList<Entry>& entries() const { return _entries; }
    auto begin() const { return _entries.begin(); }
    auto end() const { return _entries.end(); }

    bool operator==(const CurrencyAmounts&) const = default;

private:
    QList<Entry> _entries;
};

} // namespace tolvik
