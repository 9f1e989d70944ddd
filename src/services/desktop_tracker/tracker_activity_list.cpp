// The engine's activities: finding them, making them, and who owns a window.
#include "services/desktop_tracker/tracker_activity_list.h"

#include "services/desktop_tracker/tracker_engine.h"

namespace tolvik {

TrackerActivityList::TrackerActivityList(TrackerEngine& engine, TrackerNewId newId) : _e(engine), _newId(std::move(newId)) {}

TrackerActivity* TrackerActivityList::_find(const std::optional<QString>& id)
{
    if (!id)
        return nullptr;
    return const_cast<TrackerActivity*>(_e.activity(*id));
}

TrackerActivity* TrackerActivityList::_current()
{
    if (_e._spans._stretch && _e._spans._stretch->activityId)
        return _find(_e._spans._stretch->activityId);
    return _find(_lastActivityId);
}

TrackerActivity& TrackerActivityList::_newActivity(const TrackerDecision& decision, Instant at, bool agent,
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

void TrackerActivityList::_end(TrackerActivity& activity, Instant at)
{
    activity.ended = true;
    activity.resources.clear();
    _dirty = true;
    if (_e._spans._stretch && _e._spans._stretch->activityId == activity.id) {
        _e._spans._closeStretch(at);
        if (_e.counts())
            _e._afterFront(at);
    }
    if (_lastActivityId == activity.id)
        _lastActivityId.reset();
}

std::optional<QString> TrackerActivityList::_paneTaskOf(const QString& key)
{
    const qsizetype at = key.indexOf(QStringLiteral("|task:"));
    if (at < 0)
        return std::nullopt;
    return key.mid(at + 6);
}

bool TrackerActivityList::_mayOwn(const TrackerActivity& activity, const TrackerResource& resource)
{
    const std::optional<QString> pane = _paneTaskOf(resource.key());
    return !pane || activity.decision.taskId == pane;
}

TrackerActivity* TrackerActivityList::_ownerFor(const TrackerResource& resource)
{
    const QString key = resource.key();
    const std::optional<QString> pane = _paneTaskOf(key);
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
    TrackerActivity* current = _current();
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

std::vector<TrackerActivity*> TrackerActivityList::_windowOwners(const QString& key)
{
    std::vector<TrackerActivity*> owners;
    for (TrackerActivity& activity : _activities)
        if (!activity.ended && !activity.agent && activity.entry(key))
            owners.push_back(&activity);
    std::stable_sort(owners.begin(), owners.end(), [](const TrackerActivity* a, const TrackerActivity* b) { return a->lastFocus > b->lastFocus; });
    return owners;
}

bool TrackerActivityList::_hasChildren(const TrackerActivity& activity) const
{
    return std::any_of(_activities.begin(), _activities.end(),
                       [&](const TrackerActivity& other) { return !other.ended && other.parentId == activity.id; });
}

TrackerActivity* TrackerActivityList::_activityOfBlock(const QString& clientId)
{
    for (TrackerActivity& activity : _activities)
        if (activity.run.contains(clientId))
            return &activity;
    return nullptr;
}

TrackerActivity* TrackerActivityList::_roleOwner(const QString& key, const QStringList& clientIds, const TrackerDecision& decision)
{
    const std::vector<TrackerActivity*> owners = _windowOwners(key);
    for (TrackerActivity* owner : owners)
        if (owner->runHoldsAny(clientIds))
            return owner;
    for (TrackerActivity* owner : owners)
        if (owner->decision.sameAs(decision))
            return owner;
    return nullptr;
}

} // namespace tolvik
