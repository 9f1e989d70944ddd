#include "models/connectors/store_tool.h"

#include "models/common/record_json_lists.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"

namespace tolvik {

ToolConnection::ToolConnection() = default;
ToolConnection::ToolConnection(const ToolConnection&) = default;
ToolConnection::ToolConnection(ToolConnection&&) noexcept = default;
ToolConnection& ToolConnection::operator=(const ToolConnection&) = default;
ToolConnection& ToolConnection::operator=(ToolConnection&&) noexcept = default;
ToolConnection::~ToolConnection() = default;

StoreTool::StoreTool() = default;
StoreTool::StoreTool(const StoreTool&) = default;
StoreTool::StoreTool(StoreTool&&) noexcept = default;
StoreTool& StoreTool::operator=(const StoreTool&) = default;
StoreTool& StoreTool::operator=(StoreTool&&) noexcept = default;
StoreTool::~StoreTool() = default;

namespace {

struct ToolIntegrationRow
{
    ToolIntegration member;
    const char* wire;
    const char* label;
    const char* description;
};

constexpr ToolIntegrationRow kToolIntegrationRows[] = {
    {ToolIntegration::native, "native", "Native", "Built into Tolvik with first-party sync, import, and agent tools."},
    {ToolIntegration::connector, "connector", "Connector", "Connect your credentials and Wendo works against your live data."},
    {ToolIntegration::listing, "listing", "Listing", "Track it as part of your company stack. No integration yet."},
};

const ToolIntegrationRow& toolIntegrationRow(ToolIntegration integration)
{
    return kToolIntegrationRows[static_cast<int>(integration)];
}

std::optional<ToolScope> toolScopeFromWire(const QString& text)
{
    if (text == QLatin1String("user"))
        return ToolScope::user;
    if (text == QLatin1String("team"))
        return ToolScope::team;
    return std::nullopt;
}

} // namespace

QString toolIntegrationWire(ToolIntegration integration)
{
    return QString::fromLatin1(toolIntegrationRow(integration).wire);
}

QString toolIntegrationLabel(ToolIntegration integration)
{
    return QString::fromLatin1(toolIntegrationRow(integration).label);
}

QString toolIntegrationDescription(ToolIntegration integration)
{
    return QString::fromLatin1(toolIntegrationRow(integration).description);
}

ToolIntegration toolIntegrationFromString(const std::optional<QString>& text)
{
    if (text)
        for (const ToolIntegrationRow& row : kToolIntegrationRows)
            if (*text == QLatin1String(row.wire))
                return row.member;
    return ToolIntegration::listing;
}

QString toolScopeWire(ToolScope scope)
{
    return scope == ToolScope::team ? QStringLiteral("team") : QStringLiteral("user");
}

std::optional<ToolOffer> ToolOffer::fromJson(const Json& json)
{
    namespace rj = record_json;
    rj::requireObject(json);
    const Json* active = JsonRead::field(json, "is_active");
    if (active && active->is_boolean() && !active->get<bool>())
        return std::nullopt;
    // The scope is read as it comes; only "user" and "team" make an offer.
    const Json* scopeValue = JsonRead::field(json, "scope_type");
    if (!scopeValue)
        scopeValue = JsonRead::field(json, "scope");
    const std::optional<ToolScope> scope =
        scopeValue && scopeValue->is_string() ? toolScopeFromWire(qStringFromUtf8(scopeValue->get_ref<const std::string&>()))
                                              : std::nullopt;
    if (!scope)
        return std::nullopt;
    return ToolOffer{*scope, rj::wholeNumber(json, "amount"), rj::optionalText(json, "currency")};
}

Json ToolOffer::toJson() const
{
    Json json = Json::object();
    json["scope"] = toolScopeWire(scope).toStdString();
    json["amount"] = amount;
    json["currency"] = record_json::textOrNull(currency);
    return json;
}

QString ToolOffer::label() const
{
    if (amount == 0)
        return QStringLiteral("Free");
    return QString::number(amount) + QLatin1Char(' ') + currency.value_or(QStringLiteral("credits"));
}

ConnectionField ConnectionField::fromJson(const Json& json)
{
    namespace rj = record_json;
    rj::requireObject(json);
    ConnectionField field;
    field.name = rj::textOr(json, "name", QString());
    field.label = rj::textOr(json, "label", field.name);
    field.type = rj::textOr(json, "type", QStringLiteral("text"));
    field.help = rj::optionalText(json, "help");
    return field;
}

Json ConnectionField::toJson() const
{
    Json json = Json::object();
    json["name"] = name.toStdString();
    json["label"] = label.toStdString();
    json["type"] = type.toStdString();
    json["help"] = record_json::textOrNull(help);
    return json;
}

ConnectionMethod ConnectionMethod::fromJson(const Json& json)
{
    namespace rj = record_json;
    rj::requireObject(json);
    ConnectionMethod method;
    method.kind = rj::textOr(json, "kind", QString());
    method.key = rj::textOr(json, "key", QString());
    method.label = rj::optionalText(json, "label");
    method.credentialFields = rj::objectList(json, "credential_fields", ConnectionField::fromJson);
    method.configFields = rj::objectList(json, "config_fields", ConnectionField::fromJson);
    return method;
}

Json ConnectionMethod::credentialsFrom(const QHash<QString, QString>& typed) const
{
    Json credentials = Json::object();
    for (const ConnectionField& field : credentialFields)
        if (const auto it = typed.constFind(field.name); it != typed.constEnd())
            credentials[field.name.toStdString()] = it->toStdString();
    return credentials;
}

Json ConnectionMethod::configFrom(const QHash<QString, QString>& typed) const
{
    Json config = Json::object();
    for (const ConnectionField& field : configFields)
        if (const auto it = typed.constFind(field.name); it != typed.constEnd())
            config[field.name.toStdString()] = it->trimmed().toStdString();
    return config;
}

Json ConnectionMethod::toJson() const
{
    Json json = Json::object();
    json["kind"] = kind.toStdString();
    json["key"] = key.toStdString();
    json["label"] = record_json::textOrNull(label);
    json["credential_fields"] = record_json::listJson(credentialFields);
    json["config_fields"] = record_json::listJson(configFields);
    return json;
}

StoreTool StoreTool::fromJson(const Json& json)
{
    namespace rj = record_json;
    rj::requireObject(json);
    StoreTool tool;
    tool.id = rj::textOr(json, "id", QString());
    tool.slug = rj::textOr(json, "slug", QString());
    tool.name = rj::textOr(json, "name", QString());
    tool.vendor = rj::optionalText(json, "vendor");
    tool.tagline = rj::textOr(json, "tagline", QString());
    tool.longDescription = rj::textOr(json, "long_description", QString());
    tool.category = rj::optionalText(json, "category");
    tool.integration = toolIntegrationFromString(rj::optionalText(json, "integration"));
    tool.authType = rj::textOr(json, "auth_type", QStringLiteral("none"));
    tool.comingSoon = rj::trueOnly(json, "coming_soon");
    tool.websiteUrl = rj::optionalText(json, "website_url");
    tool.docsUrl = rj::optionalText(json, "docs_url");
    for (const std::optional<ToolOffer>& offer : rj::objectList(json, "offers", ToolOffer::fromJson))
        if (offer)
            tool.offers.append(*offer);
    if (const Json* provides = rj::optionalList(json, "provides"))
        tool.provides = JsonRead::stringList(*provides);
    tool.connectionMethods = rj::objectList(json, "connection_methods", ConnectionMethod::fromJson);
    return tool;
}

Json StoreTool::toJson() const
{
    Json json = Json::object();
    json["id"] = id.toStdString();
    json["slug"] = slug.toStdString();
    json["name"] = name.toStdString();
    json["vendor"] = record_json::textOrNull(vendor);
    json["tagline"] = tagline.toStdString();
    json["long_description"] = longDescription.toStdString();
    json["category"] = record_json::textOrNull(category);
    json["integration"] = toolIntegrationWire(integration).toStdString();
    json["auth_type"] = authType.toStdString();
    json["coming_soon"] = comingSoon;
    json["website_url"] = record_json::textOrNull(websiteUrl);
    json["docs_url"] = record_json::textOrNull(docsUrl);
    json["offers"] = record_json::listJson(offers);
    json["provides"] = record_json::textList(provides);
    json["connection_methods"] = record_json::listJson(connectionMethods);
    return json;
}

std::optional<ToolOffer> StoreTool::offerFor(ToolScope scope) const
{
    for (const ToolOffer& offer : offers)
        if (offer.scope == scope)
            return offer;
    return std::nullopt;
}

QString StoreTool::authTypeLabel() const
{
    if (authType == QLatin1String("oauth"))
        return QStringLiteral("OAuth");
    if (authType == QLatin1String("api_key"))
        return QStringLiteral("API key");
    if (authType == QLatin1String("dsn"))
        return QStringLiteral("Connection string");
    return QStringLiteral("None required");
}

ToolConnection ToolConnection::fromJson(const Json& json)
{
    namespace rj = record_json;
    rj::requireObject(json);
    ToolConnection connection;
    connection.id = rj::textOr(json, "id", QString());
    connection.displayName = rj::textOr(json, "display_name", QString());
    connection.method = rj::textOr(json, "method", QStringLiteral("api"));
    connection.status = rj::textOr(json, "status", QStringLiteral("pending"));
    connection.lastErrorCode = rj::optionalText(json, "last_error_code");
    const Json* scope = JsonRead::field(json, "scope");
    connection.scope = scope && scope->is_string() && scope->get_ref<const std::string&>() == "team" ? ToolScope::team
                                                                                                      : ToolScope::user;
    connection.toolSlug = rj::optionalText(json, "tool_slug");
    connection.usable = rj::flagOr(json, "usable", true);
    return connection;
}

Json ToolConnection::toJson() const
{
    Json json = Json::object();
    json["id"] = id.toStdString();
    json["display_name"] = displayName.toStdString();
    json["method"] = method.toStdString();
    json["status"] = status.toStdString();
    json["last_error_code"] = record_json::textOrNull(lastErrorCode);
    json["scope"] = toolScopeWire(scope).toStdString();
    json["tool_slug"] = record_json::textOrNull(toolSlug);
    json["usable"] = usable;
    return json;
}

} // namespace tolvik
