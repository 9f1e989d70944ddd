#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace tolvik {

// A meeting being recorded now.
struct LiveCapture
{
    QString recordingId;
    std::optional<QString> roomId;

    bool operator==(const LiveCapture&) const = default;
};

// The process's meeting capture as the assistant bar watches it: the live
// capture value, fed by whoever drives the capture feature (the root view
// from the installed capture port), and stopping it through that port.
class MeetingCaptureService final : public QObject
{
    Q_OBJECT

public:
    static MeetingCaptureService& instance();

    const std::optional<LiveCapture>& liveCapture() const { return _live; }
    void setLiveCapture(std::optional<LiveCapture> capture);
    // Stops the capture through the installed port; nothing without one.
    void stopCurrentSession();

Q_SIGNALS:
    void liveCaptureChanged();

private:
    std::optional<LiveCapture> _live;
};

} // namespace tolvik
