#pragma once

#include "services/analytics/analytics.h"

#include <QtGlobal>

#include <memory>

namespace tolvik {

class HttpTransport;

// Analytics client for the PostHog capture API: events are queued with their
// person and time, and POSTed to <host>/batch/ in batches, by a timer and on
// flush(). Failed sends are kept for the next round (unless the options say
// otherwise) or dropped when the service refused the batch itself.
class PostHogAnalytics final : public Analytics
{
public:
    struct Options
    {
        qint64 flushIntervalMs = 10000;
        int flushAt = 20;        // a queue this long is sent at once
        int maxBatchSize = 50;
        int maxQueuedEvents = 1000; // beyond this the oldest are dropped
        // A batch that could not be sent (no answer, 429, 5xx) waits for the
        // next round; when false it is dropped like a refused one.
        bool keepFailedBatches = true;
    };

    PostHogAnalytics(QString host, QString apiKey);
    PostHogAnalytics(QString host, QString apiKey, Options options, HttpTransport* transport = nullptr);
    ~PostHogAnalytics() override;

    using Analytics::capture;
    void capture(const QString& event, const Json& properties) override;
    void identify(const QString& userId, const Json& properties) override;
    void reset() override;
    void captureException(const QString& error, const QString& stack, bool fatal) override;
    [[nodiscard]] QCoro::Task<> flush() override;

    QString distinctId() const;
    int queuedCount() const;

private:
    struct State;
    // Runs on the shared state, so a drain in flight outlives this object.
    [[nodiscard]] static QCoro::Task<> drain(std::shared_ptr<State> state);
    static void enqueue(const std::shared_ptr<State>& state, Json event);

    std::shared_ptr<State> _state;
};

} // namespace tolvik
