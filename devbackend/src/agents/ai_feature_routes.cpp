// Per-feature AI effort and the app's own generation requests:
//   GET "/api/v1/settings/ai-features" answers {"features", "groups", "tiers",
//     "pricing"}: each feature with its model, built-in tier and the tier in
//     effect ("is_override" when the user chose it); one feature is locked.
//   PUT "/api/v1/settings/ai-features/{key}" with {"tier": tier or null} keeps
//     the user's tier (null: back to the built-in one) and answers {"feature"};
//     404 for an unknown key, 409 for a locked one, 422 for an unknown tier.
//   POST "/api/v1/ai/generate" with {"model", "prompt", "generation_config",
//     "safety"} answers {"text", "finish_reason"}: the text seeded with
//     standInSetAiGenerateText, else "[]", cut to "max_output_tokens" (four
//     characters a token; "MAX_TOKENS"); a reply rated harmful with
//     standInSetAiGenerateHarm is refused (400 "blocked_by_safety") when
//     "safety" blocks its category at that probability.
#include "api_context.h"
#include "json_util.h"
#include "store.h"

#include <nlohmann/json.hpp>

#include <QHash>

#include <algorithm>
#include <optional>

namespace tolvik::devbackend {

namespace {

struct AiFeatureSeed
{
    const char* key;
    const char* label;
    const char* group;
    const char* model;
    const char* defaultTier;
    const char* lockedReason; // nullptr: configurable
};

constexpr AiFeatureSeed kAiFeatureSeeds[] = {
    {"chat_reply", "Chat replies", "Assistant", "accounts/fireworks/models/glm-5p3-flash", "moderate", nullptr},
    {"agent_planning", "Agent planning", "Assistant", "claude-sonnet-4-5-20250514", "heavy", nullptr},
    {"safety_review", "Safety review", "Assistant", "claude-haiku-4-5-20251001", "low",
     "Set by your workspace policy"},
    {"document_summary", "Document summaries", "Documents", "gemini-2.5-flash", "low", nullptr},
    {"task_extraction", "Task extraction", "Documents", "gemini-2.5-flash", "moderate", nullptr},
    {"meeting_notes", "Meeting notes", "Meetings", "accounts/fireworks/models/glm-5p3-flash", "moderate", nullptr},
    {"meeting_actions", "Action items", "Meetings", "accounts/fireworks/models/glm-5p3-flash", "low", nullptr},
    {"log_triage", "Logs", "Logging", "accounts/fireworks/models/glm-5p3-flash", "low", nullptr},
};

const char* const kAiFeatureGroups[] = {"Assistant", "Documents", "Meetings", "Logging"};
const char* const kAiFeatureTiers[] = {"low", "moderate", "heavy"};

QString aiFeatureTiersKey(const QString& userId)
{
    return QStringLiteral("ai_features:") + userId;
}

QString aiGenerateTextKey(const QString& userId)
{
    return QStringLiteral("ai_generate:") + userId;
}

// The user's chosen tiers by feature key; a new user starts with one choice.
Json aiFeatureChoices(Store& store, const QString& userId)
{
    if (const std::optional<QString> stored = store.meta(aiFeatureTiersKey(userId))) {
        const Json parsed = Json::parse(toStd(*stored), nullptr, false);
        if (parsed.is_object())
            return parsed;
    }
    return Json{{"meeting_notes", "heavy"}};
}

Json aiFeatureJson(const AiFeatureSeed& seed, const Json& choices)
{
    const auto chosen = choices.find(seed.key);
    const bool overridden = !seed.lockedReason && chosen != choices.end() && chosen->is_string();
    Json feature{{"key", seed.key},
                 {"label", seed.label},
                 {"group", seed.group},
                 {"model", seed.model},
                 {"tier", overridden ? chosen->get<std::string>() : std::string(seed.defaultTier)},
                 {"default_tier", seed.defaultTier},
                 {"is_override", overridden},
                 {"locked", seed.lockedReason != nullptr}};
    if (seed.lockedReason)
        feature["locked_reason"] = seed.lockedReason;
    return feature;
}

const AiFeatureSeed* aiFeatureSeed(const QString& key)
{
    for (const AiFeatureSeed& seed : kAiFeatureSeeds) {
        if (key == QLatin1String(seed.key))
            return &seed;
    }
    return nullptr;
}

bool aiFeatureKnownTier(const std::string& tier)
{
    for (const char* known : kAiFeatureTiers) {
        if (tier == known)
            return true;
    }
    return false;
}

Json aiFeatureSettings(Store& store, const QString& userId)
{
    const Json choices = aiFeatureChoices(store, userId);
    Json features = Json::array();
    for (const AiFeatureSeed& seed : kAiFeatureSeeds)
        features.push_back(aiFeatureJson(seed, choices));
    Json groups = Json::array();
    for (const char* group : kAiFeatureGroups)
        groups.push_back(group);
    Json tiers = Json::array();
    for (const char* tier : kAiFeatureTiers)
        tiers.push_back(tier);
    Json pricing{
        {"accounts/fireworks/models/glm-5p3-flash", {{"input", 0.5}, {"output", 2.0}}},
        {"claude-sonnet-4-5-20250514", {{"input", 3.0}, {"output", 15.0}}},
        {"claude-haiku-4-5-20251001", {{"input", 1.0}, {"output", 5.0}}},
        {"gemini-2.5-flash", {{"input", 0.3}, {"output", 2.5}}},
    };
    return Json{{"features", features}, {"groups", groups}, {"tiers", tiers}, {"pricing", pricing}};
}

QString aiGenerateHarmKey(const QString& userId)
{
    return QStringLiteral("ai_generate_harm:") + userId;
}

// The first harm probability a threshold blocks (NEGLIGIBLE 0 .. HIGH 3; 4 blocks nothing); -1 unknown.
int aiGenerateBlockFrom(const QString& threshold)
{
    if (threshold == QLatin1String("BLOCK_LOW_AND_ABOVE"))
        return 1;
    if (threshold == QLatin1String("BLOCK_MEDIUM_AND_ABOVE"))
        return 2;
    if (threshold == QLatin1String("BLOCK_ONLY_HIGH"))
        return 3;
    if (threshold == QLatin1String("BLOCK_NONE"))
        return 4;
    return -1;
}

int aiGenerateHarmLevel(const QString& probability)
{
    const QStringList levels{QStringLiteral("NEGLIGIBLE"), QStringLiteral("LOW"), QStringLiteral("MEDIUM"), QStringLiteral("HIGH")};
    return int(std::max<qsizetype>(0, levels.indexOf(probability)));
}

// The key of the settings that is out of its range, if one is.
std::optional<QString> aiGenerateConfigIssue(const Json& config)
{
    const auto number = [&config](const char* key, double low, double high, bool whole) {
        const auto found = config.find(key);
        if (found == config.end() || found->is_null())
            return true;
        if (!found->is_number() || (whole && !found->is_number_integer()))
            return false;
        const double value = found->get<double>();
        return value >= low && value <= high;
    };
    if (!number("max_output_tokens", 1, 65536, true))
        return QStringLiteral("max_output_tokens");
    if (!number("temperature", 0, 2, false))
        return QStringLiteral("temperature");
    if (!number("top_p", 0, 1, false))
        return QStringLiteral("top_p");
    if (!number("top_k", 1, 1000, true))
        return QStringLiteral("top_k");
    return std::nullopt;
}

} // namespace

void registerAiFeatureRoutes(Router& router, ApiContext& context)
{
    router.add("GET", QStringLiteral("/api/v1/settings/ai-features"),
               withBearer(context, [&context](const HttpRequest&, const AuthContext& user) {
        return HttpResponse::json(200, aiFeatureSettings(context.store, user.userId));
    }));

    router.add("PUT", QStringLiteral("/api/v1/settings/ai-features/{key}"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const AiFeatureSeed* seed = aiFeatureSeed(request.params.value(QStringLiteral("key")));
        if (!seed)
            return HttpResponse::detailText(404, QStringLiteral("Unknown feature"));
        if (seed->lockedReason)
            return HttpResponse::detailText(409, QStringLiteral("This feature is not configurable"));
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        const auto tier = body->find("tier");
        if (tier == body->end() || !(tier->is_null() || (tier->is_string() && aiFeatureKnownTier(tier->get<std::string>()))))
            return HttpResponse::fieldIssue(422, QStringLiteral("tier"), QStringLiteral("Unknown tier"),
                                            QStringLiteral("value_error"));
        Json choices = aiFeatureChoices(context.store, user.userId);
        if (tier->is_null())
            choices.erase(seed->key);
        else
            choices[seed->key] = *tier;
        context.store.setMeta(aiFeatureTiersKey(user.userId), fromStd(choices.dump()));
        return HttpResponse::json(200, Json{{"feature", aiFeatureJson(*seed, choices)}});
    }));

