#pragma once

#include "utils/json/json_fwd.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace tolvik {

// An answer of a linked-work read that cannot be taken (an item's "via" that is not a list).
class LinkedWorkDecodeError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// One item linked to a room or a document. Decoded leniently: a missing or mistyped field gives
// its default; only a "via" that is present and not a list fails the whole answer.
struct LinkedWorkItem
{
    QString kind = QStringLiteral("task"); // "document", else "task"
    QString id;
    QString title;
    std::optional<QString> status;
    std::optional<QString> updatedAt;
    QStringList via;
    std::optional<QString> assigneeName;
    std::optional<QString> dueDate;
    std::optional<QString> callRole; // "notes", "transcript", "notepad" group call records
    std::optional<QString> callAt;

    bool isDocument() const { return kind == QLatin1String("document"); }
    // Throws LinkedWorkDecodeError for a "via" that is not a list.
    static LinkedWorkItem fromJson(const Json& json);
    bool operator==(const LinkedWorkItem&) const = default;
};

// A goal linked to a document, or a parent goal of a task.
struct LinkedGoal
{
    QString id;
    QString title;
    std::optional<QString> status; // a task status's wire value
    int done = 0;
    int total = 0;

    static LinkedGoal fromJson(const Json& json);
    bool operator==(const LinkedGoal&) const = default;
};

// What a room read gives: one kind of item per read.
struct RoomLinkedWork
{
    QList<LinkedWorkItem> items;
    bool hasMore = false;

    QList<LinkedWorkItem> documents() const;
    QList<LinkedWorkItem> tasks() const;
    static RoomLinkedWork fromJson(const Json& json);
    bool operator==(const RoomLinkedWork&) const = default;
};

// What is linked to a document.
struct DocumentLinkedWork
{
    std::optional<QString> roomId; // the document's discussion room
    QList<LinkedGoal> goals;
    QList<LinkedWorkItem> tasks;
    int moreTasks = 0;
    int doneTaskCount = 0;
    QList<LinkedWorkItem> pages;
    int morePages = 0;

    static DocumentLinkedWork fromJson(const Json& json);
    bool operator==(const DocumentLinkedWork&) const = default;
};

} // namespace tolvik
