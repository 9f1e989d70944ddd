#pragma once

namespace tolvik {

// Whether a call may capture camera (and screen) input; a plain refusal may be asked again.
enum class CallCapturePermission { granted, denied, permanentlyDenied };

// Whether an incoming call may take over the screen.
enum class FullScreenCallPermission { unknown, granted, denied };

} // namespace tolvik
