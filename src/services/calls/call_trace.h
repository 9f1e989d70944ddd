#pragma once

#include "utils/json/json.h"

#include <QString>

#include <deque>

namespace tolvik {

// One line of the call diagnostics log.
struct CallTraceEntry
{
    QString channel;
    QString message;
    QString callId;
    Json fields = Json::object();
};

// The process-wide call diagnostics log: keeps the latest lines in memory and
// writes each to the "tolvik.calls.trace" debug category.
class CallTrace
{
public:
    static constexpr std::size_t kKeptEntries = 500;

    static CallTrace& instance();

    void trace(const QString& channel, const QString& message, const QString& callId, Json fields = Json::object());
    const std::deque<CallTraceEntry>& entries() const { return _entries; }
    void clear() { _entries.clear(); }

private:
    std::deque<CallTraceEntry> _entries;
};

} // namespace tolvik
