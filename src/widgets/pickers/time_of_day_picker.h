#pragma once

#include <qcoro/qcorotask.h>

#include <QTime>
#include <QWidget>

#include <optional>

class QSpinBox;

namespace tolvik {

class AppButton;

// An hour and a minute of the day, each in its own wrapping field.
class TimeOfDayPickerPanel : public QWidget
{
public:
    explicit TimeOfDayPickerPanel(QTime initial, QWidget* parent = nullptr);

    QTime pickedTime() const;
    void setPickedTime(QTime time);
    QSpinBox* hourField() const { return _hour; }
    QSpinBox* minuteField() const { return _minute; }

private:
    QSpinBox* _hour;
    QSpinBox* _minute;
};

// Asks for a time of day starting at `initial`, in an adaptive panel with
// "Cancel" and "Done"; none when cancelled or dismissed.
[[nodiscard]] QCoro::Task<std::optional<QTime>> showTimeOfDayPicker(QWidget* context, QTime initial,
                                                                    QString title = QStringLiteral("Time"));

} // namespace tolvik
