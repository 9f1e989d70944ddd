#pragma once

#include "models/calls/call_engine.h"
#include "utils/time/instant.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class Clock;

// What an end from the ring layer means for a call: the call page's owner tears it down, a
// call this device is still answering is released, a ring another device or the backend
// already settled is left alone, and any other ring is declined. One per account.
class CallEndRouter final : public CallKitEndRouter
{
public:
    static constexpr qint64 kHandledElsewhereMs = 60'000;

    struct Ports
    {
        Clock& clock;
        // A call page owns the call (CallTeardownCoordinator.isTracked).
        std::function<bool(const QString& callId)> isTracked;
        // Tears it down as hung up from the ring layer.
        std::function<QCoro::Task<void>(QString callId)> tearDown;
        // Claimed answers of the last 60 s (CallAnswerCoordinator.answeredWithin).
        std::function<QSet<QString>()> answeredWithin;
        std::function<bool(const QString& callId)> isOver;
        // Abandons the answer, then leaves the call.
        std::function<QCoro::Task<void>(QString callId)> release;
        // Remembers it over, takes the in-app ring down and sends the decline.
        std::function<QCoro::Task<void>(QString callId)> decline;
    };

    explicit CallEndRouter(Ports ports);

    // Failures of the teardown, release or decline it awaits reach the caller.
    [[nodiscard]] QCoro::Task<CallKitEndVerb> route(std::optional<QString> sessionId, QString callKitId) override;
    void noteRingShown(QString callKey) override;
    void noteHandledElsewhere(QString callId) override;

    // Trimmed, lower-cased, one leading "call_" dropped; empty for none.
    static QString ringLayerId(const QString& raw);

private:
    Ports _ports;
    QHash<QString, Instant> _handledElsewhere;
};

} // namespace tolvik
