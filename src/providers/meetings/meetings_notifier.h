#pragma once

#include "models/meetings/scheduled_call.h"
#include "providers/features/workspace_source.h"
#include "providers/state/computed.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <QList>

#include <optional>

namespace tolvik {

// The meetings the window shows; only the upcoming list so far.
struct MeetingsState
{
    QList<ScheduledCall> upcoming;
    bool operator==(const MeetingsState&) const = default;
};

class MeetingsNotifier : public StateNotifier<MeetingsState>
{
public:
    explicit MeetingsNotifier(MeetingsState initial = {}) : StateNotifier(std::move(initial)) {}

    void setUpcoming(QList<ScheduledCall> upcoming);
    // Replaces the copy with the same id (or adds the meeting).
    void applyMeeting(const ScheduledCall& meeting);
};

extern const Provider<MeetingsNotifier> meetingsProvider;

// The signed-in user's id as the meetings state sees it.
extern const Computed<std::optional<QString>> meetingsUserIdProvider;

} // namespace tolvik
