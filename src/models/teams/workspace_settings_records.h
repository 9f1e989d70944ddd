#pragma once

#include "utils/json/json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

// One line of a workspace's AI spend breakdown.
struct AiSpendLine
{
    QString id;                 // "" when absent
    std::optional<QString> name;
    double spentInr = 0;

    static AiSpendLine fromJson(const Json& json);
    Json toJson() const;
    bool operator==(const AiSpendLine&) const = default;
};

// Who spent a workspace's month: its groups, its people (and what the
// unlisted rest spent) and its website assistants.
struct AiSpendBreakdown
{
    QList<AiSpendLine> teams;
    QList<AiSpendLine> people;
    double otherPeopleInr = 0;
    QList<AiSpendLine> embeds;

    static AiSpendBreakdown fromJson(const Json& json);
    Json toJson() const;
    bool operator==(const AiSpendBreakdown&) const = default;
};

// A workspace's AI spending limit for the month, in rupees. Read strictly: a
// text where a number or a text belongs throws RecordFormatError; the two
// flags are true only for JSON true.
struct WorkspaceAiLimit
{
    QString workspaceId; // "workspace_id", else "id"
    QString month;       // "" when absent
    double spentInr = 0;
    std::optional<double> capInr;
    std::optional<double> ceilingInr;
    std::optional<double> limitInr;
    bool ceilingBinds = false;
    bool tripped = false;
    std::optional<AiSpendBreakdown> breakdown;
    std::optional<QString> name;

    static WorkspaceAiLimit fromJson(const Json& json);
    Json toJson() const;
    double spent() const { return spentInr; }
    // The preview of a new own limit (none removes it): the cap follows it,
    // else the ceiling. No comparison with the ceiling is made.
    WorkspaceAiLimit withLimit(std::optional<double> limit) const;
    // The record after a server admin sets a ceiling (none removes it): the
    // admins' own limit is held under it and the effective cap follows.
    WorkspaceAiLimit withCeiling(std::optional<double> ceiling) const;
    WorkspaceAiLimit named(std::optional<QString> newName) const;
    // This record with `previous`'s breakdown when it has none of its own.
    WorkspaceAiLimit withBreakdownOf(const std::optional<WorkspaceAiLimit>& previous) const;
    bool operator==(const WorkspaceAiLimit&) const = default;
};

// The words a workspace's meeting transcripts should spell right.
struct TranscriptWords
{
    QStringList words;
    QStringList automatic; // included by the backend without typing
    qint64 maxWords = 80;  // the server's own limit; nothing here holds adding to it

    // Trimmed, each run of white space one space.
    static QString normalize(const QString& word);
    // Two words are the same when their keys are.
    static QString keyOf(const QString& word) { return normalize(word).toLower(); }

    // Where a user's copy of a workspace's list is kept on this device; every key of the user
    // starts with cachePrefix.
    static QString cachePrefix(const QString& userId) { return QStringLiteral("transcript-words-v1:") + userId + u':'; }
    static QString cacheKey(const QString& userId, const QString& workspaceId) { return cachePrefix(userId) + workspaceId; }

    static TranscriptWords fromJson(const Json& json);
    Json toJson() const;
    TranscriptWords copyWith(QStringList newWords, std::optional<QStringList> newAutomatic = std::nullopt) const
    {
        return TranscriptWords{std::move(newWords), newAutomatic ? std::move(*newAutomatic) : automatic, maxWords};
    }
    bool operator==(const TranscriptWords&) const = default;
};

} // namespace tolvik
