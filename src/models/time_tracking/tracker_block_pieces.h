#pragma once

#include "models/time_tracking/time_entry.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace tolvik {

// An app or a site the user can hide the details of, or never track.
struct TrackerNeverTarget
{
    std::optional<QString> appId;
    QStringList appIds; // every id the app was seen under; empty for a site
    std::optional<QString> domain;
    QString name;
    bool operator==(const TrackerNeverTarget&) const = default;
};

// Apps by name (ids in first-seen order, pairs without id skipped), then each domain as given.
std::vector<TrackerNeverTarget> neverTrackTargets(const std::vector<std::pair<std::optional<QString>, QString>>& apps,
                                                  const QStringList& domains);

// The key that marks one app's running move: its id, or "app:" and its name when it has none,
// so a name can never pass for an id.
QString trackerAppMoveKey(const TrackerApp& app);

// Where the user put a block: not work, a task, or back to Unsorted (neither).
struct TrackerTaskChoice
{
    bool notWork = false;
    std::optional<QString> taskId;
    bool operator==(const TrackerTaskChoice&) const = default;
};

// The keys of the block-wide actions a host marks as running.
namespace TrackerActionKey {
inline const QString change = QStringLiteral("change");
inline const QString notWork = QStringLiteral("not-work");
inline const QString unsort = QStringLiteral("unsort");
inline const QString keep = QStringLiteral("keep");
inline const QString discard = QStringLiteral("discard");
inline const QString remove = QStringLiteral("delete");
inline const QString never = QStringLiteral("never");
inline QString deleting(const QString& moveKey) { return QStringLiteral("del:") + moveKey; }
inline QString agent(const QString& sessionId) { return QStringLiteral("agent:") + sessionId; }
inline QString deleteAgent(const QString& sessionId) { return QStringLiteral("del:agent:") + sessionId; }
} // namespace TrackerActionKey

} // namespace tolvik
