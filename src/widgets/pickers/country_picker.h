#pragma once

#include "core/config/countries.h"

#include <qcoro/qcorotask.h>

#include <QWidget>

#include <optional>

class QListWidget;

namespace tolvik {

class AppInput;

// The list of countries with a search field over names and dialling codes.
// Whether the country matches the search text: its name, its dial code, or exactly its ISO code.
bool countryMatchesSearch(const Country& country, const QString& text);

class CountryPickerList : public QWidget
{
    Q_OBJECT

public:
    explicit CountryPickerList(const std::optional<Country>& current, QWidget* parent = nullptr);

    AppInput* searchField() const { return _search; }
    QListWidget* list() const { return _list; }
    // Shown instead of the list when nothing matches.
    QWidget* emptyNote() const { return _empty; }
    // Narrows the list as typing in the search field does.
    void filter(const QString& text);
    // Picks the row (emits chosen) when it exists.
    void choose(int row);

    QSize sizeHint() const override;

Q_SIGNALS:
    void chosen(const tolvik::Country& country);

private:
    AppInput* _search = nullptr;
    QListWidget* _list = nullptr;
    QWidget* _empty = nullptr;
};

// A sheet to choose a country; none when it is dismissed.
[[nodiscard]] QCoro::Task<std::optional<Country>> showCountryPicker(QWidget* context, std::optional<Country> current);

} // namespace tolvik
