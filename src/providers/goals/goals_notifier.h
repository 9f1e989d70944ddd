#pragma once

#include "models/goals/goal.h"
#include "providers/session/session_services.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <QList>
#include <QString>

#include <functional>

namespace tolvik {

class GoalsService;

// The goals the window shows: its goal lists and the goal details it holds.
struct GoalsState
{
    QList<QList<Goal>> lists;
    QList<Goal> details;

    bool operator==(const GoalsState&) const = default;
};

// The least form of the goals store: it holds what it is given and changes one goal wherever it
// shows it; loading belongs to the full store.
class GoalsNotifier final : public StateNotifier<GoalsState>
{
public:
    GoalsNotifier() : StateNotifier(GoalsState{}) {}

    void setLists(QList<QList<Goal>> lists);
    // Puts the detail, replacing the one of the same goal.
    void putDetail(const Goal& goal);
    // Applies `change` to the goal with that id in every list and detail; nothing when none shows it.
    void mapGoal(const QString& goalId, const std::function<Goal(const Goal&)>& change);
};

extern const Provider<GoalsNotifier> goalsProvider;

// The window's account's goals client (one that sends as nobody while signed out).
extern const Provider<AccountServiceNotifier<GoalsService>> goalsServiceProvider;

} // namespace tolvik
