#include "models/time_tracking/tracker_blocks.h"

#include "utils/json/json_pull.h"
#include "utils/json/json_read.h"
#include "utils/json/json_writer.h"
#include "utils/time/iso_time.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cstring>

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

// What the block says of its match; none for a not-work block or a reason the server does not know.
std::optional<Json> trackerMatchJson(const TrackerBlock& block)
{
    if (block.notWork || !block.reason || !TrackerBlock::isMatchReason(*block.reason))
        return std::nullopt;
    Json match = Json::object();
    match["reason"] = *block.reason;
    Json list = Json::array();
    for (std::size_t i = 0; i < block.suggestions.size() && i < 5; ++i)
        list.push_back(block.suggestions[i].toJson());
    match["suggestions"] = std::move(list);
    if (block.activity)
        match["activity"] = *block.activity;
    if (block.terminal)
        match["terminal"] = *block.terminal;
    return match;
}

// A string value as text; any other value is passed over and reads as absent.
std::optional<QString> trackerPullText(JsonPull& in)
{
    if (std::optional<QString> text = in.readText())
        return text;
    in.skip();
    return std::nullopt;
}

std::optional<Instant> trackerPullInstant(JsonPull& in)
{
    std::string_view utf8;
    if (!in.readString(utf8)) {
        in.skip();
        return std::nullopt;
    }
    return readTrackerInstantUtf8(utf8);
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
    return readTrackerInstantUtf8(value.get_ref<const std::string&>());
}

std::optional<Instant> readTrackerInstantUtf8(std::string_view utf8)
{
    // The files hold millions of times in the wire form, in runs within an hour: the hour read
    // last ("2025-01-01T09:") is kept, and a time within it reads only its minutes and seconds.
    struct HourCache
    {
        std::array<char, 14> text{};
        std::optional<Instant> hour;
    };
    thread_local HourCache cache;
    constexpr std::size_t hourBytes = 14;
    const std::size_t size = utf8.size();
    // "MM:SS.fffZ" or "MM:SS.ffffffZ" after the hour: the microseconds into the hour, or -1.
    const auto intoHour = [&utf8, size]() -> qint64 {
        if ((size != 24 && size != 27) || utf8[size - 1] != 'Z' || utf8[16] != ':' || utf8[19] != '.')
            return -1;
        const auto digit = [&utf8](std::size_t i) { return unsigned(utf8[i]) - unsigned('0'); };
        unsigned bad = 0;
        const auto take = [&](std::size_t from, std::size_t to) {
            qint64 value = 0;
            for (std::size_t i = from; i < to; ++i) {
                const unsigned d = digit(i);
                bad |= d > 9 ? 1 : 0;
                value = value * 10 + d;
            }
            return value;
        };
        const qint64 minute = take(14, 16);
        const qint64 second = take(17, 19);
        const qint64 fraction = take(20, size - 1);
        if (bad != 0)
            return -1;
        return (minute * 60 + second) * 1000000 + (size == 24 ? fraction * 1000 : fraction);
    };
    const qint64 within = intoHour();
    // Minutes and seconds past 59 are the full reader's to refuse.
    const bool inRange = within >= 0 && utf8[14] <= '5' && utf8[17] <= '5';
    if (inRange && cache.hour && std::memcmp(utf8.data(), cache.text.data(), hourBytes) == 0)
        return cache.hour->plusMicros(within);
    const std::optional<Instant> read = parseIsoLenientUtf8(utf8, ZonelessAs::Local);
    if (read && inRange) {
        cache.hour = read->plusMicros(-within);
        std::memcpy(cache.text.data(), utf8.data(), hourBytes);
    }
    return read;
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
    const QByteArray text = toJsonBytes(json); // the reader points into it
    JsonPull in(text);
    return read(in);
}

std::optional<TrackerAppSpans> TrackerAppSpans::read(JsonPull& in)
{
    if (!in.enterObject())
        return std::nullopt;
    // A repeated key takes its last value, as a Json object keeps it.
    std::optional<QString> appId;
    std::optional<QString> name;
    // Gathered in a list kept per thread, then copied once at their count: growing each app's
    // own list span by span cost an allocation per doubling, for a hundred thousand apps.
    thread_local std::vector<TrackerSpan> spans;
    spans.clear();
    std::string_view key;
    while (in.nextKey(key)) {
        if (key == "app_id") {
            appId = trackerPullText(in);
        } else if (key == "name") {
            name = trackerPullText(in);
        } else if (key == "spans") {
            spans.clear();
            if (!in.enterArray())
                continue;
            while (in.nextElement()) {
                std::string_view from;
                std::string_view to;
                if (in.readPlainPair(from, to)) { // as the queue writes them
                    const std::optional<Instant> start = readTrackerInstantUtf8(from);
                    const std::optional<Instant> end = readTrackerInstantUtf8(to);
                    if (start && end)
                        spans.emplace_back(*start, *end);
                    continue;
                }
                if (!in.enterArray())
                    continue;
                // Exactly two times make a span.
                int count = 0;
                std::optional<Instant> ends[2];
                while (in.nextElement()) {
                    if (count < 2)
                        ends[count] = trackerPullInstant(in);
                    else
                        in.skip();
                    ++count;
                }
                if (count == 2 && ends[0] && ends[1])
                    spans.emplace_back(*ends[0], *ends[1]);
            }
        } else {
            in.skip();
        }
    }
    if (in.failed() || !appId || !name)
        return std::nullopt;
    return TrackerAppSpans{*appId, *name, std::vector<TrackerSpan>(spans.begin(), spans.end())};
}

