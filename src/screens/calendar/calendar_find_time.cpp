#include "screens/calendar/calendar_find_time.h"

#include "core/calendar/calendar_days.h"
#include "models/calendar/calendar_screen_rules.h"
#include "models/calendar/availability.h"
#include "models/calendar/availability_window.h"
#include "providers/calendar/availability_provider.h"
#include "providers/calendar/calendar_providers.h"
#include "providers/state/state_container.h"
#include "screens/calendar/calendar_pane_kit.h"
#include "screens/calendar/calendar_refill.h"
#include "utils/time/clock.h"
#include "widgets/settings/settings_text.h"

#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {

CalendarFindTime::CalendarFindTime(StateContainer& state, int minutes, QStringList people,
                                   std::optional<QString> excludeMeetingId, bool chooses, QWidget* parent)
    : QWidget(parent), _state(&state), _minutes(minutes), _people(std::move(people)),
      _exclude(std::move(excludeMeetingId)), _chooses(chooses)
{
    setObjectName(QStringLiteral("calendar-find-time"));
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(0, 0, 0, 0);
    const Instant today = startOfDay(calendarClock(state).now());
    const AvailabilityQuery query(today, _people, {}, _minutes, 7, _exclude);
    QObject::connect(&state.read(availabilityProvider(query)), &StateNotifierBase::changed, this, [this] { rebuild(); });
    rebuild();
}

void CalendarFindTime::rebuild()
{
    if (!_state)
        return;
    auto* row = calendarRefill<QHBoxLayout>(_content, this, _layout);
    row->setSpacing(6);
    const Instant today = startOfDay(calendarClock(*_state).now());
    AvailabilityNotifier& holder = _state->read(availabilityProvider(AvailabilityQuery(today, _people, {}, _minutes, 7, _exclude)));
    const AvailabilityState answer = holder.state();
    const QList<AvailabilitySlot> slots = openSlots(answer.availability);
    if (slots.isEmpty() && answer.loading) {
        row->addWidget(calendarPaneText(QStringLiteral("Finding times…"), true));
    } else if (slots.isEmpty() && answer.error) {
        auto* retry = calendarPaneButton(QStringLiteral("Couldn't find times · Retry"), AppButtonVariant::ghost, AppButtonSize::xs);
        QPointer<AvailabilityNotifier> guard(&holder);
        QObject::connect(retry, &AppButton::tapped, retry, [guard] {
            if (guard)
                guard->refresh();
        });
        row->addWidget(retry);
    } else if (slots.isEmpty()) {
        row->addWidget(calendarPaneText(QStringLiteral("No free time this week."), true));
    }
    for (const AvailabilitySlot& slot : slots) {
        const bool chosen = _chooses && _chosen == slot.start;
        auto* button = calendarPaneButton(calendarSlotLabel(slot.start),
                                  chosen ? AppButtonVariant::primary : AppButtonVariant::outline, AppButtonSize::xs);
        QObject::connect(button, &AppButton::tapped, this, [this, slot] {
            if (_chooses) {
                _chosen = slot.start;
                QTimer::singleShot(0, this, [this] { rebuild(); });
            }
            Q_EMIT picked(slot.start, slot.end);
        });
        row->addWidget(button);
    }
    row->addStretch(1);
}

} // namespace tolvik
