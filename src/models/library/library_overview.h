#pragma once

#include "utils/json/json_fwd.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

// What the backend computes for a collection page (or any page with child pages): the pages,
// work and records under it. Read leniently: a list, part or flag of the wrong JSON kind reads
// as its default; a text or number of the wrong kind, or a missing id, makes the whole answer
// unreadable (RecordFormatError).

struct OverviewParent
{
    QString id;
    QString title;
    // None unless the value is an object with a text "id".
    static std::optional<OverviewParent> fromJson(const Json& value);
    bool operator==(const OverviewParent&) const = default;
};

struct OverviewPlain
{
    QString id;
    QString title;
    std::optional<QString> label;
    std::optional<OverviewParent> parent;
    static OverviewPlain fromJson(const Json& value);
    bool operator==(const OverviewPlain&) const = default;
};

struct OverviewFirstTask
{
    QString id;
    QString title;
    QString status;
    std::optional<QString> assigneeName;
    static OverviewFirstTask fromJson(const Json& value);
    bool operator==(const OverviewFirstTask&) const = default;
};

// A working page: its plain fields, its kind and time, and the tasks filed under it.
struct OverviewWork
{
    OverviewPlain page;
    std::optional<QString> kind;
    std::optional<QString> updatedAt;
    bool readyToWrapUp = false;
    int tasksTotal = 0;
    int tasksDone = 0;
    std::optional<OverviewFirstTask> firstTask;
    static OverviewWork fromRow(const Json& value);
    bool operator==(const OverviewWork&) const = default;
};

// A decision record or meeting notes.
struct OverviewDated
{
    QString id;
    QString title;
    std::optional<QString> updatedAt;
    std::optional<OverviewParent> parent;
    static OverviewDated fromJson(const Json& value);
    bool operator==(const OverviewDated&) const = default;
};

struct OverviewCollection
{
    QString id;
    QString title;
    bool locked = false;
    int pages = 0;
    int processes = 0;
    int inProgress = 0;
    std::optional<QString> ownerName;
    static OverviewCollection fromJson(const Json& value);
    bool operator==(const OverviewCollection&) const = default;
};

// A goal or task linking to the page.
struct OverviewLinkedWork
{
    QString id;
    QString title;
    bool isGoal = false;
    int done = 0;
    int total = 0;
    static OverviewLinkedWork fromJson(const Json& value);
    bool operator==(const OverviewLinkedWork&) const = default;
};

struct OverviewChange
{
    QString documentId;
    QString title;
    std::optional<QString> actorName;
    std::optional<QString> at; // ISO-8601 as sent
    static OverviewChange fromJson(const Json& value);
    bool operator==(const OverviewChange&) const = default;
};

struct OverviewGroup
{
    QString id;
    QString name;
    std::optional<QString> roomId;
    int people = 0;
    int agents = 0;
    static OverviewGroup fromJson(const Json& value);
    bool operator==(const OverviewGroup&) const = default;
};

// Some items and how many more the backend holds back.
template <typename T>
struct OverviewListed
{
    QList<T> items;
    int more = 0;
    bool operator==(const OverviewListed&) const = default;
};

struct LibraryOverview
{
    QString documentId;
    std::optional<QString> teamId;
    OverviewListed<OverviewPlain> processes;
    OverviewListed<OverviewWork> inProgress;
    OverviewListed<OverviewDated> decisions;
    OverviewListed<OverviewDated> meetings;
    QList<OverviewCollection> collections;
    QList<OverviewLinkedWork> linkedGoals;
    QList<OverviewChange> recent;
    int archivedCount = 0;
    std::optional<OverviewGroup> group;

    static LibraryOverview fromJson(const Json& value);
    bool operator==(const LibraryOverview&) const = default;
};

// The overview with the page `id` bearing `title` wherever it is named: as an item, as an item's
// parent, as a collection and in recent changes. Links, counts and the group stay.
LibraryOverview retitleOverview(const LibraryOverview& overview, const QString& id, const QString& title);

} // namespace tolvik
