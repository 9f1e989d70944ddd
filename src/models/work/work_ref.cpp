#include "models/work/work_ref.h"

#include "utils/json/json.h"
#include "utils/json/json_read.h"

#include <array>

namespace tolvik {
namespace {

constexpr std::array<const char*, 7> kWorkRefKindWireNames = {"task", "document", "message", "room",
                                                               "actor", "contact", "link"};

// A non-empty text, else empty (absent).
QString workRefText(const Json& object, std::string_view key)
{
    return JsonRead::text(object, key).value_or(QString());
}

void putWorkRefText(Json& json, const char* key, const QString& value)
{
    if (!value.isEmpty())
        json[key] = value.toStdString();
}

} // namespace

QString workRefRelWireName(WorkRefRel rel)
{
    return rel == WorkRefRel::waitsOn ? QStringLiteral("waits_on") : QStringLiteral("cleared_by");
}

std::optional<WorkRefRel> workRefRelFromWire(const QString& wire)
{
    if (wire == QLatin1String("waits_on"))
        return WorkRefRel::waitsOn;
    if (wire == QLatin1String("cleared_by"))
        return WorkRefRel::clearedBy;
    return std::nullopt;
}

std::optional<WorkRef> WorkRef::tryParse(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    const std::optional<QString> kindText = JsonRead::text(value, "kind");
    const std::optional<WorkRefKind> kind = kindText ? workRefKindFromWire(*kindText) : std::nullopt;
    if (!kind)
        return std::nullopt;
    WorkRef ref;
    ref.kind = *kind;
    ref.id = workRefText(value, "id");
    ref.title = workRefText(value, "title");
    ref.url = workRefText(value, "url");
    ref.email = workRefText(value, "email");
    if (const std::optional<QString> relText = JsonRead::text(value, "rel"))
        ref.rel = workRefRelFromWire(*relText);
    ref.status = workRefText(value, "status");
    ref.dueDate = workRefText(value, "due_date");
    if (const QString assignee = workRefText(value, "assignee_name"); !assignee.isEmpty())
        ref.assigneeName = assignee;
    ref.roomId = workRefText(value, "room_id");
    switch (ref.kind) {
    case WorkRefKind::link:
        if (ref.url.isEmpty())
            return std::nullopt;
        break;
    case WorkRefKind::contact:
        if (ref.title.isEmpty() && ref.email.isEmpty())
            return std::nullopt;
        break;
    default:
        if (ref.id.isEmpty())
            return std::nullopt;
    }
    return ref;
}

QList<WorkRef> WorkRef::listFrom(const Json& value)
{
    QList<WorkRef> refs;
    if (!value.is_array())
        return refs;
    for (const Json& element : value)
        if (std::optional<WorkRef> ref = tryParse(element))
            refs.append(std::move(*ref));
    return refs;
}

Json WorkRef::toJson() const
{
    Json json = toWriteJson();
    if (rel)
        json["rel"] = workRefRelWireName(*rel).toStdString();
    putWorkRefText(json, "status", status);
    putWorkRefText(json, "due_date", dueDate);
    if (assigneeName)
        json["assignee_name"] = assigneeName->toStdString();
    putWorkRefText(json, "room_id", roomId);
    return json;
}

Json WorkRef::toWriteJson() const
{
    Json json = Json::object();
    json["kind"] = workRefKindWireName(kind).toStdString();
    putWorkRefText(json, "id", id);
    putWorkRefText(json, "title", title);
    putWorkRefText(json, "url", url);
    putWorkRefText(json, "email", email);
    return json;
}

WorkRef WorkRef::withRel() const
{
    WorkRef copy = *this;
    copy.rel = WorkRefRel::waitsOn;
    return copy;
}

QString workRefKindWireName(WorkRefKind kind)
{
    return QString::fromLatin1(kWorkRefKindWireNames[static_cast<std::size_t>(kind)]);
}

std::optional<WorkRefKind> workRefKindFromWire(const QString& wire)
{
    for (std::size_t i = 0; i < kWorkRefKindWireNames.size(); ++i)
        if (wire == QLatin1String(kWorkRefKindWireNames[i]))
            return static_cast<WorkRefKind>(i);
    return std::nullopt;
}

QString WorkRef::name() const
{
    if (!title.isEmpty())
        return title;
    switch (kind) {
    case WorkRefKind::link:
        return url.isEmpty() ? QStringLiteral("a link") : url;
    case WorkRefKind::contact:
        return email.isEmpty() ? QStringLiteral("someone outside") : email;
    case WorkRefKind::message:
        return QStringLiteral("a message");
    case WorkRefKind::actor:
        return QStringLiteral("someone");
    default:
        return QStringLiteral("Untitled");
    }
}

} // namespace tolvik
