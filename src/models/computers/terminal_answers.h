#pragma once

#include "utils/json/json.h"
#include "utils/time/instant.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

// Where a file sent into a session landed, and what to type so the program sees it.
struct TerminalAttachment
{
    QString path;
    QString name;
    QString insertText; // never empty
    std::optional<QString> message;
    bool operator==(const TerminalAttachment&) const = default;
};

// One of the requesting user's own sessions that fill a computer.
struct TerminalCapacityHolder
{
    QString executionId;
    std::optional<QString> startedAt;
    std::optional<QString> taskTitle;
    bool operator==(const TerminalCapacityHolder&) const = default;
};

// The preferred computer is at capacity.
struct TerminalCapacityRefusal
{
    QString message;
    QList<TerminalCapacityHolder> holders;
    qint64 heldByOthers = 0;

    // From the parts of a backend refusal: only a 409 "preferred_computer_at_capacity" is one.
    static std::optional<TerminalCapacityRefusal> fromRefusal(std::optional<int> status, const QString& code,
                                                              const QString& message, const Json& details);
};

// Every cloud computer is busy; the assistant retries at `retryAt` (an ISO-8601 text) when known.
struct TerminalComputersBusy
{
    std::optional<QString> retryAt;
    bool operator==(const TerminalComputersBusy&) const = default;
};

// The diff of a session's workspace.
struct TerminalDiff
{
    QString diff;
    bool truncated = false;
    QString folder;
    qint64 sharedWith = 0; // other live sessions in the same folder
    QString message;

    // Throws RecordFormatError for a wrongly typed key.
    static TerminalDiff fromJson(const Json& object);
    // Says the changes are shared with other sessions; none when they are not.
    std::optional<QString> sharedNote() const;
};

struct TerminalFolderEntry
{
    QString name;
    QString type = QStringLiteral("other");
    qint64 size = 0;
};

// A folder listing on a session's computer.
struct TerminalFolder
{
    QList<TerminalFolderEntry> entries;
    qint64 more = 0; // entries beyond those listed

    static TerminalFolder fromJson(const Json& object);
};

// A file's text on a session's computer.
struct TerminalFileText
{
    QString name;
    qint64 size = 0;
    std::optional<QString> text;
    bool truncated = false;

    // `path` (the one asked for) names the file when the answer does not.
    static TerminalFileText fromJson(const Json& object, const QString& path);
};

// One entry of an execution's timeline.
struct ExecutionEvent
{
    qint64 sequence = 0;
    QString eventType;
    Json payload = Json::object();
    std::optional<Instant> createdAt;

    // None unless an object with an integer "sequence".
    static std::optional<ExecutionEvent> fromJson(const Json& value);
    // The payload's detail, reason, summary, prompt or type text, else a short form of it.
    QString description() const;
};

// "Wendo tries again at 3:05 PM", or "Try again in a few minutes" without a readable time.
QString busyRetryText(const std::optional<QString>& retryAt);
// "<name> is larger than 10 MB, the most a terminal accepts."
QString attachmentTooLarge(const QString& fileName);
// The last "/"-separated segment of a path.
QString terminalPathName(const QString& path);

} // namespace tolvik
