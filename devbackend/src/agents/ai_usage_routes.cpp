// The signed-in user's AI usage report and AI mode:
//   GET "/api/v1/ai/usage?days=7|30" answers the report of the last days:
//     totals in dollars and rupees, the month's spending against a cap of
//     Rs 1000, the split by provider, model and feature, and the month's
//     forecast day by day (days after today are forecast). A report seeded with
//     standInSetAiUsage is answered as it is instead.
//   GET "/api/v1/settings/ai-mode" answers {"provider", "mode", "providers",
//     "models": provider -> tier -> model, "pricing": model -> {"input", "output"}}.
//   PUT "/api/v1/settings/ai-mode" with {"provider"} and/or {"mode"} stores the
//     choice (422 for an unknown provider or tier) and answers the whole setting.
#include "api_context.h"
#include "json_util.h"
#include "store.h"

#include <QDate>
#include <QDateTime>
#include <QTimeZone>

#include <nlohmann/json.hpp>

#include <cmath>

namespace tolvik::devbackend {

namespace {

QString aiUsageSeedKey(const QString& userId)
{
    return QStringLiteral("ai_usage:") + userId;
}

QString aiModeChoiceKey(const QString& userId)
{
    return QStringLiteral("ai_mode:") + userId;
}

double aiUsageRound(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

// Rupees a demo day costs: a steady weekday rhythm, quieter at weekends.
double aiUsageDemoDayInr(const QDate& day)
{
    const int weekday = day.dayOfWeek();
    const double base = weekday >= 6 ? 14.0 : 34.0;
    return aiUsageRound(base + (day.day() * 7 % 11) * 2.25, 2);
}

Json aiUsageDemoReport(int days)
{
    const QDate today = QDateTime::fromMSecsSinceEpoch(nowMicros() / 1000, QTimeZone::utc()).date();
    constexpr double cap = 1000;
    constexpr double usdPerInr = 1.0 / 83.0;

    Json daily = Json::array();
    double spent = 0;
    double projected = 0;
    for (int d = 1; d <= today.daysInMonth(); ++d) {
        const QDate day(today.year(), today.month(), d);
        const bool actual = day <= today;
        const double inr = aiUsageDemoDayInr(day);
        if (actual)
            spent += inr;
        projected += inr;
        daily.push_back(Json{{"day", toStd(day.toString(Qt::ISODate))}, {"inr", inr}, {"actual", actual}});
    }
    double periodInr = 0;
    for (int back = 0; back < days; ++back)
        periodInr += aiUsageDemoDayInr(today.addDays(-back));
    periodInr = aiUsageRound(periodInr, 2);
    const double periodUsd = aiUsageRound(periodInr * usdPerInr, 4);
    const qint64 requests = static_cast<qint64>(std::llround(periodInr * 3.1));

    const auto part = [periodUsd](double share) { return aiUsageRound(periodUsd * share, 4); };
    Json byProvider = Json::array({
        Json{{"provider", "gemini"}, {"cost_usd", part(0.46)}, {"requests", requests * 55 / 100}},
        Json{{"provider", "anthropic"}, {"cost_usd", part(0.31)}, {"requests", requests * 20 / 100}},
        Json{{"provider", "openai"}, {"cost_usd", part(0.15)}, {"requests", requests * 15 / 100}},
        Json{{"provider", "fireworks"}, {"cost_usd", part(0.08)}, {"requests", requests * 10 / 100}},
    });
    Json byModel = Json::array({
        Json{{"model", "gemini-2.5-flash"}, {"cost_usd", part(0.30)}},
        Json{{"model", "claude-sonnet-4-5"}, {"cost_usd", part(0.31)}},
        Json{{"model", "gemini-2.5-pro-preview"}, {"cost_usd", part(0.16)}},
        Json{{"model", "gpt-5-mini"}, {"cost_usd", part(0.15)}},
        Json{{"model", "accounts/fireworks/models/qwen3-235b-a22b"}, {"cost_usd", part(0.08)}},
    });
    Json byFeature = Json::array({
        Json{{"feature", "chat_reply"}, {"cost_usd", part(0.62)}, {"requests", requests * 70 / 100}},
        Json{{"feature", "document_summary"}, {"cost_usd", part(0.23)}, {"requests", requests * 18 / 100}},
        Json{{"feature", "meeting_notes"}, {"cost_usd", part(0.15)}, {"requests", requests * 12 / 100}},
    });
    const bool over = projected > cap;
    Json forecast{{"daily", daily},
                  {"projected_month_end_inr", aiUsageRound(projected, 2)},
                  {"cap_inr", cap},
                  {"projected_over_cap", over},
                  {"projected_overage_inr", over ? aiUsageRound(projected - cap, 2) : 0.0}};
    return Json{{"days", days},
                {"total_cost_usd", periodUsd},
                {"total_cost_inr", periodInr},
                {"total_requests", requests},
                {"total_tokens", requests * 2140},
                {"monthly_cap_inr", cap},
                {"monthly_spent_inr", aiUsageRound(spent, 2)},
                {"monthly_remaining_inr", aiUsageRound(std::max(0.0, cap - spent), 2)},
                {"monthly_cap_reached", spent >= cap},
                {"ai_paused", spent >= cap},
                {"forecast", forecast},
                {"by_provider", byProvider},
                {"by_model", byModel},
                {"by_feature", byFeature}};
}

const char* const kAiModeProviders[] = {"fireworks", "gemini", "anthropic", "openai"};

Json aiModeSetting(Store& store, const QString& userId)
{
    Json models{
        {"fireworks", {{"heavy", "accounts/fireworks/models/deepseek-r1"},
                       {"moderate", "accounts/fireworks/models/qwen3-235b-a22b"},
                       {"low", "accounts/fireworks/models/llama-v3p1-8b-instruct"}}},
        {"gemini", {{"heavy", "gemini-2.5-pro"}, {"moderate", "gemini-2.5-flash"},
                    {"low", "models/gemini-2.5-flash-lite-preview"}}},
        {"anthropic", {{"heavy", "claude-opus-4-1"}, {"moderate", "claude-sonnet-4-5"}, {"low", "claude-haiku-4-5"}}},
        {"openai", {{"heavy", "gpt-5-pro"}, {"moderate", "gpt-5"}, {"low", "gpt-5-mini"}}},
    };
    Json pricing{
        {"accounts/fireworks/models/deepseek-r1", {{"input", 3.0}, {"output", 8.0}}},
        {"accounts/fireworks/models/qwen3-235b-a22b", {{"input", 0.22}, {"output", 0.88}}},
        {"accounts/fireworks/models/llama-v3p1-8b-instruct", {{"input", 0.2}, {"output", 0.2}}},
        {"gemini-2.5-pro", {{"input", 1.25}, {"output", 10.0}}},
        {"gemini-2.5-flash", {{"input", 0.3}, {"output", 2.5}}},
        {"models/gemini-2.5-flash-lite-preview", {{"input", 0.1}, {"output", 0.4}}},
        {"claude-opus-4-1", {{"input", 15.0}, {"output", 75.0}}},
        {"claude-sonnet-4-5", {{"input", 3.0}, {"output", 15.0}}},
        {"claude-haiku-4-5", {{"input", 1.0}, {"output", 5.0}}},
        {"gpt-5-pro", {{"input", 15.0}, {"output", 120.0}}},
        {"gpt-5", {{"input", 1.25}, {"output", 10.0}}},
        {"gpt-5-mini", {{"input", 0.25}, {"output", 2.0}}},
    };
    Json choice{{"provider", "fireworks"}, {"mode", "moderate"}};
    if (const std::optional<QString> stored = store.meta(aiModeChoiceKey(userId))) {
        const Json parsed = Json::parse(toStd(*stored), nullptr, false);
        if (parsed.is_object())
            choice.update(parsed);
    }
    Json providers = Json::array();
    for (const char* provider : kAiModeProviders)
        providers.push_back(provider);
    return Json{{"provider", choice["provider"]},
                {"mode", choice["mode"]},
                {"providers", providers},
                {"models", models},
                {"pricing", pricing}};
}

bool aiModeKnownProvider(const std::string& provider)
{
    for (const char* known : kAiModeProviders) {
        if (provider == known)
            return true;
    }
    return false;
}

} // namespace

void registerAiUsageRoutes(Router& router, ApiContext& context)
{
    router.add("GET", QStringLiteral("/api/v1/ai/usage"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        if (const std::optional<QString> seeded = context.store.meta(aiUsageSeedKey(user.userId))) {
            const Json parsed = Json::parse(toStd(*seeded), nullptr, false);
            if (parsed.is_object())
                return HttpResponse::json(200, parsed);
        }
        const int days = queryInt(request, QStringLiteral("days"), 30, 1, 366);
        return HttpResponse::json(200, aiUsageDemoReport(days));
    }));

