#pragma once

#include "core/common/save_state.h"
#include "utils/async/alive_token.h"
#include "utils/time/clock.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

// One snapshot of an entity's editable text: its key ("draft:" + id while an
// entity draft is shown), the body and the title (absent for owners without one).
struct AutosaveDraft
{
    QString id;
    std::optional<QString> content;
    std::optional<QString> title;

    bool operator==(const AutosaveDraft&) const = default;
};

// What a save carries beside its draft.
struct AutosaveChanges
{
    bool contentChanged = false;
    bool titleChanged = false;

    bool operator==(const AutosaveChanges&) const = default;
};

// The outcome of one commit.
struct AutosaveResult
{
    static inline const QString kFailedToSave = QStringLiteral("Failed to save");

    bool ok = true;
    std::optional<QString> message;

    static AutosaveResult success() { return {}; }
    static AutosaveResult failure(QString message = kFailedToSave) { return {false, std::move(message)}; }
    bool operator==(const AutosaveResult&) const = default;
};

// Saves the body and title of one entity while the user types: each change is
// recorded with update(); after 2 s of quiet the latest text is compared with
// the text last known to be stored and, when something differs, handed to the
// owner's commit. Progress is told as SaveState values on stateChanged (any
// number of listeners; nothing after dispose()). It knows nothing of what it
// saves: tasks, documents and document drafts hand it their commit.
class EntityAutosaveController : public QObject
{
    Q_OBJECT

public:
    using Commit = std::function<QCoro::Task<AutosaveResult>(AutosaveDraft draft, AutosaveChanges changes)>;

    static constexpr qint64 kDebounceMs = 2000;
    static constexpr qint64 kSavedHoldMs = 2000;

    EntityAutosaveController(Commit commit, Scheduler& scheduler, QObject* parent = nullptr);
    ~EntityAutosaveController() override;

    // Records the current text of entity `id`. `ready` is false while the
    // owner has not loaded the entity's stored text: nothing is compared then.
    // The first ready text of an entity is its baseline and is never saved; a
    // new id sends the previous entity's pending change at once.
    void update(const QString& id, std::optional<QString> content, std::optional<QString> title, bool ready);
    // Sends the pending draft at once; completes when that save has finished.
    [[nodiscard]] QCoro::Task<void> flush();
    // Sends the latest draft at once (the keyboard save).
    [[nodiscard]] QCoro::Task<void> saveNow();
    // Declares `draft` stored without saving it.
    void markSaved(AutosaveDraft draft);
    // Sends the draft whose save failed last, if any.
    [[nodiscard]] QCoro::Task<void> retry();
    // Forgets everything in flight and takes `draft` as the stored text;
    // results of sends begun before count for nothing.
    void reset(AutosaveDraft draft);
    // Sends what is still pending, then stops publishing. From its start it arms no timer and
    // takes no new change: the owner that leaves it to finish alone no longer keeps the scheduler
    // alive for it.
    [[nodiscard]] QCoro::Task<void> dispose();
    // Stops at once, without a last save: nothing pending is sent, no save under way reports back
    // and no timer is armed again. For an owner whose account or clock is going away.
    void cutOff();

    const SaveState& state() const { return _state; }
    qint64 generation() const { return _generation; }
    const std::optional<AutosaveDraft>& savedDraft() const { return _saved; }
    const std::optional<AutosaveDraft>& latestDraft() const { return _latest; }
    const std::optional<AutosaveDraft>& pendingDraft() const { return _pending; }
    const std::optional<AutosaveDraft>& failedDraft() const { return _failed; }
    bool isDisposed() const { return _closed; }

Q_SIGNALS:
    void stateChanged(const tolvik::SaveState& state);

private:
    [[nodiscard]] QCoro::Task<void> send(AutosaveDraft draft);
    void publish(SaveState state);
    void armSavedHold();

    Commit _commit;
    Scheduler& _scheduler;
    TimerHandle _debounce;
    TimerHandle _savedHold;
    std::optional<AutosaveDraft> _pending;
    std::optional<AutosaveDraft> _latest;
    std::optional<AutosaveDraft> _saved;
    std::optional<AutosaveDraft> _failed;
    SaveState _state;
    qint64 _generation = 0;
    bool _closed = false;
    bool _disposing = false;
    bool _cut = false;
    AliveToken _alive;
};

} // namespace tolvik
