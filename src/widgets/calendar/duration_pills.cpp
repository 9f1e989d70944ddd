#include "widgets/calendar/duration_pills.h"

#include "core/calendar/calendar_duration.h"
#include "widgets/ui/controls/app_button.h"

#include <QHBoxLayout>

namespace tolvik {

DurationPills::DurationPills(QWidget* parent) : QWidget(parent), _row(new QHBoxLayout(this))
{
    setObjectName(QStringLiteral("durationPills"));
    _row->setContentsMargins(0, 0, 0, 0);
    _row->setSpacing(6);
    for (const int minutes : {30, 60, 90}) {
        auto* button = new AppButton(formatDuration(std::chrono::minutes(minutes)), this);
        button->setObjectName(QStringLiteral("durationPill%1").arg(minutes));
        button->setSize(AppButtonSize::sm);
        connect(button, &AppButton::tapped, this, [this, minutes] {
            if (_choosable)
                Q_EMIT chosen(minutes);
        });
        _row->addWidget(button);
        _pills.append({minutes, button});
    }
    _custom = new AppButton(QStringLiteral("Custom"), this);
    _custom->setObjectName(QStringLiteral("durationPillCustom"));
    _custom->setSize(AppButtonSize::sm);
    connect(_custom, &AppButton::tapped, this, [this] {
        if (_choosable && _customOffered)
            Q_EMIT customRequested();
    });
    _row->addWidget(_custom);
    _row->addStretch(1);
    refresh();
}

void DurationPills::setValue(int minutes)
{
    _value = minutes;
    refresh();
}

void DurationPills::setChoosable(bool choosable)
{
    _choosable = choosable;
    refresh();
}

void DurationPills::setCustomOffered(bool offered)
{
    _customOffered = offered;
    refresh();
}

void DurationPills::setPillHeight(std::optional<int> height)
{
    for (const auto& [minutes, button] : _pills) {
        if (height)
            button->setFixedHeight(*height);
    }
}

AppButton* DurationPills::pill(int minutes) const
{
    for (const auto& [length, button] : _pills) {
        if (length == minutes)
            return button;
    }
    return nullptr;
}

void DurationPills::refresh()
{
    bool standard = false;
    for (const auto& [minutes, button] : _pills) {
        const bool on = minutes == _value;
        standard = standard || on;
        button->setVariant(on ? AppButtonVariant::primary : AppButtonVariant::outline);
        button->setInteractionEnabled(_choosable);
    }
    _custom->setVisible(_choosable && _customOffered);
    _custom->setLabel(standard ? QStringLiteral("Custom") : formatDuration(std::chrono::minutes(_value)));
    _custom->setVariant(standard ? AppButtonVariant::outline : AppButtonVariant::primary);
}

} // namespace tolvik
