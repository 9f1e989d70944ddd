#pragma once

#include "utils/json/json.h"
#include "utils/time/clock.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class MeetingCaptureService;

// The reports of what was seen in the recorded call: one in flight, 15 s between them.
// A part of MeetingCaptureService, made and owned by it.
class MeetingCaptureSeenReport
{
    friend class MeetingCaptureService;
    friend class MeetingCaptureQueue;
    friend class MeetingCaptureOffers;
    friend class MeetingCaptureReminders;
    friend class MeetingCaptureNotices;

public:
    explicit MeetingCaptureSeenReport(MeetingCaptureService& service) : _s(service) {}
    MeetingCaptureSeenReport(const MeetingCaptureSeenReport&) = delete;
    MeetingCaptureSeenReport& operator=(const MeetingCaptureSeenReport&) = delete;

    static constexpr qint64 kSeenPauseMs = 15'000;

    // Asks for a report of what was seen in the recorded call: one in flight, 15 s between them.
    void requestSeenReport();
    bool seenReportInFlight() const { return _seenInFlight; }

private:
    MeetingCaptureService& _s;

    void _noteSeen(const QString& recordingId, const Json& arguments);
    [[nodiscard]] QCoro::Task<void> _sendSeen();
    void _seenDone();
    void _resetSeen();

    bool _seenInFlight = false;
    TimerHandle _seenPause;
    bool _seenAgain = false;
    QHash<QString, QSet<QString>> _seenSent; // per capture session
    QSet<QString> _seenClosed;
};

} // namespace tolvik
