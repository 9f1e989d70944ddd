#include "core/tasks/entity_autosave.h"

#include "utils/async/spawn.h"
#include "utils/logging/logging.h"

#include <utility>

namespace tolvik {

EntityAutosaveController::EntityAutosaveController(Commit commit, Scheduler& scheduler, QObject* parent)
    : QObject(parent), _commit(std::move(commit)), _scheduler(scheduler)
{
}

EntityAutosaveController::~EntityAutosaveController()
{
    _alive.invalidate();
    // Cut off, the timers are gone already and the scheduler may be too.
    if (_cut)
        return;
    _debounce.cancel();
    _savedHold.cancel();
}

void EntityAutosaveController::cutOff()
{
    if (_cut)
        return;
    _debounce.cancel();
    _savedHold.cancel();
    _pending.reset();
    _cut = true;
    _closed = true;
}

void EntityAutosaveController::update(const QString& id, std::optional<QString> content,
                                      std::optional<QString> title, bool ready)
{
    // The previous entity's pending change goes out under its own id.
    if (!_latest || _latest->id != id)
        spawn(flush(), "autosave flush on switch");
    AutosaveDraft draft{id, std::move(content), std::move(title)};
    _latest = draft;
    if (!ready)
        return;
    if (!_saved || _saved->id != id) {
        _saved = std::move(draft);
        return;
    }
    if (draft.content == _saved->content && draft.title == _saved->title) {
        // Typed back to the stored text: nothing to send.
        _debounce.cancel();
        _pending.reset();
        return;
    }
    if (_cut || _disposing)
        return;
    _pending = std::move(draft);
    _debounce.cancel();
    const AliveGuard alive = _alive.guard();
    _debounce = _scheduler.singleShot(kDebounceMs, [this, alive] {
        if (!alive)
            return;
        _debounce = {};
        spawn(flush(), "autosave debounce");
    });
}

QCoro::Task<void> EntityAutosaveController::flush()
{
    _debounce.cancel();
    std::optional<AutosaveDraft> pending = std::exchange(_pending, std::nullopt);
    if (!pending)
        co_return;
    co_await send(std::move(*pending));
}

QCoro::Task<void> EntityAutosaveController::saveNow()
{
    _debounce.cancel();
    _pending.reset();
    if (!_latest)
        co_return;
    co_await send(*_latest);
}

void EntityAutosaveController::markSaved(AutosaveDraft draft)
{
    _saved = std::move(draft);
    _failed.reset();
}

QCoro::Task<void> EntityAutosaveController::retry()
{
    if (!_failed)
        co_return;
    co_await send(*_failed);
}

void EntityAutosaveController::reset(AutosaveDraft draft)
{
    _debounce.cancel();
    _pending.reset();
    ++_generation;
    _saved = draft;
    _latest = std::move(draft);
    _failed.reset();
    publish(SaveState::idle());
}

QCoro::Task<void> EntityAutosaveController::dispose()
{
    const AliveGuard alive = _alive.guard();
    // The owner may be gone, and the scheduler may go before the last answer lands.
    _disposing = true;
    co_await flush();
    if (!alive)
        co_return;
    _savedHold.cancel();
    _closed = true;
}

QCoro::Task<void> EntityAutosaveController::send(AutosaveDraft draft)
{
    if (_cut)
        co_return;
    const std::optional<QString> savedContent = _saved ? _saved->content : std::nullopt;
    const std::optional<QString> savedTitle = _saved ? _saved->title : std::nullopt;
    AutosaveChanges changes;
    changes.contentChanged = draft.content != savedContent;
    // An emptied title is never sent.
    changes.titleChanged = draft.title && !draft.title->isEmpty() && draft.title != savedTitle;
    if (!changes.contentChanged && !changes.titleChanged)
        co_return;
    const qint64 generation = _generation;
    const AliveGuard alive = _alive.guard();
    const Commit commit = _commit;
    publish(SaveState::saving());
    AutosaveResult result;
    try {
        QCoro::Task<AutosaveResult> committing = commit(draft, changes);
        result = co_await std::move(committing);
    } catch (...) {
        logCaughtFailure(logCategory("tasks.autosave"), "committing an autosave", QtInfoMsg);
        result = AutosaveResult::failure();
    }
    if (!alive || _cut || generation != _generation)
        co_return;
    if (result.ok) {
        _failed.reset();
        // When the owner moved to another entity meanwhile, that entity's baseline stays.
        if (_saved && _saved->id == draft.id)
            _saved = draft;
        publish(SaveState::saved());
        armSavedHold();
        co_return;
    }
    _failed = std::move(draft);
    publish(SaveState::error(result.message.value_or(AutosaveResult::kFailedToSave)));
}

void EntityAutosaveController::armSavedHold()
{
    if (_cut || _disposing)
        return;
    _savedHold.cancel();
    const AliveGuard alive = _alive.guard();
    _savedHold = _scheduler.singleShot(kSavedHoldMs, [this, alive] {
        if (!alive)
            return;
        _savedHold = {};
        if (_state.status == SaveStatus::saved)
            publish(SaveState::idle());
    });
}

void EntityAutosaveController::publish(SaveState state)
{
    _state = state;
    if (!_closed)
        Q_EMIT stateChanged(_state);
}

} // namespace tolvik
