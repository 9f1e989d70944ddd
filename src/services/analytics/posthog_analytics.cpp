#include "services/analytics/posthog_analytics.h"

#include "platform/wire_platform.h"
#include "services/http/http_transport.h"
#include "utils/async/spawn.h"
#include "utils/time/clock.h"

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QLoggingCategory>
#include <QUuid>

#include <coroutine>
#include <deque>
#include <vector>

namespace tolvik {

// Named, not anonymous: used inside the drain coroutine's frame.
namespace posthog_detail {

Q_LOGGING_CATEGORY(lcPostHog, "tolvik.analytics.posthog")

QString newAnonymousId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

std::string wireTimestamp(Instant at)
{
    return QDateTime::fromMSecsSinceEpoch(at.millis(), Qt::UTC).toString(Qt::ISODateWithMs).toStdString();
}

void logDroppedBatch(int status, qsizetype events)
{
    qCWarning(lcPostHog) << "analytics service refused a batch of" << events << "events with status" << status;
}

void logFailedBatch(const char* why)
{
    qCInfo(lcPostHog) << "analytics batch not sent, kept for later:" << why;
}

} // namespace posthog_detail

struct PostHogAnalytics::State
{
    QUrl batchUrl;
    QString apiKey;
    Options options;
    HttpTransport* transport = nullptr;

    QString anonymousId;
    QString userId; // empty while anonymous
    // Each event with its number, so a batch is removed by number once sent
    // even if the queue moved meanwhile.
    std::deque<std::pair<quint64, Json>> queue;
    quint64 nextSequence = 1;

    bool draining = false;
    std::vector<std::coroutine_handle<>> drainWaiters;
    TimerHandle timer;

    QString distinctId() const { return userId.isEmpty() ? anonymousId : userId; }
    HttpTransport& http() const { return transport ? *transport : HttpTransport::instance(); }
};

namespace posthog_detail {

// Waits for a drain already running to end.
struct DrainFinished
{
    std::vector<std::coroutine_handle<>>* waiters;
    bool* draining;

