#include "models/embeds/embed.h"

#include "models/common/record_json.h"
#include "models/embeds/embed_changes.h"
#include "utils/json/json_read.h"
#include "utils/time/iso_time.h"

#include <QDebug>

namespace tolvik {

namespace embed_json {

[[noreturn]] void wrongKind(std::string_view key)
{
    record_json::throwWrongKind("embed", key);
}

// Any value as its printed text; empty when missing or null.
QString anyText(const Json& json, std::string_view key)
{
    const Json* value = JsonRead::field(json, key);
    return value ? displayText(*value) : QString();
}

std::optional<QString> optionalText(const Json& json, std::string_view key)
{
    return record_json::optionalText(json, key, "embed");
}

QStringList textList(const Json& json, std::string_view key)
{
    const Json* value = JsonRead::field(json, key);
    if (!value)
        return {};
    if (!value->is_array())
        wrongKind(key);
    return JsonRead::stringList(*value);
}

std::optional<double> optionalNumber(const Json& json, std::string_view key)
{
    const Json* value = JsonRead::field(json, key);
    if (!value)
        return std::nullopt;
    if (!value->is_number())
        wrongKind(key);
    return value->get<double>();
}

std::optional<qint64> optionalTruncated(const Json& json, std::string_view key)
{
    const Json* value = JsonRead::field(json, key);
    if (!value)
        return std::nullopt;
    const std::optional<qint64> number = JsonRead::truncatedInteger(*value);
    if (!number)
        wrongKind(key);
    return number;
}

Json orNull(const std::optional<QString>& text)
{
    return record_json::textOrNull(text);
}

template<typename T>
Json orNull(const std::optional<T>& value)
{
    return value ? Json(*value) : Json(nullptr);
}

Json textsJson(const QStringList& texts)
{
    Json list = Json::array();
    for (const QString& text : texts)
        list.push_back(text);
    return list;
}

} // namespace embed_json

EmbedStatus parseEmbedStatus(const Json* value)
{
    return value && value->is_string() && value->get<QString>() == QLatin1String("disabled") ? EmbedStatus::disabled
                                                                                             : EmbedStatus::active;
}

QString embedStatusName(EmbedStatus status)
{
    return status == EmbedStatus::disabled ? QStringLiteral("disabled") : QStringLiteral("active");
}

EmbedSnippet EmbedSnippet::fromJson(const Json& json)
{
    using namespace embed_json;
    return {anyText(json, "key"), anyText(json, "label"), anyText(json, "file_name"), anyText(json, "text")};
}

Json EmbedSnippet::toJson() const
{
    return Json{{"key", key}, {"label", label}, {"file_name", fileName}, {"text", text}};
}

EmbedMailAddress EmbedMailAddress::fromJson(const Json& json)
{
    using namespace embed_json;
    return {anyText(json, "id"), anyText(json, "address"), anyText(json, "status"), optionalText(json, "display_name")};
}

Json EmbedMailAddress::toJson() const
{
    return Json{{"id", id}, {"address", address}, {"display_name", embed_json::orNull(displayName)}, {"status", status}};
}

EmbedMcpConnection EmbedMcpConnection::fromJson(const Json& json)
{
    using namespace embed_json;
    return {anyText(json, "id"), anyText(json, "server_name"), anyText(json, "status")};
}

Json EmbedMcpConnection::toJson() const
{
    return Json{{"id", id}, {"server_name", serverName}, {"status", status}};
}

Embed Embed::fromJson(const Json& json)
{
    using namespace embed_json;
    Embed e;
    e.id = anyText(json, "id");
    e.teamId = anyText(json, "team_id");
    e.name = anyText(json, "name");
    e.actorId = anyText(json, "actor_id");
    e.status = parseEmbedStatus(JsonRead::field(json, "status"));
    e.allowedOrigins = textList(json, "allowed_origins");
    e.hasSecret = JsonRead::boolean(json, "has_secret") == true;
    e.secretVersion = optionalTruncated(json, "secret_version").value_or(0);
    e.previousSecretExpiresAt = optionalText(json, "previous_secret_expires_at");
    e.assistantName = optionalText(json, "assistant_name");
    e.avatarUrl = optionalText(json, "avatar_url");
    e.accentColor = optionalText(json, "accent_color");
    e.welcomeMessage = optionalText(json, "welcome_message");
    e.suggestedQuestions = textList(json, "suggested_questions");
    e.teamLabel = optionalText(json, "team_label");
    if (const Json* table = JsonRead::object(json, "room_table"))
        e.roomTable = EmbedRoomTable::fromJson(*table);
    e.productName = optionalText(json, "product_name");
    e.mcpConnectionId = optionalText(json, "mcp_connection_id");
    if (const Json* connection = JsonRead::object(json, "mcp_connection"))
        e.mcpConnection = EmbedMcpConnection::fromJson(*connection);
    e.mailAddressId = optionalText(json, "mail_address_id");
    if (const Json* address = JsonRead::object(json, "mail_address"))
        e.mailAddress = EmbedMailAddress::fromJson(*address);
    e.instructionsDocId = optionalText(json, "instructions_doc_id");
    e.adminRoles = textList(json, "admin_roles");
    e.monthlyCapInr = optionalNumber(json, "monthly_cap_inr");
    e.personMonthlyCapInr = optionalNumber(json, "person_monthly_cap_inr");
    e.personDailyAnswers = optionalTruncated(json, "person_daily_answers");
    if (const Json* snippets = JsonRead::field(json, "snippets")) {
        if (!snippets->is_array())
            wrongKind("snippets");
        for (const Json& snippet : JsonRead::objectList(*snippets))
            e.snippets.append(EmbedSnippet::fromJson(snippet));
    }
    e.createdAt = anyText(json, "created_at");
    e.updatedAt = anyText(json, "updated_at");
    return e;
}

Json Embed::toJson() const
{
    using embed_json::orNull;
    using embed_json::textsJson;
    Json snippetList = Json::array();
    for (const EmbedSnippet& snippet : snippets)
        snippetList.push_back(snippet.toJson());
    Json json = Json::object();
    json["id"] = id;
    json["team_id"] = teamId;
    json["name"] = name;
    json["actor_id"] = actorId;
    json["status"] = embedStatusName(status);
    json["allowed_origins"] = textsJson(allowedOrigins);
    json["has_secret"] = hasSecret;
    json["secret_version"] = secretVersion;
    json["previous_secret_expires_at"] = orNull(previousSecretExpiresAt);
    json["assistant_name"] = orNull(assistantName);
    json["avatar_url"] = orNull(avatarUrl);
    json["accent_color"] = orNull(accentColor);
    json["welcome_message"] = orNull(welcomeMessage);
    json["suggested_questions"] = textsJson(suggestedQuestions);
    json["team_label"] = orNull(teamLabel);
    json["room_table"] = roomTable ? roomTable->toJson() : Json(nullptr);
    json["product_name"] = orNull(productName);
    json["mcp_connection_id"] = orNull(mcpConnectionId);
    json["mcp_connection"] = mcpConnection ? mcpConnection->toJson() : Json(nullptr);
    json["mail_address_id"] = orNull(mailAddressId);
    json["mail_address"] = mailAddress ? mailAddress->toJson() : Json(nullptr);
    json["instructions_doc_id"] = orNull(instructionsDocId);
    json["admin_roles"] = textsJson(adminRoles);
    json["monthly_cap_inr"] = orNull(monthlyCapInr);
    json["person_monthly_cap_inr"] = orNull(personMonthlyCapInr);
    json["person_daily_answers"] = orNull(personDailyAnswers);
    json["snippets"] = snippetList;
    json["created_at"] = createdAt;
    json["updated_at"] = updatedAt;
    return json;
}

Embed Embed::copyWith(const CopyArgs& args) const
{
    Json json = toJson();
    if (args.hasSecret && *args.hasSecret)
        json["has_secret"] = **args.hasSecret;
    if (args.previousSecretExpiresAt)
        json["previous_secret_expires_at"] = embed_json::orNull(*args.previousSecretExpiresAt);
    if (args.instructionsDocId)
        json["instructions_doc_id"] = embed_json::orNull(*args.instructionsDocId);
    return fromJson(json);
}

Embed Embed::applying(const EmbedChanges& changes) const
{
    Json json = toJson();
    for (auto it = changes.values().begin(); it != changes.values().end(); ++it)
        json[it.key()] = it.value();
    return fromJson(json);
}

Embed Embed::undoing(const EmbedChanges& changes, const Embed& before) const
{
    const Json current = toJson();
    const Json earlier = before.toJson();
    // The edit's values as the embed holds them once applied ("500" is kept as
    // 500.0, wrong-kind list items dropped), so an edit given in another JSON
    // spelling is still recognised as unchanged since.
    const Json edited = before.applying(changes).toJson();
    Json json = current;
    for (auto it = changes.values().begin(); it != changes.values().end(); ++it) {
        const std::string& key = it.key();
        const QByteArray now = toJsonBytes(current.value(key, Json()));
        if (now == toJsonBytes(it.value()) || now == toJsonBytes(edited.value(key, Json())))
            json[key] = earlier.value(key, Json());
    }
    return fromJson(json);
}

std::optional<Instant> Embed::previousSecretUntil() const
{
    if (!previousSecretExpiresAt)
        return std::nullopt;
    return parseIsoLenient(*previousSecretExpiresAt, ZonelessAs::Local);
}

EmbedInstructions EmbedInstructions::fromJson(const Json& json)
{
    using namespace embed_json;
    EmbedInstructions out;
    out.embedId = anyText(json, "embed_id");
    out.documentId = optionalText(json, "document_id");
    out.title = optionalText(json, "title");
    out.content = optionalText(json, "content");
    out.contentSha256 = optionalText(json, "content_sha256");
    out.trashed = JsonRead::boolean(json, "trashed") == true;
    return out;
}

Json EmbedInstructions::toJson() const
{
    using embed_json::orNull;
    return Json{{"embed_id", embedId},        {"document_id", orNull(documentId)},
                {"title", orNull(title)},     {"content", orNull(content)},
                {"content_sha256", orNull(contentSha256)}, {"trashed", trashed}};
}

EmbedSecret EmbedSecret::fromJson(const Json& json)
{
    const Json* embed = JsonRead::object(json, "embed");
    if (!embed)
        embed_json::wrongKind("embed");
    return EmbedSecret(Embed::fromJson(*embed), embed_json::anyText(json, "secret"));
}

QString EmbedSecret::toString() const
{
    return QStringLiteral("EmbedSecret(%1)").arg(_embed.id);
}

QDebug operator<<(QDebug debug, const EmbedSecret& secret)
{
    QDebugStateSaver saver(debug);
    debug.noquote() << secret.toString();
    return debug;
}

namespace {

// The keys an edit may send, in the order they are written.
constexpr const char* kEmbedChangeKeys[] = {
    "name",           "status",           "allowed_origins",        "assistant_name",
    "accent_color",   "welcome_message",  "suggested_questions",    "team_label",
    "room_table",     "product_name",     "mcp_connection_id",      "mail_address_id",
    "monthly_cap_inr", "person_monthly_cap_inr", "person_daily_answers", "avatar_url"};

template <typename T>
void putEmbedSetting(Json& out, const char* key, const EmbedSetting<T>& setting)
{
    if (!setting.given())
        return;
    if (!setting.value()) {
        out[key] = nullptr;
        return;
    }
    if constexpr (std::is_same_v<T, QString>)
        out[key] = *setting.value();
    else if constexpr (std::is_same_v<T, QStringList>)
        out[key] = embed_json::textsJson(*setting.value());
    else
        out[key] = *setting.value();
}

} // namespace

EmbedChanges::EmbedChanges(const EmbedChangeArgs& args)
{
    using embed_json::textsJson;
    if (args.name)
        _values["name"] = *args.name;
    if (args.status)
        _values["status"] = embedStatusName(*args.status);
    if (args.allowedOrigins)
        _values["allowed_origins"] = textsJson(*args.allowedOrigins);
    putEmbedSetting(_values, "assistant_name", args.assistantName);
    putEmbedSetting(_values, "accent_color", args.accentColor);
    putEmbedSetting(_values, "welcome_message", args.welcomeMessage);
    putEmbedSetting(_values, "suggested_questions", args.suggestedQuestions);
    putEmbedSetting(_values, "team_label", args.teamLabel);
    if (args.roomTable)
        _values["room_table"] = args.roomTable->toJson();
    putEmbedSetting(_values, "product_name", args.productName);
    putEmbedSetting(_values, "mcp_connection_id", args.mcpConnectionId);
    putEmbedSetting(_values, "mail_address_id", args.mailAddressId);
    putEmbedSetting(_values, "monthly_cap_inr", args.monthlyCapInr);
    putEmbedSetting(_values, "person_monthly_cap_inr", args.personMonthlyCapInr);
    putEmbedSetting(_values, "person_daily_answers", args.personDailyAnswers);
    if (args.removeAvatar)
        _values["avatar_url"] = nullptr;
}

EmbedChanges::EmbedChanges(const Json& values)
{
    if (!values.is_object())
        return;
    for (const char* key : kEmbedChangeKeys)
        if (const auto it = values.find(key); it != values.end())
            _values[key] = *it;
}

} // namespace tolvik
