#include "widgets/pickers/time_of_day_picker.h"

#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/ui/controls/app_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QSpinBox>

namespace tolvik {

namespace {

// Two digits always, so "09" reads as a clock does.
class TimeOfDayDigits : public QSpinBox
{
public:
    using QSpinBox::QSpinBox;

protected:
    QString textFromValue(int value) const override { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }
};

QSpinBox* timeOfDayField(int maximum, int value, const QString& name, QWidget* parent)
{
    auto* field = new TimeOfDayDigits(parent);
    field->setObjectName(name);
    field->setRange(0, maximum);
    field->setWrapping(true);
    field->setAlignment(Qt::AlignCenter);
    field->setMinimumWidth(72);
    field->setValue(value);
    return field;
}

} // namespace

TimeOfDayPickerPanel::TimeOfDayPickerPanel(QTime initial, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("time-of-day-picker"));
    if (!initial.isValid())
        initial = QTime(0, 0);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 8, 0, 8);
    row->addStretch(1);
    _hour = timeOfDayField(23, initial.hour(), QStringLiteral("time-of-day-hour"), this);
    _minute = timeOfDayField(59, initial.minute(), QStringLiteral("time-of-day-minute"), this);
    row->addWidget(_hour);
    auto* colon = new QLabel(QStringLiteral(":"), this);
    row->addWidget(colon);
    row->addWidget(_minute);
    row->addStretch(1);
}

QTime TimeOfDayPickerPanel::pickedTime() const
{
    return QTime(_hour->value(), _minute->value());
}

void TimeOfDayPickerPanel::setPickedTime(QTime time)
{
    if (!time.isValid())
        return;
    _hour->setValue(time.hour());
    _minute->setValue(time.minute());
}

QCoro::Task<std::optional<QTime>> showTimeOfDayPicker(QWidget* context, QTime initial, QString title)
{
    PanelBuilder builder = [initial, title](PanelRoute& route) -> QWidget* {
        auto* picker = new TimeOfDayPickerPanel(initial);
        auto* cancel = new AppButton(QStringLiteral("Cancel"));
        cancel->setObjectName(QStringLiteral("time-of-day-cancel"));
        cancel->setVariant(AppButtonVariant::ghost);
        auto* done = new AppButton(QStringLiteral("Done"));
        done->setObjectName(QStringLiteral("time-of-day-done"));
        QPointer<PanelRoute> guard(&route);
        QObject::connect(cancel, &AppButton::tapped, cancel, [guard] {
            if (guard)
                guard->dismiss();
        });
        QPointer<TimeOfDayPickerPanel> pickerGuard(picker);
        QObject::connect(done, &AppButton::tapped, done, [guard, pickerGuard] {
            if (guard && pickerGuard)
                guard->close(pickerGuard->pickedTime());
        });
        return new AdaptivePanel(AdaptivePanel::titleText(title), picker, {cancel, done}, 320, 0, false, true);
    };
    QCoro::Task<std::optional<QTime>> waiting = showAdaptivePanel<QTime>(context, std::move(builder));
    std::optional<QTime> picked = co_await waiting;
    co_return picked;
}

} // namespace tolvik
