#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class StateContainer;
class Task;

// The link picker's built-in task search: at most `limit` tasks matching the
// text, or none when the search failed (the picker then offers a retry).
using TaskLinkTaskSearch = std::function<QCoro::Task<std::optional<QList<Task>>>(QString query, int limit)>;

// The built-in task search of the window's account, read at each call; signed
// out, every search fails.
TaskLinkTaskSearch taskLinkTaskSearchOf(StateContainer& window);

} // namespace tolvik
