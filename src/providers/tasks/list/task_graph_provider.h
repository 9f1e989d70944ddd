#pragma once

#include "core/tasks/task_graph.h"
#include "providers/state/computed.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

struct Team;

// The workspace project's title: the active team's project name, else its name; "Project"
// when no team is active or the user's teams do not hold it.
QString graphProjectLabel(const QList<Team>& teams, const std::optional<QString>& activeTeamId);

extern const Computed<QString> graphProjectLabelProvider;
// The graph of the filtered tasks, rebuilt whenever they or the label change.
extern const Computed<TaskGraph> taskGraphProvider;
// The project or feature the graph centres on; kept for the window, across views. An id the
// current graph does not hold is ignored by its readers, not cleared.
extern const Provider<ValueNotifier<std::optional<QString>>> graphFocusEntityIdProvider;

} // namespace tolvik
