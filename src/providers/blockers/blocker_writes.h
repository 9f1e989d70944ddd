#pragma once

#include "models/stages/blocker.h"
#include "models/tasks/records/task.h"
#include "models/work/work_ref.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class BlockersService;
class Clock;
class GoalsNotifier;
class StateContainer;
class TaskNotifier;

struct BlockerWritesDeps
{
    BlockersService* service = nullptr; // required
    TaskNotifier* tasks = nullptr;      // required
    GoalsNotifier* goals = nullptr;     // none: no goal is edited
    std::optional<QString> userId;      // the signed-in user; none: no "created_by"
    const Clock* clock = nullptr;       // required
    // Shows one line to the user; empty: the line is dropped.
    std::function<void(const QString&)> message;
};

// The one place a screen raises, clears or turns a blocker into a task: the task store and every
// loaded goal change at once, the server is asked, and the local copy settles or is put back.
// Every failure is caught inside and told in one message; callers only hear true/false or none.
class BlockerWrites
{
public:
    explicit BlockerWrites(BlockerWritesDeps deps);
    ~BlockerWrites();
    BlockerWrites(const BlockerWrites&) = delete;
    BlockerWrites& operator=(const BlockerWrites&) = delete;

    // `reason` as stored (the section trims it). True when the server accepted the blocker.
    [[nodiscard]] QCoro::Task<bool> add(Task task, QString reason, std::optional<WorkRef> waitsOn = std::nullopt);
    // True when the server cleared it.
    [[nodiscard]] QCoro::Task<bool> clear(Blocker blocker);
    // The id of the task made from the blocker; none on failure or when the server did not tell.
    [[nodiscard]] QCoro::Task<std::optional<QString>> makeTask(Blocker blocker);

    static bool isPendingBlocker(const Blocker& blocker) { return tolvik::isPendingBlocker(blocker); }

    // The failure text of a write: a BackendApiException's message, else "Couldn't reach the server.".
    static QString failureText(const std::exception_ptr& error);

private:
    void tell(const QString& text) const;

    BlockerWritesDeps _deps;
    QPointer<TaskNotifier> _tasks;
    QPointer<GoalsNotifier> _goals;
    AliveToken _alive;
};

// One BlockerWrites per state container, over the window's account.
class BlockerWritesNotifier final : public StateNotifier<std::shared_ptr<BlockerWrites>>
{
public:
    explicit BlockerWritesNotifier(std::shared_ptr<BlockerWrites> writes) : StateNotifier(std::move(writes)) {}
};

extern const Provider<BlockerWritesNotifier> blockerWritesProvider;

// The container's writes (read through blockerWritesProvider).
BlockerWrites& blockerWritesOf(StateContainer& state);

} // namespace tolvik
