#pragma once

#include "utils/json/json_fwd.h"
#include "utils/time/instant.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

// The kinds of work that can follow a process, in wire order.
enum class ProcessSubject { task, room, team };

namespace process_subject {
QString name(ProcessSubject subject);
std::optional<ProcessSubject> tryParse(const QString& value);
// The key the endpoints carry the subject's id under: "task_id", "room_id", "team_id".
QString idKey(ProcessSubject subject);
} // namespace process_subject

// One thing that follows a process directly.
struct ProcessFollower
{
    ProcessSubject subject = ProcessSubject::task;
    QString subjectId;
    std::optional<QString> title; // none for "" or a value that is not text

    // None unless an object with a known "subject" and a text "subject_id".
    static std::optional<ProcessFollower> tryParse(const Json& value);
    Json toJson() const;
    // "room:<id>": the key a follower is busy under.
    QString key() const;
    bool operator==(const ProcessFollower&) const = default;
};

// One process page as the process endpoints describe it. Strict fields of the
// wrong JSON type throw RecordFormatError, which fails the whole answer.
struct ProcessDocument
{
    QString id;
    QString title;
    QString description;
    QString visibility = QStringLiteral("private");
    std::optional<QString> status;
    QString ownerId;
    QString teamId;
    std::optional<Instant> updatedAt;
    QList<ProcessFollower> followedBy;
    // Only in answers about one piece of work: the subject kind that carries the
    // link the work follows through, and that subject's id.
    std::optional<QString> via;
    std::optional<QString> linkedSubjectId;

    static ProcessDocument fromJson(const Json& value);
    // The cache form; reading it back gives an equal record.
    Json toJson() const;
    QString entityId() const { return QStringLiteral("DOC_") + id; }

    ProcessDocument copyWith(std::optional<QList<ProcessFollower>> followedBy = std::nullopt,
                             std::optional<QString> via = std::nullopt,
                             std::optional<QString> linkedSubjectId = std::nullopt) const;
    bool operator==(const ProcessDocument&) const = default;
};

// The objects of a list read as processes; anything but an array is empty,
// items that are not objects are skipped.
QList<ProcessDocument> processDocumentsFromJson(const Json& list);

struct ProcessPage
{
    QList<ProcessDocument> items;
    std::optional<QString> nextCursor;

    static ProcessPage fromJson(const Json& value);
    bool operator==(const ProcessPage&) const = default;
};

// What one piece of work follows, and the rest of its workspace's processes.
struct ProcessesForWork
{
    QList<ProcessDocument> follows;
    QList<ProcessDocument> team;

    static ProcessesForWork fromJson(const Json& value);
    Json toJson() const;
    bool operator==(const ProcessesForWork&) const = default;
};

// The task or room whose processes are shown; the key of a family of holders.
struct ProcessWork
{
    std::optional<QString> taskId;
    std::optional<QString> roomId;
    QStringList parentIds; // a task's parent tasks; empty for a room

    static ProcessWork forTask(QString taskId, QStringList parentIds = {});
    static ProcessWork forRoom(QString roomId);

    QString id() const { return taskId ? *taskId : roomId.value_or(QString()); }
    ProcessSubject subject() const { return taskId ? ProcessSubject::task : ProcessSubject::room; }
    // "task:<id>" or "room:<id>".
    QString key() const;
    // The link is on this very work, so it can be removed from here.
    bool followsDirectly(const ProcessDocument& process) const
    {
        return process.linkedSubjectId && *process.linkedSubjectId == id();
    }

    bool operator==(const ProcessWork&) const = default;
    // Ordered so it can key a family.
    bool operator<(const ProcessWork& other) const;
    bool operator>(const ProcessWork& other) const { return other < *this; }
    bool operator<=(const ProcessWork& other) const { return !(other < *this); }
    bool operator>=(const ProcessWork& other) const { return !(*this < other); }
};

} // namespace tolvik
