#include "models/agents/pr_review_task.h"

#include "utils/json/json_read.h"

namespace tolvik {

const std::vector<std::pair<QString, QString>>& prReviewStepTable()
{
    static const std::vector<std::pair<QString, QString>> table{
        {QStringLiteral("fetch_pr"), QStringLiteral("Fetching PR")},
        {QStringLiteral("clone_pr"), QStringLiteral("Cloning repo")},
        {QStringLiteral("summarize_diff"), QStringLiteral("Summarizing changes")},
        {QStringLiteral("detect_risks"), QStringLiteral("Detecting risk areas")},
        {QStringLiteral("mine_authorship"), QStringLiteral("Mining authorship")},
        {QStringLiteral("triage_tests"), QStringLiteral("Triaging tests")},
        {QStringLiteral("run_tests"), QStringLiteral("Running tests")},
        {QStringLiteral("pick_reviewer"), QStringLiteral("Picking reviewer")},
        {QStringLiteral("synthesize"), QStringLiteral("Composing summary")},
    };
    return table;
}

std::optional<PrReviewStage> PrReviewStage::fromJson(const Json& json)
{
    if (!json.is_object())
        return std::nullopt;
    const std::optional<QString> stage = JsonRead::text(json, "stage");
    const std::optional<QString> status = JsonRead::text(json, "status");
    if (!stage || !status)
        return std::nullopt;
    return PrReviewStage{*stage, *status, JsonRead::text(json, "summary")};
}

std::optional<PrReviewTask> PrReviewTask::fromRow(const Json& row)
{
    const std::optional<QString> id = JsonRead::text(row, "id");
    const std::optional<QString> status = JsonRead::text(row, "status");
    if (!id || !status)
        return std::nullopt;
    PrReviewTask task{*id, *status, {}, JsonRead::text(row, "result_text"), JsonRead::text(row, "error_message")};
    if (const Json* executions = JsonRead::field(row, "tool_executions")) {
        if (!executions->is_array())
            return std::nullopt;
        for (const Json& entry : *executions) {
            std::optional<PrReviewStage> stage = PrReviewStage::fromJson(entry);
            if (!stage)
                return std::nullopt;
            task.toolExecutions.append(std::move(*stage));
        }
    }
    return task;
}

QList<PrReviewStep> PrReviewTask::steps() const
{
    QList<PrReviewStep> steps;
    for (const auto& [key, label] : prReviewStepTable()) {
        PrReviewStep step{key, label, QStringLiteral("queued"), std::nullopt};
        for (const PrReviewStage& execution : toolExecutions) {
            if (execution.stage == key) {
                step.status = execution.status;
                step.summary = execution.summary;
            }
        }
        steps.append(step);
    }
    return steps;
}

} // namespace tolvik
