#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

#include <optional>

class QWidget;

namespace tolvik {

// The assistant bar's reach into meeting capture, over the capture feature as installed at the
// time of each call; before it is installed nothing records and every step does nothing.
struct MeetingCaptureControls
{
    static bool isCapturing();
    static void stop();
    // Asks which recording to make over `context`, unless it is the given meeting's (a calendar
    // entry's id and title); nothing without a context.
    static void recordInPerson(QWidget* context, std::optional<QString> meetingId = std::nullopt,
                               std::optional<QString> title = std::nullopt);
    // Uploads a recording the user picks (may throw).
    [[nodiscard]] static QCoro::Task<void> pickRecordingToUpload();
};

} // namespace tolvik
