#pragma once

namespace tolvik {

// Whether a call may capture camera (and screen) input.
enum class CallCapturePermission { granted, permanentlyDenied };

// Whether an incoming call may take over the screen.
enum class FullScreenCallPermission { unknown, granted, denied };

} // namespace tolvik
