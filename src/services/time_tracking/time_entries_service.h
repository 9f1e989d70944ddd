#pragma once

#include "models/time_tracking/time_entry.h"
#include "models/time_tracking/tracker_records.h"
#include "models/time_tracking/tracker_rules.h"
#include "models/time_tracking/week_report.h"
#include "platform/wire_platform.h"
#include "services/backend/backend_json_client.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace tolvik {

class AccountSession;

struct RunningEntries
{
    std::vector<TimeEntry> running;
    std::vector<TimeEntry> paused;
    std::vector<TimeEntry> tracking;
};

struct StopResult
{
    std::optional<TimeEntry> entry;
    bool discarded = false; // the server dropped a timer stopped under a minute
};

struct LogResult
{
    TimeEntry entry;
    bool replayed = false; // the idempotency key was seen before: this is the first answer
};

struct TimeEntryEdit
{
    std::optional<Instant> startedAt;
    std::optional<Instant> endedAt;
    std::optional<QString> note;
    bool clearNote = false;
    std::optional<std::map<QString, std::optional<QString>>> taskNotes;
};

struct TimeEntryReassign
{
    QStringList entryIds;
    bool notWork = false;
    std::optional<QString> taskId;
    bool wholeRun = false;
    std::optional<QString> appId;
    std::optional<std::vector<TimeSpan>> spans;
};

struct TrackerMatchQuery
{
    std::vector<Json> activities;
    std::optional<QString> focusedRoomId;
    std::optional<QString> focusedTaskId;
    std::optional<QString> lastTaskId;
    std::optional<QString> projectHint;
    std::vector<Json> recent;
    Json resource;
    QStringList urls;
};

// The client of the backend's time-entry API: the timer, logged blocks, edits,
// deletion and reassignment with their undo, drafts, listings, earnings, the
// week report, rates and the desktop tracker's calls. One request per call
// (the per-task listing pages through at most ten); every failure reaches the
// caller unchanged, and an id that is not one path segment fails as 404
// "not_found" before anything is sent. A member of the account session.
class TimeEntriesService
{
public:
    static constexpr qint64 kReceiveTimeoutMs = 90000;
    static constexpr int kPageLimit = 500;
    static constexpr int kMaxTaskPages = 10;

    // `client` is rooted at "/api/v1"; `deviceZone` names the device's zone
    // (the system's by default), read afresh at each call that sends "tz".
    explicit TimeEntriesService(BackendJsonClient client, std::function<QString()> deviceZone = {});

    static TimeEntriesService& of(AccountSession& session);
    // A client with this service's time-outs.
    static BackendJsonClient clientWith(AccessTokenSource tokens);

    const BackendJsonClient& client() const { return _client; }
    QString deviceTimezone() const;

    [[nodiscard]] QCoro::Task<RunningEntries> running() const;
    [[nodiscard]] QCoro::Task<std::vector<TimeEntry>> start(QStringList taskIds, std::optional<QString> teamId,
                                                            bool manual = false) const;
    [[nodiscard]] QCoro::Task<StopResult> stop(QString taskId, bool pause = false) const;
    [[nodiscard]] QCoro::Task<LogResult> log(Instant startedAt, Instant endedAt, QStringList taskIds,
                                             std::optional<QString> note, std::optional<QString> teamId,
                                             QString idempotencyKey) const;
    [[nodiscard]] QCoro::Task<TimeEntry> edit(QString entryId, TimeEntryEdit edit) const;
    [[nodiscard]] QCoro::Task<std::vector<TimeEntry>> editPause(QString entryId, Instant start, Instant end) const;
    [[nodiscard]] QCoro::Task<TimeEntry> deletePause(QString entryId) const;
    // Every page of the task's entries, at most ten; the cursor is left only
    // when the server still had more after the tenth.
    [[nodiscard]] QCoro::Task<TimeEntryPage> forTask(QString taskId) const;
    [[nodiscard]] QCoro::Task<TimeEntryPage> mine(std::optional<QString> cursor, Instant since, Instant until) const;
    [[nodiscard]] QCoro::Task<TaskEarnings> earnings(QString taskId) const;

    // With `pieces`, only those spans of the entries go, and `entryIds` is not sent.
    [[nodiscard]] QCoro::Task<DeleteResult>
    deleteEntries(QStringList entryIds, std::optional<std::vector<std::pair<QString, std::vector<TimeSpan>>>> pieces = {}) const;
    [[nodiscard]] QCoro::Task<DeleteResult> restoreDeleted(QString undoToken) const;
    [[nodiscard]] QCoro::Task<ReassignResult> reassign(TimeEntryReassign change) const;
    [[nodiscard]] QCoro::Task<ReassignResult> restore(std::vector<ReassignUndo> undo) const;
    [[nodiscard]] QCoro::Task<std::vector<TimeEntry>> resolveDraft(QString taskId, bool approve,
                                                                   std::optional<QString> moveTo = {}) const;
    [[nodiscard]] QCoro::Task<TrackerDraftAnswer> draft(QStringList entryIds, std::vector<Json> recent) const;

    [[nodiscard]] QCoro::Task<WeekReport> weekReport(QString teamId, std::optional<QString> userId, Instant weekStart) const;
    [[nodiscard]] QCoro::Task<void> setRate(QString teamId, QString userId, double hourlyRate) const;

    [[nodiscard]] QCoro::Task<TrackerStatus> trackerStatus() const;
    [[nodiscard]] QCoro::Task<TrackerConfig> trackerConfig() const;
    [[nodiscard]] QCoro::Task<std::vector<TrackerBlockResult>> activity(std::vector<Json> blocks, QString deviceId,
                                                                        QString deviceName, bool running) const;
    [[nodiscard]] QCoro::Task<TrackerMatchAnswer> match(TrackerMatchQuery query) const;
    [[nodiscard]] QCoro::Task<TrackerJudgeAnswer> judgeChange(Json activity, Json resource) const;
    [[nodiscard]] QCoro::Task<TrackerJudgements> classify(std::vector<TrackerClassifiedApp> apps, QStringList sites) const;

private:
    BackendJsonClient _client;
    std::function<QString()> _deviceZone;
};

} // namespace tolvik
