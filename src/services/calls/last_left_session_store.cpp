#include "services/calls/last_left_session_store.h"

#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/prefs/preferences.h"
#include "utils/time/clock.h"
#include "utils/time/iso_time.h"
#include "utils/time/local_zone.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QTimeZone>

#include <map>

namespace tolvik {

// Named rather than anonymous: the start-up coroutine keeps these in its frame.
namespace last_left_store {

Q_LOGGING_CATEGORY(lcLastLeft, "tolvik.calls.last_left")

// Outside the coroutine: the logging macro's holder type has no linkage to keep in a frame.
void lastLeftWarnUnreadable()
{
    qCWarning(lcLastLeft) << "stored recently left calls are not an object; ignored";
}

struct LastLeftStoreData
{
    std::map<QString, LastLeftEntry> entries;
    bool loaded = false;
    Preferences* prefs = nullptr;

    Preferences& preferences() const { return prefs ? *prefs : Preferences::instance(); }
};

LastLeftStoreData& lastLeftData()
{
    static LastLeftStoreData data;
    return data;
}

// "2026-03-29T10:00:00.000000+02:00": the wall time the user saw, with the
// offset that makes it one fixed instant whatever the zone is at reading.
QString lastLeftLocalStamp(Instant at)
{
    const QDateTime local = toLocalDateTime(at);
    const int offset = local.offsetFromUtc();
    const int micros = static_cast<int>(at.micros() - Instant::fromSeconds(at.seconds()).micros());
    const int absOffset = offset < 0 ? -offset : offset;
    return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('.')
        + QStringLiteral("%1").arg(micros, 6, 10, QLatin1Char('0')) + (offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        + QStringLiteral("%1:%2").arg(absOffset / 3600, 2, 10, QLatin1Char('0')).arg(absOffset % 3600 / 60, 2, 10, QLatin1Char('0'));
}

} // namespace last_left_store

using last_left_store::LastLeftStoreData;
using last_left_store::lastLeftData;
using last_left_store::lastLeftLocalStamp;
using last_left_store::lcLastLeft;

bool LastLeftEntry::isExpired(Instant now) const
{
    return now.microsSince(at) > kLifetimeSeconds * 1'000'000;
}

Json LastLeftEntry::toJson() const
{
    Json json = Json::object();
    json["otherActiveCount"] = otherActiveCount;
    json["roomId"] = roomId ? Json(roomId->toStdString()) : Json(nullptr);
    json["at"] = lastLeftLocalStamp(at).toStdString();
    return json;
}

std::optional<LastLeftEntry> LastLeftEntry::fromJson(const Json& json)
{
    if (!json.is_object())
        return std::nullopt;
    const std::optional<qint64> count = JsonRead::integer(json, "otherActiveCount");
    if (!count)
        return std::nullopt;
    LastLeftEntry entry;
    entry.otherActiveCount = static_cast<int>(*count);
    if (const Json* room = JsonRead::field(json, "roomId")) {
        if (!room->is_string())
            return std::nullopt;
        entry.roomId = qStringFromUtf8(room->get_ref<const std::string&>());
    }
    const std::optional<QString> at = JsonRead::text(json, "at");
    const std::optional<Instant> when = at ? parseIsoLenient(*at, ZonelessAs::Local) : std::nullopt;
    if (!when)
        return std::nullopt;
    entry.at = *when;
    return entry;
}

QCoro::Task<void> LastLeftSessionStore::init()
{
    LastLeftStoreData& data = lastLeftData();
    if (data.loaded)
        co_return;
    data.loaded = true;
    const std::optional<QString> stored = data.preferences().getString(kPreferenceKey);
    if (!stored)
        co_return;
    const std::optional<Json> decoded = parseJson(*stored);
    if (!decoded || !decoded->is_object()) {
        last_left_store::lastLeftWarnUnreadable();
        co_return;
    }
    const Instant now = Clock::instance().now();
    for (const auto& [key, value] : decoded->items()) {
        const std::optional<LastLeftEntry> entry = LastLeftEntry::fromJson(value);
        if (!entry || entry->isExpired(now))
            continue;
        data.entries[qStringFromUtf8(key)] = *entry;
    }
}

void LastLeftSessionStore::set(const QString& key, int otherActiveCount)
{
    LastLeftEntry entry;
    entry.otherActiveCount = otherActiveCount;
    entry.at = Clock::instance().now();
    lastLeftData().entries[key] = entry;
    persistAsync();
}

std::optional<LastLeftEntry> LastLeftSessionStore::take(const QString& key)
{
    auto& entries = lastLeftData().entries;
    const auto found = entries.find(key);
    if (found == entries.end())
        return std::nullopt;
    LastLeftEntry entry = found->second;
    entries.erase(found);
    persistAsync();
    return entry;
}

void LastLeftSessionStore::persistAsync()
{
    LastLeftStoreData& data = lastLeftData();
    const Instant now = Clock::instance().now();
    std::erase_if(data.entries, [now](const auto& item) { return item.second.isExpired(now); });
    // The preferences write once per event-loop turn, so the last state set wins.
    Preferences& prefs = data.preferences();
    if (data.entries.empty()) {
        prefs.remove(kPreferenceKey);
        return;
    }
    Json stored = Json::object();
    for (const auto& [key, entry] : data.entries)
        stored[key.toStdString()] = entry.toJson();
    prefs.setString(kPreferenceKey, toJsonString(stored));
}

void LastLeftSessionStore::clear()
{
    LastLeftStoreData& data = lastLeftData();
    data.entries.clear();
    data.preferences().remove(kPreferenceKey);
}

void LastLeftSessionStore::resetForTesting(Preferences* prefs)
{
    LastLeftStoreData& data = lastLeftData();
    data.entries.clear();
    data.loaded = false;
    data.prefs = prefs;
}

int LastLeftSessionStore::sizeForTesting()
{
    return static_cast<int>(lastLeftData().entries.size());
}

} // namespace tolvik
