#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace tolvik {

class AccountSession;
struct SpeakingSpan;

// A meeting being recorded now.
struct LiveCapture
{
    QString recordingId;
    std::optional<QString> roomId;

    bool operator==(const LiveCapture&) const = default;
};

// The signed-in account's recorder of meetings held in other apps or in person, as far as others
// need it so far: the live capture value, fed by whoever drives the capture feature (the root view
// from the installed capture port), stopping it through that port, and the taps on its banners
// (the capture feature follows `notificationTapped`).
class MeetingCaptureService final : public QObject
{
    Q_OBJECT

public:
    MeetingCaptureService() = default;
    // The session's (made in the services layer, src/services/session/account_services.cpp).
    static MeetingCaptureService& of(AccountSession& session);

    const std::optional<LiveCapture>& liveCapture() const { return _live; }
    void setLiveCapture(std::optional<LiveCapture> capture);
    // Stops the capture through the installed port; nothing without one.
    static void stopCurrentSession();
    // Who spoke in a meeting held in the browser; the installed port adds the
    // spans to the pending capture of that meeting when one is recording.
    static void noteSpeaking(const QString& meetingUrl, const QList<SpeakingSpan>& spans);

    // "meeting_capture_pick:<...>" or "meeting_capture_add_extension".
    static bool handlesPayload(const QString& payload);
    // True when the payload is one of its banners'.
    bool handleNotificationTap(const QString& payload);

Q_SIGNALS:
    void liveCaptureChanged();
    void notificationTapped(const QString& payload);

private:
    std::optional<LiveCapture> _live;
};

} // namespace tolvik
