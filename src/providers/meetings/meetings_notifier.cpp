#include "providers/meetings/meetings_notifier.h"

namespace tolvik {

void MeetingsNotifier::setUpcoming(QList<ScheduledCall> upcoming)
{
    setState({std::move(upcoming)});
}

void MeetingsNotifier::applyMeeting(const ScheduledCall& meeting)
{
    MeetingsState next = state();
    for (ScheduledCall& known : next.upcoming) {
        if (known.id == meeting.id) {
            known = meeting;
            setState(std::move(next));
            return;
        }
    }
    next.upcoming.append(meeting);
    setState(std::move(next));
}

const Provider<MeetingsNotifier> meetingsProvider{
    "meetingsProvider", [](StateContainer&) { return std::make_unique<MeetingsNotifier>(); }};

const Computed<std::optional<QString>> meetingsUserIdProvider{
    "meetingsUserIdProvider", [](Watch& w) { return w.watch(signedInUserIdProvider); }};

} // namespace tolvik
