#pragma once

#include "utils/json/json.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

enum class BrowserTaskOutcome { completed, goalNotAchieved, needsUser, error, stopped };
enum class BrowserTaskTone { success, danger, warning, muted };

// The member of a wire value; none for anything else.
std::optional<BrowserTaskOutcome> browserTaskOutcomeFromJson(const QString& wire);
// "Done", "Not achieved", "Needs you", "Failed", "Stopped".
QString browserTaskOutcomeWord(BrowserTaskOutcome outcome);
BrowserTaskTone browserTaskOutcomeTone(BrowserTaskOutcome outcome);

// What the card of a browser run reads from its map; every key is optional.
struct BrowserTaskFacts
{
    BrowserTaskOutcome outcome = BrowserTaskOutcome::error; // missing or unknown reads as error
    QString goal;
    QStringList paragraphs; // summary, completion evidence, blocker: the non-empty ones
    bool resumable = false;
    int stepCount = 0;
    QStringList screenshots;
    QStringList recordings;
    std::optional<QString> knowledgeDocumentId;
    std::optional<QString> cost; // the cost's text form

    static BrowserTaskFacts fromJson(const Json& task);
};

// "3 steps", "1 step"; none for no steps.
std::optional<QString> browserTaskStepText(int count);

} // namespace tolvik
