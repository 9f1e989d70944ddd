#pragma once

#include "models/goals/goal.h"
#include "models/goals/goal_format.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

namespace tolvik {

class StateContainer;

// The person names a goal's readings mention, for the rows of one screen: it keeps each named
// person's identity followed while it lives and tells `changed` when the signed-in user or a
// cached user changed, so the screen binds its rows again.
class GoalPersonNames : public QObject
{
    Q_OBJECT

public:
    GoalPersonNames(StateContainer& state, QObject* parent = nullptr);

    // Answers nothing for every id when the goal's readings name nobody (and follows nobody).
    GoalNameLookup resolverFor(const Goal& goal);
    const QSet<QString>& followed() const { return _followed; }

Q_SIGNALS:
    void changed();

private:
    QPointer<StateContainer> _state;
    QSet<QString> _followed;
    bool _queued = false;
};

} // namespace tolvik
