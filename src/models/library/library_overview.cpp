#include "models/library/library_overview.h"

#include "models/common/record_json.h"
#include "utils/json/json.h"

#include <limits>

namespace tolvik {
namespace {

// A count: any number truncated, clamped to the int range; absent or null 0; other kinds throw.
int overviewCount(const Json& object, std::string_view key)
{
    const qint64 value = record_json::wholeNumber(object, key);
    return int(std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// The field when it is a JSON object, else none.
const Json* overviewObject(const Json& object, std::string_view key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it != object.end() && it->is_object() ? &*it : nullptr;
}

// The objects of an array field; a field that is no array, and entries that are no objects, count
// as nothing.
template <typename T, typename Read>
QList<T> overviewArray(const Json& object, std::string_view key, Read read)
{
    QList<T> out;
    if (!object.is_object())
        return out;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_array())
        return out;
    for (const Json& entry : *it)
        if (entry.is_object())
            out.append(read(entry));
    return out;
}

template <typename T, typename Read>
OverviewListed<T> overviewListed(const Json& object, std::string_view key, Read read)
{
    OverviewListed<T> listed;
    if (const Json* part = overviewObject(object, key)) {
        listed.items = overviewArray<T>(*part, "items", read);
        listed.more = overviewCount(*part, "more");
    }
    return listed;
}

std::optional<OverviewParent> retitledParent(std::optional<OverviewParent> parent, const QString& id,
                                             const QString& title)
{
    if (parent && parent->id == id)
        parent->title = title;
    return parent;
}

// Decisions and meetings alike.
OverviewListed<OverviewDated> retitleDated(OverviewListed<OverviewDated> listed, const QString& id, const QString& title)
{
    for (OverviewDated& item : listed.items) {
        if (item.id == id)
            item.title = title;
        item.parent = retitledParent(item.parent, id, title);
    }
    return listed;
}

} // namespace

std::optional<OverviewParent> OverviewParent::fromJson(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    const auto it = value.find("id");
    if (it == value.end() || !it->is_string())
        return std::nullopt;
    return OverviewParent{record_json::requiredText(value, "id"), record_json::textOr(value, "title", QString())};
}

OverviewPlain OverviewPlain::fromJson(const Json& value)
{
    OverviewPlain plain;
    plain.id = record_json::requiredText(value, "id");
    plain.title = record_json::textOr(value, "title", QString());
    plain.label = record_json::optionalText(value, "label");
    if (const Json* parent = overviewObject(value, "parent"))
        plain.parent = OverviewParent::fromJson(*parent);
    return plain;
}

OverviewFirstTask OverviewFirstTask::fromJson(const Json& value)
{
    return OverviewFirstTask{record_json::requiredText(value, "id"), record_json::textOr(value, "title", QString()),
                             record_json::textOr(value, "status", QString()), record_json::optionalText(value, "assignee_name")};
}

OverviewWork OverviewWork::fromRow(const Json& value)
{
    OverviewWork work;
    work.page = OverviewPlain::fromJson(value);
    work.kind = record_json::optionalText(value, "kind");
    work.updatedAt = record_json::optionalText(value, "updated_at");
    work.readyToWrapUp = record_json::trueOnly(value, "ready_to_wrap_up");
    if (const Json* tasks = overviewObject(value, "tasks")) {
        work.tasksTotal = overviewCount(*tasks, "total");
        work.tasksDone = overviewCount(*tasks, "done");
        if (const Json* first = overviewObject(*tasks, "first"))
            work.firstTask = OverviewFirstTask::fromJson(*first);
    }
    return work;
}

OverviewDated OverviewDated::fromJson(const Json& value)
{
    OverviewDated dated;
    dated.id = record_json::requiredText(value, "id");
    dated.title = record_json::textOr(value, "title", QString());
    dated.updatedAt = record_json::optionalText(value, "updated_at");
    if (const Json* parent = overviewObject(value, "parent"))
        dated.parent = OverviewParent::fromJson(*parent);
    return dated;
}

OverviewCollection OverviewCollection::fromJson(const Json& value)
{
    OverviewCollection collection;
    collection.id = record_json::requiredText(value, "id");
    collection.title = record_json::textOr(value, "title", QString());
    collection.locked = record_json::trueOnly(value, "locked");
    collection.pages = overviewCount(value, "pages");
    collection.processes = overviewCount(value, "processes");
    collection.inProgress = overviewCount(value, "in_progress");
    collection.ownerName = record_json::optionalText(value, "owner_name");
    return collection;
}

OverviewLinkedWork OverviewLinkedWork::fromJson(const Json& value)
{
    OverviewLinkedWork work;
    work.id = record_json::requiredText(value, "id");
    work.title = record_json::textOr(value, "title", QString());
    work.isGoal = record_json::optionalText(value, "kind") == QLatin1String("goal");
    work.done = overviewCount(value, "done");
    work.total = overviewCount(value, "total");
    return work;
}

OverviewChange OverviewChange::fromJson(const Json& value)
{
    return OverviewChange{record_json::requiredText(value, "document_id"), record_json::textOr(value, "title", QString()),
                          record_json::optionalText(value, "actor_name"), record_json::optionalText(value, "at")};
}

OverviewGroup OverviewGroup::fromJson(const Json& value)
{
    OverviewGroup group;
    group.id = record_json::requiredText(value, "id");
    group.name = record_json::textOr(value, "name", QString());
    group.roomId = record_json::optionalText(value, "room_id");
    group.people = overviewCount(value, "people");
    group.agents = overviewCount(value, "agents");
    return group;
}

LibraryOverview LibraryOverview::fromJson(const Json& value)
{
    record_json::requireObject(value);
    LibraryOverview overview;
    overview.documentId = record_json::requiredText(value, "document_id");
    overview.teamId = record_json::optionalText(value, "team_id");
    overview.processes = overviewListed<OverviewPlain>(value, "processes", &OverviewPlain::fromJson);
    overview.inProgress = overviewListed<OverviewWork>(value, "in_progress", &OverviewWork::fromRow);
    overview.decisions = overviewListed<OverviewDated>(value, "decisions", &OverviewDated::fromJson);
    overview.meetings = overviewListed<OverviewDated>(value, "meetings", &OverviewDated::fromJson);
    overview.collections = overviewArray<OverviewCollection>(value, "collections", &OverviewCollection::fromJson);
    overview.linkedGoals = overviewArray<OverviewLinkedWork>(value, "linked_goals", &OverviewLinkedWork::fromJson);
    overview.recent = overviewArray<OverviewChange>(value, "recent", &OverviewChange::fromJson);
    overview.archivedCount = overviewCount(value, "archived_count");
    if (const Json* group = overviewObject(value, "group"))
        overview.group = OverviewGroup::fromJson(*group);
    return overview;
}

LibraryOverview retitleOverview(const LibraryOverview& overview, const QString& id, const QString& title)
{
    LibraryOverview next = overview;
    for (OverviewPlain& item : next.processes.items) {
        if (item.id == id)
            item.title = title;
        item.parent = retitledParent(item.parent, id, title);
    }
    for (OverviewWork& work : next.inProgress.items) {
        if (work.page.id == id)
            work.page.title = title;
        work.page.parent = retitledParent(work.page.parent, id, title);
    }
    next.decisions = retitleDated(std::move(next.decisions), id, title);
    next.meetings = retitleDated(std::move(next.meetings), id, title);
    for (OverviewCollection& collection : next.collections)
        if (collection.id == id)
            collection.title = title;
    for (OverviewChange& change : next.recent)
        if (change.documentId == id)
            change.title = title;
    return next;
}

} // namespace tolvik
