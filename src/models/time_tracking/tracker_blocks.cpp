#include "models/time_tracking/tracker_blocks.h"

#include "utils/json/json_read.h"
#include "utils/time/iso_time.h"

#include <QRegularExpression>

#include <algorithm>

namespace tolvik {

namespace {

std::optional<QString> trackerTextOf(const Json& json, std::string_view key)
{
    return JsonRead::text(json, key);
}

void putCapped(Json& json, const char* key, const std::optional<QString>& text, qsizetype n)
{
    if (text)
        json[key] = trackerCap(*text, n);
}

} // namespace

QString trackerCap(const QString& text, qsizetype n)
{
    return text.size() <= n ? text : text.left(n);
}

std::optional<Instant> readTrackerInstant(const Json& value)
{
    if (!value.is_string())
        return std::nullopt;
    return parseIsoLenient(QString::fromStdString(value.get<std::string>()), ZonelessAs::Local);
}

QString trackerResourceKindName(TrackerResourceKind kind)
{
    switch (kind) {
    case TrackerResourceKind::Window:
        return QStringLiteral("window");
    case TrackerResourceKind::Site:
        return QStringLiteral("site");
    case TrackerResourceKind::Agent:
        return QStringLiteral("agent");
    }
    return QStringLiteral("window");
}

std::optional<TrackerResourceKind> trackerResourceKindOf(const QString& name)
{
    for (TrackerResourceKind kind : {TrackerResourceKind::Window, TrackerResourceKind::Site, TrackerResourceKind::Agent})
        if (trackerResourceKindName(kind) == name)
            return kind;
    return std::nullopt;
}

// ---- TrackerResource

QString TrackerResource::key() const
{
    return trackerResourceKindName(kind) + QLatin1Char('|') + appId + QLatin1Char('|') + context;
}

QString TrackerResource::steadyTitle(const QString& title)
{
    // Editors' unsaved marks anywhere, then one leading unread count.
    static const QRegularExpression marks(QStringLiteral("[●•]\\s*"));
    static const QRegularExpression count(QStringLiteral("^\\(\\d+\\+?\\)\\s*"));
    QString steady = title;
    steady.remove(marks);
    const QRegularExpressionMatch match = count.match(steady);
    if (match.hasMatch())
        steady.remove(match.capturedStart(), match.capturedLength());
    return steady.trimmed();
}

QString TrackerResource::state() const
{
    if (kind == TrackerResourceKind::Agent)
        return {};
    return steadyTitle(title.value_or(QString())) + QLatin1Char('\n') + branch.value_or(QString());
}

QString TrackerResource::display() const
{
    QStringList parts;
    if (!appName.isEmpty())
        parts << appName;
    if (label && !label->isEmpty())
        parts << *label;
    return parts.join(QStringLiteral(" · "));
}

std::optional<TrackerResource> TrackerResource::fromJson(const Json& json)
{
    if (!json.is_object())
        return std::nullopt;
    const std::optional<QString> kindName = trackerTextOf(json, "kind");
    const std::optional<TrackerResourceKind> kind = kindName ? trackerResourceKindOf(*kindName) : std::nullopt;
    const std::optional<QString> appId = trackerTextOf(json, "app_id");
    if (!kind || !appId)
        return std::nullopt;
    TrackerResource resource;
    resource.kind = *kind;
    resource.appId = *appId;
    resource.appName = trackerTextOf(json, "app_name").value_or(QString());
    resource.context = trackerTextOf(json, "context").value_or(QString());
    resource.label = trackerTextOf(json, "label");
    resource.title = trackerTextOf(json, "title");
    resource.folder = trackerTextOf(json, "folder");
    resource.branch = trackerTextOf(json, "branch");
    resource.sessionId = trackerTextOf(json, "session_id");
    return resource;
}

Json TrackerResource::toJson() const
{
    Json json{{"kind", trackerResourceKindName(kind)}, {"app_id", appId}, {"app_name", appName}, {"context", context}};
    const auto put = [&json](const char* key, const std::optional<QString>& value) {
        if (value)
            json[key] = *value;
    };
    put("label", label);
    put("title", title);
    put("folder", folder);
    put("branch", branch);
    put("session_id", sessionId);
    return json;
}

Json TrackerResource::toWire(const std::optional<QString>& role) const
{
    Json json{{"kind", trackerResourceKindName(kind)}, {"app", appName.isEmpty() ? appId : appName}};
    if (label && !label->isEmpty())
        json["context"] = trackerCap(*label, 300);
    putCapped(json, "title", title, 500);
    // Folder and branch only travel with resources whose details may be shown.
    if (label) {
        putCapped(json, "folder", folder, 300);
        putCapped(json, "branch", branch, 300);
    }
    if (role)
        json["role"] = *role;
    return json;
}

TrackerResource TrackerResource::refreshedBy(const TrackerResource& newer) const
{
    TrackerResource refreshed = *this;
    if (!newer.appName.isEmpty())
        refreshed.appName = newer.appName;
    const auto take = [](std::optional<QString>& mine, const std::optional<QString>& theirs) {
        if (theirs)
            mine = theirs;
    };
    take(refreshed.label, newer.label);
    take(refreshed.title, newer.title);
    take(refreshed.folder, newer.folder);
    take(refreshed.branch, newer.branch);
    take(refreshed.sessionId, newer.sessionId);
    return refreshed;
}

TrackerResource TrackerResource::ofKey(const QString& key, const QString& appName, const std::optional<QString>& label)
{
    const QStringList parts = key.split(QLatin1Char('|'));
    TrackerResource resource;
    resource.kind = trackerResourceKindOf(parts.value(0)).value_or(TrackerResourceKind::Window);
    resource.appId = parts.size() >= 2 ? parts.at(1) : QString();
    resource.context = parts.size() >= 3 ? parts.mid(2).join(QLatin1Char('|')) : QString();
    resource.appName = appName;
    resource.label = label;
    return resource;
}

// ---- TrackerAppSpans

qint64 TrackerAppSpans::seconds() const
{
    qint64 total = 0;
    for (const auto& [start, end] : spans)
        total += end.microsSince(start) / 1000000; // each span truncated on its own
    return total;
}

std::optional<TrackerAppSpans> TrackerAppSpans::fromJson(const Json& json)
{
    if (!json.is_object())
        return std::nullopt;
    const std::optional<QString> appId = trackerTextOf(json, "app_id");
    const std::optional<QString> name = trackerTextOf(json, "name");
    if (!appId || !name)
        return std::nullopt;
    TrackerAppSpans app{*appId, *name, {}};
    const Json* spans = JsonRead::field(json, "spans");
    if (spans && spans->is_array())
        for (const Json& span : *spans) {
            if (!span.is_array() || span.size() != 2)
                continue;
            const std::optional<Instant> start = readTrackerInstant(span[0]);
            const std::optional<Instant> end = readTrackerInstant(span[1]);
            if (start && end)
                app.spans.emplace_back(*start, *end);
        }
    return app;
}

Json TrackerAppSpans::toJson() const
{
    Json list = Json::array();
    for (const auto& [start, end] : spans)
        list.push_back(Json::array({formatWireTime(start), formatWireTime(end)}));
    return Json{{"app_id", appId}, {"name", name}, {"spans", std::move(list)}};
}

// ---- TrackerBlock

bool TrackerBlock::isMatchReason(const QString& reason)
{
    static const QStringList reasons{QStringLiteral("inside"), QStringLiteral("link"),   QStringLiteral("jev"),
                                     QStringLiteral("timer"),  QStringLiteral("chosen"), QStringLiteral("fallback"),
                                     QStringLiteral("draft"),  QStringLiteral("none"),   QStringLiteral("away_kept")};
    return reasons.contains(reason);
}

std::optional<TrackerBlock> TrackerBlock::fromJson(const Json& json)
{
    if (!json.is_object())
        return std::nullopt;
    const std::optional<QString> clientId = trackerTextOf(json, "client_id");
    const Json* started = JsonRead::field(json, "started_at");
    const Json* lastActive = JsonRead::field(json, "last_active_at");
    const std::optional<Instant> startedAt = started ? readTrackerInstant(*started) : std::nullopt;
    const std::optional<Instant> lastActiveAt = lastActive ? readTrackerInstant(*lastActive) : std::nullopt;
    if (!clientId || !startedAt || !lastActiveAt)
        return std::nullopt;
    TrackerBlock block;
    block.clientId = *clientId;
    block.startedAt = *startedAt;
    block.lastActiveAt = *lastActiveAt;
    if (const Json* ended = JsonRead::field(json, "ended_at"))
        block.endedAt = readTrackerInstant(*ended); // one that does not parse leaves the block open
    block.source = trackerTextOf(json, "source") == QLatin1String("agent") ? QStringLiteral("agent") : QStringLiteral("activity");
    // Mistyped fields read as absent rather than losing the block.
    block.taskId = trackerTextOf(json, "task_id");
    block.resumedFromClientId = trackerTextOf(json, "resumed_from_client_id");
    const Json* notWork = JsonRead::field(json, "not_work");
    block.notWork = notWork && notWork->is_boolean() && notWork->get<bool>();
    if (const Json* apps = JsonRead::field(json, "apps"); apps && apps->is_array())
        for (const Json& item : *apps)
            if (std::optional<TrackerAppSpans> app = TrackerAppSpans::fromJson(item))
                block.apps.push_back(std::move(*app));
    if (const Json* match = JsonRead::field(json, "match"); match && match->is_object()) {
        block.reason = trackerTextOf(*match, "reason");
        if (const Json* suggestions = JsonRead::field(*match, "suggestions"); suggestions && suggestions->is_array())
            for (const Json& item : *suggestions)
                if (item.is_object())
                    if (const std::optional<QString> taskId = trackerTextOf(item, "task_id"))
                        block.suggestions.push_back({*taskId, trackerTextOf(item, "reason")});
        block.activity = trackerTextOf(*match, "activity");
        block.terminal = trackerTextOf(*match, "terminal");
    }
    return block;
}

Json TrackerBlock::toJson() const
{
    Json json = Json::object();
    json["client_id"] = clientId;
    json["source"] = source;
    json["started_at"] = formatWireTime(startedAt);
    json["ended_at"] = endedAt ? Json(formatWireTime(*endedAt)) : Json(nullptr);
    json["last_active_at"] = formatWireTime(lastActiveAt);
    json["task_id"] = !notWork && taskId ? Json(*taskId) : Json(nullptr);
    json["not_work"] = notWork;
    if (resumedFromClientId)
        json["resumed_from_client_id"] = *resumedFromClientId;
    if (!apps.empty()) {
        Json list = Json::array();
        for (const TrackerAppSpans& app : apps)
            list.push_back(app.toJson());
        json["apps"] = std::move(list);
    }
    if (!notWork && reason && isMatchReason(*reason)) {
        Json match = Json::object();
        match["reason"] = *reason;
        Json list = Json::array();
        for (std::size_t i = 0; i < suggestions.size() && i < 5; ++i)
            list.push_back(suggestions[i].toJson());
        match["suggestions"] = std::move(list);
        if (activity)
            match["activity"] = *activity;
        if (terminal)
            match["terminal"] = *terminal;
        json["match"] = std::move(match);
    }
    return json;
}

TrackerBlock TrackerBlock::copyWith(const Changes& changes) const
{
    TrackerBlock copy = *this;
    if (changes.clientId)
        copy.clientId = *changes.clientId;
    if (changes.startedAt)
        copy.startedAt = *changes.startedAt;
    if (changes.endedAt)
        copy.endedAt = changes.endedAt;
    if (changes.lastActiveAt)
        copy.lastActiveAt = *changes.lastActiveAt;
    if (changes.clearTask)
        copy.taskId.reset();
    else if (changes.taskId)
        copy.taskId = changes.taskId;
    if (changes.notWork)
        copy.notWork = *changes.notWork;
    if (changes.apps)
        copy.apps = *changes.apps;
    if (changes.reason)
        copy.reason = changes.reason;
    if (changes.suggestions)
        copy.suggestions = *changes.suggestions;
    if (changes.clearResumedFrom)
        copy.resumedFromClientId.reset();
    else if (changes.resumedFromClientId)
        copy.resumedFromClientId = changes.resumedFromClientId;
    return copy;
}

// ---- TrackerStep

qint64 TrackerStep::seconds() const
{
    return endedAt.microsSince(startedAt) / 1000000;
}

TrackerStep TrackerStep::endingAt(Instant end) const
{
    TrackerStep step = *this;
    step.endedAt = end;
    return step;
}

Json TrackerStep::toJson() const
{
    Json json{{"app", app}, {"seconds", std::clamp<qint64>(seconds(), 0, 86400)}};
    putCapped(json, "title", title, 500);
    putCapped(json, "url", url, 2000);
    putCapped(json, "branch", branch, 300);
    json["agent"] = agent;
    return json;
}

} // namespace tolvik
