#pragma once

#include "utils/json/json_fwd.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

// One screenshot an agent saved while testing a web application in a browser.
struct QaEvidenceScreenshot
{
    QString url;
    std::optional<QString> testName;
    std::optional<QString> stepDescription;
    // "passed", or a verdict word, a colon and details.
    std::optional<QString> observedOutcome;

    // Texts count only when not blank (kept as received); none without a usable "url".
    static std::optional<QaEvidenceScreenshot> tryParse(const Json& value);

    // The observed outcome up to its first colon.
    std::optional<QString> outcome() const;
    // The step (else the test, else "Browser step"), then " · " and the whole
    // observed outcome when there is one.
    QString caption() const;
    // As caption, without the outcome when it is "passed".
    QString stepCaption() const;

    bool operator==(const QaEvidenceScreenshot&) const = default;
};

// A run of consecutive screenshots of the same test (a missing name equals
// only a missing name).
struct QaEvidenceGroup
{
    std::optional<QString> testName;
    // The position of its first screenshot in the whole list.
    int start = 0;
    QList<QaEvidenceScreenshot> screenshots;

    // The first outcome that is not "passed", else the first screenshot's.
    std::optional<QString> outcome() const;
    bool operator==(const QaEvidenceGroup&) const = default;
};

QList<QaEvidenceGroup> groupQaEvidenceByTest(const QList<QaEvidenceScreenshot>& screenshots);

} // namespace tolvik
