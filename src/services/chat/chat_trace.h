#pragma once

#include "services/diagnostics/durable_trace_queue.h"
#include "utils/json/json.h"

#include <QList>
#include <QSet>
#include <QString>

#include <deque>
#include <optional>

namespace tolvik {

// Per-step timing traces of single chat messages, so the backend can follow
// one message from the sender's click to the recipient's screen. Never fails
// its caller and never makes it wait.
class ChatTrace
{
public:
    static constexpr int kMarkedIdLimit = 500;

    static ChatTrace& instance();

    // Tests make their own; production uses instance().
    explicit ChatTrace(DurableTraceQueueOptions options = {});

    // Null fields are left out; an empty room id leaves out "room_id".
    void trace(const QString& step, const Json& fields, const QString& messageId,
               const std::optional<QString>& roomId, double durationMs);
    // True only the first time an id is marked while traces are on.
    bool markReceiveOnce(const QString& messageId);
    bool markRenderOnce(const QString& messageId);

    void bindUser(const QString& userId);
    // The signed-in account's tokens its batches go with (none: its session ended).
    void setAccountTokens(std::optional<QString> userId, DurableTraceQueue::TokenSource tokens = {});
    void clearForUser();
    // Sends now, ignoring any back-off.
    void flush();

    // The first event with a non-empty text "room_id", or -1.
    static int dropReportIndex(const QList<Json>& batch);

    DurableTraceQueue& queue() { return _queue; }

private:
    // The latest ids marked, oldest first, at most kMarkedIdLimit.
    struct MarkedIds
    {
        QSet<QString> ids;
        std::deque<QString> order;
        bool markOnce(const QString& id);
    };

    DurableTraceQueue _queue;
    MarkedIds _received;
    MarkedIds _rendered;
};

// ChatTrace::instance().trace with no fields and no duration by default.
void traceChat(const QString& step, const QString& messageId, const std::optional<QString>& roomId,
               double durationMs = 0, const Json& fields = Json::object());

} // namespace tolvik
