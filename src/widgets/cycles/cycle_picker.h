#pragma once

#include "models/cycles/cycle.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

namespace tolvik {

class OptionPicker;

// Picks the cycle for some tasks: "No cycle" and the workspace's active and upcoming cycles. As a
// read-only chip of the current cycle without a trigger label, or a button with that label (the
// bulk bar's "Move to cycle"). It moves nothing itself: a pick other than the current cycle is
// told by cyclePicked (an empty id for no cycle).
class CyclePicker : public QWidget
{
    Q_OBJECT

public:
    static inline const QString kNoCycleId = QStringLiteral("__none__");

    explicit CyclePicker(QWidget* parent = nullptr);
    ~CyclePicker() override;

    // Every cycle of the workspace (an empty list while they load).
    void setCycles(QList<Cycle> cycles);
    void setCurrentCycleId(std::optional<QString> cycleId);
    void setTaskIds(QStringList taskIds);
    void setTriggerLabel(std::optional<QString> label);
    void setCyclesShown(bool shown);
    void setMoveEnabled(bool enabled);
    // A move is running: the trigger shows it and takes no pick.
    void setBusy(bool busy);

    // Whether anything is shown, by the picker's rules.
    bool isShown() const;
    OptionPicker* picker() const { return _picker; }
    // Chooses as the menu does (an id of the options, or kNoCycleId).
    void choose(const QString& optionId);

Q_SIGNALS:
    void cyclePicked(const QString& cycleId);

protected:
    bool event(QEvent* event) override;

private:
    void rebuild();
    void applyVisibility();

    QList<Cycle> _cycles;
    std::optional<QString> _current;
    QStringList _taskIds;
    std::optional<QString> _triggerLabel;
    bool _cyclesShown = true;
    bool _enabled = true;
    bool _busy = false;
    OptionPicker* _picker = nullptr;
};

} // namespace tolvik
