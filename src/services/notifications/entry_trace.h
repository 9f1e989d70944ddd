#pragma once

#include "services/notifications/durable_trace_queue.h"

#include <QString>

namespace tolvik {

// Diagnostics of how taps and links entered the app, queued per user and
// posted in batches. Only the queue's binding is here so far; the entry
// attempts themselves are recorded by the notification features.
class EntryTrace
{
public:
    static EntryTrace& instance();

    // Tests make their own; production uses instance().
    explicit EntryTrace(DurableTraceQueueOptions options = {});

    void bindUser(const QString& userId);
    void clearForUser();
    // Sends now, ignoring any back-off.
    void flush();

    DurableTraceQueue& queue() { return _queue; }

private:
    DurableTraceQueue _queue;
};

} // namespace tolvik
