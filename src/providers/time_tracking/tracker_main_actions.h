#pragma once

#include "models/time_tracking/time_entry.h"
#include "models/time_tracking/tracker_actions.h"
#include "providers/time_tracking/tracker_action_protocol.h"
#include "models/time_tracking/tracker_wendo_line.h"
#include "providers/time_tracking/tracker_held_week.h"
#include "utils/json/json_fwd.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

namespace tolvik {

class StateContainer;
class TrackerWendo;
enum class TrackerLevel;
enum class TrackerRole;

// What the main tracker actions reach above the state holders (the window, its router, the
// never-track first run, the task picker's searches); unset members do nothing or refuse.
struct TrackerMainActionsHost
{
    // The tracker's question context fitted into a UTF-8 size budget; none: an empty object.
    std::function<Json(qint64 budgetBytes)> trackerData;
    // A chip's reference object for the assistant; none: `trackerChipRef` over the held week.
    std::function<Json(const TrackerChip&)> chipRef;
    // Brings the main window forward (restored, shown, focused).
    std::function<QCoro::Task<void>()> showMainWindow;
    // The first turn-on: the never-track check in the main window, then tracking on. Throws
    // TrackerActionFailed when the window has no view to show it in.
    std::function<QCoro::Task<void>()> turnOnFirstTime;
    // Navigates the main window's router to an in-app location (none before the root view).
    std::function<void(const QString& location)> navigate;
    // The change-task picker's options for one block and a query, written as
    // {"id", "title", "badge", "status", "detail", "section"} objects.
    std::function<QCoro::Task<Json>(QString query, std::vector<TrackerSuggestion> suggestions,
                                    std::optional<QString> current)>
        searchTasks;
    // The sentence for a task that could not be created.
    std::function<QString(const std::exception_ptr&)> createTaskError;
};

// The main window's side of every tracker window action, over the tracker's state holder, the
// time store, the task store, the approvals and the tracker's assistant thread. It also keeps the
// undo of the last moves and deletions (keys "1", "2", … never reused; at most 20).
class TrackerMainActions : public QObject, public TrackerActionHandler
{
public:
    static constexpr qint64 kDataBudgetBytes = 60000;
    static constexpr qint64 kSmallDataBudgetBytes = 4000;
    static constexpr int kMaxUndos = 20;

    // Lives as long as the thread owner it is made for (its parent).
    TrackerMainActions(StateContainer& container, TrackerHeldWeek& week, TrackerWendo& wendo,
                       TrackerMainActionsHost host = {});

    TrackerHeldWeek& heldWeek() const { return *_week; }
    void setHost(TrackerMainActionsHost host) { _host = std::move(host); }

    // The tracker window's actions (the protocol's operations).
    QCoro::Task<void> pause() override;
    QCoro::Task<void> resume() override;
    QCoro::Task<void> turnOn() override;
    QCoro::Task<void> chooseNow(bool notWork, std::optional<QString> taskId) override;
    QCoro::Task<void> answerAway(bool keep) override;
    QCoro::Task<void> answerExisting(bool yes) override;
    QCoro::Task<void> answerNeverOffer(bool accept) override;
    QCoro::Task<void> grantAccessibility() override;
    QCoro::Task<void> agentStillRunning(bool running) override;
    QCoro::Task<void> stopTimer(QString taskId) override;
    QCoro::Task<void> switchToManual(QString taskId) override;
    QCoro::Task<void> markWendoRead(Instant upTo) override;
    QCoro::Task<QString> resolveDraft(QString taskId, bool keep, std::optional<QString> moveTo) override;
    QCoro::Task<QString> neverTrack(std::optional<QString> appId, std::optional<QString> domain, TrackerLevel level,
                                    std::optional<QString> name) override;
    QCoro::Task<void> openInApp(QString location) override;
    QCoro::Task<Json> searchTasks(QString query, std::vector<TrackerSuggestion> suggestions,
                                  std::optional<QString> current) override;
    QCoro::Task<QString> createTask(QString title) override;
    QCoro::Task<TrackerBlockChange> moveBlock(TrackerBlockTarget target, bool notWork, std::optional<QString> taskId) override;
    QCoro::Task<TrackerBlockChange> deleteTime(TrackerBlockTarget target) override;
    // A failed undo for a passing reason (no answer, 408, 429, 5xx) stays under its key.
    QCoro::Task<void> undo(QString undoKey) override;
    QCoro::Task<void> setWindowRole(QString entryId, QString windowKey, TrackerRole role) override;
    QCoro::Task<void> decideCard(QString approvalId, bool approve, QString messageId) override;
    QCoro::Task<QString> forgetDetails(QStringList entryIds, QStringList titles) override;
    // Throws TrackerActionFailed with the sentence to show.
    QCoro::Task<void> askWendo(QString text, QList<TrackerChip> chips) override;

    // The data budget left beside chip references of that JSON size.
    static qint64 dataBudget(qint64 refsBytes);
    // "wendo" (the lines), "wendo_working", "wendo_thread_id", "wendo_read_at" (UTC ISO-8601).
    static Json viewFields(const TrackerWendo& wendo);
    // The keys of the undos that can still be run, oldest first.
    QStringList undoKeys() const;

private:
    struct Row;
    struct Resolved;
    struct UndoSlot
    {
        QString key;
        QString userId; // the acting user: after an account switch the undo does nothing
        std::function<QCoro::Task<void>()> run;
        bool running = false;
    };

    Row rowOf(const QString& entryId) const;
    Resolved resolve(const TrackerBlockTarget& target) const;
    QString keepUndo(std::function<QCoro::Task<void>()> run);
    std::optional<QString> actingUser() const;

    QPointer<StateContainer> _container;
    QPointer<TrackerHeldWeek> _week;
    QPointer<TrackerWendo> _wendo;
    TrackerMainActionsHost _host;
    std::vector<UndoSlot> _undos;
    qint64 _undoCounter = 0;
};

} // namespace tolvik
