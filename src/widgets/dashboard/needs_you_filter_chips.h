#pragma once

#include "widgets/pickers/option_picker.h"

#include <QList>
#include <QVariant>
#include <QWidget>

namespace tolvik {

class AppButton;
class AppIconButton;

// A labelled filter of the "Needs you" list: an option picker whose trigger reads the chosen
// option (secondary look) or the label (outline look), and a clear button while one is chosen.
// An invalid QVariant is "none"; a value that matches no option counts as none.
class NeedsYouFilterChip : public QWidget
{
    Q_OBJECT

public:
    NeedsYouFilterChip(QString label, QList<PickerOption> options, QWidget* parent = nullptr);

    void setValue(const QVariant& value);
    QVariant value() const { return _value; }
    // The option the value names; -1 for none.
    int selectedIndex() const;

    AppButton* trigger() const { return _trigger; }
    // Shown only while an option is chosen.
    AppIconButton* clearButton() const { return _clear; }
    OptionPicker* picker() const { return _picker; }

Q_SIGNALS:
    // A picked option's value, or an invalid QVariant when cleared.
    void changed(const QVariant& value);

private:
    void apply();

    QString _label;
    QList<PickerOption> _options;
    QVariant _value;
    OptionPicker* _picker;
    AppButton* _trigger = nullptr;
    AppIconButton* _clear;
};

// The "Needs you" filters: "Group by" (project or goal) and "Kind" (the attention kinds) in a
// wrapping row 8 apart. Values are the wire names ("project", "decide", ...).
class NeedsYouFilterChips : public QWidget
{
    Q_OBJECT

public:
    explicit NeedsYouFilterChips(QWidget* parent = nullptr);

    void setFilters(const QVariant& groupBy, const QVariant& kind);
    NeedsYouFilterChip* groupChip() const { return _group; }
    NeedsYouFilterChip* kindChip() const { return _kind; }

Q_SIGNALS:
    void groupByChanged(const QVariant& value);
    void kindChanged(const QVariant& value);

private:
    NeedsYouFilterChip* _group;
    NeedsYouFilterChip* _kind;
};

} // namespace tolvik
