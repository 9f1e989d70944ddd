#include "core/chat/chat_wire_readers.h"

#include "utils/json/json_read.h"
#include "utils/time/iso_time.h"

#include <QSet>

namespace tolvik {

std::optional<QString> readString(const Json& map, std::initializer_list<std::string_view> keys)
{
    for (std::string_view key : keys) {
        const auto value = JsonRead::text(map, key);
        if (value && !value->isEmpty())
            return value;
    }
    return std::nullopt;
}

std::optional<QString> readActorId(const Json& map)
{
    return readString(map, {"actor_id", "user_id", "id"});
}

std::optional<qint64> readInt(const Json& map, std::string_view key)
{
    return JsonRead::truncatedInteger(map, key);
}

template<>
std::optional<bool> readField<bool>(const Json& map, std::string_view key)
{
    return JsonRead::boolean(map, key);
}

template<>
std::optional<QString> readField<QString>(const Json& map, std::string_view key)
{
    return JsonRead::text(map, key);
}

template<>
std::optional<qint64> readField<qint64>(const Json& map, std::string_view key)
{
    return JsonRead::integer(map, key);
}

namespace {

std::optional<Json> chatWireDecodeIfText(const Json& value)
{
    if (value.is_string())
        return tryJsonDecode(qStringFromUtf8(value.get_ref<const std::string&>()));
    return value;
}

} // namespace

std::optional<QStringList> readStrings(const Json& value)
{
    const auto decoded = chatWireDecodeIfText(value);
    if (!decoded || !decoded->is_array())
        return std::nullopt;
    return JsonRead::stringList(*decoded);
}

std::optional<std::vector<Json>> readMaps(const Json& value)
{
    const auto decoded = chatWireDecodeIfText(value);
    if (!decoded || !decoded->is_array())
        return std::nullopt;
    return JsonRead::objectList(*decoded);
}

std::optional<std::chrono::seconds> readSeconds(const Json& map)
{
    const auto seconds = readInt(map, "call_duration");
    if (!seconds)
        return std::nullopt;
    return std::chrono::seconds(*seconds);
}

std::optional<Json> tryJsonDecode(const QString& text)
{
    return parseJson(text);
}

std::optional<QString> textOrNull(const Json& value)
{
    const auto text = JsonRead::text(value);
    if (!text || text->isEmpty())
        return std::nullopt;
    return text;
}

bool isAgentActor(const std::optional<QString>& actorKind)
{
    return actorKind && *actorKind == QLatin1String("agent");
}

std::optional<Instant> laterOf(const std::optional<Instant>& first, const std::optional<Instant>& second)
{
    if (!first)
        return second;
    if (!second)
        return first;
    return *second > *first ? second : first;
}

bool isVideoExtension(const QString& extension)
{
    static const QSet<QString> videoExtensions = {
        "mp4", "m4v", "mov", "mpg", "mpeg", "m2v", "mpv", "qt", "avi", "divx", "xvid", "mkv", "mk3d", "mka",
        "mks", "webm", "flv", "f4v", "f4p", "f4a", "f4b", "wmv", "wma", "asf", "3gp", "3g2", "3gpp", "3gpp2",
        "ts", "mts", "m2ts", "vob", "ogv", "ogg", "rm", "rmvb", "ra", "rv", "mod", "tod", "dv", "hdv",
        "amv", "drc", "gifv", "mng", "nsv", "roq", "svi", "viv", "yuv", "wtv", "mxf",
    };
    return videoExtensions.contains(extension.toLower());
}

const Json* findActorSnapshot(const Json& map)
{
    for (std::string_view key : {"sender", "actor", "sender_actor"}) {
        if (const Json* object = JsonRead::object(map, key))
            return object;
    }
    return nullptr;
}

std::optional<Json> actorSnapshot(const Json& map)
{
    if (const Json* snapshot = findActorSnapshot(map))
        return *snapshot;
    return std::nullopt;
}

std::optional<QString> readActorField(const Json& map, std::initializer_list<std::string_view> keys)
{
    // Read in place: every message row asks several times, and a copy of the object costs more than the read.
    const Json* snapshot = findActorSnapshot(map);
    if (!snapshot)
        return std::nullopt;
    return readString(*snapshot, keys);
}

std::optional<QString> readIdentityField(const Json& map, std::initializer_list<std::string_view> snapshotKeys,
                                         std::initializer_list<std::string_view> topLevelKeys)
{
    if (auto fromSnapshot = readActorField(map, snapshotKeys))
        return fromSnapshot;
    return readString(map, topLevelKeys);
}

std::optional<QString> readActorKind(const Json& map)
{
    auto kind = readIdentityField(map, {"kind", "actor_kind"}, {"actor_kind", "sender_actor_kind"});
    if (kind && *kind == QLatin1String("external"))
        return std::nullopt;
    return kind;
}

bool readPurposeBuiltSeat(const Json& map)
{
    if (!isAgentActor(readActorKind(map)))
        return false;
    const auto isDefault = readField<bool>(map, "is_default");
    return isDefault && !*isDefault;
}

namespace {

bool chatWireIsAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The text ends with "Z", "z", "+hh:mm", "+hhmm" (or "-"). Only the end is looked at.
bool chatWireHasTimeZone(QStringView text)
{
    if (text.endsWith(u'Z') || text.endsWith(u'z'))
        return true;
    const qsizetype n = text.size();
    if (n < 5 || !chatWireIsAsciiDigit(text[n - 1]) || !chatWireIsAsciiDigit(text[n - 2]))
        return false;
    qsizetype hours = n - 3;
    if (text[hours] == u':') {
        if (n < 6)
            return false;
        --hours;
    }
    return chatWireIsAsciiDigit(text[hours]) && chatWireIsAsciiDigit(text[hours - 1])
           && (text[hours - 2] == u'+' || text[hours - 2] == u'-');
}

std::optional<Instant> chatWireParseServerUtc(const QString& text)
{
    if (chatWireHasTimeZone(text))
        return parseIsoLenient(text, ZonelessAs::Utc);
    return parseIsoLenient(QString(text + u'Z'), ZonelessAs::Utc);
}

} // namespace

QString withTimeZone(const QString& text)
{
    return chatWireHasTimeZone(text) ? text : text + u'Z';
}

std::optional<Instant> readServerUtc(const Json& map, std::string_view key)
{
    const auto text = readString(map, {key});
    if (!text)
        return std::nullopt;
    return chatWireParseServerUtc(*text);
}

Instant parseServerUtc(const QString& text)
{
    // Same grammar as the optional reads; only the failure differs.
    const auto parsed = chatWireParseServerUtc(text);
    if (!parsed)
        throw ChatFormatError("Invalid date format: " + text.toStdString());
    return *parsed;
}

bool isTrueOrOne(const Json& map, std::string_view key)
{
    const Json* value = JsonRead::field(map, key);
    if (!value)
        return false;
    if (value->is_boolean())
        return value->get<bool>();
    const auto number = JsonRead::number(*value);
    return number && *number == 1.0;
}

} // namespace tolvik
