#pragma once

#include "models/time_tracking/tracker_rules.h"

#include <QString>
#include <QWidget>

#include <optional>

class QHBoxLayout;

namespace tolvik {

class AppIconButton;
class OptionPicker;
class OverflowTooltipText;
class ThemedLabel;
class TrackerAppSquare;

// The level colour: Never the error colour, Hide details the warning colour, Track none.
std::optional<QColor> trackerLevelColor(TrackerLevel level);

// A picker of Track, Hide details and Never; tells the chosen level, also the current one.
class TrackerLevelMenu : public QWidget
{
    Q_OBJECT

public:
    explicit TrackerLevelMenu(QWidget* parent = nullptr);
    // `label` names the row for assistive technology ("GitHub: Never").
    void setLevel(TrackerLevel level, const QString& label);
    TrackerLevel level() const { return _level; }
    OptionPicker* picker() const { return _picker; }

Q_SIGNALS:
    void levelChosen(tolvik::TrackerLevel level);

private:
    OptionPicker* _picker;
    TrackerLevel _level = TrackerLevel::track;
    QString _label;
};

// The mark of a rule the assistant set.
class TrackerSetByWendo : public QWidget
{
    Q_OBJECT

public:
    explicit TrackerSetByWendo(QWidget* parent = nullptr);
};

struct TrackerRuleRowFields
{
    QString title;
    std::optional<QString> subtitle;
    std::optional<QString> warning; // shown in place of the subtitle
    std::optional<QString> appName; // the app's colour square first
    std::optional<QString> note;    // trailing, in the error colour
    std::optional<TrackerLevel> level;
    bool hasLevelHandler = false;
    bool hasRemoveHandler = false;
    bool automatic = false;
    bool operator==(const TrackerRuleRowFields&) const = default;
};

// One rule of the never-track editor: square, title with the assistant's mark, the line under
// it, a note, the level menu and a remove button. Refilled in place, so a list can reuse it.
class TrackerRuleRow : public QWidget
{
    Q_OBJECT

public:
    explicit TrackerRuleRow(QWidget* parent = nullptr);
    void setFields(const TrackerRuleRowFields& fields);
    const TrackerRuleRowFields& fields() const { return _fields; }

    TrackerLevelMenu* levelMenu() const { return _menu; }
    AppIconButton* removeButton() const { return _remove; }
    TrackerSetByWendo* wendoMark() const { return _mark; }
    QString lineText() const; // the warning or subtitle shown
    bool hasHairline() const { return _hairline; }
    void setHairline(bool hairline);

Q_SIGNALS:
    void levelChosen(tolvik::TrackerLevel level);
    void removeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void restyle();

    TrackerRuleRowFields _fields;
    bool _shown = false; // some fields were set
    TrackerAppSquare* _square;
    OverflowTooltipText* _title;
    TrackerSetByWendo* _mark;
    OverflowTooltipText* _line;
    ThemedLabel* _note;
    TrackerLevelMenu* _menu;
    AppIconButton* _remove;
    bool _hairline = true;
};

} // namespace tolvik
