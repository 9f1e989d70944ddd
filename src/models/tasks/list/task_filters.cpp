#include "models/tasks/list/task_filters.h"

#include "utils/json/json.h"
#include "utils/json/json_read.h"

#include <QHashFunctions>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>

namespace tolvik {
namespace {

struct TaskFilterEnumName
{
    const char* wire;
    const char* display;
};

constexpr std::array<TaskFilterEnumName, 5> kTaskAssigneeFilterNames = {{{"all", "Anyone"},
                                                                          {"me", "Assigned to me"},
                                                                          {"my_issues", "My issues"},
                                                                          {"created_by_me", "Created by me"},
                                                                          {"unassigned", "Unassigned"}}};
constexpr std::array<TaskFilterEnumName, 3> kTaskVisibilityFilterNames = {
    {{"all", "All"}, {"team", "Team"}, {"private", "Private"}}};
constexpr std::array<TaskFilterEnumName, 9> kTaskSortFieldNames = {{{"created_at", "Created"},
                                                                     {"updated_at", "Updated"},
                                                                     {"due_date", "Due date"},
                                                                     {"start_date", "Start date"},
                                                                     {"completed_date", "Completed date"},
                                                                     {"priority", "Priority"},
                                                                     {"title", "Title"},
                                                                     {"project", "Project"},
                                                                     {"assignee", "Assignee"}}};
constexpr std::array<TaskFilterEnumName, 2> kTaskSortDirectionNames = {{{"asc", ""}, {"desc", ""}}};

template<typename E, std::size_t N>
E taskFilterEnumFromWire(const std::array<TaskFilterEnumName, N>& names, QStringView wire, E fallback)
{
    for (std::size_t i = 0; i < N; ++i)
        if (wire == QLatin1String(names[i].wire))
            return static_cast<E>(i);
    return fallback;
}

template<typename E, std::size_t N>
QString taskFilterEnumWire(const std::array<TaskFilterEnumName, N>& names, E value)
{
    return QString::fromLatin1(names[static_cast<std::size_t>(value)].wire);
}

template<typename E, std::size_t N>
QString taskFilterEnumLabel(const std::array<TaskFilterEnumName, N>& names, E value)
{
    return QString::fromLatin1(names[static_cast<std::size_t>(value)].display);
}

const QLatin1String kTaskFilterUserPrefix("user:");
const QLatin1String kTaskFilterAll("all");
const QLatin1String kTaskFilterNoCycle("none");

bool taskFilterHasAssignee(const Task& task, const QString& userId)
{
    return std::any_of(task->questTeam.cbegin(), task->questTeam.cend(),
                       [&](const TaskAssignment& assignment) { return assignment.actorId == userId; });
}

char16_t taskFilterFoldUnit(char16_t unit)
{
    if (unit < 0x80)
        return unit >= u'A' && unit <= u'Z' ? char16_t(unit + 32) : unit;
    // A surrogate folds with its pair into another pair, never into ASCII.
    return QChar::isSurrogate(unit) ? unit : QChar(unit).toCaseFolded().unicode();
}

// The search, folded once per run. An ASCII search is matched unit by unit against the
// folded text, as Qt's case-insensitive search matches; any other goes to Qt.
class TaskFilterSearch
{
public:
    explicit TaskFilterSearch(const QString& search) : _search(search)
    {
        _ascii = std::all_of(search.cbegin(), search.cend(), [](QChar c) { return c.unicode() < 0x80; });
        if (_ascii)
            for (const QChar c : search)
                _folded.append(taskFilterFoldUnit(c.unicode()));
    }

    bool isEmpty() const { return _search.isEmpty(); }

