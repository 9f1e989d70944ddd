#pragma once

#include "models/time_tracking/time_entry.h"
#include "models/time_tracking/tracker_rules.h"
#include "models/time_tracking/tracker_wendo_line.h"
#include "utils/json/json_fwd.h"
#include "utils/time/instant.h"
#include "models/tasks/records/task_link_option.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace tolvik {

enum class TrackerRole;

// What the main window did with a move or a delete; an empty undo key: nothing to undo.
struct TrackerChangeResult
{
    QString label;
    QString undoKey;
    bool operator==(const TrackerChangeResult&) const = default;
};

// Which part of a tracked block a delete or move concerns; all unset: the whole block.
struct TrackerBlockPart
{
    std::optional<QString> appId;
    std::optional<QString> appName;
    std::optional<QString> windowKey;
    std::optional<QString> state;
    std::optional<QString> agentSession;
};

// The tracker window's only way to act: each operation is one action the main window carries
// out and answers. Keeps nothing between calls and never retries; calls may overlap.
class TrackerActionsClient
{
public:
    // Takes {"name", "args"} and completes with the main window's answer; its own failures pass through.
    using Send = std::function<QCoro::Task<Json>(Json envelope)>;

    explicit TrackerActionsClient(Send send) : _send(std::move(send)) {}

    [[nodiscard]] QCoro::Task<Json> pause();
    [[nodiscard]] QCoro::Task<Json> resume();
    [[nodiscard]] QCoro::Task<Json> turnOn();
    [[nodiscard]] QCoro::Task<Json> grantAccessibility();
    [[nodiscard]] QCoro::Task<Json> chooseNow(bool notWork, std::optional<QString> taskId = std::nullopt);
    [[nodiscard]] QCoro::Task<Json> switchToManual(QString taskId);
    [[nodiscard]] QCoro::Task<Json> stopTimer(QString taskId);
    [[nodiscard]] QCoro::Task<Json> answerAway(bool keep);
    [[nodiscard]] QCoro::Task<Json> answerExisting(bool yes);
    [[nodiscard]] QCoro::Task<Json> answerNeverOffer(bool accept);
    [[nodiscard]] QCoro::Task<Json> agentStillRunning(bool running);
    // `location`: an in-app route (a task's, "/wallet/time", a chat thread's).
    [[nodiscard]] QCoro::Task<Json> openInApp(QString location);
    [[nodiscard]] QCoro::Task<Json> setWindowRole(QString entryId, QString windowKey, TrackerRole role);
    [[nodiscard]] QCoro::Task<TrackerChangeResult> deleteTime(QString entryId, TrackerBlockPart part = {});
    // No task and `notWork`: not work; no task and not `notWork`: back to Unsorted.
    [[nodiscard]] QCoro::Task<TrackerChangeResult> moveBlock(QString entryId, bool notWork,
                                                             std::optional<QString> taskId = std::nullopt,
                                                             TrackerBlockPart part = {});
    [[nodiscard]] QCoro::Task<Json> undo(QString undoKey);
    // The new task's id.
    [[nodiscard]] QCoro::Task<QString> createTask(QString title);
    [[nodiscard]] QCoro::Task<QList<TaskLinkOption>> searchTasks(QString query, std::vector<TrackerSuggestion> suggestions,
                                                                 std::optional<QString> current = std::nullopt);
    // The confirmation line, empty when none.
    [[nodiscard]] QCoro::Task<QString> forgetDetails(QStringList entryIds, QStringList titles);
    [[nodiscard]] QCoro::Task<QString> neverTrack(std::optional<QString> appId, QString name,
                                                  std::optional<QString> domain, TrackerLevel level);
    [[nodiscard]] QCoro::Task<QString> resolveDraft(QString taskId, bool keep,
                                                    std::optional<QString> moveTo = std::nullopt);
    [[nodiscard]] QCoro::Task<Json> decideCard(QString approvalId, bool approve, QString messageId);
    [[nodiscard]] QCoro::Task<Json> askWendo(QString text, QList<TrackerChip> chips);
    [[nodiscard]] QCoro::Task<Json> markWendoRead(Instant upTo);

private:
    // The "ok" entry of the answer (null for an answer that is not a map); an error text throws
    // TrackerActionFailed with it.
    [[nodiscard]] QCoro::Task<Json> call(QString name, Json args);
    [[nodiscard]] QCoro::Task<TrackerChangeResult> change(QString name, Json args);
    [[nodiscard]] QCoro::Task<QString> line(QString name, Json args);

    Send _send;
};

} // namespace tolvik
