#include "models/documents/qa_evidence_screenshot.h"

#include "utils/json/json.h"
#include "utils/json/json_read.h"

namespace tolvik {

namespace {

std::optional<QString> qaEvidenceText(const Json& value, std::string_view key)
{
    std::optional<QString> text = JsonRead::text(value, key);
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

std::optional<QaEvidenceScreenshot> QaEvidenceScreenshot::tryParse(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    std::optional<QString> url = qaEvidenceText(value, "url");
    if (!url)
        return std::nullopt;
    QaEvidenceScreenshot shot;
    shot.url = *url;
    shot.testName = qaEvidenceText(value, "test_name");
    shot.stepDescription = qaEvidenceText(value, "step_description");
    shot.observedOutcome = qaEvidenceText(value, "observed_outcome");
    return shot;
}

std::optional<QString> QaEvidenceScreenshot::outcome() const
{
    if (!observedOutcome)
        return std::nullopt;
    const qsizetype colon = observedOutcome->indexOf(QLatin1Char(':'));
    return colon < 0 ? *observedOutcome : observedOutcome->left(colon);
}

QString QaEvidenceScreenshot::stepCaption() const
{
    if (outcome() == QStringLiteral("passed"))
        return stepDescription.value_or(testName.value_or(QStringLiteral("Browser step")));
    return caption();
}

QString QaEvidenceScreenshot::caption() const
{
    QString text = stepDescription.value_or(testName.value_or(QStringLiteral("Browser step")));
    if (observedOutcome)
        text += QStringLiteral(" \u00b7 ") + *observedOutcome;
    return text;
}

std::optional<QString> QaEvidenceGroup::outcome() const
{
    for (const QaEvidenceScreenshot& shot : screenshots) {
        const std::optional<QString> verdict = shot.outcome();
        if (verdict && *verdict != QLatin1String("passed"))
            return verdict;
    }
    return screenshots.isEmpty() ? std::nullopt : screenshots.first().outcome();
}

QList<QaEvidenceGroup> groupQaEvidenceByTest(const QList<QaEvidenceScreenshot>& screenshots)
{
    QList<QaEvidenceGroup> groups;
    for (int i = 0; i < screenshots.size(); ++i) {
        const QaEvidenceScreenshot& shot = screenshots.at(i);
        if (groups.isEmpty() || groups.last().testName != shot.testName)
            groups.append({shot.testName, i, {}});
        groups.last().screenshots.append(shot);
    }
    return groups;
}

} // namespace tolvik
