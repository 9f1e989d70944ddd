// The engine's activities: finding them, making them, and who owns a window.
#include "services/desktop_tracker/tracker_activity_list.h"

#include <algorithm>
#include <utility>

namespace tolvik {

TrackerActivityList::TrackerActivityList(TrackerNewId newId, Stretch stretch)
    : _newId(std::move(newId)), _stretch(std::move(stretch))
{
}

const TrackerActivity* TrackerActivityList::find(const std::optional<QString>& id) const
{
    if (!id)
        return nullptr;
    for (const TrackerActivity& activity : _activities)
        if (activity.id == *id)
            return &activity;
    return nullptr;
}

TrackerActivity* TrackerActivityList::find(const std::optional<QString>& id)
{
    return const_cast<TrackerActivity*>(std::as_const(*this).find(id));
}

TrackerActivity* TrackerActivityList::current()
{
    if (const std::optional<QString> open = _stretch.activityId())
        return find(open);
    return find(_lastActivityId);
}

TrackerActivity& TrackerActivityList::newActivity(const TrackerDecision& decision, Instant at, bool agent,
                                                  const std::optional<QString>& parentId)
{
    TrackerActivity activity;
    activity.id = _newId();
    activity.decision = decision;
    activity.lastFocus = at;
    activity.agent = agent;
    activity.parentId = parentId;
    _activities.push_back(std::move(activity));
    _dirty = true;
    return _activities.back();
}

void TrackerActivityList::end(TrackerActivity& activity, Instant at)
{
    activity.ended = true;
    activity.resources.clear();
    _dirty = true;
    if (_stretch.activityId() == activity.id)
        _stretch.close(at);
    if (_lastActivityId == activity.id)
        _lastActivityId.reset();
}

std::optional<QString> TrackerActivityList::paneTaskOf(const QString& key)
{
    const qsizetype at = key.indexOf(QStringLiteral("|task:"));
    if (at < 0)
        return std::nullopt;
    return key.mid(at + 6);
}

bool TrackerActivityList::mayOwn(const TrackerActivity& activity, const TrackerResource& resource)
{
    const std::optional<QString> pane = paneTaskOf(resource.key());
    return !pane || activity.decision.taskId == pane;
}

TrackerActivity* TrackerActivityList::ownerFor(const TrackerResource& resource)
{
    const QString key = resource.key();
    const std::optional<QString> pane = paneTaskOf(key);
    std::vector<TrackerActivity*> candidates;
    for (TrackerActivity& activity : _activities) {
        if (activity.ended || activity.agent || !activity.knows(resource))
            continue;
        if (pane && activity.decision.taskId != pane)
            continue;
        candidates.push_back(&activity);
    }
    if (candidates.empty())
        return nullptr;
    TrackerActivity* current = this->current();
    const bool currentCounts = current && !current->ended && !current->agent;
    if (currentCounts && std::find(candidates.begin(), candidates.end(), current) != candidates.end())
        return current;
    const auto newest = [](const std::vector<TrackerActivity*>& list) {
        return *std::max_element(list.begin(), list.end(), [](const TrackerActivity* a, const TrackerActivity* b) { return a->lastFocus < b->lastFocus; });
    };
    std::vector<TrackerActivity*> primaries;
    for (TrackerActivity* candidate : candidates)
        if (pane || candidate->entry(key)->role == TrackerRole::primary)
            primaries.push_back(candidate);
    if (!primaries.empty())
        return newest(primaries);
    if (currentCounts)
        return current;
    return newest(candidates);
}

std::vector<TrackerActivity*> TrackerActivityList::windowOwners(const QString& key)
{
    std::vector<TrackerActivity*> owners;
    for (TrackerActivity& activity : _activities)
        if (!activity.ended && !activity.agent && activity.entry(key))
            owners.push_back(&activity);
    std::stable_sort(owners.begin(), owners.end(), [](const TrackerActivity* a, const TrackerActivity* b) { return a->lastFocus > b->lastFocus; });
    return owners;
}

bool TrackerActivityList::hasChildren(const TrackerActivity& activity) const
{
    return std::any_of(_activities.begin(), _activities.end(),
                       [&](const TrackerActivity& other) { return !other.ended && other.parentId == activity.id; });
}

TrackerActivity* TrackerActivityList::activityOfBlock(const QString& clientId)
{
    for (TrackerActivity& activity : _activities)
        if (activity.run.contains(clientId))
            return &activity;
    return nullptr;
}

TrackerActivity* TrackerActivityList::roleOwner(const QString& key, const QStringList& clientIds, const TrackerDecision& decision)
{
    const std::vector<TrackerActivity*> owners = windowOwners(key);
    for (TrackerActivity* owner : owners)
        if (owner->runHoldsAny(clientIds))
            return owner;
    for (TrackerActivity* owner : owners)
        if (owner->decision.sameAs(decision))
            return owner;
    return nullptr;
}

} // namespace tolvik
