#include "services/chat/outbox/outbox_core.h"

#include "services/chat/chat_analytics.h"
#include "services/chat/chat_trace.h"

namespace tolvik::detail {

void outboxReportQueuedOffline(const QString& id, int depth, const QString& roomId)
{
    ChatAnalytics::instance().sendQueuedOffline(id, depth, roomId);
}

void outboxReportDiscarded(const QString& id, const QString& roomId)
{
    ChatAnalytics::instance().sendDiscarded(id, roomId);
}

void outboxReportRetried(const QString& id, qint64 retryCount, const QString& roomId)
{
    ChatAnalytics::instance().sendRetried(id, retryCount, roomId);
}

void outboxTraceStuck(const QString& id, const QString& roomId, qint64 ageMs, qint64 attempt)
{
    traceChat(QStringLiteral("send_stuck"), id, roomId, 0, Json{{"age_ms", ageMs}, {"attempt", attempt}});
}

} // namespace tolvik::detail