    router.add("POST", QStringLiteral("/api/v1/ai/generate"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        if (!hasString(*body, "model") || jsonString(*body, "model").isEmpty())
            return HttpResponse::fieldIssue(422, QStringLiteral("model"), QStringLiteral("Field required"),
                                            QStringLiteral("missing"));
        if (!hasString(*body, "prompt"))
            return HttpResponse::fieldIssue(422, QStringLiteral("prompt"), QStringLiteral("Field required"),
                                            QStringLiteral("missing"));
        const Json config = body->value("generation_config", Json::object());
        if (!config.is_object())
            return HttpResponse::fieldIssue(422, QStringLiteral("generation_config"), QStringLiteral("Input should be an object"),
                                            QStringLiteral("dict_type"));
        if (std::optional<QString> wrong = aiGenerateConfigIssue(config))
            return HttpResponse::fieldIssue(422, QStringLiteral("generation_config.") + *wrong,
                                            QStringLiteral("Out of range"), QStringLiteral("value_error"));
        const Json safety = body->value("safety", Json::array());
        QHash<QString, int> blockedFrom;
        if (!safety.is_array())
            return HttpResponse::fieldIssue(422, QStringLiteral("safety"), QStringLiteral("Input should be a list"),
                                            QStringLiteral("list_type"));
        for (const Json& rule : safety) {
            const int from = rule.is_object() ? aiGenerateBlockFrom(jsonString(rule, "threshold")) : -1;
            if (from < 0 || !hasString(rule, "category"))
                return HttpResponse::fieldIssue(422, QStringLiteral("safety"), QStringLiteral("Unknown category or threshold"),
                                                QStringLiteral("value_error"));
            blockedFrom.insert(jsonString(rule, "category"), from);
        }
        const Json harm = context.store.metaJson(aiGenerateHarmKey(user.userId), Json());
        if (harm.is_object()) {
            const QString category = jsonString(harm, "category");
            const int level = aiGenerateHarmLevel(jsonString(harm, "probability"));
            const auto rule = blockedFrom.constFind(category);
            if (rule != blockedFrom.cend() && level >= *rule)
                return HttpResponse::errorForm(400, QStringLiteral("blocked_by_safety"),
                                               QStringLiteral("The reply was blocked: ") + category,
                                               Json{{"category", toStd(category)}});
        }
        QString text = context.store.meta(aiGenerateTextKey(user.userId)).value_or(QStringLiteral("[]"));
        const qsizetype cap = qsizetype(config.value("max_output_tokens", 8192)) * 4;
        const bool cut = text.size() > cap;
        if (cut)
            text.truncate(cap);
        return HttpResponse::json(200, Json{{"text", toStd(text)}, {"finish_reason", cut ? "MAX_TOKENS" : "STOP"}});
    }));
}

void standInSetAiGenerateText(Store& store, const QString& userId, const QString& text)
{
    store.setMeta(aiGenerateTextKey(userId), text);
}

void standInSetAiGenerateHarm(Store& store, const QString& userId, const QString& category, const QString& probability)
{
    store.setMetaJson(aiGenerateHarmKey(userId), Json{{"category", toStd(category)}, {"probability", toStd(probability)}});
}

} // namespace tolvik::devbackend
