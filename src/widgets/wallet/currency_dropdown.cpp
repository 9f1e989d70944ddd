#include "widgets/wallet/currency_dropdown.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "widgets/pickers/app_picker_field.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/wallet/wallet_field.h"

#include <QComboBox>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

namespace tolvik {
namespace {

QIcon currencyDropdownIcon(const QString& key, const CurrencyTokenTable& tokens)
{
    const CurrencyThemeData look = CurrencyTheme::get(key, currentTokens().brightness, tokens);
    constexpr int size = 16;
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    paintAppGlyph(painter, QRectF(0, 0, size, size), look.icon, size, look.color);
    return QIcon(pixmap);
}

} // namespace

CurrencyDropdown::CurrencyDropdown(QStringList keys, std::optional<QString> chosen, const QString& label,
                                   CurrencyTokenTable tokens, QWidget* parent)
    : QWidget(parent), _keys(std::move(keys)), _chosen(std::move(chosen)), _tokens(std::move(tokens))
{
    setObjectName(QStringLiteral("currencyDropdown"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    _menu = new AppMenuField({}, QVariant(), [this](const QVariant& value) {
        // A choice of nothing is no choice.
        if (!value.isValid() || value.toString().isEmpty())
            return;
        const QString key = value.toString();
        _chosen = key;
        Q_EMIT picked(key);
    });
    if (label.isEmpty()) {
        column->addWidget(_menu);
    } else {
        _field = new WalletField(label, _menu);
        column->addWidget(_field);
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    fill();
}

QComboBox* CurrencyDropdown::comboBox() const
{
    return _menu->comboBox();
}

void CurrencyDropdown::setOptions(const QStringList& keys, const std::optional<QString>& chosen)
{
    const bool rebuild = keys != _keys;
    _keys = keys;
    _chosen = chosen;
    if (rebuild) {
        fill();
        return;
    }
    const int index = _chosen ? int(_keys.indexOf(*_chosen)) : -1;
    const QSignalBlocker quiet(comboBox());
    comboBox()->setCurrentIndex(index);
}

void CurrencyDropdown::setTokens(const CurrencyTokenTable& tokens)
{
    if (tokens == _tokens)
        return;
    _tokens = tokens;
    fill();
}

std::optional<QString> CurrencyDropdown::shownKey() const
{
    const int index = comboBox()->currentIndex();
    if (index < 0 || index >= _keys.size())
        return std::nullopt;
    return _keys.at(index);
}

void CurrencyDropdown::fill()
{
    QComboBox* combo = comboBox();
    const QSignalBlocker quiet(combo);
    combo->clear();
    for (const QString& key : _keys)
        combo->addItem(currencyDropdownIcon(key, _tokens), CurrencyTheme::name(key, {}, _tokens), key);
    combo->setCurrentIndex(_chosen ? int(_keys.indexOf(*_chosen)) : -1);
}

} // namespace tolvik
