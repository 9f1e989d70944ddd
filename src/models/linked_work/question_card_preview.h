#pragma once

#include "utils/json/json_fwd.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace tolvik {

// The question card an agent asks through an approval: the entry of a
// message's "approval_previews" whose "type" is "question". What the decision
// items and the card need of it; the answer fields come with the card itself.

// Wire form: the name. Anything else reads as `choice`.
enum class QuestionKind { choice, text, number, date, datetime, scale };
QuestionKind questionKindFrom(const Json& value);

// Exactly YYYY-MM-DD and a real calendar day; none otherwise.
std::optional<QDate> parseIsoDate(const QString& text);

struct QuestionCardOption
{
    QString label; // trimmed, never empty, unique within its question
    std::optional<QString> description;

    bool operator==(const QuestionCardOption&) const = default;
};

struct QuestionCardQuestion
{
    std::optional<QString> header;
    QString question; // trimmed, never empty
    QuestionKind kind = QuestionKind::choice;
    bool optional = false;
    bool multiSelect = false;            // choices only
    QList<QuestionCardOption> options;   // 1 to 6 for a choice, else empty
    std::optional<QString> unit;         // numbers only
    bool integer = false;                // numbers only
    bool multiline = false;              // texts only
    std::optional<QString> placeholder;  // texts and numbers
    // Numbers: finite bounds. Scales: whole bounds 1 to 10 apart, else 1 and 5.
    std::optional<double> min;
    std::optional<double> max;
    // Dates only: bounds that are real YYYY-MM-DD days.
    std::optional<QString> minDay;
    std::optional<QString> maxDay;
    std::optional<QString> minLabel; // scales only
    std::optional<QString> maxLabel;

    bool operator==(const QuestionCardQuestion&) const = default;
};

struct QuestionCardPreview
{
    QList<QuestionCardQuestion> questions; // 1 to 4

    // None unless an object of "type" "question" whose questions all read; a
    // card without "questions" is the older one-question form (options "Yes"
    // and "No" when it lists none).
    static std::optional<QuestionCardPreview> tryParse(const Json& value);

    bool operator==(const QuestionCardPreview&) const = default;
};

// The question cards of a message's metadata, by approval id in the order of
// "approval_previews"; a card that does not read is present as none.
using QuestionCardPreviews = QList<std::pair<QString, std::optional<QuestionCardPreview>>>;
QuestionCardPreviews questionCardPreviews(const Json* metadata);

} // namespace tolvik
