#include "services/notifications/entry_trace.h"

namespace tolvik {

EntryTrace& EntryTrace::instance()
{
    static EntryTrace* trace = new EntryTrace();
    return *trace;
}

EntryTrace::EntryTrace(DurableTraceQueueOptions options)
    : _queue(QStringLiteral("CLIENT_ENTRY_TRACES_ENABLED"), QStringLiteral("/api/v1/client/entry-trace"),
             QStringLiteral("entry_trace_queue"), {}, std::move(options))
{
}

void EntryTrace::bindUser(const QString& userId)
{
    _queue.bindUser(userId);
}

void EntryTrace::clearForUser()
{
    _queue.clearForUser();
}

void EntryTrace::flush()
{
    _queue.flush(true);
}

} // namespace tolvik
