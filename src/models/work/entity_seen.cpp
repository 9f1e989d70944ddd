#include "models/work/entity_seen.h"

#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/prefs/preferences.h"
#include "utils/time/clock.h"
#include "utils/time/iso_time.h"

#include <QDateTime>

#include <algorithm>
#include <exception>
#include <vector>

namespace tolvik {

namespace {

// Local time without a zone designator, microseconds kept when present.
QString entitySeenLocalText(Instant at)
{
    const qint64 fraction = at.micros() - at.seconds() * 1000000;
    QString text = toLocalDateTime(at).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    if (fraction != 0)
        text += QLatin1Char('.') + QStringLiteral("%1").arg(fraction, 6, 10, QLatin1Char('0'));
    return text;
}

std::optional<Instant> entitySeenParseTime(const QString& text)
{
    return parseIsoStrict(text, ZonelessAs::Local);
}

} // namespace

QString seenEntityKey(SeenEntityKind kind, const QString& id)
{
    return (kind == SeenEntityKind::task ? QStringLiteral("task:") : QStringLiteral("document:")) + id;
}

QString entitySeenStorageKey(const std::optional<QString>& userId)
{
    return QStringLiteral("brisko:entity-seen:") + (userId ? *userId : QStringLiteral("anon"));
}

EntitySeen EntitySeen::fresh()
{
    return {Clock::instance().now(), {}};
}

bool EntitySeen::isUnseen(SeenEntityKind kind, const QString& id, std::optional<Instant> updatedAt) const
{
    if (!updatedAt)
        return false;
    const auto it = seenAt.constFind(seenEntityKey(kind, id));
    return *updatedAt > (it != seenAt.cend() ? *it : installedAt);
}

EntitySeen EntitySeen::marked(SeenEntityKind kind, const QString& id, Instant at) const
{
    const QString key = seenEntityKey(kind, id);
    const auto it = seenAt.constFind(key);
    if (it != seenAt.cend() && !(*it < at))
        return *this;
    QMap<QString, Instant> marks = seenAt;
    marks.insert(key, at);
    return {installedAt, pruned(std::move(marks))};
}

EntitySeen EntitySeen::mergedWith(const QMap<QString, Instant>& other) const
{
    QMap<QString, Instant> marks = seenAt;
    for (auto it = other.cbegin(); it != other.cend(); ++it) {
        const auto mine = marks.constFind(it.key());
        if (mine == marks.cend() || *mine < it.value())
            marks.insert(it.key(), it.value());
    }
    return {installedAt, pruned(std::move(marks))};
}

QMap<QString, Instant> EntitySeen::pruned(QMap<QString, Instant> marks)
{
    if (marks.size() <= kMaxMarks)
        return marks;
    std::vector<std::pair<QString, Instant>> byTime;
    byTime.reserve(std::size_t(marks.size()));
    for (auto it = marks.cbegin(); it != marks.cend(); ++it)
        byTime.emplace_back(it.key(), it.value());
    std::stable_sort(byTime.begin(), byTime.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    byTime.resize(kMaxMarks);
    QMap<QString, Instant> kept;
    for (const auto& [key, at] : byTime)
        kept.insert(key, at);
    return kept;
}

QString encodeEntitySeen(const EntitySeen& seen)
{
    Json marks = Json::object();
    for (auto it = seen.seenAt.cbegin(); it != seen.seenAt.cend(); ++it)
        marks[it.key().toStdString()] = entitySeenLocalText(it.value()).toStdString();
    Json json = Json::object();
    json["installedAt"] = entitySeenLocalText(seen.installedAt).toStdString();
    json["seenAt"] = std::move(marks);
    return toJsonString(json);
}

EntitySeen decodeEntitySeen(const std::optional<QString>& text)
{
    if (!text || text->isEmpty())
        return EntitySeen::fresh();
    const std::optional<Json> json = parseJson(*text);
    if (!json || !json->is_object())
        return EntitySeen::fresh();
    const Json* installed = JsonRead::field(*json, "installedAt");
    if (installed && !installed->is_string())
        return EntitySeen::fresh();
    EntitySeen seen = EntitySeen::fresh();
    if (installed)
        if (const std::optional<Instant> at = entitySeenParseTime(qStringFromUtf8(installed->get_ref<const std::string&>())))
            seen.installedAt = *at;
    if (const Json* marks = JsonRead::object(*json, "seenAt"))
        for (auto it = marks->begin(); it != marks->end(); ++it)
            if (const std::optional<QString> value = JsonRead::text(it.value()))
                if (const std::optional<Instant> at = entitySeenParseTime(*value))
                    seen.seenAt.insert(qStringFromUtf8(it.key()), *at);
    return seen;
}

EntitySeenStore::EntitySeenStore(std::optional<QString> userId, Preferences& prefs)
    : _userId(std::move(userId)), _prefs(&prefs)
{
}

EntitySeen EntitySeenStore::read() const
{
    try {
        return decodeEntitySeen(_prefs->getString(entitySeenStorageKey(_userId)));
    } catch (const std::exception&) {
        return EntitySeen::fresh();
    }
}

void EntitySeenStore::write(const EntitySeen& seen) const
{
    try {
        _prefs->setString(entitySeenStorageKey(_userId), encodeEntitySeen(seen));
    } catch (const std::exception&) {
        // The marks stay in memory; the next write tries again.
    }
}

} // namespace tolvik
