#pragma once

#include "services/desktop_tracker/tracker_engine_state.h"

#include <functional>
#include <list>
#include <optional>
#include <vector>

namespace tolvik {

// The activities the engine knows, in insertion order (pointers stay valid), and who owns a window.
// One part of the engine, made and owned by it; it knows of the rest only the two things below.
class TrackerActivityList
{
public:
    struct Stretch
    {
        // The activity the open stretch of work counts for; none without one.
        std::function<std::optional<QString>()> activityId;
        // The stretch's activity has ended: the stretch closes at `at`.
        std::function<void(Instant at)> close;
    };

    TrackerActivityList(TrackerNewId newId, Stretch stretch);
    TrackerActivityList(const TrackerActivityList&) = delete;
    TrackerActivityList& operator=(const TrackerActivityList&) = delete;

    QString newId() const { return _newId(); }
    std::list<TrackerActivity>& all() { return _activities; }
    const std::list<TrackerActivity>& all() const { return _activities; }
    // Whether "activities.json" is behind the list.
    bool dirty() const { return _dirty; }
    void markDirty() { _dirty = true; }
    void markSaved() { _dirty = false; }
    // The activity last worked on, kept while no stretch is open.
    const std::optional<QString>& lastActivityId() const { return _lastActivityId; }
    void setLastActivityId(const QString& id) { _lastActivityId = id; }

    void end(TrackerActivity& activity, Instant at);
    TrackerActivity& newActivity(const TrackerDecision& decision, Instant at, bool agent = false,
                                 const std::optional<QString>& parentId = std::nullopt);
    TrackerActivity* find(const std::optional<QString>& id);
    const TrackerActivity* find(const std::optional<QString>& id) const;
    // The open stretch's activity, else the last one worked on.
    TrackerActivity* current();
    TrackerActivity* ownerFor(const TrackerResource& resource);
    std::vector<TrackerActivity*> windowOwners(const QString& key);
    static std::optional<QString> paneTaskOf(const QString& key);
    static bool mayOwn(const TrackerActivity& activity, const TrackerResource& resource);
    bool hasChildren(const TrackerActivity& activity) const;
    TrackerActivity* activityOfBlock(const QString& clientId);
    TrackerActivity* roleOwner(const QString& key, const QStringList& clientIds, const TrackerDecision& decision);

private:
    TrackerNewId _newId;
    Stretch _stretch;
    std::list<TrackerActivity> _activities; // insertion order; pointers stay valid
    std::optional<QString> _lastActivityId;
    bool _dirty = false;
};

} // namespace tolvik
