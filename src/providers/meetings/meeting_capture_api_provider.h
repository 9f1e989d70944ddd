#pragma once

#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "services/meetings/meeting_capture_api.h"

#include <memory>

namespace tolvik {

// The capture client screens and state holders use, over the signed-in session's token with the
// capture receive time-out; signed out, one whose every call fails as not signed in, unsent.
using MeetingCaptureApiHolder = ValueNotifier<std::shared_ptr<const MeetingCaptureApi>>;
extern const Provider<MeetingCaptureApiHolder> meetingCaptureApiProvider;

} // namespace tolvik
