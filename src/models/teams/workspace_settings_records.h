#pragma once

#include "utils/json/json.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

// A workspace's AI spending limit for the month, in rupees. The object is kept
// whole for the settings page; the numbers the client decides on are read.
struct WorkspaceAiLimit
{
    QString workspaceId; // "workspace_id", else "id"
    QString month;       // "" when absent
    std::optional<double> spentInr;
    std::optional<double> capInr;
    std::optional<double> ceilingInr;
    std::optional<double> limitInr;
    bool ceilingBinds = false;
    bool tripped = false;
    std::optional<QString> name;
    Json raw = Json::object();

    static WorkspaceAiLimit fromJson(const Json& json);
    Json toJson() const;
    double spent() const { return spentInr.value_or(0); }
    // The record after a server admin sets a ceiling (none removes it): the
    // admins' own limit is held under it and the effective cap follows.
    WorkspaceAiLimit withCeiling(std::optional<double> ceiling) const;
    WorkspaceAiLimit named(std::optional<QString> newName) const;
    bool operator==(const WorkspaceAiLimit& other) const { return raw == other.raw; }
};

// The words a workspace's meeting transcripts should spell right.
struct TranscriptWords
{
    QStringList words;
    QStringList automatic;
    qint64 maxWords = 80;

    static TranscriptWords fromJson(const Json& json);
    bool operator==(const TranscriptWords&) const = default;
};

} // namespace tolvik
