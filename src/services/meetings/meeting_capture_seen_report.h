#pragma once

#include "utils/async/alive_token.h"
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

struct LiveCapture;
struct MeetingCaptureQueueParts;
struct PendingCapture;

// The reports of what was seen in the recorded call: one in flight, 15 s between them.
// A part of MeetingCaptureService, made and owned by it; it reads the service's parts and live
// recording and keeps a record only through `store`.
class MeetingCaptureSeenReport
{
public:
    // Keeps the record the call's page added to, with the speaking it gave when there is some.
    using Store = std::function<void(PendingCapture& record, const Json* speaking)>;

    MeetingCaptureSeenReport(const MeetingCaptureQueueParts& parts, const std::optional<LiveCapture>& live, Store store);
    MeetingCaptureSeenReport(const MeetingCaptureSeenReport&) = delete;
    MeetingCaptureSeenReport& operator=(const MeetingCaptureSeenReport&) = delete;

    static constexpr qint64 kSeenPauseMs = 15'000;

    // Asks for a report of what was seen in the recorded call: one in flight, 15 s between them.
    void requestSeenReport();
    bool seenReportInFlight() const { return _seenInFlight; }
    // The people, window text and speaking the live recording's page saw, added to its record.
    void noteSeen(const QString& recordingId, const Json& arguments);
    // A capture ended: nothing is remembered as sent and no report waits.
    void reset();
    // The service goes: no report waits.
    void stop() { _seenPause.cancel(); }

private:
    [[nodiscard]] QCoro::Task<void> sendSeen();
    void seenDone();

    const MeetingCaptureQueueParts& _parts;
    const std::optional<LiveCapture>& _live;
    Store _store;
    AliveToken _alive;
    bool _seenInFlight = false;
    TimerHandle _seenPause;
    bool _seenAgain = false;
    QHash<QString, QSet<QString>> _seenSent; // per capture session
    QSet<QString> _seenClosed;
};

} // namespace tolvik
