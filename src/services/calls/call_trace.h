#pragma once

#include "services/diagnostics/durable_trace_queue.h"
#include "utils/json/json.h"

#include <QString>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

class QObject;

namespace tolvik {

class NextTurnCall;

enum class TraceLevel { info, warn, error };
enum class TraceErrorCode { media, network, payload, permission, platform, refused, server, state, timeout, unknown };

QString traceLevelText(TraceLevel level);
QString traceErrorCodeText(TraceErrorCode code);
// The code of a wire name; "unknown" for a name that is none.
TraceErrorCode traceErrorCodeFromText(const QString& text);

// One line of the call diagnostics log.
struct CallTraceEntry
{
    QString channel; // the feature: "ring", "accept", "signal"...
    QString message;
    QString callId;
    Json fields = Json::object();
    QString step;
    TraceLevel level = TraceLevel::info;
    std::optional<TraceErrorCode> errorCode;
    QString errorMessage;
    double durationMs = 0;
    qint64 clientTs = 0; // ms since the epoch, stamped when traced
};

// What traceCall takes beside the feature and the message.
struct CallTraceOptions
{
    QString callId;
    QString step;
    TraceLevel level = TraceLevel::info;
    std::optional<TraceErrorCode> errorCode;
    QString errorMessage;
    double durationMs = 0;
    Json fields = Json::object();
};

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
    // Forgets the signed-out user's queue and file.
    void clearForUser();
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
