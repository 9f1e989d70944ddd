#pragma once

#include "models/goals/goal_detail.h"
#include "models/goals/goal_list_query.h"
#include "providers/state/key_changes.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tolvik {

struct TaskChangedEvent;

// What a delivery of the goals holder changed. List fields name list keys, the others goal ids.
namespace GoalsChange {
inline constexpr ChangeFields list = 1u << 0;      // a list's items, cursor, flags or error
inline constexpr ChangeFields listOrder = 1u << 1; // which lists are held (noted under "")
inline constexpr ChangeFields counts = 1u << 2;    // group counts of a period key
inline constexpr ChangeFields detail = 1u << 3;    // a held detail
inline constexpr ChangeFields detailMarks = 1u << 4; // loading, missing, load error
inline constexpr ChangeFields rename = 1u << 5;    // a rename failure
inline constexpr ChangeFields titleFocus = 1u << 6; // the goal whose title takes the focus
} // namespace GoalsChange

// One held goals list: the goals of its query in the backend's order, local drafts first.
struct GoalList
{
    GoalListQuery query;
    QList<Goal> items;
    std::optional<QString> nextCursor;
    bool loading = false;     // a first-page read runs
    bool loadingMore = false; // a next-page read runs
    bool truncated = false;   // the backend cut the result short
    bool loaded = false;      // a first page (disk or backend) was applied
    // "Couldn't load goals: " and the reason, set by a failed backend read and cleared by the next
    // good one; the held items stay.
    std::optional<QString> error;
    // The last backend read got no answer (the backend is away), not a refusal.
    bool noAnswer = false;

    // Never loaded and the backend is away: whether it holds goals is not known yet.
    bool notLoadedOffline() const { return !loaded && noAnswer; }

    struct Changes
    {
        std::optional<QList<Goal>> items;
        std::optional<QString> nextCursor;
        bool clearNextCursor = false; // wins over nextCursor
        std::optional<bool> loading;
        std::optional<bool> loadingMore;
        std::optional<bool> truncated;
        std::optional<bool> loaded;
        std::optional<QString> error;
        bool clearError = false; // wins over error
        std::optional<bool> noAnswer;
    };

    GoalList copyWith(const Changes& changes) const;
    bool contains(const QString& goalId) const;
    bool operator==(const GoalList&) const = default;
};

// A rename that failed and may be retried.
struct GoalRenameFailure
{
    QString title;
    QString message;
    bool operator==(const GoalRenameFailure&) const = default;
};

struct GoalsState
{
    QHash<QString, GoalList> lists;                      // by list key
    QStringList listOrder;                               // most recently loaded first, at most 12
    QHash<QString, QHash<QString, qint64>> groupCounts;  // period key → group id → count
    QHash<QString, GoalDetail> details;                  // by goal id; never evicted
    QStringList detailOrder;                             // the held details' ids, first held first
    QSet<QString> detailLoading;
    QSet<QString> detailMissing;                         // answered gone (403, 404, 410)
    // "Couldn't load the goal: " and the reason, for a read that failed otherwise; cleared by the
    // next good read.
    QHash<QString, QString> detailErrors;
    QHash<QString, GoalRenameFailure> renameFailures;
    std::optional<QString> pendingTitleFocusId;

    static constexpr int kMaxLists = 12;

    const GoalList* list(const GoalListQuery& query) const;
    const GoalList* listByKey(const QString& key) const;
    const GoalDetail* detail(const QString& goalId) const;
    // None when no counts are held for the query's period; else the group's count, 0 when absent.
    std::optional<qint64> groupCount(const GoalListQuery& query, const QString& groupId) const;
    // The detail's goal, else the first copy in the lists (in order), else the first in the
    // details' planning sections; children are not searched.
    std::optional<Goal> heldGoal(const QString& goalId) const;
    // Local placeholders of goals being created ("draft-…"); no backend id looks like one.
    static bool isDraftPlaceholder(const QString& goalId);

    bool operator==(const GoalsState&) const = default;
};

// The state with `change` applied to every held copy of the goal (list rows, details and their planning
// sections; children are not goals); notes each list key and detail id it touched.
GoalsState mapGoalInState(const GoalsState& state, const QString& goalId,
                          const std::function<Goal(const Goal&)>& change, KeyChanges& changes);

// What a batch of task changes makes stale, in the order found.
struct GoalEventPlan
{
    QStringList goalIds;  // held details to read again
    QStringList listKeys; // held lists to read again
    bool isEmpty() const { return goalIds.isEmpty() && listKeys.isEmpty(); }
    bool operator==(const GoalEventPlan&) const = default;
};

// The details and lists a batch makes stale. The user's own change already shown at its version
// (or a later one) is an echo and left out; a deletion never is.
GoalEventPlan planGoalEvents(const QList<TaskChangedEvent>& events, const GoalsState& state,
                             const std::optional<QString>& userId);

} // namespace tolvik
