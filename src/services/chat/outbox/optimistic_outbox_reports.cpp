#include "services/chat/outbox/outbox_core.h"

namespace tolvik::detail {

void outboxReportQueuedOffline(const QString&, int, const QString&) {}
void outboxReportDiscarded(const QString&, const QString&) {}
void outboxReportRetried(const QString&, qint64, const QString&) {}
void outboxTraceStuck(const QString&, const QString&, qint64, qint64) {}

} // namespace tolvik::detail
