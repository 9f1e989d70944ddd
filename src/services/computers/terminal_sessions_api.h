#pragma once

#include "models/computers/cloud_computer.h"
#include "models/computers/terminal_answers.h"
#include "models/computers/terminal_run.h"
#include "services/backend/backend_json_client.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QList>
#include <QString>

#include <exception>
#include <optional>
#include <vector>

namespace tolvik {

// What a started terminal session answers.
struct TerminalStartResult
{
    QString executionId;
    bool needsGithub = false;
    std::optional<QString> note;
};

// Where a started session works and what it runs.
struct TerminalStartOptions
{
    std::optional<QString> program; // "shell", ...
    std::optional<QString> resourceId; // a repository resource of the computer
    std::optional<QString> taskId;
};

struct TerminalRunList
{
    bool complete = true; // the backend sent fewer than a page
    QList<TerminalRun> runs;
};

// The ticket that opens the local connection to this machine's host agent.
struct TerminalLoopbackTicket
{
    bool attach = false; // the agent takes files over that connection
    int port = 0;
    QString ticket;
};

struct TerminalFileBytes
{
    QString name;
    QByteArray bytes;
};

struct TerminalEvents
{
    std::optional<TerminalExecution> execution;
    QList<ExecutionEvent> events;
};

struct TerminalRoomComputer
{
    std::optional<CloudComputer> computer;
    std::optional<QString> retryAt;
};

// The client of the terminal sessions endpoints: starting sessions, runs and their tasks, the
// keyboard, pause, resume and stop, the local ticket, files in and out, diff, timeline and a
// room's cloud computer. Holds nothing between calls; every user makes its own. Refusals arrive
// as BackendApiException ("bad_response" and "too_large" are its own); a strictly read key of
// the wrong type throws RecordFormatError.
class TerminalSessionsApi
{
public:
    static constexpr qint64 kStartReceiveTimeoutMs = 90000;
    static constexpr qsizetype kMaxAttachmentBytes = 10'485'760;
    static constexpr int kRunPage = 100;
    // The wire keeps the platform the backend knows for desktop viewers.
    static constexpr const char* kWirePlatform = "macos";

    explicit TerminalSessionsApi(AccessTokenSource tokens);

    // GET /computers (for the workspace when given): the computer entries as the backend sends them.
    [[nodiscard]] QCoro::Task<std::vector<Json>> computers(std::optional<QString> teamId) const;

    [[nodiscard]] QCoro::Task<TerminalStartResult> start(bool chooseRepository, QString computerId,
                                                         std::optional<QString> teamId,
                                                         TerminalStartOptions options = {}) const;
    // A terminal run, none when it is not one.
    [[nodiscard]] QCoro::Task<std::optional<TerminalRun>> getRun(QString runId) const;
    [[nodiscard]] QCoro::Task<TerminalRunList> listTerminalRuns() const;
    [[nodiscard]] QCoro::Task<QList<TerminalRun>> listForTask(QString taskId) const;
    [[nodiscard]] QCoro::Task<void> attachRun(QString runId, QString taskId) const;
    [[nodiscard]] QCoro::Task<void> detachRun(QString runId) const;
    // The run's chat thread object.
    [[nodiscard]] QCoro::Task<Json> openThread(QString runId) const;

    [[nodiscard]] QCoro::Task<std::optional<TerminalExecution>> takeControl(QString executionId) const;
    [[nodiscard]] QCoro::Task<std::optional<TerminalExecution>> releaseControl(QString executionId) const;
    [[nodiscard]] QCoro::Task<std::optional<TerminalExecution>> pause(QString executionId) const;
    [[nodiscard]] QCoro::Task<std::optional<TerminalExecution>> resume(QString executionId) const;
    [[nodiscard]] QCoro::Task<std::optional<TerminalExecution>> cancel(QString executionId) const;

    // Never fails: none when the agent is not here or anything went wrong.
    [[nodiscard]] QCoro::Task<std::optional<TerminalLoopbackTicket>>
    loopback(QString executionId, std::optional<QString> deviceId, QString viewerId) const;

    // Sends a file of at most kMaxAttachmentBytes; a larger one fails with 413 "too_large" unsent.
    [[nodiscard]] QCoro::Task<TerminalAttachment> attach(QString executionId, QByteArray bytes,
                                                         QString fileName) const;
    [[nodiscard]] QCoro::Task<TerminalFileBytes> readFile(QString executionId, QString path) const;
    [[nodiscard]] QCoro::Task<TerminalFileText> readText(QString executionId, QString path) const;
    [[nodiscard]] QCoro::Task<TerminalFolder> listFiles(QString executionId, std::optional<QString> path) const;
    [[nodiscard]] QCoro::Task<TerminalDiff> diff(QString executionId) const;
    [[nodiscard]] QCoro::Task<TerminalEvents> events(QString executionId, qint64 afterSequence = 0) const;

    [[nodiscard]] QCoro::Task<CloudComputer> ensureRoomComputer(QString roomId) const;
    [[nodiscard]] QCoro::Task<TerminalRoomComputer> roomComputer(QString roomId) const;

private:
    [[nodiscard]] QCoro::Task<std::optional<TerminalExecution>> control(QString executionId,
                                                                        const char* action) const;
    static QString executionPath(const QString& executionId, const char* tail);

    BackendJsonClient _client;
    BackendJsonClient _longClient;
};

// Files at least this large are encoded on the CPU pool.
inline constexpr qsizetype kAttachmentPoolBytes = 262'144;

// `fields` with `key` holding the standard Base64 of `bytes`, as JSON text; built on the CPU pool
// from kAttachmentPoolBytes on, at once below.
[[nodiscard]] QCoro::Task<QByteArray> attachmentJson(Json fields, QString key, QByteArray bytes);

// The capacity refusal a failure carries, if it is one.
std::optional<TerminalCapacityRefusal> terminalCapacityRefusal(const std::exception_ptr& error);
// "cloud_computers_busy" refusals, whatever their status.
std::optional<TerminalComputersBusy> computersBusy(const std::exception_ptr& error);

// The entries of the user's own machines that can start a shell now: personal, not in the cloud,
// usable, online, interactive and with shells enabled, in list order.
std::vector<Json> startableOwnComputers(const std::vector<Json>& computers);

} // namespace tolvik
