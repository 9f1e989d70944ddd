#pragma once

#include "models/dashboard/needs_you_filters.h"
#include "widgets/pickers/option_picker.h"

#include <QWidget>

namespace tolvik {

class AppButton;
class AppIconButton;

// One filter of the wide layout: a picker whose trigger shows the choice (or the label),
// with a clear button while a choice is set. Tells a choice, or none from the clear button.
class NeedsYouFilterChip : public QWidget
{
    Q_OBJECT

public:
    NeedsYouFilterChip(const QString& label, QList<PickerOption> options, const QVariant& value,
                       QWidget* parent = nullptr);

    AppButton* trigger() const { return _trigger; }
    AppIconButton* clearButton() const { return _clear; }
    OptionPicker* picker() const { return _picker; }

Q_SIGNALS:
    // An invalid value: cleared.
    void chosen(const QVariant& value);

private:
    OptionPicker* _picker = nullptr;
    AppButton* _trigger = nullptr;
    AppIconButton* _clear = nullptr;
};

// "Group by" and "Kind", 8 apart, wrapping. Tells the whole filters value a choice makes.
class NeedsYouFilterChips : public QWidget
{
    Q_OBJECT

public:
    NeedsYouFilterChips(NeedsYouFilters filters, AttentionCounts counts, QWidget* parent = nullptr);

    NeedsYouFilterChip* groupChip() const { return _group; }
    NeedsYouFilterChip* kindChip() const { return _kind; }

Q_SIGNALS:
    void filtersChosen(const NeedsYouFilters& filters);

private:
    NeedsYouFilters _filters;
    NeedsYouFilterChip* _group = nullptr;
    NeedsYouFilterChip* _kind = nullptr;
};

// The narrow layout's filter button: a badge with the number of filters on, hidden at 0.
class NeedsYouFilterButton : public QWidget
{
    Q_OBJECT

public:
    explicit NeedsYouFilterButton(NeedsYouFilters filters, QWidget* parent = nullptr);

    void setFilters(const NeedsYouFilters& filters);
    QString tooltip() const;
    // The badge's number; 0 when hidden.
    int badgeCount() const;
    AppIconButton* button() const { return _button; }

Q_SIGNALS:
    void pressed();

private:
    NeedsYouFilters _filters;
    AppIconButton* _button = nullptr;
    QWidget* _badge = nullptr;
};

// The filter panel's body: "Group by" and "Show only" as lists of rows, the chosen one checked.
// Tapping the chosen row clears it. Tells the whole filters value a choice makes.
class NeedsYouFilterSheet : public QWidget
{
    Q_OBJECT

public:
    NeedsYouFilterSheet(NeedsYouFilters filters, AttentionCounts counts, QWidget* parent = nullptr);

    // The panel follows the stored filters, so a choice shows at once.
    void setFilters(const NeedsYouFilters& filters);
    // The row of an option ("group:goal", "kind:decide"), for tests and the tour.
    QWidget* rowFor(const QString& key) const;
    // The detail text of a row ("0 open"), or empty.
    QString detailOf(const QString& key) const;
    bool isChecked(const QString& key) const;

Q_SIGNALS:
    void filtersChosen(const NeedsYouFilters& filters);

private:
    void rebuild();

    NeedsYouFilters _filters;
    AttentionCounts _counts;
    QWidget* _body = nullptr;
};

// The options of the pickers and the panel: ids are the wire names.
QList<PickerOption> needsYouGroupPickerOptions();
QList<PickerOption> needsYouKindPickerOptions(const AttentionCounts& counts);

} // namespace tolvik
