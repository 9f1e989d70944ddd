#include "models/search/search_result.h"

#include "core/links/internal_links.h"
#include "models/common/record_json.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/paths/url_parts.h"

#include <nlohmann/json.hpp>

namespace tolvik {

SearchResult::SearchResult() = default;
SearchResult::SearchResult(const SearchResult&) = default;
SearchResult::SearchResult(SearchResult&&) noexcept = default;
SearchResult& SearchResult::operator=(const SearchResult&) = default;
SearchResult& SearchResult::operator=(SearchResult&&) noexcept = default;
SearchResult::~SearchResult() = default;
namespace search_result_detail {

constexpr const char* kHitRecord = "search result";
constexpr const char* kActorRecord = "search result actor";

bool isBlank(const std::optional<QString>& text)
{
    return !text || text->trimmed().isEmpty();
}

// Any value as text: a string as it is, anything else as the wire prints it.
QString anyText(const Json& object, std::string_view key)
{
    const Json* value = JsonRead::field(object, key);
    if (!value)
        return {};
    if (const auto text = JsonRead::text(*value))
        return *text;
    return QString::fromStdString(value->dump());
}

} // namespace search_result_detail

SearchResultType searchResultTypeFromString(const QString& text)
{
    if (text == QLatin1String("document") || text == QLatin1String("code_file"))
        return SearchResultType::document;
    if (text == QLatin1String("task") || text == QLatin1String("subtask"))
        return SearchResultType::task;
    if (text == QLatin1String("chat"))
        return SearchResultType::chat;
    if (text == QLatin1String("human") || text == QLatin1String("user"))
        return SearchResultType::person;
    if (text == QLatin1String("decision"))
        return SearchResultType::decision;
    if (text == QLatin1String("agent"))
        return SearchResultType::agent;
    return SearchResultType::other;
}

QString searchResultTypeLabel(SearchResultType type)
{
    switch (type) {
    case SearchResultType::document: return QStringLiteral("Document");
    case SearchResultType::task: return QStringLiteral("Task");
    case SearchResultType::chat: return QStringLiteral("Chat");
    case SearchResultType::person: return QStringLiteral("Person");
    case SearchResultType::decision: return QStringLiteral("Decision");
    case SearchResultType::agent: return QStringLiteral("Agent");
    case SearchResultType::other: break;
    }
    return QStringLiteral("Item");
}

std::optional<SearchResultActor> SearchResultActor::fromJson(const Json& json)
{
    if (!json.is_object())
        return std::nullopt;
    SearchResultActor actor;
    actor.id = search_result_detail::anyText(json, "id");
    actor.kind = search_result_detail::anyText(json, "kind");
    // The typed keys are checked before the actor may be dropped, so a wrong
    // type fails the answer either way.
    actor.agentType = record_json::optionalText(json, "agent_type", search_result_detail::kActorRecord);
    actor.avatarUrl = record_json::optionalText(json, "avatar_url", search_result_detail::kActorRecord);
    if (actor.id.isEmpty() || actor.kind.isEmpty())
        return std::nullopt;
    actor.personal = record_json::trueOnly(json, "personal");
    actor.own = record_json::trueOnly(json, "own");
    actor.seatable = JsonRead::boolean(json, "seatable");
    const Json* isDefault = JsonRead::field(json, "is_default");
    actor.customAgent = actor.isAgent() && isDefault && isDefault->is_boolean() && !isDefault->get<bool>();
    return actor;
}

SearchResult SearchResult::fromJson(const Json& json)
{
    using search_result_detail::kHitRecord;
    if (!json.is_object())
        record_json::throwWrongKind(kHitRecord, "");
    SearchResult hit;
    hit.entityId = record_json::optionalText(json, "entity_id", kHitRecord).value_or(QString());
    hit.title = record_json::optionalText(json, "title", kHitRecord).value_or(QString());
    hit.subtitle = record_json::optionalText(json, "subtitle", kHitRecord);
    hit.snippet = record_json::optionalText(json, "snippet", kHitRecord);
    hit.rawType = record_json::optionalText(json, "type", kHitRecord).value_or(QString());
    hit.type = searchResultTypeFromString(hit.rawType);
    hit.matchReason = record_json::optionalText(json, "match_reason", kHitRecord).value_or(QString());
    if (const Json* navigation = JsonRead::field(json, "navigation")) {
        if (!navigation->is_object())
            record_json::throwWrongKind(kHitRecord, "navigation");
        hit.navigationKind = record_json::optionalText(*navigation, "kind", kHitRecord);
        hit.navigationId = record_json::optionalText(*navigation, "id", kHitRecord);
        hit.navigationParentId = record_json::optionalText(*navigation, "parent_id", kHitRecord);
    }
    if (const Json* actor = JsonRead::field(json, "actor"))
        hit.actor = SearchResultActor::fromJson(*actor);
    return hit;
}

std::optional<QString> SearchResult::detail() const
{
    if (!search_result_detail::isBlank(subtitle))
        return subtitle;
    if (!search_result_detail::isBlank(snippet))
        return snippet;
    return std::nullopt;
}

bool SearchResult::sameAs(const SearchResult& other) const
{
    return entityId == other.entityId && title == other.title && subtitle == other.subtitle &&
           snippet == other.snippet && type == other.type && rawType == other.rawType &&
           navigationKind == other.navigationKind && navigationId == other.navigationId &&
           navigationParentId == other.navigationParentId && matchReason == other.matchReason && actor == other.actor;
}

bool SearchResult::isThread() const
{
    return type == SearchResultType::chat && navigationParentId.has_value();
}

std::optional<QString> SearchResult::messageId() const
{
    if (navigationKind != QStringLiteral("chat") || !navigationId || entityId.isEmpty())
        return std::nullopt;
    if (entityId == *navigationId || entityId == navigationParentId)
        return std::nullopt;
    return entityId;
}

std::optional<QString> SearchResult::route() const
{
    if (!navigationKind || !navigationId)
        return std::nullopt;
    const QString& kind = *navigationKind;
    const QString& id = *navigationId;
    if (kind == QLatin1String("task") || kind == QLatin1String("subtask"))
        return taskRoute(id);
    if (kind == QLatin1String("chat")) {
        if (navigationParentId)
            return QStringLiteral("/chats?id=") + encodeRouteId(*navigationParentId) + QStringLiteral("&thread=") +
                   encodeRouteId(id);
        return QStringLiteral("/chats?id=") + encodeRouteId(id);
    }
    if (kind == QLatin1String("user") || kind == QLatin1String("human"))
        return QStringLiteral("/player/") + encodeRouteId(id);
    if (kind == QLatin1String("document") || kind == QLatin1String("code_file"))
        return QStringLiteral("/documents");
    return std::nullopt;
}

} // namespace tolvik
