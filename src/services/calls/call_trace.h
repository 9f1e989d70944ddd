#pragma once

#include "utils/json/json.h"

#include <QString>

#include <deque>
#include <functional>
#include <optional>

namespace tolvik {

enum class TraceLevel { info, warn, error };
enum class TraceErrorCode { state, timeout, server, refused, unknown, network, payload };

QString traceLevelText(TraceLevel level);
QString traceErrorCodeText(TraceErrorCode code);

// One line of the call diagnostics log.
struct CallTraceEntry
{
    QString channel;
    QString message;
    QString callId;
    Json fields = Json::object();
    QString step;
    TraceLevel level = TraceLevel::info;
    std::optional<TraceErrorCode> errorCode;
    QString errorMessage;
};

// The process-wide call diagnostics log: keeps the latest lines in memory and
// writes each to the "tolvik.calls.trace" debug category.
class CallTrace
{
public:
    static constexpr std::size_t kKeptEntries = 500;

    static CallTrace& instance();

    void trace(const QString& channel, const QString& message, const QString& callId, Json fields = Json::object());
    // With its step, level and error; the error text is cut to 200 characters.
    void record(CallTraceEntry entry);
    const std::deque<CallTraceEntry>& entries() const { return _entries; }
    // Sends what is queued now, through the uploader the diagnostics install
    // (none: the lines stay in the log only).
    void flush();
    void setUploader(std::function<void(const std::deque<CallTraceEntry>&)> uploader) { _uploader = std::move(uploader); }
    int flushCount() const { return _flushes; }
    void clear()
    {
        _entries.clear();
        _flushes = 0;
    }

private:
    std::deque<CallTraceEntry> _entries;
    std::function<void(const std::deque<CallTraceEntry>&)> _uploader;
    int _flushes = 0;
};

} // namespace tolvik
