#pragma once

#include "utils/json/json_fwd.h"
#include "utils/time/instant.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

// The records of the assistant monitor's replies. Read strictly: a value of
// the wrong JSON type anywhere, also under keys that are checked and not
// kept, throws RecordFormatError so the whole reply fails.

// "1.2s" from 1234 ms: one decimal from a second on, two below.
QString formatSeconds(qint64 milliseconds);

// One run of the assistant.
struct WendoRun
{
    QString id;
    QString kind = QStringLiteral("background");
    QString status = QStringLiteral("completed");
    std::optional<QString> model;
    std::optional<QString> feature;
    std::optional<QString> failureKind;
    std::optional<qint64> latencyMs;
    std::optional<qint64> inputTokens;
    std::optional<qint64> outputTokens;
    std::optional<QString> prompt;
    std::optional<QString> resultText;
    std::optional<QString> errorMessage;
    std::optional<Instant> createdAt; // none also for an unreadable time

    static WendoRun fromJson(const Json& json);
    std::optional<QString> latencySeconds() const;
    bool operator==(const WendoRun& other) const;
};

// A latency distribution in milliseconds.
struct Percentiles
{
    std::optional<qint64> p50;
    std::optional<qint64> p95;
    std::optional<qint64> p99;
    qint64 count = 0;

    // From an object, or all absent from nothing.
    static Percentiles fromJson(const Json* json);
    bool operator==(const Percentiles&) const = default;
};

// The totals of the chosen window.
struct WendoSummary
{
    qint64 total = 0;
    qint64 completed = 0;
    qint64 failed = 0;
    qint64 running = 0;
    double successRate = 0;
    double failureRate = 0;
    Percentiles latencyMs;
    double costUsd = 0;
    bool truncated = false; // computed over the most recent runs only

    static WendoSummary fromJson(const Json& json);
    bool operator==(const WendoSummary& other) const;
};

// One model's figures over the window.
struct ByModelRow
{
    QString model = QStringLiteral("unknown");
    qint64 runs = 0;
    double successRate = 0;
    double failureRate = 0;
    Percentiles latencyMs;
    double avgTokens = 0;
    double costUsd = 0;

    static ByModelRow fromJson(const Json& json);
    bool operator==(const ByModelRow& other) const;
};

// One user's AI spend this month.
struct UserUsageRow
{
    QString userId;
    std::optional<QString> userName;
    double spentInr = 0;
    double capInr = 0;
    std::optional<double> override;
    bool overCap = false;

    static UserUsageRow fromJson(const Json& json);
    // "user_name" when not empty, else the id's first 8 characters.
    QString displayName() const;
    bool operator==(const UserUsageRow&) const = default;
};

// The user usage reply: the default per-user cap and the users.
struct UserUsage
{
    double capDefault = 0;
    QList<UserUsageRow> users;

    static UserUsage fromJson(const Json& json);
    bool operator==(const UserUsage&) const = default;
};

// The server-wide monthly AI spending limit.
struct GlobalLimit
{
    QString month;
    double spent = 0;
    double cap = 0;
    double baseCap = 0;
    std::optional<double> override;
    bool enabled = false;
    bool tripped = false;

    static GlobalLimit fromJson(const Json& json);
    bool operator==(const GlobalLimit&) const = default;
};

// The list under `key` of a reply object (absent: empty), every item an object.
QList<WendoRun> wendoRunsFromReply(const Json& reply);
QList<ByModelRow> byModelRowsFromReply(const Json& reply);

} // namespace tolvik
