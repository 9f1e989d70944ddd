#include "models/agent_turns/browser_task.h"

#include "utils/json/json_read.h"

#include <cmath>

namespace tolvik {

namespace {

// A list element in its text form: text as it stands, anything else as JSON.
QString browserTaskElementText(const Json& value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

QStringList browserTaskTextList(const Json& task, std::string_view key)
{
    QStringList out;
    const Json* list = JsonRead::field(task, key);
    if (!list || !list->is_array())
        return out;
    for (const Json& entry : *list) {
        if (!entry.is_null())
            out.append(browserTaskElementText(entry));
    }
    return out;
}

} // namespace

std::optional<BrowserTaskOutcome> browserTaskOutcomeFromJson(const QString& wire)
{
    if (wire == QLatin1String("completed"))
        return BrowserTaskOutcome::completed;
    if (wire == QLatin1String("goal_not_achieved"))
        return BrowserTaskOutcome::goalNotAchieved;
    if (wire == QLatin1String("needs_user"))
        return BrowserTaskOutcome::needsUser;
    if (wire == QLatin1String("error"))
        return BrowserTaskOutcome::error;
    if (wire == QLatin1String("stopped"))
        return BrowserTaskOutcome::stopped;
    return std::nullopt;
}

QString browserTaskOutcomeWord(BrowserTaskOutcome outcome)
{
    switch (outcome) {
    case BrowserTaskOutcome::completed: return QStringLiteral("Done");
    case BrowserTaskOutcome::goalNotAchieved: return QStringLiteral("Not achieved");
    case BrowserTaskOutcome::needsUser: return QStringLiteral("Needs you");
    case BrowserTaskOutcome::error: return QStringLiteral("Failed");
    case BrowserTaskOutcome::stopped: return QStringLiteral("Stopped");
    }
    return QStringLiteral("Failed");
}

BrowserTaskTone browserTaskOutcomeTone(BrowserTaskOutcome outcome)
{
    switch (outcome) {
    case BrowserTaskOutcome::completed: return BrowserTaskTone::success;
    case BrowserTaskOutcome::needsUser: return BrowserTaskTone::warning;
    case BrowserTaskOutcome::stopped: return BrowserTaskTone::muted;
    case BrowserTaskOutcome::goalNotAchieved:
    case BrowserTaskOutcome::error: return BrowserTaskTone::danger;
    }
    return BrowserTaskTone::danger;
}

BrowserTaskFacts BrowserTaskFacts::fromJson(const Json& task)
{
    BrowserTaskFacts f;
    f.outcome = browserTaskOutcomeFromJson(JsonRead::text(task, "outcome").value_or(QString()))
                    .value_or(BrowserTaskOutcome::error);
    f.goal = JsonRead::text(task, "goal").value_or(QString());
    for (const char* key : {"summary", "completion_evidence", "blocker"}) {
        const QString text = JsonRead::text(task, key).value_or(QString());
        if (!text.isEmpty())
            f.paragraphs.append(text);
    }
    f.resumable = JsonRead::boolean(task, "resumable") == true;
    if (const Json* steps = JsonRead::field(task, "steps"); steps && steps->is_array())
        f.stepCount = int(steps->size());
    f.screenshots = browserTaskTextList(task, "step_screenshots");
    f.recordings = browserTaskTextList(task, "recording_urls");
    if (const std::optional<QString> id = JsonRead::text(task, "knowledge_document_id"); id && !id->isEmpty())
        f.knowledgeDocumentId = id;
    if (const Json* cost = JsonRead::field(task, "total_cost_usd")) {
        if (cost->is_string() && !cost->get<std::string>().empty())
            f.cost = QString::fromStdString(cost->get<std::string>());
        else if (cost->is_number_integer())
            f.cost = QString::number(cost->get<qint64>());
        else if (cost->is_number() && std::isfinite(cost->get<double>()))
            f.cost = QString::number(cost->get<double>(), 'g', 12);
    }
    return f;
}

std::optional<QString> browserTaskStepText(int count)
{
    if (count <= 0)
        return std::nullopt;
    return QString::number(count) + (count == 1 ? QStringLiteral(" step") : QStringLiteral(" steps"));
}

} // namespace tolvik
