#pragma once

#include <QObject>
#include <QString>

namespace tolvik {

// The recorder of meetings held in other apps or in person. So far only the
// taps on its banners reach it; the capture feature follows `notificationTapped`.
class MeetingCaptureService : public QObject
{
    Q_OBJECT

public:
    static MeetingCaptureService& instance();

    // "meeting_capture_pick:<...>" or "meeting_capture_add_extension".
    static bool handlesPayload(const QString& payload);
    // True when the payload is one of its banners'.
    bool handleNotificationTap(const QString& payload);

Q_SIGNALS:
    void notificationTapped(const QString& payload);
};

} // namespace tolvik
