#include "platform/linux/recordable_desktop.h"

#include <QGuiApplication>

namespace tolvik {

RecordableDesktop recordableDesktopOf(const QString& platformName, const QString& sessionType)
{
    if (platformName.startsWith(QLatin1String("wayland")) || sessionType == QLatin1String("wayland"))
        return RecordableDesktop::wayland;
    if (platformName == QLatin1String("xcb"))
        return RecordableDesktop::x11;
    return RecordableDesktop::none;
}

RecordableDesktop currentRecordableDesktop()
{
    return recordableDesktopOf(QGuiApplication::platformName(), qEnvironmentVariable("XDG_SESSION_TYPE"));
}

} // namespace tolvik
