#pragma once

#include "providers/time_tracking/tracker_block_operations.h"
#include "screens/time_tracking/tracker_block_details_view.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tolvik {

class StateContainer;

// The block and where the sheet reports: the main window's snack bars, the change-task picker
// and the task list, or a test's recordings.
struct TrackerBlockSheetFields
{
    TimeEntry entry;
    std::vector<TimeEntry> rows;   // the block's run; empty: the entry alone
    std::vector<TimeEntry> agents; // coding-agent entries beside it
    std::optional<QString> draftTaskId;
    std::function<void()> onDone; // an action ended what the host shows
};

// Hosts the details view of one block in the main window: reads what this computer recorded,
// runs one move, delete or draft resolution at a time and reports each outcome.
class TrackerBlockDetails : public QWidget
{
    Q_OBJECT

public:
    TrackerBlockDetails(TrackerBlockSheetFields fields, std::shared_ptr<TrackerBlockTracker> tracker,
                        std::shared_ptr<TrackerBlockStore> store, TrackerMoveHooks hooks, QWidget* parent = nullptr);

    const std::optional<QString>& busy() const { return _busy; }
    TrackerBlockDetailsView* view() const { return _view; }
    void rebuild();
    // Hooks given once the details have their place in the window.
    void setHooks(TrackerMoveHooks hooks);

private:
    QCoro::Task<void> move(QString key, std::optional<TrackerApp> app, std::optional<TrackerHeldWindow> window,
                           bool notWork, bool unsort);
    QCoro::Task<void> moveSession(TrackerAgentSession session);
    QCoro::Task<void> remove(QString key, std::optional<TrackerApp> app, std::optional<TrackerHeldWindow> window,
                             std::optional<TrackerAgentSession> session);
    QCoro::Task<void> resolve(bool keep);
    void forget(const TrackerWhereRow& row);
    void never(const TrackerNeverTarget& target, TrackerLevel level);
    std::vector<TimeEntry> blockRows() const;
    void setBusy(std::optional<QString> key);

    TrackerBlockSheetFields _fields;
    std::shared_ptr<TrackerBlockTracker> _tracker;
    std::shared_ptr<TrackerBlockStore> _store;
    TrackerMoveHooks _hooks;
    std::optional<QString> _busy;
    TrackerBlockDetailsView* _view = nullptr;
};

struct TrackerBlockWindow;

// The main window's hooks for a block's moves: the change-task picker, the undo and plain snack
// bars of `context`, the window's task list and clock.
TrackerMoveHooks trackerMoveHooksFor(QWidget* context, StateContainer& state, const TrackerBlockWindow& window);

// Opens the block's details in an adaptive panel over the main window; ends when it closes.
[[nodiscard]] QCoro::Task<void> showTrackerBlockSheet(QWidget* context, StateContainer& state, std::vector<TimeEntry> agents,
                                                      std::optional<QString> draftTaskId, TimeEntry entry,
                                                      std::vector<TimeEntry> rows, QString title, Instant weekStart);

// The change-task picker for a block of the main window (suggestions, own tasks, the server's).
[[nodiscard]] QCoro::Task<std::optional<TrackerTaskChoice>> showChangeTaskPicker(
    QWidget* context, StateContainer& state, std::optional<QString> currentTaskId,
    std::vector<TrackerSuggestion> suggestions, bool choose);

} // namespace tolvik
