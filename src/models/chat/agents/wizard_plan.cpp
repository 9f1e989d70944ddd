#include "models/chat/agents/wizard_plan.h"

#include <QRegularExpression>

#include <algorithm>
#include <exception>

namespace tolvik {

QList<WizardTextLink> wizardTextLinks(const QString& text)
{
    static const QRegularExpression documentLink(QStringLiteral(R"(\[([^\]]+)\]\(document:([^\)]+)\))"));
    static const QRegularExpression taskLink(QStringLiteral(R"(\[([^\]]+)\]\(task:([^\)]+)\))"));
    static const QRegularExpression webLink(QStringLiteral(R"((https?:\/\/[^\s]+))"),
                                            QRegularExpression::CaseInsensitiveOption);
    QList<WizardTextLink> found;
    const auto collect = [&](const QRegularExpression& re, WizardTextLink::Kind kind) {
        for (auto it = re.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            WizardTextLink link{kind, m.capturedStart(0), m.capturedEnd(0), m.captured(1),
                                kind == WizardTextLink::Kind::web ? m.captured(1) : m.captured(2)};
            found.append(link);
        }
    };
    collect(documentLink, WizardTextLink::Kind::document);
    collect(taskLink, WizardTextLink::Kind::task);
    collect(webLink, WizardTextLink::Kind::web);
    std::stable_sort(found.begin(), found.end(),
                     [](const WizardTextLink& a, const WizardTextLink& b) { return a.start < b.start; });
    QList<WizardTextLink> kept;
    qsizetype lastEnd = 0;
    for (const WizardTextLink& link : found) {
        if (link.start < lastEnd)
            continue;
        kept.append(link);
        lastEnd = link.end;
    }
    return kept;
}

std::optional<Instant> calculateDueDate(const QString& duration, Instant now)
{
    static const QRegularExpression days(QStringLiteral(R"((\d+)\s*days?)"));
    static const QRegularExpression weeks(QStringLiteral(R"((\d+)\s*weeks?)"));
    static const QRegularExpression months(QStringLiteral(R"((\d+)\s*months?)"));
    constexpr qint64 hourMicros = 3600LL * 1000 * 1000;
    const QString lower = duration.toLower();
    const std::pair<const QRegularExpression*, qint64> rules[] = {{&days, 24}, {&weeks, 7 * 24}, {&months, 30 * 24}};
    for (const auto& [re, hours] : rules) {
        const QRegularExpressionMatch m = re->match(lower);
        if (!m.hasMatch())
            continue;
        bool ok = false;
        const qint64 n = m.captured(1).toLongLong(&ok);
        // Beyond a million hours the sum would leave the clock's range.
        if (!ok || n > 1'000'000 / hours)
            return std::nullopt;
        return now.plusMicros(n * hours * hourMicros);
    }
    return std::nullopt;
}

TaskPriority mapPriority(const QString& priority)
{
    const QString lower = priority.toLower();
    if (lower == QLatin1String("high"))
        return TaskPriority::high;
    if (lower == QLatin1String("low"))
        return TaskPriority::low;
    return TaskPriority::medium;
}

QCoro::Task<PlanCreationOutcome> createPlanTasks(PlanProposal plan, QString creatorId, Instant now,
                                                 PlanTaskCreator createTask)
{
    PlanCreationOutcome outcome;
    for (const PlanStep& step : plan.steps) {
        NewTaskRequest request;
        request.creatorId = creatorId;
        request.description = QStringLiteral("Part of ") + plan.title + QStringLiteral(" plan");
        request.title = step.title();
        request.priority = mapPriority(step.priority());
        request.dueDate = calculateDueDate(step.duration(), now);
        std::optional<QString> failure;
        try {
            if (!createTask)
                throw std::runtime_error("Tasks are not available");
            co_await createTask(std::move(request));
        } catch (const std::exception& e) {
            failure = QString::fromStdString(e.what());
        }
        if (failure) {
            outcome.message = QStringLiteral("Failed to create plan: ") + *failure;
            co_return outcome;
        }
        ++outcome.created;
    }
    outcome.succeeded = true;
    outcome.message = QStringLiteral("Plan \"") + plan.title + QStringLiteral("\" created with ")
                      + QString::number(plan.steps.size()) + QStringLiteral(" tasks!");
    co_return outcome;
}

} // namespace tolvik