    bool await_ready() const noexcept { return !*draining; }
    void await_suspend(std::coroutine_handle<> handle) { waiters->push_back(handle); }
    void await_resume() const noexcept {}
};

} // namespace posthog_detail

PostHogAnalytics::PostHogAnalytics(QString host, QString apiKey)
    : PostHogAnalytics(std::move(host), std::move(apiKey), Options{}, nullptr)
{
}

PostHogAnalytics::PostHogAnalytics(QString host, QString apiKey, Options options, HttpTransport* transport)
    : _state(std::make_shared<State>())
{
    while (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    if (!host.contains(QLatin1String("://")))
        host.prepend(QStringLiteral("https://"));
    _state->batchUrl = QUrl(host + QStringLiteral("/batch/"));
    _state->apiKey = std::move(apiKey);
    _state->options = options;
    _state->options.maxBatchSize = std::max(1, options.maxBatchSize);
    _state->options.maxQueuedEvents = std::max(1, options.maxQueuedEvents);
    _state->transport = transport;
    _state->anonymousId = posthog_detail::newAnonymousId();
}

PostHogAnalytics::~PostHogAnalytics()
{
    _state->timer.cancel();
}

QString PostHogAnalytics::distinctId() const
{
    return _state->distinctId();
}

int PostHogAnalytics::queuedCount() const
{
    return int(_state->queue.size());
}

void PostHogAnalytics::enqueue(const std::shared_ptr<State>& state, Json event)
{
    state->queue.emplace_back(state->nextSequence++, std::move(event));
    while (int(state->queue.size()) > state->options.maxQueuedEvents)
        state->queue.pop_front();
    if (int(state->queue.size()) >= state->options.flushAt) {
        spawn(drain(state), "analytics drain"); // runs on by itself
        return;
    }
    if (!state->timer.isActive()) {
        std::weak_ptr<State> weak = state;
        state->timer = Scheduler::instance().singleShot(state->options.flushIntervalMs, [weak] {
            if (auto state = weak.lock())
                spawn(drain(state), "analytics drain");
        });
    }
}

void PostHogAnalytics::capture(const QString& event, const Json& properties)
{
    if (event.isEmpty())
        return;
    Json props = properties.is_object() ? properties : Json::object();
    props["$lib"] = "tolvik-desktop";
    props["platform"] = kWirePlatform;
    enqueue(_state, Json{{"event", event.toStdString()},
                         {"distinct_id", _state->distinctId().toStdString()},
                         {"properties", std::move(props)},
                         {"timestamp", posthog_detail::wireTimestamp(Clock::instance().now())}});
}

void PostHogAnalytics::identify(const QString& userId, const Json& properties)
{
    if (userId.isEmpty() || userId == _state->userId)
        return;
    const QString anonymous = _state->anonymousId;
    _state->userId = userId;
    Json props{{"$anon_distinct_id", anonymous.toStdString()}};
    if (properties.is_object() && !properties.empty())
        props["$set"] = properties;
    capture(QStringLiteral("$identify"), props);
}

void PostHogAnalytics::reset()
{
    _state->userId.clear();
    _state->anonymousId = posthog_detail::newAnonymousId();
}

void PostHogAnalytics::captureException(const QString& error, const QString& stack, bool fatal)
{
    Json exception{{"type", "Error"},
                   {"value", error.toStdString()},
                   {"mechanism", Json{{"handled", !fatal}, {"synthetic", false}}}};
    Json props{{"$exception_level", fatal ? "fatal" : "error"},
               {"$exception_message", error.toStdString()},
               {"$exception_list", Json::array({std::move(exception)})}};
    if (!stack.isEmpty())
        props["$exception_stack_trace_raw"] = stack.toStdString();
    capture(QStringLiteral("$exception"), props);
    if (fatal)
        spawn(drain(_state), "analytics drain"); // the process may not live to the next timer
}

QCoro::Task<> PostHogAnalytics::flush()
{
    return drain(_state);
}

QCoro::Task<> PostHogAnalytics::drain(std::shared_ptr<State> state)
{
    // One drain at a time; a later caller waits for it and then sends what is left.
    while (state->draining)
        co_await posthog_detail::DrainFinished{&state->drainWaiters, &state->draining};
    state->draining = true;
    state->timer.cancel();

    while (!state->queue.empty()) {
        const std::size_t count = std::min<std::size_t>(state->queue.size(), std::size_t(state->options.maxBatchSize));
        Json batch = Json::array();
        for (std::size_t i = 0; i < count; ++i)
            batch.push_back(state->queue[i].second);
        const quint64 lastInBatch = state->queue[count - 1].first;

        HttpRequest request;
        request.method = "POST";
        request.url = state->batchUrl;
        request.setHeader("Content-Type", "application/json");
        // Callers' properties may hold bytes that are not UTF-8: replace them
        // rather than fail the whole batch.
        request.body = QByteArray::fromStdString(Json{{"api_key", state->apiKey.toStdString()}, {"batch", std::move(batch)}}
                                                     .dump(-1, ' ', false, Json::error_handler_t::replace));

        bool keep = false;
        try {
            const HttpResponse response = co_await state->http().send(std::move(request));
            if (response.status == 429 || response.status >= 500) {
                keep = true;
                posthog_detail::logFailedBatch("service busy or failing");
            } else if (!response.isSuccess()) {
                // The service refused these events; sending them again would fail again.
                posthog_detail::logDroppedBatch(response.status, qsizetype(count));
            }
        } catch (const TransportError& error) {
            keep = true;
            posthog_detail::logFailedBatch(transportErrorKindName(error.kind()));
        } catch (const std::exception& error) {
            // Whatever went wrong, the drain must end so later flushes can run.
            keep = true;
            posthog_detail::logFailedBatch(error.what());
        }
        if (keep && state->options.keepFailedBatches)
            break;
        // Events queued meanwhile went to the back; an overflow may have dropped
        // part of the batch from the front already.
        while (!state->queue.empty() && state->queue.front().first <= lastInBatch)
            state->queue.pop_front();
    }

    state->draining = false;
    if (!state->queue.empty() && !state->timer.isActive()) {
        std::weak_ptr<State> weak = state;
        state->timer = Scheduler::instance().singleShot(state->options.flushIntervalMs, [weak] {
            if (auto state = weak.lock())
                spawn(drain(state), "analytics drain");
        });
    }
    std::vector<std::coroutine_handle<>> waiters;
    waiters.swap(state->drainWaiters);
    for (std::coroutine_handle<> waiter : waiters)
        waiter.resume();
}

} // namespace tolvik
