#pragma once

namespace tolvik {

// How the client names its platform on the wire (User-Agent, presence frames,
// device registration, analytics). The backend contract only knows the desktop
// client as "macos", so the Linux build keeps that name.
inline constexpr char kWirePlatform[] = "macos";

} // namespace tolvik
