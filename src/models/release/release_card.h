#pragma once

#include "models/chat/threads/thread_reply_summary.h"
#include "utils/json/json.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tolvik {

struct AppTokens;
struct ChatMessage;

// The views use the value's name ("running", ...).
enum class ReleaseCardTone { running, success, failure, neutral };
enum class ReleaseStageState { done, current, failed, pending, skipped };
enum class ReleaseCheckResult { passed, failed, notRun, pending, unknown };

QString releaseCardToneName(ReleaseCardTone tone);
// "not_run" for notRun, the value's name for the others.
QString releaseCheckResultWire(ReleaseCheckResult result);

// One row of the fixed stage table.
struct ReleaseStageInfo
{
    QString key;
    QString label;
    QString title;
    QString owner;
    QString description;
    bool operator==(const ReleaseStageInfo&) const = default;
};

// The ten stages in flow order.
const std::vector<ReleaseStageInfo>& releaseStageTable();

struct ReleaseStatusInfo
{
    QString key;
    QString label;
    ReleaseCardTone tone;
};

// The twelve statuses in table order.
const std::vector<ReleaseStatusInfo>& releaseStatusTable();

struct ReleaseStage
{
    ReleaseStageInfo info;
    ReleaseStageState state = ReleaseStageState::pending;
    std::optional<QString> at;
    bool operator==(const ReleaseStage& other) const
    {
        return info.key == other.info.key && state == other.state && at == other.at;
    }
};

struct ReleaseStopAction
{
    QString kind; // "rerun_deploy" or "rollback"
    QString url;  // http or https, as the backend wrote it
    QString label;
    bool operator==(const ReleaseStopAction&) const = default;
};

struct ReleaseStop
{
    QString stageKey;
    QString stageTitle;
    QString reason;
    QString remedy;
    std::optional<ReleaseStopAction> action;
    bool operator==(const ReleaseStop&) const = default;
};

struct ReleaseCheck
{
    QString key;
    QString label;
    ReleaseCheckResult result = ReleaseCheckResult::unknown;
    QString detail;
    bool operator==(const ReleaseCheck&) const = default;
};

struct ReleaseBugTask
{
    QString taskId;
    QString title;
    QString evidence;
    QString assignee;
    QString ref;
    bool operator==(const ReleaseBugTask&) const = default;
};

struct ReleaseLink
{
    QString label;
    QString url;
    bool operator==(const ReleaseLink&) const = default;
};

struct ReleaseRow
{
    QString kind;
    QString title;
    QString state;
    std::optional<qint64> number;
    std::optional<QString> localCi;
    std::optional<QString> risk;
    std::optional<QString> taskId;
    bool operator==(const ReleaseRow&) const = default;
};

// A release's status report, read from a trusted message's "release_card".
// Compared by value over every field; `raw` by content.
class ReleaseCardData
{
public:
    QString sha;
    QString latestSha;
    QStringList candidates;
    QString rawTitle;
    QString subtitle;
    QString status;
    QList<ReleaseStage> stages; // always ten, in flow order
    QString now;
    QString next;
    std::optional<ReleaseStop> stop;
    QList<ReleaseCheck> checks;
    QList<ReleaseBugTask> bugTasks;
    QList<ReleaseLink> links;
    std::optional<QString> taskId;
    std::optional<QString> taskStage;
    std::optional<QString> startedAt;
    ThreadReplySummary reply;
    QList<ReleaseRow> inRelease;

    // The card map as it came, without "facts"; {"release_card": raw} reads back equal.
    Json raw = Json::object();

    // Only messages of type system or from an agent are read.
    static std::optional<ReleaseCardData> fromMessage(const ChatMessage& message);
    // Never throws: malformed input gives none or defaults.
    static std::optional<ReleaseCardData> fromMetadata(const std::optional<Json>& metadata);

    QString shaShort() const;
    QString title() const;
    QString statusLabel() const;
    ReleaseCardTone tone() const;

    bool operator==(const ReleaseCardData& other) const;
};

// "Stopped: <title>" or "Next: <title> (<owner>)", whichever stage comes
// first; the status label when no stage is failed or current.
QString releaseStageLine(const ReleaseCardData& card);
// The dot of a stage in the timeline; none for pending and skipped.
std::optional<QColor> releaseStageFill(const AppTokens& tokens, ReleaseStageState state);
// Letter spacing of the release views' upper-case labels, under every pack.
inline constexpr double kReleaseWider = 0.6;

} // namespace tolvik
