// The assistant monitor, for server owners and admins (403 otherwise):
//   GET  "/api/v1/wendo-monitor/summary" ("window_days") -> totals, rates, latency
//        percentiles, cost, "truncated" past 500 runs, token and count maps
//   GET  "/api/v1/wendo-monitor/runs" ("window_days", "status") -> {"runs"}, newest first
//   GET  "/api/v1/wendo-monitor/runs/{id}" -> one run, 404 when unknown
//   GET  "/api/v1/wendo-monitor/by-model" ("window_days") -> {"models"}, busiest first
//   GET  "/api/v1/wendo-monitor/user-usage" -> {"users", "cap_default"}
//   POST "/api/v1/wendo-monitor/user-usage/{user}/override" {"cap": n > 0} -> the user's row
//   GET  "/api/v1/wendo-monitor/global-limit"; POST ".../global-limit/override" {"cap": whole n > 0}
// Runs, spend, overrides and caps are kept as JSON in the store's meta table.
#include "api_context.h"
#include "chat/chat_service.h"
#include "store.h"

#include <nlohmann/json.hpp>

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <map>

namespace tolvik::devbackend {

namespace {

constexpr auto kWendoRunsKey = "wendo_monitor_runs";
constexpr auto kWendoSpendKey = "wendo_monitor_spend";
constexpr auto kWendoOverridesKey = "wendo_monitor_overrides";
constexpr auto kWendoCapsKey = "wendo_monitor_caps";
constexpr int kWendoSummaryRunLimit = 500;

Json wendoMeta(Store& store, const char* key, Json fallback)
{
    const std::optional<QString> text = store.meta(QString::fromLatin1(key));
    if (!text)
        return fallback;
    Json parsed = Json::parse(toStd(*text), nullptr, false);
    return parsed.type() == fallback.type() ? parsed : fallback;
}

void wendoSetMeta(Store& store, const char* key, const Json& value)
{
    store.setMeta(QString::fromLatin1(key), fromStd(value.dump()));
}

HttpResponse wendoForbidden()
{
    return HttpResponse::errorForm(403, QStringLiteral("forbidden"),
                                   QStringLiteral("Only server owners and admins can see the monitor."), Json::object());
}

// The runs of the last `days` days, newest first.
Json wendoRunsWithin(Store& store, int days)
{
    const qint64 since = nowMicros() - qint64(days) * 86'400'000'000LL;
    Json runs = Json::array();
    for (const Json& run : wendoMeta(store, kWendoRunsKey, Json::array())) {
        const QDateTime at = QDateTime::fromString(fromStd(run.value("created_at", std::string())), Qt::ISODateWithMs);
        if (at.isValid() && at.toMSecsSinceEpoch() * 1000 >= since)
            runs.push_back(run);
    }
    std::stable_sort(runs.begin(), runs.end(), [](const Json& a, const Json& b) {
        return a.value("created_at", std::string()) > b.value("created_at", std::string());
    });
    return runs;
}

Json wendoPercentiles(std::vector<qint64> latencies)
{
    if (latencies.empty())
        return Json{{"p50", nullptr}, {"p95", nullptr}, {"p99", nullptr}, {"count", 0}};
    std::sort(latencies.begin(), latencies.end());
    const auto rank = [&](double p) {
        const size_t index = size_t(std::ceil(p * double(latencies.size()))) - 1;
        return latencies[std::min(index, latencies.size() - 1)];
    };
    return Json{{"p50", rank(0.50)}, {"p95", rank(0.95)}, {"p99", rank(0.99)}, {"count", latencies.size()}};
}

double wendoRate(qint64 part, qint64 whole)
{
    return whole > 0 ? double(part) / double(whole) : 0.0;
}

Json wendoSummary(const Json& window)
{
    const bool truncated = window.size() > size_t(kWendoSummaryRunLimit);
    qint64 total = 0, completed = 0, failed = 0, running = 0, input = 0, output = 0;
    double cost = 0;
    std::vector<qint64> latencies;
    Json byModel = Json::object(), byFailure = Json::object(), byDay = Json::object();
    for (const Json& run : window) {
        if (total == kWendoSummaryRunLimit)
            break;
        ++total;
        const std::string status = run.value("status", std::string("completed"));
        completed += status == "completed";
        failed += status == "failed";
        running += status == "running";
        if (run.contains("latency_ms") && run["latency_ms"].is_number())
            latencies.push_back(run["latency_ms"].get<qint64>());
        cost += run.value("cost_usd", 0.0);
        input += run.value("input_tokens", 0);
        output += run.value("output_tokens", 0);
        const std::string model = run.value("model", std::string("unknown"));
        byModel[model] = byModel.value(model, 0) + 1;
        if (run.contains("failure_kind") && run["failure_kind"].is_string()) {
            const std::string kind = run["failure_kind"].get<std::string>();
            byFailure[kind] = byFailure.value(kind, 0) + 1;
        }
        const std::string day = run.value("created_at", std::string()).substr(0, 10);
        byDay[day] = byDay.value(day, 0) + 1;
    }
    return Json{{"total", total},
                {"completed", completed},
                {"failed", failed},
                {"running", running},
                {"success_rate", wendoRate(completed, total)},
                {"failure_rate", wendoRate(failed, total)},
                {"latency_ms", wendoPercentiles(std::move(latencies))},
                {"cost_usd", cost},
                {"tokens", {{"input", input}, {"output", output}}},
                {"by_model", byModel},
                {"by_failure_kind", byFailure},
                {"by_day", byDay},
                {"truncated", truncated}};
}

Json wendoByModel(const Json& window)
{
    std::map<std::string, Json> grouped;
    for (const Json& run : window) {
        Json& list = grouped[run.value("model", std::string("unknown"))];
        if (list.is_null())
            list = Json::array();
        list.push_back(run);
    }
    Json models = Json::array();
    for (const auto& [model, runs] : grouped) {
        Json figures = wendoSummary(runs);
        double tokens = 0;
        std::string provider;
        for (const Json& run : runs) {
            tokens += run.value("input_tokens", 0) + run.value("output_tokens", 0);
            provider = run.value("provider", provider);
        }
        models.push_back(Json{{"model", model},
                              {"provider", provider},
                              {"runs", figures["total"]},
                              {"success_rate", figures["success_rate"]},
                              {"failure_rate", figures["failure_rate"]},
                              {"latency_ms", figures["latency_ms"]},
                              {"avg_tokens", runs.empty() ? 0.0 : tokens / double(runs.size())},
                              {"cost_usd", figures["cost_usd"]}});
    }
    std::stable_sort(models.begin(), models.end(),
                     [](const Json& a, const Json& b) { return a["runs"].get<qint64>() > b["runs"].get<qint64>(); });
    return models;
}

double wendoCapDefault(Store& store)
{
    return wendoMeta(store, kWendoCapsKey, Json::object()).value("user_cap_default", 300.0);
}

Json wendoUserRow(ApiContext& context, const QString& userId)
{
    const Json spend = wendoMeta(context.store, kWendoSpendKey, Json::object());
    const Json overrides = wendoMeta(context.store, kWendoOverridesKey, Json::object());
    const double spent = spend.value(toStd(userId), 0.0);
    const Json override = overrides.value(toStd(userId), Json());
    const double cap = override.is_number() ? override.get<double>() : wendoCapDefault(context.store);
    const QString name = context.chat.displayName(userId);
    return Json{{"user_id", toStd(userId)},
                {"user_name", name.isEmpty() ? Json() : Json(toStd(name))},
                {"spent_inr", spent},
                {"cap_inr", cap},
                {"override", override},
                {"over_cap", spent > cap}};
}

Json wendoGlobalLimit(Store& store)
{
    const Json caps = wendoMeta(store, kWendoCapsKey, Json::object());
    double spent = 0;
    const Json spend = wendoMeta(store, kWendoSpendKey, Json::object());
    for (auto it = spend.begin(); it != spend.end(); ++it)
        spent += it->is_number() ? it->get<double>() : 0.0;
    const double base = caps.value("global_base_cap", 0.0);
    const Json override = caps.value("global_override", Json());
    const double cap = override.is_number() ? override.get<double>() : base;
    const bool enabled = caps.value("global_enabled", false);
    return Json{{"month", toStd(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM")))},
                {"spent", spent},
                {"cap", cap},
                {"base_cap", base},
                {"override", override},
                {"enabled", enabled},
                {"tripped", enabled && cap > 0 && spent >= cap}};
}

using WendoHandler = std::function<HttpResponse(const HttpRequest&, const AuthContext&)>;

Router::Handler wendoAdminOnly(ApiContext& context, WendoHandler handler)
{
    return withBearer(context, [&context, handler = std::move(handler)](const HttpRequest& request,
                                                                          const AuthContext& user) {
        if (!standInIsServerAdmin(context.store, user.userId))
            return wendoForbidden();
        return handler(request, user);
    });
}

// A positive number under "cap"; whole only when asked.
std::optional<double> wendoCapOf(const HttpRequest& request, bool whole, HttpResponse* refusal)
{
    const std::optional<RequestBody> body = requestObject(request, refusal);
    if (!body)
        return std::nullopt;
    const Json cap = body->value("cap", Json());
    const bool wrong = !cap.is_number() || cap.get<double>() <= 0 || (whole && !cap.is_number_integer());
    if (wrong) {
        *refusal = HttpResponse::fieldIssue(422, QStringLiteral("cap"),
                                            whole ? QStringLiteral("The cap must be a whole number above 0.")
                                                  : QStringLiteral("The cap must be a number above 0."),
                                            QStringLiteral("value_error"));
        return std::nullopt;
    }
    return cap.get<double>();
}

} // namespace

void standInPutWendoRun(Store& store, const Json& run)
{
    Json runs = wendoMeta(store, kWendoRunsKey, Json::array());
    Json stored = run;
    if (!stored.contains("created_at"))
        stored["created_at"] = toStd(isoFromMicros(nowMicros()));
    runs.push_back(std::move(stored));
    wendoSetMeta(store, kWendoRunsKey, runs);
}

void standInSetWendoSpend(Store& store, const QString& userId, double spentInr)
{
    Json spend = wendoMeta(store, kWendoSpendKey, Json::object());
    spend[toStd(userId)] = spentInr;
    wendoSetMeta(store, kWendoSpendKey, spend);
}

void standInSetWendoCaps(Store& store, double userCapDefault, double globalBaseCap, bool globalEnabled)
{
    Json caps = wendoMeta(store, kWendoCapsKey, Json::object());
    caps["user_cap_default"] = userCapDefault;
    caps["global_base_cap"] = globalBaseCap;
    caps["global_enabled"] = globalEnabled;
    wendoSetMeta(store, kWendoCapsKey, caps);
}

void registerWendoMonitorRoutes(Router& router, ApiContext& context)
{
    const QString base = QStringLiteral("/api/v1/wendo-monitor");
    router.add("GET", base + QStringLiteral("/summary"),
               wendoAdminOnly(context, [&context](const HttpRequest& request, const AuthContext&) {
        const int days = queryInt(request, QStringLiteral("window_days"), 7, 1, 365);
        return HttpResponse::json(200, wendoSummary(wendoRunsWithin(context.store, days)));
    }));
    router.add("GET", base + QStringLiteral("/runs"),
               wendoAdminOnly(context, [&context](const HttpRequest& request, const AuthContext&) {
        const int days = queryInt(request, QStringLiteral("window_days"), 7, 1, 365);
        const std::string status = toStd(request.queryValue(QStringLiteral("status")));
        Json runs = Json::array();
        for (const Json& run : wendoRunsWithin(context.store, days)) {
            if (status.empty() || run.value("status", std::string("completed")) == status)
                runs.push_back(run);
        }
        return HttpResponse::json(200, Json{{"runs", std::move(runs)}});
    }));
    router.add("GET", base + QStringLiteral("/runs/{id}"),
               wendoAdminOnly(context, [&context](const HttpRequest& request, const AuthContext&) {
        const std::string id = toStd(request.params.value(QStringLiteral("id")));
        for (const Json& run : wendoMeta(context.store, kWendoRunsKey, Json::array())) {
            if (run.value("id", std::string()) == id)
                return HttpResponse::json(200, run);
        }
        return HttpResponse::errorForm(404, QStringLiteral("not_found"), QStringLiteral("No such run."), Json::object());
    }));
    router.add("GET", base + QStringLiteral("/by-model"),
               wendoAdminOnly(context, [&context](const HttpRequest& request, const AuthContext&) {
        const int days = queryInt(request, QStringLiteral("window_days"), 7, 1, 365);
        return HttpResponse::json(200, Json{{"models", wendoByModel(wendoRunsWithin(context.store, days))}});
    }));
    router.add("GET", base + QStringLiteral("/user-usage"),
               wendoAdminOnly(context, [&context](const HttpRequest&, const AuthContext&) {
        Json users = Json::array();
        for (const UserRecord& user : context.store.users())
            users.push_back(wendoUserRow(context, user.id));
        std::stable_sort(users.begin(), users.end(), [](const Json& a, const Json& b) {
            return a["spent_inr"].get<double>() > b["spent_inr"].get<double>();
        });
        return HttpResponse::json(200, Json{{"users", std::move(users)}, {"cap_default", wendoCapDefault(context.store)}});
    }));
    router.add("POST", base + QStringLiteral("/user-usage/{user}/override"),
               wendoAdminOnly(context, [&context](const HttpRequest& request, const AuthContext&) {
        const QString userId = request.params.value(QStringLiteral("user"));
        if (!context.store.userById(userId))
            return HttpResponse::errorForm(404, QStringLiteral("not_found"), QStringLiteral("No such user."),
                                           Json::object());
        HttpResponse refusal;
        const std::optional<double> cap = wendoCapOf(request, false, &refusal);
        if (!cap)
            return refusal;
        Json overrides = wendoMeta(context.store, kWendoOverridesKey, Json::object());
        overrides[toStd(userId)] = *cap;
        wendoSetMeta(context.store, kWendoOverridesKey, overrides);
        return HttpResponse::json(200, wendoUserRow(context, userId));
    }));
    router.add("GET", base + QStringLiteral("/global-limit"),
               wendoAdminOnly(context, [&context](const HttpRequest&, const AuthContext&) {
        return HttpResponse::json(200, wendoGlobalLimit(context.store));
    }));
    router.add("POST", base + QStringLiteral("/global-limit/override"),
               wendoAdminOnly(context, [&context](const HttpRequest& request, const AuthContext&) {
        HttpResponse refusal;
        const std::optional<double> cap = wendoCapOf(request, true, &refusal);
        if (!cap)
            return refusal;
        Json caps = wendoMeta(context.store, kWendoCapsKey, Json::object());
        caps["global_override"] = qint64(*cap);
        wendoSetMeta(context.store, kWendoCapsKey, caps);
        return HttpResponse::json(200, wendoGlobalLimit(context.store));
    }));
}

} // namespace tolvik::devbackend

namespace tolvik::devbackend {

void standInSeedDemoWendoMonitor(Store& store, const QString& workspaceId, const QStringList& people)
{
    struct DemoRun
    {
        const char* status;
        const char* model;
        const char* feature;
        int latencyMs;
        int hoursAgo;
        const char* failureKind;
        const char* error;
    };
    const DemoRun runs[] = {
        {"completed", "claude-sonnet-4", "chat_reply", 2340, 1, nullptr, nullptr},
        {"completed", "gpt-4.1-mini", "summarise_thread", 860, 3, nullptr, nullptr},
        {"failed", "claude-sonnet-4", "agent_task", 30000, 5, "timeout", "The model did not answer within 30 s."},
        {"running", "claude-sonnet-4", "agent_task", 0, 0, nullptr, nullptr},
        {"completed", "gpt-4.1-mini", "chat_reply", 640, 20, nullptr, nullptr},
        {"completed", "claude-sonnet-4", "document_draft", 5120, 30, nullptr, nullptr},
        {"failed", "gpt-4.1-mini", "chat_reply", 410, 50, "rate_limited", "Too many requests to the provider."},
        {"completed", "claude-sonnet-4", "chat_reply", 1980, 70, nullptr, nullptr},
        {"completed", "claude-sonnet-4", "chat_reply", 2210, 24 * 12, nullptr, nullptr},
    };
    int n = 0;
    for (const DemoRun& run : runs) {
        Json stored{{"id", "demo-run-" + std::to_string(++n)},
                    {"kind", n % 3 == 0 ? "background" : "interactive"},
                    {"status", run.status},
                    {"model", run.model},
                    {"provider", std::string(run.model).rfind("gpt", 0) == 0 ? "openai" : "anthropic"},
                    {"feature", run.feature},
                    {"input_tokens", 1200 + 150 * n},
                    {"output_tokens", 300 + 40 * n},
                    {"cost_usd", 0.0042 * n},
                    {"prompt", "Summarise the latest messages in General."},
                    {"created_at", toStd(isoFromMicros(nowMicros() - qint64(run.hoursAgo) * 3'600'000'000LL))}};
        if (std::string(run.status) != "running")
            stored["latency_ms"] = run.latencyMs;
        if (run.failureKind)
            stored["failure_kind"] = run.failureKind;
        if (run.error)
            stored["error_message"] = run.error;
        else if (std::string(run.status) == "completed")
            stored["result_text"] = "Three threads moved: the release, the launch plan and the sync notes.";
        standInPutWendoRun(store, stored);
    }
    const double spend[] = {412.5, 318.0, 96.25};
    for (int i = 0; i < people.size() && i < 3; ++i)
        standInSetWendoSpend(store, people[i], spend[i]);
    standInSetWendoCaps(store, 300, 20000, true);
    Json lines = Json::array();
    for (int i = 0; i < people.size() && i < 2; ++i) {
        const std::optional<UserRecord> user = store.userById(people[i]);
        const Json name = user ? user->metadata.value("display_name", Json()) : Json();
        lines.push_back(Json{{"id", toStd(people[i])}, {"name", name.is_string() ? name : Json()}, {"spent_inr", spend[i]}});
    }
    standInSetWorkspaceAiBreakdown(
        store, workspaceId,
        Json{{"teams", Json::array({Json{{"id", "demo-group-design"}, {"name", "Design"}, {"spent_inr", 640.0}},
                                    Json{{"id", "demo-group-ops"}, {"spent_inr", 210.0}}})},
             {"people", lines},
             {"other_people_inr", 96.25},
             {"embeds", Json::array({Json{{"id", "demo-embed"}, {"name", "Help centre"}, {"spent_inr", 57.9}}})}});
}

} // namespace tolvik::devbackend
