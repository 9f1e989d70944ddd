#include "models/admin/wendo_monitor_records.h"

#include "models/common/record_json.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/time/iso_time.h"

namespace tolvik {

namespace {

// Absent or null: nothing; an object: it; anything else fails.
const Json* wendoOptionalObject(const Json& json, std::string_view key)
{
    const Json* value = JsonRead::field(json, key);
    if (value && !value->is_object())
        throw RecordFormatError(std::string(key) + ": expected an object");
    return value;
}

// A count map: an object (or absent) whose every value is a number.
void wendoCheckCounts(const Json& json, std::string_view key)
{
    if (const Json* counts = wendoOptionalObject(json, key)) {
        for (auto it = counts->begin(); it != counts->end(); ++it)
            (void)record_json::optionalWholeNumber(*counts, it.key());
    }
}

// Every item an object.
const Json* wendoObjectList(const Json& reply, std::string_view key)
{
    const Json* list = record_json::optionalList(record_json::requireObject(reply), key);
    if (!list)
        return nullptr;
    for (const Json& item : *list) {
        if (!item.is_object())
            throw RecordFormatError(std::string(key) + ": holds a value that is not an object");
    }
    return list;
}

} // namespace

QString formatSeconds(qint64 milliseconds)
{
    const double seconds = double(milliseconds) / 1000.0;
    return QString::number(seconds, 'f', seconds >= 1 ? 1 : 2) + QLatin1Char('s');
}

WendoRun WendoRun::fromJson(const Json& json)
{
    record_json::requireObject(json);
    WendoRun run;
    run.id = record_json::requiredText(json, "id");
    run.kind = record_json::textOr(json, "kind", run.kind);
    run.status = record_json::textOr(json, "status", run.status);
    run.model = record_json::optionalText(json, "model");
    run.feature = record_json::optionalText(json, "feature");
    run.failureKind = record_json::optionalText(json, "failure_kind");
    run.latencyMs = record_json::optionalWholeNumber(json, "latency_ms");
    run.inputTokens = record_json::optionalWholeNumber(json, "input_tokens");
    run.outputTokens = record_json::optionalWholeNumber(json, "output_tokens");
    run.prompt = record_json::optionalText(json, "prompt");
    run.resultText = record_json::optionalText(json, "result_text");
    run.errorMessage = record_json::optionalText(json, "error_message");
    if (const std::optional<QString> created = record_json::optionalText(json, "created_at"))
        run.createdAt = parseIsoLenient(*created);
    for (const char* key : {"agent_type", "provider", "copilot_session_id"})
        (void)record_json::optionalText(json, key);
    (void)record_json::optionalDecimal(json, "cost_usd");
    (void)record_json::optionalList(json, "tool_executions");
    return run;
}

std::optional<QString> WendoRun::latencySeconds() const
{
    if (!latencyMs)
        return std::nullopt;
    return formatSeconds(*latencyMs);
}

bool WendoRun::operator==(const WendoRun& other) const
{
    return id == other.id && status == other.status && kind == other.kind && model == other.model
        && failureKind == other.failureKind && latencyMs == other.latencyMs && createdAt == other.createdAt;
}

Percentiles Percentiles::fromJson(const Json* json)
{
    Percentiles figures;
    if (!json)
        return figures;
    record_json::requireObject(*json);
    figures.p50 = record_json::optionalWholeNumber(*json, "p50");
    figures.p95 = record_json::optionalWholeNumber(*json, "p95");
    figures.p99 = record_json::optionalWholeNumber(*json, "p99");
    figures.count = record_json::wholeNumber(*json, "count");
    return figures;
}

WendoSummary WendoSummary::fromJson(const Json& json)
{
    record_json::requireObject(json);
    WendoSummary summary;
    summary.total = record_json::wholeNumber(json, "total");
    summary.completed = record_json::wholeNumber(json, "completed");
    summary.failed = record_json::wholeNumber(json, "failed");
    summary.running = record_json::wholeNumber(json, "running");
    summary.successRate = record_json::decimalOr(json, "success_rate", 0);
    summary.failureRate = record_json::decimalOr(json, "failure_rate", 0);
    summary.latencyMs = Percentiles::fromJson(wendoOptionalObject(json, "latency_ms"));
    summary.costUsd = record_json::decimalOr(json, "cost_usd", 0);
    summary.truncated = record_json::flagOr(json, "truncated", false);
    if (const Json* tokens = wendoOptionalObject(json, "tokens")) {
        (void)record_json::optionalDecimal(*tokens, "input");
        (void)record_json::optionalDecimal(*tokens, "output");
    }
    for (const char* key : {"by_model", "by_failure_kind", "by_day"})
        wendoCheckCounts(json, key);
    return summary;
}

bool WendoSummary::operator==(const WendoSummary& other) const
{
    return total == other.total && completed == other.completed && failed == other.failed
        && successRate == other.successRate && failureRate == other.failureRate && truncated == other.truncated;
}

ByModelRow ByModelRow::fromJson(const Json& json)
{
    record_json::requireObject(json);
    ByModelRow row;
    row.model = record_json::textOr(json, "model", row.model);
    row.runs = record_json::wholeNumber(json, "runs");
    row.successRate = record_json::decimalOr(json, "success_rate", 0);
    row.failureRate = record_json::decimalOr(json, "failure_rate", 0);
    row.latencyMs = Percentiles::fromJson(wendoOptionalObject(json, "latency_ms"));
    row.avgTokens = record_json::decimalOr(json, "avg_tokens", 0);
    row.costUsd = record_json::decimalOr(json, "cost_usd", 0);
    (void)record_json::optionalText(json, "provider");
    return row;
}

bool ByModelRow::operator==(const ByModelRow& other) const
{
    return model == other.model && runs == other.runs && successRate == other.successRate
        && failureRate == other.failureRate && avgTokens == other.avgTokens && costUsd == other.costUsd;
}

UserUsageRow UserUsageRow::fromJson(const Json& json)
{
    record_json::requireObject(json);
    UserUsageRow row;
    row.userId = record_json::textOr(json, "user_id", QString());
    row.userName = record_json::optionalText(json, "user_name");
    row.spentInr = record_json::decimalOr(json, "spent_inr", 0);
    row.capInr = record_json::decimalOr(json, "cap_inr", 0);
    row.override = record_json::optionalDecimal(json, "override");
    row.overCap = record_json::flagOr(json, "over_cap", false);
    return row;
}

QString UserUsageRow::displayName() const
{
    if (userName && !userName->isEmpty())
        return *userName;
    return userId.left(8);
}

UserUsage UserUsage::fromJson(const Json& json)
{
    UserUsage usage;
    if (const Json* users = wendoObjectList(json, "users")) {
        for (const Json& user : *users)
            usage.users.append(UserUsageRow::fromJson(user));
    }
    usage.capDefault = record_json::decimalOr(json, "cap_default", 0);
    return usage;
}

GlobalLimit GlobalLimit::fromJson(const Json& json)
{
    record_json::requireObject(json);
    GlobalLimit limit;
    limit.month = record_json::textOr(json, "month", QString());
    limit.spent = record_json::decimalOr(json, "spent", 0);
    limit.cap = record_json::decimalOr(json, "cap", 0);
    limit.baseCap = record_json::decimalOr(json, "base_cap", 0);
    limit.override = record_json::optionalDecimal(json, "override");
    limit.enabled = record_json::flagOr(json, "enabled", false);
    limit.tripped = record_json::flagOr(json, "tripped", false);
    return limit;
}

QList<WendoRun> wendoRunsFromReply(const Json& reply)
{
    QList<WendoRun> runs;
    if (const Json* list = wendoObjectList(reply, "runs")) {
        for (const Json& run : *list)
            runs.append(WendoRun::fromJson(run));
    }
    return runs;
}

QList<ByModelRow> byModelRowsFromReply(const Json& reply)
{
    QList<ByModelRow> rows;
    if (const Json* list = wendoObjectList(reply, "models")) {
        for (const Json& row : *list)
            rows.append(ByModelRow::fromJson(row));
    }
    return rows;
}

} // namespace tolvik
