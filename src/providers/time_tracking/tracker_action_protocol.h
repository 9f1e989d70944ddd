#pragma once

#include "models/time_tracking/time_entry.h"
#include "models/time_tracking/tracker_actions.h"
#include "models/time_tracking/tracker_kinds.h"
#include "models/time_tracking/tracker_rules.h"
#include "models/time_tracking/tracker_wendo_line.h"
#include "utils/json/json_fwd.h"
#include "utils/time/instant.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tolvik {

// The part of a block an action concerns: the row, and within it an app, a window, one of its
// states or an agent session.
struct TrackerBlockTarget
{
    QString entryId;
    std::optional<QString> agentSession;
    std::optional<QString> appId;
    std::optional<QString> appName;
    std::optional<QString> state;
    std::optional<QString> windowKey;
    bool operator==(const TrackerBlockTarget&) const = default;
};

// What a move or deletion did, and the key that undoes it.
struct TrackerBlockChange
{
    QString label;
    QString undoKey;
    bool operator==(const TrackerBlockChange&) const = default;
};

// The main window's operations behind the tracker window's actions. Each may throw
// TrackerActionFailed with the user's sentence; any other failure reaches the window as the
// generic sentence.
class TrackerActionHandler
{
public:
    virtual ~TrackerActionHandler() = default;

    [[nodiscard]] virtual QCoro::Task<void> pause() = 0;
    [[nodiscard]] virtual QCoro::Task<void> resume() = 0;
    [[nodiscard]] virtual QCoro::Task<void> turnOn() = 0;
    [[nodiscard]] virtual QCoro::Task<void> chooseNow(bool notWork, std::optional<QString> taskId) = 0;
    [[nodiscard]] virtual QCoro::Task<void> answerAway(bool keep) = 0;
    [[nodiscard]] virtual QCoro::Task<void> answerExisting(bool yes) = 0;
    [[nodiscard]] virtual QCoro::Task<void> answerNeverOffer(bool accept) = 0;
    [[nodiscard]] virtual QCoro::Task<void> grantAccessibility() = 0;
    // The confirmation line.
    [[nodiscard]] virtual QCoro::Task<QString> resolveDraft(QString taskId, bool keep, std::optional<QString> moveTo) = 0;
    [[nodiscard]] virtual QCoro::Task<QString> neverTrack(std::optional<QString> appId, std::optional<QString> domain,
                                                          TrackerLevel level, std::optional<QString> name) = 0;
    // `location` is an in-app route ("/tasks/t1"); the dispatcher follows no other.
    [[nodiscard]] virtual QCoro::Task<void> openInApp(QString location) = 0;
    [[nodiscard]] virtual QCoro::Task<void> askWendo(QString text, QList<TrackerChip> chips) = 0;
    // The options as the window reads them: objects {"id", "title", "badge", "status" (a wire
    // value or null), "detail", "section"}.
    [[nodiscard]] virtual QCoro::Task<Json> searchTasks(QString query, std::vector<TrackerSuggestion> suggestions,
                                                        std::optional<QString> current) = 0;
    // The new task's id.
    [[nodiscard]] virtual QCoro::Task<QString> createTask(QString title) = 0;
    [[nodiscard]] virtual QCoro::Task<TrackerBlockChange> moveBlock(TrackerBlockTarget target, bool notWork,
                                                                    std::optional<QString> taskId) = 0;
    [[nodiscard]] virtual QCoro::Task<TrackerBlockChange> deleteTime(TrackerBlockTarget target) = 0;
    [[nodiscard]] virtual QCoro::Task<void> undo(QString undoKey) = 0;
    [[nodiscard]] virtual QCoro::Task<void> setWindowRole(QString entryId, QString windowKey, TrackerRole role) = 0;
    [[nodiscard]] virtual QCoro::Task<void> agentStillRunning(bool running) = 0;
    [[nodiscard]] virtual QCoro::Task<void> switchToManual(QString taskId) = 0;
    [[nodiscard]] virtual QCoro::Task<void> stopTimer(QString taskId) = 0;
    [[nodiscard]] virtual QCoro::Task<void> decideCard(QString approvalId, bool approve, QString messageId) = 0;
    // The confirmation line.
    [[nodiscard]] virtual QCoro::Task<QString> forgetDetails(QStringList entryIds, QStringList titles) = 0;
    [[nodiscard]] virtual QCoro::Task<void> markWendoRead(Instant upTo) = 0;
};

inline const QString kTrackerActionGeneric = QStringLiteral("Couldn't do that. Try again.");
inline const QString kTrackerNotReady = QStringLiteral("The tracker is not ready.");

// Whether a location sent by the tracker window is one of the app's own routes: a leading "/",
// not "//" or "/\", no control characters. Anything else could leave the app.
bool isTrackerInAppLocation(const QString& location);

// Runs one action message of any shape against the handler and answers {"ok": result} or
// {"error": sentence}; never throws. `handledAt` stands in for a missing "up_to".
[[nodiscard]] QCoro::Task<Json> runTrackerAction(TrackerActionHandler& handler, Json message, Instant handledAt);

} // namespace tolvik