    bool foundIn(const QString& text) const
    {
        if (!_ascii)
            return text.contains(_search, Qt::CaseInsensitive);
        const qsizetype n = _folded.size();
        const char16_t* hay = QStringView(text).utf16();
        for (qsizetype i = 0; i + n <= text.size(); ++i) {
            qsizetype j = 0;
            while (j < n && taskFilterFoldUnit(hay[i + j]) == _folded[j])
                ++j;
            if (j == n)
                return true;
        }
        return false;
    }

private:
    const QString& _search;
    bool _ascii = true;
    QVarLengthArray<char16_t, 64> _folded;
};

bool taskFilterKeeps(const Task& task, const TaskFilters& filters, const TaskFilterSearch& search,
                     const std::optional<QString>& currentUserId)
{
    if (!search.isEmpty() && !search.foundIn(task->title) && !search.foundIn(task->description))
        return false;
    if (filters.status && task->status != *filters.status)
        return false;
    if (filters.priority && task->priority != *filters.priority)
        return false;
    if (filters.visibility == TaskVisibilityFilter::private_ && task->visibility != TaskVisibility::private_)
        return false;
    if (filters.visibility == TaskVisibilityFilter::team && task->visibility != TaskVisibility::team)
        return false;
    if (filters.cycleId != kTaskFilterAll) {
        if (filters.cycleId == kTaskFilterNoCycle ? task->cycleId.has_value() : task->cycleId != filters.cycleId)
            return false;
    }
    if (filters.assigneeUserId)
        return taskFilterHasAssignee(task, *filters.assigneeUserId);
    switch (filters.assignee) {
    case TaskAssigneeFilter::all:
        return true;
    case TaskAssigneeFilter::me:
        return currentUserId && taskFilterHasAssignee(task, *currentUserId);
    case TaskAssigneeFilter::myIssues:
        return currentUserId && isMyIssue(task, *currentUserId);
    case TaskAssigneeFilter::createdByMe:
        return currentUserId && taskOwnerId(task) == *currentUserId;
    case TaskAssigneeFilter::unassigned:
        return task->questTeam.isEmpty();
    }
    return false;
}

int taskFilterThreeWay(const auto& a, const auto& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Missing values last whatever the direction.
int taskFilterCompareDates(const std::optional<Instant>& a, const std::optional<Instant>& b, int direction)
{
    if (!a && !b)
        return 0;
    if (!a)
        return 1;
    if (!b)
        return -1;
    return direction * taskFilterThreeWay(*a, *b);
}

// Case-insensitive, then plain. A sort calls this n log n times, so no lowered
// copies: ASCII is compared in place, other letters by Qt's case folding.
int taskFilterCompareTexts(QStringView a, QStringView b)
{
    const qsizetype common = std::min(a.size(), b.size());
    const char16_t* left = a.utf16();
    const char16_t* right = b.utf16();
    int folded = 0;
    for (qsizetype i = 0; i < common && folded == 0; ++i) {
        const char16_t l = left[i];
        const char16_t r = right[i];
        if (l == r)
            continue;
        if (l >= 0x80 || r >= 0x80) {
            folded = a.compare(b, Qt::CaseInsensitive);
            break;
        }
        const char16_t lowerL = l >= u'A' && l <= u'Z' ? char16_t(l + 32) : l;
        const char16_t lowerR = r >= u'A' && r <= u'Z' ? char16_t(r + 32) : r;
        folded = int(lowerL) - int(lowerR);
    }
    if (folded == 0 && a.size() != b.size())
        folded = a.size() < b.size() ? -1 : 1;
    if (folded != 0)
        return folded < 0 ? -1 : 1;
    const int plain = a.compare(b);
    return plain < 0 ? -1 : (plain > 0 ? 1 : 0);
}

// One kept task and, for the text sorts, where its case-folded sort text sits
// in the run's one fold buffer (in bytes), so the sort compares flat memory and does not
// reach into the task.
struct TaskFilterEntry
{
    const Task* task;
    qsizetype foldedAt = 0;
    qsizetype foldedSize = 0;
};

// Folds like Qt's case-insensitive comparison, one UTF-16 unit at a time. Each unit is
// stored high byte first, so memcmp orders the bytes as the units compare.
void taskFilterAppendFolded(std::string& buffer, QStringView text)
{
    for (const QChar c : text) {
        char16_t unit = c.unicode();
        if (unit < 0x80)
            unit = unit >= u'A' && unit <= u'Z' ? char16_t(unit + 32) : unit;
        else if (!c.isSurrogate())
            unit = c.toCaseFolded().unicode();
        buffer.push_back(char(unit >> 8));
        buffer.push_back(char(unit & 0xff));
    }
}

const QString& taskFilterFirstAssigneeName(const Task& task)
{
    static const QString kEmpty;
    if (task->questTeam.isEmpty() || !task->questTeam.constFirst().userName)
        return kEmpty;
    return *task->questTeam.constFirst().userName;
}

struct TaskFilterSort
{
    TaskSortField field;
    int direction;
    const std::string& folded;

    // Case-insensitive first (the folded units in order, then the shorter), then the plain texts.
    int compareTexts(const TaskFilterEntry& left, const TaskFilterEntry& right, const QString& a, const QString& b) const
    {
        const std::size_t common = std::size_t(std::min(left.foldedSize, right.foldedSize));
        int order = std::memcmp(folded.data() + left.foldedAt, folded.data() + right.foldedAt, common);
        if (order == 0 && left.foldedSize != right.foldedSize)
            order = left.foldedSize < right.foldedSize ? -1 : 1;
        if (order != 0)
            return order < 0 ? -1 : 1;
        const int plain = a.compare(b);
        return plain < 0 ? -1 : (plain > 0 ? 1 : 0);
    }

    int compare(const TaskFilterEntry& left, const TaskFilterEntry& right) const
    {
        const Task& a = *left.task;
        const Task& b = *right.task;
        switch (field) {
        case TaskSortField::createdAt:
            return direction * taskFilterThreeWay(a->createdAt, b->createdAt);
        case TaskSortField::updatedAt:
            return direction * taskFilterThreeWay(a->updatedAt, b->updatedAt);
        case TaskSortField::dueDate:
            return taskFilterCompareDates(a->dueDate, b->dueDate, direction);
        case TaskSortField::startDate:
            return taskFilterCompareDates(a->startDate, b->startDate, direction);
        case TaskSortField::completedDate:
            return taskFilterCompareDates(a->completedDate, b->completedDate, direction);
        case TaskSortField::priority:
            return direction * comparePriority(b->priority, a->priority);
        case TaskSortField::title:
            return direction * compareTexts(left, right, a->title, b->title);
        case TaskSortField::project:
            return 0;
        case TaskSortField::assignee: {
            // Tasks without a named first assignee go last in both directions.
            const QString& nameA = taskFilterFirstAssigneeName(a);
            const QString& nameB = taskFilterFirstAssigneeName(b);
            if (nameA.isEmpty() && nameB.isEmpty())
                return 0;
            if (nameA.isEmpty())
                return 1;
            if (nameB.isEmpty())
                return -1;
            return direction * compareTexts(left, right, nameA, nameB);
        }
        }
        return 0;
    }
};

} // namespace

QString wireValue(TaskAssigneeFilter filter)
{
    return taskFilterEnumWire(kTaskAssigneeFilterNames, filter);
}

QString wireValue(TaskVisibilityFilter filter)
{
    return taskFilterEnumWire(kTaskVisibilityFilterNames, filter);
}

QString wireValue(TaskSortField field)
{
    return taskFilterEnumWire(kTaskSortFieldNames, field);
}

QString wireValue(TaskSortDirection direction)
{
    return taskFilterEnumWire(kTaskSortDirectionNames, direction);
}

QString displayName(TaskAssigneeFilter filter)
{
    return taskFilterEnumLabel(kTaskAssigneeFilterNames, filter);
}

QString displayName(TaskVisibilityFilter filter)
{
    return taskFilterEnumLabel(kTaskVisibilityFilterNames, filter);
}

QString displayName(TaskSortField field)
{
    return taskFilterEnumLabel(kTaskSortFieldNames, field);
}

TaskAssigneeFilter taskAssigneeFilterFromString(QStringView wire)
{
    return taskFilterEnumFromWire(kTaskAssigneeFilterNames, wire, TaskAssigneeFilter::all);
}

TaskVisibilityFilter taskVisibilityFilterFromString(QStringView wire)
{
    return taskFilterEnumFromWire(kTaskVisibilityFilterNames, wire, TaskVisibilityFilter::all);
}

TaskSortField taskSortFieldFromString(QStringView wire)
{
    return taskFilterEnumFromWire(kTaskSortFieldNames, wire, TaskSortField::createdAt);
}

TaskSortDirection taskSortDirectionFromString(QStringView wire)
{
    return taskFilterEnumFromWire(kTaskSortDirectionNames, wire, TaskSortDirection::desc);
}

TaskFilters TaskFilters::fromJson(const Json& value)
{
    TaskFilters filters;
    filters.search = JsonRead::text(value, "search").value_or(QString());
    if (const auto status = JsonRead::text(value, "status"))
        filters.status = taskStatusFromWire(*status);
    if (const auto priority = JsonRead::text(value, "priority"))
        filters.priority = taskPriorityFromWire(*priority);

    if (const auto assignee = JsonRead::text(value, "assignee")) {
        if (assignee->startsWith(kTaskFilterUserPrefix)) {
            filters.assignee = TaskAssigneeFilter::all;
            const QString userId = assignee->mid(kTaskFilterUserPrefix.size());
            if (!userId.isEmpty())
                filters.assigneeUserId = userId;
        } else {
            filters.assignee = taskAssigneeFilterFromString(*assignee);
        }
    }
    if (!filters.assigneeUserId) {
        // Values written before the person moved into "assignee".
        const auto older = JsonRead::text(value, "assigneeUserId");
        if (older && !older->isEmpty())
            filters.assigneeUserId = *older;
    }

    if (const auto visibility = JsonRead::text(value, "visibility"))
        filters.visibility = taskVisibilityFilterFromString(*visibility);
    filters.cycleId = JsonRead::text(value, "cycleId").value_or(QString(kTaskFilterAll));
    if (const auto sortField = JsonRead::text(value, "sortField"))
        filters.sortField = taskSortFieldFromString(*sortField);
    if (const auto sortDirection = JsonRead::text(value, "sortDirection"))
        filters.sortDirection = taskSortDirectionFromString(*sortDirection);
    return filters;
}

Json TaskFilters::toJson() const
{
    Json json = Json::object();
    json["search"] = search;
    json["status"] = status ? wireValue(*status) : QString(kTaskFilterAll);
    json["priority"] = priority ? wireValue(*priority) : QString(kTaskFilterAll);
    json["assignee"] = assigneeUserId ? kTaskFilterUserPrefix + *assigneeUserId : wireValue(assignee);
    json["visibility"] = wireValue(visibility);
    json["cycleId"] = cycleId;
    json["sortField"] = wireValue(sortField);
    json["sortDirection"] = wireValue(sortDirection);
    return json;
}

TaskFilters TaskFilters::copyWith(const TaskFilterChanges& changes) const
{
    TaskFilters next = *this;
    if (changes.search)
        next.search = *changes.search;
    if (changes.clearStatus)
        next.status.reset();
    else if (changes.status)
        next.status = changes.status;
    if (changes.clearPriority)
        next.priority.reset();
    else if (changes.priority)
        next.priority = changes.priority;
    if (changes.assignee)
        next.assignee = *changes.assignee;
    else if (changes.assigneeUserId)
        next.assignee = TaskAssigneeFilter::all;
    if (changes.assignee || changes.clearAssigneeUserId)
        next.assigneeUserId.reset();
    else if (changes.assigneeUserId)
        next.assigneeUserId = changes.assigneeUserId;
    if (changes.visibility)
        next.visibility = *changes.visibility;
    if (changes.cycleId)
        next.cycleId = *changes.cycleId;
    if (changes.sortField)
        next.sortField = *changes.sortField;
    if (changes.sortDirection)
        next.sortDirection = *changes.sortDirection;
    return next;
}

TaskFilters TaskFilters::withoutWorkspaceScope() const
{
    const bool specificCycle = cycleId != kTaskFilterAll && cycleId != kTaskFilterNoCycle;
    if (!specificCycle && !assigneeUserId)
        return *this;
    TaskFilters next = *this;
    next.assigneeUserId.reset();
    if (specificCycle)
        next.cycleId = QString(kTaskFilterAll);
    return next;
}

int TaskFilters::activeFilterCount() const
{
    int count = 0;
    count += status.has_value();
    count += priority.has_value();
    count += !search.trimmed().isEmpty();
    count += assignee != TaskAssigneeFilter::all || assigneeUserId.has_value();
    count += cycleId != kTaskFilterAll;
    count += visibility != TaskVisibilityFilter::all;
    return count;
}

size_t qHash(const TaskFilters& filters, size_t seed)
{
    // Absent options hash as -1, apart from every member.
    return qHashMulti(seed, filters.search, filters.status ? int(*filters.status) : -1,
                      filters.priority ? int(*filters.priority) : -1, int(filters.assignee),
                      filters.assigneeUserId.has_value(), filters.assigneeUserId.value_or(QString()),
                      int(filters.visibility), filters.cycleId, int(filters.sortField), int(filters.sortDirection));
}

QList<Task> filteredTasks(const QList<Task>& tasks, const TaskFilters& filters,
                          const std::optional<QString>& currentUserId)
{
    // Entries are filtered and sorted so no task is copied until the result is built.
    std::vector<TaskFilterEntry> kept;
    kept.reserve(static_cast<std::size_t>(tasks.size()));
    const TaskFilterSearch search(filters.search);
    for (const Task& task : tasks) {
        if (taskFilterKeeps(task, filters, search, currentUserId))
            kept.push_back({&task});
    }

    std::string folded;
    if (filters.sortField == TaskSortField::title || filters.sortField == TaskSortField::assignee) {
        const auto sortText = [&](const Task& task) -> const QString& {
            return filters.sortField == TaskSortField::title ? task->title : taskFilterFirstAssigneeName(task);
        };
        std::size_t total = 0;
        for (const TaskFilterEntry& entry : kept)
            total += std::size_t(sortText(*entry.task).size()) * 2;
        folded.reserve(total);
        for (TaskFilterEntry& entry : kept) {
            const QString& text = sortText(*entry.task);
            entry.foldedAt = qsizetype(folded.size());
            entry.foldedSize = text.size() * 2;
            taskFilterAppendFolded(folded, text);
        }
    }

    const TaskFilterSort sort{filters.sortField, filters.sortDirection == TaskSortDirection::asc ? 1 : -1, folded};
    std::stable_sort(kept.begin(), kept.end(), [&](const TaskFilterEntry& a, const TaskFilterEntry& b) {
        const int order = sort.compare(a, b);
        if (order != 0)
            return order < 0;
        return (*a.task)->id < (*b.task)->id;
    });

    QList<Task> result;
    result.reserve(static_cast<qsizetype>(kept.size()));
    for (const TaskFilterEntry& entry : kept)
        result.append(*entry.task);
    return result;
}

const QString& taskOwnerId(const Task& task)
{
    return task->ownerUserId && !task->ownerUserId->isEmpty() ? *task->ownerUserId : task->createdBy;
}

bool isMyIssue(const Task& task, const QString& userId)
{
    if (taskFilterHasAssignee(task, userId))
        return true;
    return taskOwnerId(task) == userId && task->createdBy != userId;
}

int compareTitles(const QString& a, const QString& b)
{
    return taskFilterCompareTexts(a, b);
}

int comparePriority(TaskPriority a, TaskPriority b)
{
    // The enumeration is declared in rank order.
    return static_cast<int>(a) - static_cast<int>(b);
}

} // namespace tolvik
