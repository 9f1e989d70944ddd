// What the user decides by hand: the task of the current work, a window's role on a block, and a
// window (or one state of it) moved to another task.
#include "services/desktop_tracker/tracker_engine.h"

namespace tolvik {

QString TrackerEngine::labelOf(const TrackerActivity& activity)
{
    for (const TrackerOwned& owned : activity.resources)
        if (owned.role == TrackerRole::primary)
            return owned.resource.display();
    if (!activity.resources.empty())
        return activity.resources.front().resource.display();
    return QStringLiteral("Unsorted work");
}

const TrackerActivity* TrackerEngine::ownerFor(const TrackerResource& resource) const
{
    return const_cast<TrackerEngine*>(this)->_list.ownerFor(resource);
}

const TrackerActivity* TrackerEngine::roleOwner(const QString& key, const QStringList& clientIds, const TrackerDecision& decision) const
{
    return const_cast<TrackerEngine*>(this)->_list.roleOwner(key, clientIds, decision);
}

void TrackerEngine::setWindowRole(const TrackerResource& resource, TrackerRole role, Instant now, const QStringList& clientIds,
                                  const TrackerDecision& decision, const QStringList& states)
{
    TrackerActivity* activity = _list.roleOwner(resource.key(), clientIds, decision);
    if (!activity)
        activity = _decisions.targetFor(decision);
    if (!activity)
        activity = &_list.newActivity(decision, now);
    TrackerOwned& owned = activity->own(resource, role);
    owned.role = role;
    for (const QString& state : states)
        owned.judged(state);
    _list.markDirty();
}

std::optional<TrackerDecision> TrackerEngine::ownerDecision(const QString& key, const QString& state) const
{
    for (const TrackerActivity& activity : _list.all()) {
        if (activity.ended || activity.agent)
            continue;
        const TrackerOwned* owned = activity.entry(key);
        if (owned && owned->states.contains(state))
            return activity.decision;
    }
    return std::nullopt;
}

void TrackerEngine::choose(Instant now, const std::optional<QString>& taskId, bool notWork)
{
    const TrackerDecision decision = notWork ? TrackerDecision{std::nullopt, true, std::nullopt, {}}
                                             : TrackerDecision{trackerBlank(taskId), false, QStringLiteral("chosen"), {}};
    _decisions.live.pending.reset();
    const bool frontCounts = _spans.live.front && _spans.live.front->level != TrackerLevel::never && !_spans.live.front->ignored();
    const std::optional<TrackerResource> front = frontCounts ? std::optional<TrackerResource>(_spans.resourceOf(*_spans.live.front)) : std::nullopt;

    TrackerActivity* activity = _spans.live.stretch ? _list.find(_spans.live.stretch->activityId) : nullptr;
    if (!activity) {
        activity = &_list.newActivity(decision, now);
        if (front && _list.mayOwn(*activity, *front))
            activity->own(*front, TrackerRole::primary, true);
        if (_spans.live.stretch)
            _decisions.assign(*activity, now);
    } else {
        activity->decision = decision;
        if (front && _list.mayOwn(*activity, *front))
            activity->own(*front, activity->hasPrimary() ? TrackerRole::secondary : TrackerRole::primary, true);
    }
    _decisions.chosen(*activity, decision);
    activity->noDraft = true;
    activity->askedEvidence = activity->evidence();
    activity->askAgainAt.reset();
    _decisions.followParent(*activity);
    _list.markDirty();
    if (!_spans.live.stretch)
        return;
    _spans.live.stretch->reassignPending = true;
    if (_spans.live.stretch->entryId)
        _decisions.requestReassign();
    _spans.emitBlock(now);
}

void TrackerEngine::windowMoved(const TrackerResource& resource, Instant at, bool notWork, const std::optional<QString>& state,
                                const std::optional<QString>& taskId, const QStringList& seen)
{
    const std::optional<QString> task = notWork ? std::nullopt : trackerBlank(taskId);
    const TrackerDecision decision{task, notWork, QStringLiteral("chosen"), {}};
    const QString key = resource.key();
    const auto differs = [&](const TrackerDecision& other) {
        return other.notWork != notWork || (!notWork && other.taskId != task);
    };

    TrackerRole role = TrackerRole::secondary;
    QStringList collected;
    for (TrackerActivity& activity : _list.all()) {
        if (activity.agent || !differs(activity.decision))
            continue;
        TrackerOwned* owned = activity.entry(key);
        if (!owned)
            continue;
        role = owned->role;
        if (state) {
            owned->states.removeAll(*state);
        } else {
            collected += owned->states;
            activity.removeResource(key);
        }
        _list.markDirty();
    }

    // Back to no task never joins an activity that happens to be unplaced too.
    TrackerActivity* target = (notWork || task) ? _decisions.targetFor(decision) : nullptr;
    if (!target)
        target = &_list.newActivity(decision, at);
    _decisions.chosen(*target, decision);
    TrackerOwned& owned = target->own(resource, target->hasPrimary() ? role : TrackerRole::primary);
    if (state) {
        owned.judged(*state);
    } else {
        for (const QString& each : collected)
            owned.judged(each);
        for (const QString& each : seen)
            owned.judged(each);
    }
    _list.markDirty();

    if (!counts() || !_spans.live.stretch || _spans.live.stretch->activityId == target->id)
        return;
    const TrackerResource front = _spans.resourceOf(*_spans.live.front);
    if (front.key() != key || (state && front.state() != *state))
        return;
    _decisions.live.pending.reset();
    if (!_spans.live.stretch->activityId)
        _decisions.assign(*target, at);
    else
        _decisions.switchTo(*target, at, at);
}

} // namespace tolvik
