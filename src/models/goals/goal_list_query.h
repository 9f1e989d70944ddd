#pragma once

#include "models/goals/goal_enums.h"
#include "utils/json/json_fwd.h"
#include "utils/time/instant.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace tolvik {

// A day that is not a real YYYY-MM-DD calendar date.
class GoalDateFormatError : public std::runtime_error
{
public:
    explicit GoalDateFormatError(QString source);
    const QString& source() const { return _source; }

private:
    QString _source;
};

// A week, month or quarter; `end` is its last day, included.
struct GoalPeriod
{
    GoalHorizon horizon = GoalHorizon::quarter;
    QString start;
    QString end;
    QString label;
    bool operator==(const GoalPeriod&) const = default;
};

// The period holding `day`, moved by `offset` whole periods (Monday weeks). Throws
// GoalDateFormatError ("Not a calendar date") for anything but a real YYYY-MM-DD day.
GoalPeriod goalPeriod(const QString& day, GoalHorizon horizon, int offset = 0);

// The local calendar day of `now` as YYYY-MM-DD.
QString todayDate(Instant now);

// The identity of one goals list.
struct GoalListQuery
{
    QString teamId;
    QList<GoalRole> roles; // empty: every role
    std::optional<GoalHorizon> horizon;
    std::optional<QString> periodStart;
    std::optional<QString> periodEnd;
    std::optional<QString> groupId;
    std::optional<QString> stage;
    bool reviewableByMe = false;
    bool proposedByMe = false;
    QStringList parentIds;

    static GoalListQuery period(const QString& teamId, const GoalPeriod& period,
                                const std::optional<QString>& groupId = std::nullopt);
    static GoalListQuery proposals(const QString& teamId, bool mine);
    // None for no ids; otherwise strategies under the first 200 ids.
    static std::optional<GoalListQuery> strategiesUnder(const QString& teamId, const QStringList& goalIds);

    // Compact JSON of the identity in a fixed key order, roles and parents sorted.
    QString key() const;
    // The key without the group.
    QString periodKey() const;
    // The request's parameters in order; lists stay lists (one parameter a value).
    Json toQueryParameters(const std::optional<QString>& cursor = std::nullopt,
                           const std::optional<QString>& timeZone = std::nullopt) const;

    bool operator==(const GoalListQuery& other) const { return key() == other.key(); }
};

// The horizon and group a user last chose.
struct GoalsFilters
{
    std::optional<GoalHorizon> horizon;
    std::optional<QString> group; // non-empty when set

    Json toJson() const;
    // None unless an object; unknown horizons and empty groups read as unset.
    static std::optional<GoalsFilters> tryParse(const Json& value);
    bool operator==(const GoalsFilters&) const = default;
};

} // namespace tolvik
