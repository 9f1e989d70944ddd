#pragma once

#include "models/calls/call_trace_records.h"
#include "services/diagnostics/durable_trace_queue.h"
#include "utils/json/json.h"

#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QObject;

namespace tolvik {

class NextTurnCall;

// The process's call diagnostics log: every step of every call as a small
// event, kept in memory (the latest lines) and in a per-user queue on disk
// that goes to POST "/api/v1/calls/trace" in batches. Tracing never blocks
// or throws; "CALL_TRACES_ENABLED" off keeps events from the queue, and so
// does having no account bound yet (the in-memory lines still hold them).
class CallTrace
{
public:
    static constexpr std::size_t kKeptEntries = 500;
    static constexpr int kErrorMessageChars = 200;
    static constexpr qint64 kDeviceIdWaitMs = 2000;

    static CallTrace& instance();

    // Tests make their own; the process one uses the defaults.
    explicit CallTrace(DurableTraceQueueOptions options = {});
    ~CallTrace();
    CallTrace(const CallTrace&) = delete;
    CallTrace& operator=(const CallTrace&) = delete;

    void trace(const QString& channel, const QString& message, const QString& callId, Json fields = Json::object());
    void trace(const QString& feature, const QString& message, CallTraceOptions options);
    void record(CallTraceEntry entry);
    const std::deque<CallTraceEntry>& entries() const { return _entries; }
    // Sends the next batch now if allowed; `immediate` also forgets a back-off.
    void flush(bool immediate = false);
    int flushCount() const { return _flushes; }
    // Switches the queue to the user's file (the earlier user's stays on disk).
    void bindUser(const QString& userId);
    // The signed-in account's tokens its batches go with (none: its session ended).
    void setAccountTokens(std::optional<QString> userId, DurableTraceQueue::TokenSource tokens = {});
    // Forgets the signed-out user's queue and file.
    void clearForUser();
    // A push handled without the interface: batches carry "<label>_bg" and the push's ack token;
    // `baseUrl` is used only when its scheme, host and port are the configured backend's (traced
    // once otherwise, and the configured backend is used).
    void configure(std::optional<QString> ackToken, std::optional<QString> baseUrl);
    // This installation's id for "device_id": asked at most 2 s before a post, kept once known.
    void setDeviceIdSource(std::function<QCoro::Task<std::optional<QString>>()> source);
    // The crash reporter's call keys and lines.
    struct Breadcrumbs
    {
        std::function<void(const QString& key, const QString& value)> setKey;
        std::function<void(const QString& line)> log;
    };
    void setBreadcrumbs(Breadcrumbs breadcrumbs) { _breadcrumbs = std::move(breadcrumbs); }
    // What the next batch carries beside its events.
    [[nodiscard]] QCoro::Task<DurableTraceBatchContext> batchContext();
    DurableTraceQueue& queue() { return _queue; }
    // Forgets the in-memory lines (tests).
    void clear()
    {
        _entries.clear();
        _flushes = 0;
    }

    // The event as it is queued, stamped `clientTs` (ms since the epoch).
    static Json eventOf(const CallTraceEntry& entry, qint64 clientTs);

private:
    // Events are built and queued on the next turn, so a step costs its caller next to nothing.
    void queueTraced();

    static DurableTraceQueueOptions withContext(DurableTraceQueueOptions options, CallTrace* trace);

    QString _label = QString::fromLatin1(DurableTraceQueue::kClientKind);
    std::optional<QString> _ackToken;
    std::optional<QString> _baseUrl;
    bool _foreignBaseTraced = false;
    std::function<QCoro::Task<std::optional<QString>>()> _deviceIdSource;
    std::optional<QString> _deviceId;
    Breadcrumbs _breadcrumbs;
    DurableTraceQueue _queue;
    std::unique_ptr<QObject> _context;
    std::unique_ptr<NextTurnCall> _queueLater;
    std::vector<CallTraceEntry> _unqueued;
    std::deque<CallTraceEntry> _entries;
    int _flushes = 0;
};

// Writes to the process's call diagnostics log.
void traceCall(const QString& feature, const QString& message, CallTraceOptions options = {});
// Sends the process's call diagnostics on (CallTrace::flush).
void flushCallTrace(bool immediate = false);

} // namespace tolvik
