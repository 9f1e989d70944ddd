#pragma once

#include "services/desktop_tracker/tracker_engine_state.h"

#include <deque>
#include <list>
#include <map>

namespace tolvik {

class TrackerEngine;

// The activities the engine knows, in insertion order (pointers stay valid), and who owns a window.
// One part of the engine, made and owned by it; the parts reach each other through it.
class TrackerActivityList
{
    friend class TrackerEngine;
    friend class TrackerSpans;
    friend class TrackerDecisions;
    friend class TrackerAgentAsks;

public:
    TrackerActivityList(TrackerEngine& engine, TrackerNewId newId);
    TrackerActivityList(const TrackerActivityList&) = delete;
    TrackerActivityList& operator=(const TrackerActivityList&) = delete;

private:
    using NewId = TrackerNewId;

    TrackerEngine& _e;

    void _end(TrackerActivity& activity, Instant at);
    TrackerActivity& _newActivity(const TrackerDecision& decision, Instant at, bool agent = false,
                                  const std::optional<QString>& parentId = std::nullopt);
    TrackerActivity* _find(const std::optional<QString>& id);
    TrackerActivity* _current();
    TrackerActivity* _ownerFor(const TrackerResource& resource);
    std::vector<TrackerActivity*> _windowOwners(const QString& key);
    static std::optional<QString> _paneTaskOf(const QString& key);
    static bool _mayOwn(const TrackerActivity& activity, const TrackerResource& resource);
    bool _hasChildren(const TrackerActivity& activity) const;
    TrackerActivity* _activityOfBlock(const QString& clientId);
    TrackerActivity* _roleOwner(const QString& key, const QStringList& clientIds, const TrackerDecision& decision);

    NewId _newId;
    std::list<TrackerActivity> _activities; // insertion order; pointers stay valid
    std::optional<QString> _lastActivityId;
    bool _dirty = false;
};

} // namespace tolvik
