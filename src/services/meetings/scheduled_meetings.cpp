#include "services/meetings/scheduled_meetings.h"

namespace tolvik {
namespace {

ScheduledMeetings*& scheduledMeetingsSlot()
{
    static ScheduledMeetings* meetings = nullptr;
    return meetings;
}

} // namespace

ScheduledMeetings* ScheduledMeetings::installed()
{
    return scheduledMeetingsSlot();
}

void ScheduledMeetings::install(ScheduledMeetings* meetings)
{
    scheduledMeetingsSlot() = meetings;
}

} // namespace tolvik
