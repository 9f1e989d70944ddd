#pragma once

#include "utils/json/json_fwd.h"
#include "utils/time/instant.h"

#include <QString>

#include <optional>
#include <vector>

namespace tolvik {

// A workspace's week of tracked time in minutes and money, and one task's
// earnings. Readers throw RecordFormatError.

struct WeekDay
{
    Instant date; // local midnight
    qint64 minutes = 0;
    qint64 unsortedMinutes = 0;

    static WeekDay fromJson(const Json& json);
    Json toJson() const;
    bool operator==(const WeekDay&) const = default;
};

struct WeekTask
{
    QString taskId;
    QString title;
    qint64 minutes = 0;

    static WeekTask fromJson(const Json& json);
    Json toJson() const;
    bool operator==(const WeekTask&) const = default;
};

struct WeekProject
{
    std::optional<QString> projectId; // none for time on no project
    QString title = QStringLiteral("No project");
    qint64 minutes = 0;

    static WeekProject fromJson(const Json& json);
    Json toJson() const;
    bool operator==(const WeekProject&) const = default;
};

struct WeekKind
{
    QString kind = QStringLiteral("building");
    qint64 minutes = 0;

    static WeekKind fromJson(const Json& json);
    Json toJson() const;
    QString label() const;
    bool operator==(const WeekKind&) const = default;
};

struct WeekPerson
{
    QString userId;
    QString name;
    qint64 minutes = 0;
    bool running = false;
    std::vector<WeekDay> days;
    std::vector<WeekTask> tasks;
    std::optional<double> hourlyRate; // none when no rate is set
    std::optional<double> valueCredits;
    std::optional<double> paidCredits;
    std::vector<WeekProject> projects;
    std::vector<WeekKind> kinds;
    qint64 unsortedMinutes = 0;
    bool moneyVisible = true;

    static WeekPerson fromJson(const Json& json);
    Json toJson() const;
    bool operator==(const WeekPerson&) const = default;
};

struct WeekReport
{
    QString teamId;
    Instant weekStart;
    QString tz = QStringLiteral("UTC");
    bool canSeeAll = false;
    std::vector<WeekPerson> people;
    qint64 minutes = 0;
    std::optional<double> valueCredits;
    std::optional<double> paidCredits;
    std::optional<qint64> unratedMinutes;
    std::vector<WeekProject> byProject;
    std::vector<WeekKind> byKind;
    QString summary;
    qint64 unsortedMinutes = 0;

    static WeekReport fromJson(const Json& json);
    Json toJson() const;
    bool operator==(const WeekReport&) const = default;
};

struct EarningsLine
{
    QString userId;
    qint64 minutes = 0;
    std::optional<double> baseCredits;
    std::optional<double> hourlyRate;

    static EarningsLine fromJson(const Json& json);
    bool operator==(const EarningsLine&) const = default;
};

struct TaskEarnings
{
    qint64 minutes = 0;
    double multiplier = 1.0;
    bool capped = false;
    std::vector<EarningsLine> lines;
    std::optional<double> credits;
    std::optional<double> settledCredits;
    bool canSeeAll = false;

    static TaskEarnings fromJson(const Json& json);
    bool operator==(const TaskEarnings&) const = default;
};

} // namespace tolvik