Json TrackerAppSpans::toJson() const
{
    Json list = Json::array();
    for (const auto& [start, end] : spans)
        list.push_back(Json::array({formatWireTime(start), formatWireTime(end)}));
    return Json{{"app_id", appId}, {"name", name}, {"spans", std::move(list)}};
}

void TrackerAppSpans::writeJson(JsonWriter& out) const
{
    out.beginObject();
    out.key("app_id");
    out.string(appId);
    out.key("name");
    out.string(name);
    out.key("spans");
    out.beginArray();
    for (const auto& [start, end] : spans)
        out.wireTimePair(start, end);
    out.endArray();
    out.endObject();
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
    const QByteArray text = toJsonBytes(json); // the reader points into it
    JsonPull in(text);
    return read(in);
}

std::optional<TrackerBlock> TrackerBlock::read(JsonPull& in)
{
    if (!in.enterObject())
        return std::nullopt;
    // Mistyped fields read as absent rather than losing the block; a repeated key takes its
    // last value, as a Json object keeps it.
    TrackerBlock block;
    std::optional<QString> clientId;
    std::optional<Instant> startedAt;
    std::optional<Instant> lastActiveAt;
    std::optional<QString> source;
    std::string_view key;
    while (in.nextKey(key)) {
        if (key == "client_id") {
            clientId = trackerPullText(in);
        } else if (key == "started_at") {
            startedAt = trackerPullInstant(in);
        } else if (key == "last_active_at") {
            lastActiveAt = trackerPullInstant(in);
        } else if (key == "ended_at") {
            block.endedAt = trackerPullInstant(in); // one that does not parse leaves the block open
        } else if (key == "source") {
            source = trackerPullText(in);
        } else if (key == "task_id") {
            block.taskId = trackerPullText(in);
        } else if (key == "resumed_from_client_id") {
            block.resumedFromClientId = trackerPullText(in);
        } else if (key == "not_work") {
            block.notWork = false;
            if (!in.readBool(block.notWork))
                in.skip();
        } else if (key == "apps") {
            block.apps.clear();
            if (!in.enterArray())
                continue;
            while (in.nextElement())
                if (std::optional<TrackerAppSpans> app = TrackerAppSpans::read(in))
                    block.apps.push_back(std::move(*app));
        } else if (key == "match") {
            block.reason.reset();
            block.suggestions.clear();
            block.activity.reset();
            block.terminal.reset();
            if (!in.enterObject())
                continue;
            while (in.nextKey(key)) {
                if (key == "reason") {
                    block.reason = trackerPullText(in);
                } else if (key == "activity") {
                    block.activity = trackerPullText(in);
                } else if (key == "terminal") {
                    block.terminal = trackerPullText(in);
                } else if (key == "suggestions") {
                    block.suggestions.clear();
                    if (!in.enterArray())
                        continue;
                    while (in.nextElement()) {
                        if (!in.enterObject())
                            continue;
                        std::optional<QString> taskId;
                        std::optional<QString> reason;
                        while (in.nextKey(key)) {
                            if (key == "task_id")
                                taskId = trackerPullText(in);
                            else if (key == "reason")
                                reason = trackerPullText(in);
                            else
                                in.skip();
                        }
                        if (taskId)
                            block.suggestions.push_back({*taskId, reason});
                    }
                } else {
                    in.skip();
                }
            }
        } else {
            in.skip();
        }
    }
    if (in.failed() || !clientId || !startedAt || !lastActiveAt)
        return std::nullopt;
    block.clientId = *clientId;
    block.startedAt = *startedAt;
    block.lastActiveAt = *lastActiveAt;
    block.source = source == QLatin1String("agent") ? QStringLiteral("agent") : QStringLiteral("activity");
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
    if (std::optional<Json> match = trackerMatchJson(*this))
        json["match"] = std::move(*match);
    return json;
}

void TrackerBlock::writeJson(JsonWriter& out) const
{
    // Member for member as toJson.
    out.beginObject();
    out.key("client_id");
    out.string(clientId);
    out.key("source");
    out.string(source);
    out.key("started_at");
    out.wireTime(startedAt);
    out.key("ended_at");
    if (endedAt)
        out.wireTime(*endedAt);
    else
        out.null();
    out.key("last_active_at");
    out.wireTime(lastActiveAt);
    out.key("task_id");
    if (!notWork && taskId)
        out.string(*taskId);
    else
        out.null();
    out.key("not_work");
    out.boolean(notWork);
    if (resumedFromClientId) {
        out.key("resumed_from_client_id");
        out.string(*resumedFromClientId);
    }
    if (!apps.empty()) {
        out.key("apps");
        out.beginArray();
        for (const TrackerAppSpans& app : apps)
            app.writeJson(out);
        out.endArray();
    }
    if (const std::optional<Json> match = trackerMatchJson(*this)) {
        out.key("match");
        out.value(*match);
    }
    out.endObject();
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
