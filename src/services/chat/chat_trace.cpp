#include "services/chat/chat_trace.h"

#include "utils/logging/logging.h"
#include "utils/time/clock.h"

namespace tolvik {

ChatTrace& ChatTrace::instance()
{
    static ChatTrace* trace = new ChatTrace();
    return *trace;
}

ChatTrace::ChatTrace(DurableTraceQueueOptions options)
    : _queue(QStringLiteral("CHAT_TRACES_ENABLED"), QStringLiteral("/api/v1/chat/trace"),
             QStringLiteral("chat_trace_queue"), &ChatTrace::dropReportIndex, std::move(options))
{
}

void ChatTrace::trace(const QString& step, const Json& fields, const QString& messageId,
                      const std::optional<QString>& roomId, double durationMs)
{
    try {
        if (!_queue.enabled())
            return;
        Json kept = Json::object();
        if (fields.is_object()) {
            for (auto it = fields.begin(); it != fields.end(); ++it) {
                if (!it.value().is_null())
                    kept[it.key()] = it.value();
            }
        }
        Json event = Json::object();
        event["step"] = step;
        event["message_id"] = messageId;
        if (roomId && !roomId->isEmpty())
            event["room_id"] = *roomId;
        event["client_ts"] = Clock::instance().now().millis();
        event["duration_ms"] = durationMs;
        event["fields"] = std::move(kept);
        _queue.add(std::move(event));
    } catch (...) {
        logCaughtFailure(logCategory("chat.trace"), "recording a chat trace");
    }
}

bool ChatTrace::MarkedIds::markOnce(const QString& id)
{
    if (ids.contains(id))
        return false;
    ids.insert(id);
    order.push_back(id);
    if (order.size() > std::size_t(kMarkedIdLimit)) {
        ids.remove(order.front());
        order.pop_front();
    }
    return true;
}

bool ChatTrace::markReceiveOnce(const QString& messageId)
{
    return _queue.enabled() && _received.markOnce(messageId);
}

bool ChatTrace::markRenderOnce(const QString& messageId)
{
    return _queue.enabled() && _rendered.markOnce(messageId);
}

void ChatTrace::bindUser(const QString& userId)
{
    _queue.bindUser(userId);
}

void ChatTrace::clearForUser()
{
    _queue.clearForUser();
}

void ChatTrace::flush()
{
    _queue.flush(true);
}

int ChatTrace::dropReportIndex(const QList<Json>& batch)
{
    for (qsizetype i = 0; i < batch.size(); ++i) {
        const auto it = batch[i].find("room_id");
        if (it != batch[i].end() && it->is_string() && !it->get_ref<const std::string&>().empty())
            return int(i);
    }
    return -1;
}

void traceChat(const QString& step, const QString& messageId, const std::optional<QString>& roomId,
               double durationMs, const Json& fields)
{
    ChatTrace::instance().trace(step, fields, messageId, roomId, durationMs);
}

} // namespace tolvik
