#pragma once

#include "utils/json/json.h"

#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace tolvik {

// One tool execution of a pull-request review.
struct PrReviewStage
{
    QString stage;  // the step's key
    QString status; // "queued", "running", "completed" or "failed"
    std::optional<QString> summary;

    // None when "stage" or "status" is not text, or the entry is not a map.
    static std::optional<PrReviewStage> fromJson(const Json& json);
    bool operator==(const PrReviewStage&) const = default;
};

// One of the nine fixed steps as the card lists it.
struct PrReviewStep
{
    QString key;
    QString label;
    QString status; // the last execution's, "queued" when the step has none
    std::optional<QString> summary;
    bool operator==(const PrReviewStep&) const = default;
};

// The summary of an agent task that reviews a pull request.
struct PrReviewTask
{
    QString id;
    QString status;
    QList<PrReviewStage> toolExecutions;
    std::optional<QString> resultText;
    std::optional<QString> errorMessage;

    // None for an unreadable summary: "id" or "status" missing or not text,
    // "tool_executions" not a list, or one of its entries unreadable.
    static std::optional<PrReviewTask> fromRow(const Json& row);

    bool isCompleted() const { return status == QLatin1String("completed"); }
    bool isFailed() const { return status == QLatin1String("failed"); }
    // The nine steps in their fixed order; executions of unknown steps are left out.
    QList<PrReviewStep> steps() const;

    bool operator==(const PrReviewTask&) const = default;
};

// Key and label of the nine steps, in order.
const std::vector<std::pair<QString, QString>>& prReviewStepTable();

} // namespace tolvik
