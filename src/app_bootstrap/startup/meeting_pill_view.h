#pragma once

#include "platform/linux/meeting_host/meeting_pill_host.h"

#include <memory>

namespace tolvik {

// The recording pill host's window: a MeetingRecordingPill of its own, placed on the primary
// screen when it first shows.
std::unique_ptr<MeetingPillView> makeMeetingPillWindow();

} // namespace tolvik