    router.add("GET", QStringLiteral("/api/v1/settings/ai-mode"),
               withBearer(context, [&context](const HttpRequest&, const AuthContext& user) {
        return HttpResponse::json(200, aiModeSetting(context.store, user.userId));
    }));

    router.add("PUT", QStringLiteral("/api/v1/settings/ai-mode"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        HttpResponse refusal;
        const std::optional<RequestBody> body = requestObject(request, &refusal);
        if (!body)
            return refusal;
        Json choice = aiModeSetting(context.store, user.userId);
        Json stored{{"provider", choice["provider"]}, {"mode", choice["mode"]}};
        if (const auto provider = body->find("provider"); provider != body->end()) {
            if (!provider->is_string() || !aiModeKnownProvider(provider->get<std::string>()))
                return HttpResponse::fieldIssue(422, QStringLiteral("provider"), QStringLiteral("Unknown provider"),
                                                QStringLiteral("value_error"));
            stored["provider"] = *provider;
        }
        if (const auto mode = body->find("mode"); mode != body->end()) {
            const std::string tier = mode->is_string() ? mode->get<std::string>() : std::string();
            if (tier != "heavy" && tier != "moderate" && tier != "low")
                return HttpResponse::fieldIssue(422, QStringLiteral("mode"), QStringLiteral("Unknown tier"),
                                                QStringLiteral("value_error"));
            stored["mode"] = *mode;
        }
        context.store.setMeta(aiModeChoiceKey(user.userId), fromStd(stored.dump()));
        return HttpResponse::json(200, aiModeSetting(context.store, user.userId));
    }));
}

void standInSetAiUsage(Store& store, const QString& userId, const Json& report)
{
    store.setMeta(aiUsageSeedKey(userId), fromStd(report.dump()));
}

} // namespace tolvik::devbackend
