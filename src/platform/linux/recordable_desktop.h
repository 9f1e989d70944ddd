#pragma once

#include <QString>

namespace tolvik {

// Which desktop this is, for recording its screen: a Wayland session (by its platform plugin or
// XDG_SESSION_TYPE, so that XWayland does not record a black root window), X11, or none at all
// (offscreen).
enum class RecordableDesktop { none, x11, wayland };

RecordableDesktop recordableDesktopOf(const QString& platformName, const QString& sessionType);
// This process's desktop.
RecordableDesktop currentRecordableDesktop();

} // namespace tolvik
