#pragma once

#include <qcoro/qcorotask.h>

#include <QDate>
#include <QWidget>

#include <optional>

class QCalendarWidget;

namespace tolvik {

// A month calendar offering the days from `first` to `last`, opening on `initial` (brought
// into that range).
class DatePickerPanel final : public QWidget
{
    Q_OBJECT

public:
    DatePickerPanel(QDate initial, QDate first, QDate last, QWidget* parent = nullptr);
    QDate pickedDate() const;
    QCalendarWidget* calendar() const { return _calendar; }

private:
    QCalendarWidget* _calendar;
};

// Asks for a day in an adaptive panel with "Cancel" and "Done"; none when cancelled or dismissed.
[[nodiscard]] QCoro::Task<std::optional<QDate>> showDatePicker(QWidget* context, QDate initial, QDate first, QDate last,
                                                               QString title = QStringLiteral("Date"));

} // namespace tolvik
