#include "models/community/pulse_entry.h"

#include "models/common/record_json.h"
#include "utils/json/json_read.h"
#include "utils/time/clock.h"
#include "utils/time/iso_time.h"

namespace tolvik {

PulseKind pulseKindFromString(const std::optional<QString>& text)
{
    return text == QStringLiteral("company") ? PulseKind::company : PulseKind::market;
}

QString pulseKindWire(PulseKind kind)
{
    return kind == PulseKind::company ? QStringLiteral("company") : QStringLiteral("market");
}

PulseEntry PulseEntry::forPost(const CommunityPost& post)
{
    PulseEntry entry;
    entry.post = post;
    entry.id = post.id;
    entry.kind = PulseKind::company;
    entry.at = post.createdAt;
    return entry;
}

std::optional<PulseEntry> PulseEntry::fromJson(const Json& json)
{
    if (const Json* post = JsonRead::object(json, "post"))
        return forPost(CommunityPost::fromJson(*post));
    const Json* update = JsonRead::object(json, "update");
    if (!update)
        return std::nullopt;

    const std::optional<QString> id = JsonRead::text(json, "id");
    if (!id)
        throw RecordFormatError("pulse entry: \"id\" is missing or not a text");
    const Json* kind = JsonRead::field(json, "kind");
    if (kind && !kind->is_string())
        throw RecordFormatError("pulse entry: \"kind\" is not a text");

    PulseEntry entry;
    entry.id = *id;
    entry.kind = pulseKindFromString(JsonRead::text(json, "kind"));
    const Json* at = JsonRead::field(json, "at");
    const std::optional<Instant> parsed = at ? parseIsoLenient(displayText(*at), ZonelessAs::Local) : std::nullopt;
    entry.at = parsed.value_or(Clock::instance().now());
    entry.update = PulseUpdate::fromJson(*update);
    return entry;
}

Json PulseEntry::toJson() const
{
    Json json = Json::object();
    json["id"] = post ? QStringLiteral("post:") + post->id : id;
    json["source"] = post ? "post" : "update";
    json["kind"] = pulseKindWire(kind);
    json["at"] = formatWireTime(at);
    json["post"] = post ? post->toJson() : Json(nullptr);
    json["update"] = update ? update->toJson() : Json(nullptr);
    return json;
}

} // namespace tolvik
