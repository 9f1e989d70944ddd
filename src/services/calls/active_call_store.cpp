#include "services/calls/active_call_store.h"

#include "utils/json/json_read.h"
#include "utils/prefs/preferences.h"
#include "utils/time/clock.h"
#include "utils/time/iso_time.h"

#include <utility>

namespace tolvik {
namespace {

Json optionalText(const std::optional<QString>& text)
{
    return text ? Json(text->toStdString()) : Json();
}

} // namespace

ActiveCallStore::ActiveCallStore(Ports ports) : _ports(std::move(ports)) {}

QString ActiveCallStore::keyFor(const std::optional<QString>& userId)
{
    if (!userId || userId->isEmpty())
        return QString::fromLatin1(kKeyPrefix);
    return QString::fromLatin1(kKeyPrefix) + u'_' + *userId;
}

void ActiveCallStore::persist(const QString& callType, const std::optional<QString>& callerId,
                              const std::optional<QString>& chatRoomId, const QString& sessionId)
{
    Json record = Json::object();
    record["session_id"] = sessionId.toStdString();
    record["chat_room_id"] = optionalText(chatRoomId);
    record["call_type"] = callType.toStdString();
    record["caller_id"] = optionalText(callerId);
    record["saved_at"] = formatWireTime(_ports.clock.now()).toStdString();
    _ports.preferences.setString(keyFor(_ports.userId ? _ports.userId() : std::nullopt),
                                 QString::fromStdString(record.dump()));
}

QCoro::Task<std::optional<Json>> ActiveCallStore::loadIfStillActive()
{
    const QString key = keyFor(_ports.userId ? _ports.userId() : std::nullopt);
    try {
        const std::optional<QString> text = _ports.preferences.getString(key);
        if (!text || text->isEmpty())
            co_return std::nullopt;
        const Json record = Json::parse(text->toStdString(), nullptr, false);
        const std::optional<QString> sessionId = JsonRead::text(record, "session_id");
        if (!record.is_object() || !sessionId || sessionId->isEmpty()) {
            _ports.preferences.remove(key);
            co_return std::nullopt;
        }
        if (const std::optional<QString> savedAt = JsonRead::text(record, "saved_at")) {
            if (const std::optional<Instant> at = parseIsoLenient(*savedAt)) {
                const qint64 hours = _ports.clock.now().microsSince(*at) / 3'600'000'000LL;
                if (hours > kMaxAgeHours) {
                    _ports.preferences.remove(key);
                    co_return std::nullopt;
                }
            }
        }
        std::optional<Json> row;
        if (_ports.lookupCall)
            row = co_await _ports.lookupCall(*sessionId);
        const bool ended = row && row->is_object() && row->contains("ended_at") && !(*row)["ended_at"].is_null();
        const std::optional<QString> status = row ? JsonRead::text(*row, "status") : std::nullopt;
        const bool live = status == u"initiated" || status == u"ringing" || status == u"ongoing";
        if (ended || !live) {
            _ports.preferences.remove(key);
            co_return std::nullopt;
        }
        co_return record;
    } catch (...) {
        // Could not be told: the record stays for the next start.
        co_return std::nullopt;
    }
}

void ActiveCallStore::clear(const std::optional<QString>& userId)
{
    _ports.preferences.remove(keyFor(userId ? userId : (_ports.userId ? _ports.userId() : std::nullopt)));
}

} // namespace tolvik
