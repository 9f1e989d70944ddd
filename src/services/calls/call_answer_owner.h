#pragma once

#include "models/calls/call_engine.h"
#include "utils/async/alive_token.h"
#include "utils/json/json.h"
#include "utils/time/instant.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class Clock;

// The one owner of answering an incoming call on this device (one per account): every surface
// asks `accept`, which claims the canonical id before its first wait, so two surfaces answering
// together send one intent. A claim stays while its answer succeeds and goes when it stands down.
class CallAnswerOwner final : public CallAnswerCoordinator
{
public:
    static constexpr qint64 kAnsweredWindowMs = 60'000;

    struct Ports
    {
        Clock& clock;
        std::function<QCoro::Task<void>()> stopRingtone;
        // False when the microphone is not granted.
        std::function<QCoro::Task<bool>()> microphoneGranted;
        // The accept intent's answer map ("success", "error", "media"); throws when it never landed.
        std::function<QCoro::Task<Json>(QString callId, QString byEndpoint)> acceptIntent;
        std::function<QCoro::Task<void>(QString callId)> leave;
        std::function<QCoro::Task<void>(QString callId)> setCallConnected;
        // Hides the ring layer's ring under this key.
        std::function<QCoro::Task<void>(QString key)> dismissRing;
        std::function<void()> flushTrace;
    };

    explicit CallAnswerOwner(Ports ports);

    [[nodiscard]] QCoro::Task<AcceptOutcome> accept(QString callId, AcceptSurface surface,
                                                    std::optional<QString> callKitUuid) override;
    void abandon(QString callId) override;
    bool isAccepting(const QString& callId) const override;
    QSet<QString> answeredWithin() const override;
    // When each claim was made (the orphan sweep's signals).
    QHash<QString, Instant> claims() const { return _claims; }

    // The reasons whose stand-down gives the seat back with a leave.
    static bool releasesSeat(const QString& reason);
    // Awaits `leave` for a seat-releasing reason: true when it went, false when it threw or none was owed.
    [[nodiscard]] static QCoro::Task<bool> runReleaseSeat(std::function<QCoro::Task<void>(QString)> leave,
                                                         QString reason, QString callId);

private:
    struct Answer
    {
        QString id;
        std::optional<QString> callKitUuid;
        AcceptSurface surface;
        Instant claimedAt;
    };
    [[nodiscard]] QCoro::Task<AcceptOutcome> answer(Answer answer);
    [[nodiscard]] QCoro::Task<void> standDown(Answer answer, QString reason, QString message,
                                              std::optional<QString> detail);
    bool takeMark(const QString& id);
    qint64 sinceClaimMs(const Answer& answer) const;

    Ports _ports;
    QHash<QString, Instant> _claims;
    QSet<QString> _cancelMarks;
    // Ids whose answer is running now: a mark made meanwhile belongs to that answer.
    QSet<QString> _running;
    AliveToken _alive;
};

} // namespace tolvik
