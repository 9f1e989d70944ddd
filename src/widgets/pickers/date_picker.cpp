#include "widgets/pickers/date_picker.h"

#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/pickers/date_time_picker.h"
#include "widgets/ui/controls/app_button.h"

#include <QCalendarWidget>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvik {

DatePickerPanel::DatePickerPanel(QDate initial, QDate first, QDate last, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("date-picker"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 8);
    _calendar = new QCalendarWidget(this);
    _calendar->setObjectName(QStringLiteral("date-picker-calendar"));
    _calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    _calendar->setDateRange(first, last);
    // A day before the range (a due date already past) opens on the range's first day.
    _calendar->setSelectedDate(std::clamp(initial.isValid() ? initial : first, first, last));
    styleKitCalendar(_calendar);
    column->addWidget(_calendar);
}

QDate DatePickerPanel::pickedDate() const
{
    return _calendar->selectedDate();
}

QCoro::Task<std::optional<QDate>> showDatePicker(QWidget* context, QDate initial, QDate first, QDate last, QString title)
{
    PanelBuilder builder = [initial, first, last, title](PanelRoute& route) -> QWidget* {
        auto* picker = new DatePickerPanel(initial, first, last);
        auto* cancel = new AppButton(QStringLiteral("Cancel"));
        cancel->setObjectName(QStringLiteral("date-picker-cancel"));
        cancel->setVariant(AppButtonVariant::ghost);
        auto* done = new AppButton(QStringLiteral("Done"));
        done->setObjectName(QStringLiteral("date-picker-done"));
        QPointer<PanelRoute> guard(&route);
        QObject::connect(cancel, &AppButton::tapped, cancel, [guard] {
            if (guard)
                guard->dismiss();
        });
        QPointer<DatePickerPanel> pickerGuard(picker);
        QObject::connect(done, &AppButton::tapped, done, [guard, pickerGuard] {
            if (guard && pickerGuard)
                guard->close(pickerGuard->pickedDate());
        });
        QObject::connect(picker->calendar(), &QCalendarWidget::activated, done, [guard](const QDate& day) {
            if (guard)
                guard->close(day);
        });
        return new AdaptivePanel(AdaptivePanel::titleText(title), picker, {cancel, done}, 360, 0, false, true);
    };
    QCoro::Task<std::optional<QDate>> waiting = showAdaptivePanel<QDate>(context, std::move(builder));
    std::optional<QDate> picked = co_await waiting;
    co_return picked;
}

} // namespace tolvik
