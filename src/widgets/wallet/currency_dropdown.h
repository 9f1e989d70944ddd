#pragma once

#include "models/wallet/currency_theme.h"

#include <QStringList>
#include <QWidget>

#include <optional>

class QComboBox;

namespace tolvik {

class AppMenuField;
class WalletField;

// A chooser of one currency among the given keys, each shown with its icon and
// name. A chosen key that is not offered shows no selection; picking an item
// tells `picked`.
class CurrencyDropdown : public QWidget
{
    Q_OBJECT

public:
    CurrencyDropdown(QStringList keys, std::optional<QString> chosen, const QString& label = {},
                     CurrencyTokenTable tokens = {}, QWidget* parent = nullptr);

    // Offers these keys (rebuilding the items only when they changed) with this one chosen.
    void setOptions(const QStringList& keys, const std::optional<QString>& chosen);
    void setTokens(const CurrencyTokenTable& tokens);

    const QStringList& keys() const { return _keys; }
    // The key shown, or none.
    std::optional<QString> shownKey() const;
    QComboBox* comboBox() const;
    WalletField* field() const { return _field; }

Q_SIGNALS:
    void picked(const QString& key);

private:
    void fill();

    QStringList _keys;
    std::optional<QString> _chosen;
    CurrencyTokenTable _tokens;
    AppMenuField* _menu;
    WalletField* _field = nullptr;
};

} // namespace tolvik
