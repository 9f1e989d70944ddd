#pragma once

#include <qcoro/qcorotask.h>

class QWidget;

namespace tolvik {

// The assistant bar's reach into meeting capture, over the capture feature as installed at the
// time of each call; before it is installed nothing records and every step does nothing.
struct MeetingCaptureControls
{
    static bool isCapturing();
    static void stop();
    // Asks which recording to make over `context`; nothing without a context.
    static void recordInPerson(QWidget* context);
    // Uploads a recording the user picks (may throw).
    [[nodiscard]] static QCoro::Task<void> pickRecordingToUpload();
};

} // namespace tolvik
