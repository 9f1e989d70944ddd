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
        // Built key by key at the end of each object (every key is new there): a trace is made per
        // arriving message, and a lookup of each key first would cost as much again.
        Json kept = Json::object();
        if (fields.is_object()) {
            Json::object_t& keptFields = kept.get_ref<Json::object_t&>();
            for (auto it = fields.begin(); it != fields.end(); ++it) {
                if (!it.value().is_null())
                    keptFields.emplace_back(it.key(), it.value());
            }
        }
        Json event = Json::object();
        Json::object_t& entries = event.get_ref<Json::object_t&>();
        entries.reserve(6);
        entries.emplace_back("step", Json(step));
        entries.emplace_back("message_id", Json(messageId));
        if (roomId && !roomId->isEmpty())
            entries.emplace_back("room_id", Json(*roomId));
        entries.emplace_back("client_ts", Json(Clock::instance().now().millis()));
        entries.emplace_back("duration_ms", Json(durationMs));
        entries.emplace_back("fields", std::move(kept));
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

void ChatTrace::setAccountTokens(std::optional<QString> userId, DurableTraceQueue::TokenSource tokens)
{
    _queue.setAccountTokens(std::move(userId), std::move(tokens));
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
