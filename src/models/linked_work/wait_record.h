#pragma once

#include "utils/json/json_fwd.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace tolvik {

// What an agent that waited on questions wrote down: its waiting text and,
// per approval id, the questions already answered with their answers.
struct WaitAnswer
{
    QString question;
    QString answer;

    bool operator==(const WaitAnswer&) const = default;
};

using WaitAnswers = QList<std::pair<QString, QList<WaitAnswer>>>;

struct WaitRecord
{
    QString text;
    WaitAnswers answers; // in stored order

    // The "wait_record" of an AI context with a non-empty "text"; none otherwise.
    static std::optional<WaitRecord> of(const Json* aiContext);
    QList<WaitAnswer> answersFor(const QString& approvalId) const;

    bool operator==(const WaitRecord&) const = default;
};

} // namespace tolvik
